/*
 * Starts a Node relay script on a fresh loopback address at port 443 and follows it through its
 * log file. The constructor returns once the log holds a line beginning with "ready"; lines and
 * waitForLine read the same file later. resolve and trust give a client the address and the root
 * certificate that go with it.
 */
#include "support/NostrRelayPeer.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/tls/TrustStore.h"
#include "support/LocalPeers.h"
#include "support/TestCa.h"

namespace wren::test {
namespace {

const TestChain& relayChain() { return testChain(KeyKind::p256, "relays.test"); }

}  // namespace

NostrRelayPeer::NostrRelayPeer(Kind kind, const std::string& config) : log_(dir_.path() / "relay.log") {
  auto doc = nlohmann::json::parse(config);
  // Set after parsing, so a "keys" entry in the caller's configuration is replaced.
  doc["keys"] = (dataPath("..") / ".." / "tools/service/data/inbox-keys.json").lexically_normal().string();
  const auto configFile = dir_.path() / "config.json";
  std::ofstream(configFile) << doc.dump();
  const auto& chain = relayChain();
  const char* script = kind == Kind::library ? "library-relay.mjs" : "scripted-relay.mjs";
  address_ = freshLoopback();
  process_ = std::make_unique<Child>(
      std::vector<std::string>{"node", (dataPath("..") / "node" / script).lexically_normal().string(), address_, "443",
                               (chain.dir / "chain.pem").string(), (chain.dir / "key.pem").string(),
                               configFile.string()},
      log_);
  // Node's start is slow on a loaded machine; a relay that died says why in its log at once.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!waitForLine("ready", std::chrono::milliseconds(50)) && process_->running() &&
         std::chrono::steady_clock::now() < until) {
  }
  // This last look decides, since the line may have appeared just as the child ended or the time
  // ran out.
  if (!waitForLine("ready", std::chrono::milliseconds(0))) {
    std::ostringstream text;
    for (const auto& line : lines()) text << line << '\n';
    throw std::runtime_error(std::string("node ") + script + " did not start (run scripts/bootstrap for the npm packages):\n" + text.str());
  }
}

NostrRelayPeer::~NostrRelayPeer() = default;

std::map<std::string, std::string> NostrRelayPeer::resolve(const std::vector<std::string>& hosts) const {
  std::map<std::string, std::string> table;
  for (const auto& host : hosts) table.emplace(host, address_);
  return table;
}

std::shared_ptr<const tls::TrustStore> NostrRelayPeer::trust() {
  // Built on the first call and shared by later ones, for whichever peer; the root comes from the
  // same relayChain() whose certificate the constructor hands to the script.
  static const auto store = tls::TrustStore::make({relayChain().rootPem});
  return store;
}

std::vector<std::string> NostrRelayPeer::lines() const {
  std::vector<std::string> out;
  std::ifstream in(log_);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::optional<std::string> NostrRelayPeer::waitForLine(std::string_view prefix, std::chrono::milliseconds bound) const {
  const auto until = std::chrono::steady_clock::now() + bound;
  // The log is read before the clock is checked, so a bound of 0 still gets one full look. Each
  // pass starts at the top of the file, so a line written before the call matches too.
  for (;;) {
    for (const auto& line : lines())
      if (line.starts_with(prefix)) return line;
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace wren::test
