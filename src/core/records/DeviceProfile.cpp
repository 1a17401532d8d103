#include "core/records/DeviceProfile.h"

#include <algorithm>

#include "core/records/JSONValue.h"
#include "core/records/NonEmpty.h"
#include "core/text/Trim.h"
#include "core/text/Unicode.h"
#include "platform/json/KeyTable.h"

namespace wren {
namespace {

// An obfuscation object to a text map with lower-case keys. Members whose value is no scalar are
// dropped. Members are visited in byte order of their keys and a later one replaces an earlier one
// that lower-cases alike, so the winner never depends on the order on the wire: the spelling that is
// last in byte order wins (for ASCII keys, the all-lower-case one when it is present).
std::map<std::string, std::string> readObfuscation(const json::Value& v) {
  if (!v.is_object()) json::mismatch("an object", v);
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : v.items()) {
    // With members "Ab" and "ab", the capital sorts first in byte order, so the value of "ab" is
    // assigned last and stays. A value without a text form yields nothing here and adds no key.
    if (auto t = JSONValue::read(value).stringValue()) out[unicode::lower(key)] = std::move(*t);
  }
  return out;
}

// Flattens the object {"parallel": 3} to the number 3. The range is not checked here but by the
// keepIf on the door_race entry.
std::int64_t readDoorRace(const json::Value& v) {
  if (!v.is_object()) json::mismatch("an object", v);
  auto it = v.find("parallel");
  if (it == v.end()) throw json::Error("missing", "parallel");
  return json::readInt64(*it, json::ReadOptions{true});
}

// The inverse of readDoorRace: it wraps the number in an object again, so that a written profile
// can be read back by the same table.
void writeDoorRace(const std::int64_t& parallel, json::Ordered& out) {
  out = json::Ordered::object();
  out["parallel"] = parallel;
}

using Server = DeviceProfile::Server;
using DoorHint = Server::DoorHint;
using AltProfile = DeviceProfile::AltProfile;
using PqPsk = DeviceProfile::PqPsk;

const auto hintKeys = json::table(                           //
    json::lenient("relay_first", &DoorHint::relayFirst),     //
    json::lenient("source", &DoorHint::source),              //
    json::lenient("tcp_first", &DoorHint::tcpFirst, false));

const auto pqKeys = json::table(             //
    json::required("alg", &PqPsk::alg),      //
    json::required("ct", &PqPsk::ct),        //
    json::required("salt", &PqPsk::salt),    //
    json::required("wrapped", &PqPsk::wrapped));

// Only the address is required. The other members have fallbacks, and whether the result is usable
// is decided later by altProfile. knock is written only when true; since its fallback is false,
// leaving it out reads back as the same value.
const auto altKeys = json::table(                                                          //
    json::required("address", &AltProfile::address),                                       //
    json::lenient("ports", &AltProfile::ports, {}).acceptWholeFloats(),                    //
    json::lenient("relays", &AltProfile::relays, {}),                                      //
    json::lenient("obfuscation", &AltProfile::obfuscation, {}).reading(readObfuscation),  //
    json::lenient("first", &AltProfile::first, false),                                     //
    json::lenient("knock", &AltProfile::knock, false).writeIf([](bool b) { return b; }));

// These entries treat each key separately. The rules that tie host, ports and port_first together
// are applied in Server::read, once all of them are known.
const auto serverKeys = json::table(                                         //
    json::required("id", &Server::id),                                       //
    json::defaulted("name", &Server::name, ""),                              //
    json::defaulted("country", &Server::country, ""),                        //
    json::defaulted("flag", &Server::flag, ""),                              //
    json::required("public_key", &Server::publicKey),                        //
    json::lenient("host", &Server::host, ""),                                //
    json::defaulted("ports", &Server::ports, {}).acceptWholeFloats(),        //
    json::defaulted("relays", &Server::relays, {}),                          //
    json::lenient("door_hint", &Server::doorHint),                           //
    json::lenient("port_first", &Server::portFirst).acceptWholeFloats(),     //
    json::lenient("door_tcp", &Server::doorTcp),                             //
    json::lenient("prefer_relay", &Server::preferRelay, false),              //
    json::lenient("entry_only", &Server::entryOnly, false));

// Both keepIf ranges include their ends: door_race keeps 0 and 9 but not 10, keepalive keeps 3 and
// 25 but not 26. For door_race the test sees the plain number, not the JSON object around it.
const auto profileKeys = json::table(                                                          //
    json::required("device_id", &DeviceProfile::deviceId).acceptWholeFloats(),                //
    json::required("address", &DeviceProfile::address),                                      //
    json::defaulted("dns", &DeviceProfile::dns, ""),                                          //
    json::defaulted("mtu", &DeviceProfile::mtu, 1280).acceptWholeFloats(),                    //
    json::optional("preshared_key", &DeviceProfile::presharedKey).then(nonEmpty),        //
    json::lenient("pq_psk", &DeviceProfile::pqPsk),                                           //
    json::required("server", &DeviceProfile::server),                                         //
    json::defaulted("obfuscation", &DeviceProfile::obfuscation, {}).reading(readObfuscation),  //
    json::lenient("connect_keys", &DeviceProfile::connectKeys),                               //
    json::lenient("alt", &DeviceProfile::alt),                                                //
    json::lenient("door_race", &DeviceProfile::doorRace)
        .reading(readDoorRace)
        .writing(writeDoorRace)
        .keepIf([](std::int64_t n) { return n >= 0 && n <= 9; }),
    json::lenient("keepalive", &DeviceProfile::keepalive)
        .acceptWholeFloats()
        .keepIf([](std::int64_t s) { return s >= 3 && s <= 25; }));

}  // namespace

DoorHint DoorHint::read(const json::Value& v) { return hintKeys.read(v); }
void DoorHint::write(json::Ordered& out) const { hintKeys.write(*this, out); }
PqPsk PqPsk::read(const json::Value& v) { return pqKeys.read(v); }
void PqPsk::write(json::Ordered& out) const { pqKeys.write(*this, out); }
AltProfile AltProfile::read(const json::Value& v) { return altKeys.read(v); }
void AltProfile::write(json::Ordered& out) const { altKeys.write(*this, out); }

Server Server::read(const json::Value& v) {
  Server s = serverKeys.read(v);
  // Trimming has to come before the emptiness test below; otherwise a host made only of blanks
  // would count as a direct endpoint and keep its ports.
  s.host = std::string(text::trimBlanks(s.host));
  // A preferred port must be one of the listed ports. With ports 443 and 8443, a port_first of 80
  // is discarded while both ports stay.
  if (s.portFirst && std::find(s.ports.begin(), s.ports.end(), *s.portFirst) == s.ports.end()) s.portFirst.reset();
  // Ports mean nothing without a host to dial, so both port fields go. The relays stay, because
  // each carries its own host.
  if (s.host.empty()) {
    s.ports.clear();
    s.portFirst.reset();
  }
  return s;
}
void Server::write(json::Ordered& out) const { serverKeys.write(*this, out); }

// The prefix keeps a location id apart from a host with the same text: without a host, id "x1"
// gives "loc:x1".
std::string Server::memoryKey() const { return host.empty() ? "loc:" + id : host; }

DeviceProfile DeviceProfile::read(const json::Value& v) { return profileKeys.read(v); }
void DeviceProfile::write(json::Ordered& out) const { profileKeys.write(*this, out); }

std::optional<DeviceProfile> DeviceProfile::altProfile() const {
  // The test for alt comes first because the others dereference it. One kind of route is enough:
  // ports without relays pass, and so do relays without ports.
  if (!alt || alt->address.empty() || alt->obfuscation.empty() || (alt->ports.empty() && alt->relays.empty()))
    return std::nullopt;
  // Starting from a full copy carries over whatever is not replaced below, such as the device id,
  // the DNS text, the MTU, the preshared key and the server's host and public key.
  DeviceProfile p = *this;
  p.address = alt->address;
  p.obfuscation = alt->obfuscation;
  p.server.ports = alt->ports;
  p.server.relays = alt->relays;
  // The hints and the TCP door came with the main setup and are not reused. A kept portFirst could
  // also name a port that is missing from the alternative's list.
  p.server.doorHint.reset();
  p.server.portFirst.reset();
  p.server.doorTcp.reset();
  // Without ports only relays are left, so both flags become true and isHidden reports true. With
  // at least one port both become false, whatever the main server had set.
  p.server.preferRelay = alt->ports.empty();
  p.server.entryOnly = alt->ports.empty();
  // The result has no alternative of its own, so calling altProfile on it gives nothing. The
  // alternative's first and knock flags are not copied either; a caller that needs them must read
  // them from the original profile.
  p.alt.reset();
  return p;
}

}  // namespace wren
