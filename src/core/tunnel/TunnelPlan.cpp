#include "core/tunnel/TunnelPlan.h"

#include "core/text/Decimal.h"
#include "core/text/Trim.h"
#include "platform/json/KeyTable.h"

namespace wren {
namespace {

const auto hopKeys = json::table(                                        //
    json::required("host", &TunnelPlan::Hop::host),                      //
    json::required("port", &TunnelPlan::Hop::port).acceptWholeFloats(),  //
    json::required("isRelay", &TunnelPlan::Hop::isRelay));

}  // namespace

TunnelPlan::Hop TunnelPlan::Hop::read(const json::Value& v) { return hopKeys.read(v); }
void TunnelPlan::Hop::write(json::Ordered& out) const { hopKeys.write(*this, out); }

std::string TunnelPlan::Hop::endpoint() const {
  std::string port_ = text::decimal(port);
  if (host.find(':') != std::string::npos && !host.starts_with('[')) return "[" + host + "]:" + port_;
  return host + ":" + port_;
}

std::string TunnelPlan::Hop::description() const { return (isRelay ? "relay " : "direct ") + endpoint(); }

std::optional<TunnelPlan::Hop> TunnelPlan::parseRelay(std::string_view text) {
  std::string_view t = text::trimSpacesTabs(text);
  std::size_t colon = t.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto port = text::parseDecimal(t.substr(colon + 1));
  if (!port || *port < 1 || *port > 65535) return std::nullopt;
  std::string_view host = t.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) return std::nullopt;
  return Hop{std::string(host), *port, true};
}

}  // namespace wren
