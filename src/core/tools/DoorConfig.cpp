/*
 * Works out which endpoints a door record offers for each variant and writes the engine's JSON for
 * one of them. The way functions put the server's own endpoint first and add relays parsed from
 * text, and a variant whose fields do not fit yields no way. The JSON builder takes the given way
 * as it stands, fills in the user and stream parts for the chosen variant, then wraps them in the
 * common frame. No state is kept between calls.
 */
#include "core/tools/DoorConfig.h"

#include <nlohmann/json.hpp>

#include "core/text/Decimal.h"
#include "core/text/Trim.h"
#include "core/tunnel/TunnelPlan.h"
#include "platform/bytes/Bytes.h"

namespace wren::DoorConfig {
namespace {

using nlohmann::json;

bool portOK(std::int64_t port) { return port >= 1 && port <= 65535; }

void addRelayWays(std::vector<Way>& out, const std::vector<std::string>& relays) {
  // Only relays that parse count towards the limit: with three texts of which the first is
  // unreadable, the second and third are both used.
  std::size_t taken = 0;
  for (const auto& text : relays) {
    if (taken == maxRelays) break;
    if (auto hop = TunnelPlan::parseRelay(text)) {
      out.push_back(Way{hop->host, hop->port, true});
      ++taken;
    }
  }
}

json reality(const std::string& sni, const std::string& fp, const std::string& pbk, const std::string& sid) {
  return json{{"serverName", sni}, {"fingerprint", fp}, {"publicKey", pbk}, {"shortId", sid}};
}

}  // namespace

std::string Way::endpoint() const {
  std::string p = text::decimal(port);
  // A colon inside the host would run into the one before the port, so the brackets mark where the
  // host ends.
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + p;
  return host + ":" + p;
}

std::vector<Way> ways(const DoorTcp& door, std::string_view host) {
  std::vector<Way> out;
  std::string_view h = text::trimBlanks(host);
  if (!h.empty()) out.push_back(Way{std::string(h), door.port, false});
  addRelayWays(out, door.relays);
  return out;
}

std::optional<Way> xhttpWay(const DoorTcp& door, std::string_view host) {
  std::string_view h = text::trimBlanks(host);
  if (h.empty() || !door.xhttp) return std::nullopt;
  const DoorXhttp& x = *door.xhttp;
  // An empty path fails the prefix test as well, so it needs no check of its own.
  if (!portOK(x.port) || x.pbk.empty() || x.sni.empty() || !x.path.starts_with('/')) return std::nullopt;
  return Way{std::string(h), x.port, false};
}

std::vector<Way> xhttpWays(const DoorTcp& door, std::string_view host) {
  std::vector<Way> out;
  // Repeats the direct way's checks except those on host and port. A blank host or a port out of
  // range therefore drops only the direct way, and the relays, which bring their own host and
  // port, are still offered.
  if (!door.xhttp || door.xhttp->pbk.empty() || door.xhttp->sni.empty() || !door.xhttp->path.starts_with('/'))
    return out;
  if (auto direct = xhttpWay(door, host)) out.push_back(*direct);
  addRelayWays(out, door.xhttp->relays);
  return out;
}

std::vector<Way> x443Ways(const DoorTcp& door, std::string_view host) {
  if (!door.x443 || !door.x443->path.starts_with('/')) return {};
  // This variant has only a path and mode of its own here. Its endpoints and reality settings come
  // from the door, so the door's key and server name are the ones that must be present.
  if (door.pbk.empty() || door.sni.empty()) return {};
  return ways(door, host);
}

std::optional<Way> vencWay(const DoorTcp& door, std::string_view host) {
  std::string_view h = text::trimBlanks(host);
  // The tests run left to right: the record must be known to exist before its port and encryption
  // text are read.
  if (h.empty() || !door.venc || !portOK(door.venc->port) || !vencStringOK(door.venc->enc)) return std::nullopt;
  return Way{std::string(h), door.venc->port, false};
}

bool vencStringOK(std::string_view enc) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = enc.find('.', start);
    // Empty pieces are kept, so a doubled or trailing dot raises the number of pieces and the text
    // fails the test for exactly four.
    pieces.push_back(enc.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (pieces.size() != 4) return false;
  if (pieces[0] != "mlkem768x25519plus" || pieces[1] != "random" || pieces[2] != "0rtt") return false;
  std::string key(pieces[3]);
  // Rewrites the base64url alphabet to the standard one and then pads to a multiple of four. An
  // unpadded key of 32 bytes has 43 characters and gets one "="; a key that is already padded is
  // left alone.
  for (char& c : key) {
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
  }
  while (key.size() % 4 != 0) key.push_back('=');
  auto bytes = base64::decode(key);
  return bytes && (bytes->size() == 32 || bytes->size() == 1184);
}

std::optional<std::string> json(const DoorTcp& door, const Way& way, std::int64_t mtu, bool xhttp, bool x443,
                                bool venc) {
  enum class Variant { plain, xhttp, x443, venc };
  Variant variant = venc ? Variant::venc : x443 ? Variant::x443 : xhttp ? Variant::xhttp : Variant::plain;
  // These three checks must come before the switch, which dereferences the chosen variant's
  // optional record without testing it again.
  if (variant == Variant::venc && (!door.venc || !vencStringOK(door.venc->enc))) return std::nullopt;
  if (variant == Variant::x443 && (!door.x443 || !door.x443->path.starts_with('/'))) return std::nullopt;
  if (variant == Variant::xhttp && !door.xhttp) return std::nullopt;

  // The type is written with its namespace because json is also the name of this function.
  nlohmann::json user;
  nlohmann::json stream;
  switch (variant) {
    case Variant::plain:
      user = {{"id", door.id}, {"encryption", "none"}, {"flow", door.flow}};
      stream = {{"network", "tcp"}, {"security", "reality"},
                {"realitySettings", reality(door.sni, door.fp, door.pbk, door.sid)}};
      break;
    case Variant::xhttp: {
      const DoorXhttp& x = *door.xhttp;
      user = {{"id", door.id}, {"encryption", "none"}, {"flow", ""}};
      // A record without a mode is written as "auto", so the engine never gets an empty one from
      // here.
      stream = {{"network", "xhttp"}, {"security", "reality"},
                {"xhttpSettings", {{"path", x.path}, {"mode", x.mode.empty() ? "auto" : x.mode}}},
                {"realitySettings", reality(x.sni, x.fp, x.pbk, x.sid)}};
      break;
    }
    case Variant::x443: {
      const DoorX443& x = *door.x443;
      user = {{"id", door.id}, {"encryption", "none"}, {"flow", ""}};
      // Path and mode come from the variant's record, but the reality settings are the door's own,
      // unlike in the xhttp case.
      stream = {{"network", "xhttp"}, {"security", "reality"},
                {"xhttpSettings", {{"path", x.path}, {"mode", x.mode.empty() ? "auto" : x.mode}}},
                {"realitySettings", reality(door.sni, door.fp, door.pbk, door.sid)}};
      break;
    }
    case Variant::venc:
      user = {{"id", door.id}, {"encryption", door.venc->enc}, {"flow", door.venc->flow}};
      stream = {{"network", "raw"}, {"security", "none"}};
      break;
  }

  nlohmann::json outbounds = nlohmann::json::array();
  // A fragment record with an empty length counts as absent, and the venc variant ignores the
  // record altogether.
  bool fragment = variant != Variant::venc && door.frag && !door.frag->length.empty();
  // The value is the tag of the second outbound added below, and the two strings must stay equal.
  // This has to be set before the next statement, which copies stream into the outbound.
  if (fragment) stream["sockopt"] = {{"dialerProxy", "frag"}};
  outbounds.push_back({{"tag", "door"},
                       {"protocol", "vless"},
                       {"settings",
                        {{"vnext", nlohmann::json::array({{{"address", way.host},
                                                           {"port", way.port},
                                                           {"users", nlohmann::json::array({user})}}})}}},
                       {"streamSettings", stream}});
  // Uses the same flag as the reference above, so the outbound is there exactly when the door's
  // stream points to it.
  if (fragment) {
    outbounds.push_back({{"tag", "frag"},
                         {"protocol", "freedom"},
                         {"settings",
                          {{"fragment",
                            {{"packets", door.frag->packets},
                             {"length", door.frag->length},
                             {"interval", door.frag->interval}}}}}});
  }
  // The library keeps object members in a sorted map, so the order written here does not show in
  // the output. Lists are built with array() because a braced list of pairs would be taken for an
  // object.
  nlohmann::json root = {
      {"log", {{"loglevel", "none"}}},
      {"inbounds", nlohmann::json::array({{{"tag", "tun"},
                                           {"protocol", "tun"},
                                           {"port", 0},
                                           {"settings", {{"name", "wren"}, {"mtu", mtu}}}}})},
      {"outbounds", outbounds}};
  try {
    // Texts the service sent may hold invalid UTF-8; a configuration the engine cannot read is worse
    // than none, so such a text makes the build fail rather than being patched.
    return root.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace wren::DoorConfig
