/*
 * Puts the files on the nginx host while the relay's arguments are evaluated, so the host,
 * declared first, is filled before the relay is built.
 */
#include "support/RelayedNginx.h"

namespace wren::test {

namespace {

NginxHost& filled(NginxHost& host, const std::map<std::string, std::string>& files) {
  for (const auto& [name, content] : files) host.put(name, content);
  return host;
}

}  // namespace

RelayedNginx::RelayedNginx(const TestChain& chain, const std::map<std::string, std::string>& files)
    : host_(chain), relay_(filled(host_, files).address(), host_.port()) {}

}  // namespace wren::test
