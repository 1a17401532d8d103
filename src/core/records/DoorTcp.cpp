/*
 * Converts the TCP door and its four variants between JSON and structs, each type having one key
 * table for both directions. The door's table holds the variants as lenient entries, so a variant
 * that lacks a required key is left out while the door itself is still read. A door that lacks one
 * of its own required keys fails as a whole, and the caller decides what that costs.
 */
#include "core/records/DoorTcp.h"

#include "platform/json/KeyTable.h"

namespace wren {
namespace {

// Each variant fails on its own; the door reads on without it.
const auto xhttpKeys = json::table(                                  //
    json::required("port", &DoorXhttp::port).acceptWholeFloats(),   //
    json::required("pbk", &DoorXhttp::pbk),                          //
    json::required("sid", &DoorXhttp::sid),                          //
    json::required("sni", &DoorXhttp::sni),                          //
    json::defaulted("fp", &DoorXhttp::fp, "firefox"),                //
    json::required("path", &DoorXhttp::path),                        //
    json::defaulted("mode", &DoorXhttp::mode, "auto"),               //
    json::lenient("relays", &DoorXhttp::relays, {}));

// No key is required, so an empty object still gives a usable record: packets "tlshello", an empty
// length and interval "10-20". These fallbacks repeat the initialisers in DoorFrag and must change
// with them.
const auto fragKeys = json::table(                                   //
    json::lenient("packets", &DoorFrag::packets, "tlshello"),        //
    json::lenient("length", &DoorFrag::length, ""),                  //
    json::lenient("interval", &DoorFrag::interval, "10-20"));

// The path alone is required. There is no port or handshake key here because this variant shares
// those of the door that contains it.
const auto x443Keys = json::table(                                   //
    json::required("path", &DoorX443::path),                         //
    json::defaulted("mode", &DoorX443::mode, "auto"));

// The port has no fallback, unlike the door's own, which becomes 443; without it this variant
// fails.
const auto vencKeys = json::table(                                   //
    json::required("port", &DoorVenc::port).acceptWholeFloats(),    //
    json::required("enc", &DoorVenc::enc),                           //
    json::defaulted("flow", &DoorVenc::flow, "xtls-rprx-vision"));

// For example, an xhttp object without "path" makes DoorXhttp::read throw, which leaves xhttp
// empty and the rest of the door intact. A missing "pbk", "sid", "sni" or "id" makes DoorTcp::read
// itself throw.
const auto doorKeys = json::table(                                   //
    json::defaulted("port", &DoorTcp::port, 443).acceptWholeFloats(),  //
    json::required("pbk", &DoorTcp::pbk),                            //
    json::required("sid", &DoorTcp::sid),                            //
    json::required("sni", &DoorTcp::sni),                            //
    json::defaulted("fp", &DoorTcp::fp, "firefox"),                  //
    json::defaulted("flow", &DoorTcp::flow, "xtls-rprx-vision"),     //
    json::required("id", &DoorTcp::id),                              //
    json::lenient("relays", &DoorTcp::relays, {}),                   //
    json::lenient("xhttp", &DoorTcp::xhttp),                         //
    json::lenient("frag", &DoorTcp::frag),                           //
    json::lenient("x443", &DoorTcp::x443),                           //
    json::lenient("venc", &DoorTcp::venc));

}  // namespace

DoorXhttp DoorXhttp::read(const json::Value& v) { return xhttpKeys.read(v); }
void DoorXhttp::write(json::Ordered& out) const { xhttpKeys.write(*this, out); }
DoorFrag DoorFrag::read(const json::Value& v) { return fragKeys.read(v); }
void DoorFrag::write(json::Ordered& out) const { fragKeys.write(*this, out); }
DoorX443 DoorX443::read(const json::Value& v) { return x443Keys.read(v); }
void DoorX443::write(json::Ordered& out) const { x443Keys.write(*this, out); }
DoorVenc DoorVenc::read(const json::Value& v) { return vencKeys.read(v); }
void DoorVenc::write(json::Ordered& out) const { vencKeys.write(*this, out); }
DoorTcp DoorTcp::read(const json::Value& v) { return doorKeys.read(v); }
void DoorTcp::write(json::Ordered& out) const { doorKeys.write(*this, out); }

}  // namespace wren
