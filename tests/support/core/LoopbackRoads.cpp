/*
 * Builds a local network of roads around one simulator and hands out clients aimed at it. The
 * constructor starts the peers and fills a name table that leads the service's host names to them;
 * `client` lends that table to each client it makes. Certificates for the edge are made on demand
 * with the openssl program and kept for the whole process. Endpoint lists are signed by a Node
 * script and then scripted into the simulator as the reply for the list's path.
 */
#include "support/core/LoopbackRoads.h"

#include "core/telemetry/RoadRecorder.h"
#include "platform/deploy/Deployment.h"

#include "support/ChildProcess.h"
#include "support/NodeScript.h"
#include "support/TempDir.h"

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace wren::test {

namespace {

using namespace std::chrono_literals;

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeAll(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Checked after writing, so a file that could not be opened and a failed write both end here.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Runs one openssl command with a 30 second limit. A non-zero exit becomes an exception that
// carries the subcommand and its error output, so a failed step stops the chain from being built.
void openssl(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = runProgram(argv, 30s);
  if (r.exitCode != 0) throw std::runtime_error("openssl " + args.front() + " failed: " + r.err);
}

// Makes a P-256 key, a signing request and a leaf certificate for `name`, signed with the
// simulator's intermediate key and valid for 30 days. The steps depend on each other through files
// in `dir`, which must exist and must outlive any use of the paths in the result.
TestChain issue(const std::string& name, const std::filesystem::path& dir) {
  const auto ca = ServiceSimulator::toolDir() / "data" / "tls";
  const auto key = dir / "key.pem";
  openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", key.string()});
  // One file serves two commands: the request reads the subject from it, and the signing step
  // reads the `ext` section. TLS clients match the host against subjectAltName, so the name is
  // written there as well as in CN.
  writeAll(dir / "leaf.cnf",
           "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = " + name +
               "\n[ext]\nbasicConstraints = critical, CA:false\nkeyUsage = critical, digitalSignature\n"
               "extendedKeyUsage = serverAuth\nsubjectAltName = DNS:" +
               name + "\n");
  openssl({"req", "-new", "-key", key.string(), "-config", (dir / "leaf.cnf").string(), "-out", (dir / "leaf.csr").string()});
  // The extensions are named again because signing a request does not copy them from it by
  // default.
  openssl({"x509", "-req", "-in", (dir / "leaf.csr").string(), "-CA", (ca / "intermediate.pem").string(), "-CAkey",
           (ca / "intermediate.key").string(), "-set_serial", "4242", "-days", "30", "-sha256", "-extfile",
           (dir / "leaf.cnf").string(), "-extensions", "ext", "-out", (dir / "leaf.pem").string()});
  TestChain chain;
  chain.rootPem = readAll(ca / "root.pem");
  chain.intermediatePem = readAll(ca / "intermediate.pem");
  chain.leafPem = readAll(dir / "leaf.pem");
  chain.leafKeyPem = readAll(key);
  chain.dir = dir;
  // Written as files too, next to the key, for peers that take paths rather than text.
  writeAll(dir / "chain.pem", chain.chainPem());
  writeAll(dir / "root.pem", chain.rootPem);
  return chain;
}

}  // namespace

const TestChain& serviceIssuedChain(const std::string& name) {
  static std::mutex lock;
  // Each chain is stored with its directory, so the files last as long as the entry. Map nodes do
  // not move, so a returned reference stays valid when other names are added.
  static std::map<std::string, std::pair<std::unique_ptr<TempDir>, TestChain>> made;
  // Held while the chain is made, so two threads asking for the same name do not both issue one.
  std::lock_guard<std::mutex> hold(lock);
  auto it = made.find(name);
  if (it == made.end()) {
    auto dir = std::make_unique<TempDir>();
    TestChain chain = issue(name, dir->path());
    it = made.emplace(name, std::make_pair(std::move(dir), std::move(chain))).first;
  }
  return it->second.second;
}

// Static because it runs in the constructor's initialiser list, before any member exists.
ServiceSimulator::Options LoopbackRoads::simOptions() {
  ServiceSimulator::Options o;
  o.ports = {basePort, edgeTarget, listPort, relayTarget, mirrorPort};
  return o;
}

// The simulator is declared, and so built, first: the relay and the edge both need its address.
LoopbackRoads::LoopbackRoads(Options options)
    : sim(simOptions()), relay(sim.address(), relayTarget), appFallbackPorts(options.appFallbackPorts) {
  if (options.edge) edge = std::make_unique<WebsockifyEdge>(serviceIssuedChain(edgeHost), sim.address(), edgeTarget);
  // Only the API host can be led elsewhere. The list and mirror hosts still reach the simulator,
  // so a test can cut off the base road and leave the others working.
  const std::string api = options.apiAddress.empty() ? sim.address() : options.apiAddress;
  // The star stands for any port, so one entry covers a host on all its ports, and the port in the
  // URL still selects the simulator's role.
  names_.add(ServiceSimulator::host() + ":*:" + api);
  names_.add(std::string(listHost) + ":*:" + sim.address());
  names_.add("config.wren.test:*:" + sim.address());
  if (edge) names_.add(std::string(edgeHost) + ":*:" + edge->address());
}

// Sets only the limits listed here; other fields keep their defaults. The last attempt on a road
// gets longer than earlier ones, 2 s against 300 ms on the base road, so a slow machine does not
// fail a request that has nothing left to try.
ApiClient::Timing LoopbackRoads::quickTiming() {
  ApiClient::Timing t;
  t.probeTimeout = 300ms;
  t.startJoinLimit = 1s;
  t.raceProbeTimeout = 1s;
  t.raceFirstAnswerWait = 1s;
  t.raceAllWait = 1s;
  t.relayRaceTimeout = 300ms;
  t.baseTimeout = 300ms;
  t.baseLastTimeout = 2s;
  t.sideTimeout = 1s;
  t.sideLastTimeout = 2s;
  t.inboxWait = 1s;
  return t;
}

// The client keeps a pointer to this object's name table, so it must be destroyed before this
// `LoopbackRoads`. The seams carry no pipeline, which leaves the client its own instead of the
// single-road one.
std::unique_ptr<LiveApiClient> LoopbackRoads::client(ApiClient::Timing timing) const {
  auto config = ApiClient::Config::app("1.2.3");
  if (!appFallbackPorts) config.fallbackPorts = {};
  config.relaySeeds = {relay.address()};
  config.edgeHosts = edge ? std::vector<std::string>{edgeHost} : std::vector<std::string>{};
  // Follows whether the edge was stood up, so without it clients have neither an edge host nor
  // edges enabled.
  config.edgesEnabled = edge != nullptr;
  ApiClient::Seams seams;
  seams.timing = timing;
  seams.backupMirrors = std::vector<std::string>{"https://config.wren.test:" + std::to_string(mirrorPort) +
                                                 "/v1/endpoints.json"};
  net::ResolverConfig names;
  names.overrides = &names_;
  return std::make_unique<LiveApiClient>(std::move(config), std::move(seams), std::move(names));
}

// Can be called again to publish another list. The payload is passed to the signer as given, so
// malformed text is not caught here unless the signer exits with an error.
void LoopbackRoads::publishList(const std::string& payload) const {
  auto r = runProgram({nodeProgram(), (ServiceSimulator::toolDir() / "endpoint-signers.mjs").string(), "sign", "k1", payload},
                      30s);
  if (r.exitCode != 0) throw std::runtime_error("signing the endpoint list failed: " + r.err);
  // The signer's output may end in line breaks; they are stripped so that the body is the envelope
  // alone.
  std::string envelope = r.out;
  while (!envelope.empty() && (envelope.back() == '\n' || envelope.back() == '\r')) envelope.pop_back();
  ServiceSimulator::Scripted reply;
  reply.path = "/v1/endpoints.json";
  reply.body = envelope;
  sim.script(reply);
}

std::string LoopbackRoads::listPayload(const std::vector<std::string>& bases, const std::vector<std::string>& relays,
                                       std::int64_t version) {
  // Issue time is set 60 seconds back, so the list is already valid when read. With now at 1000,
  // it is issued at 940 and expires at 87400.
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  nlohmann::json p{{"api_bases", bases},
                   {"relays", relays},
                   {"version", version},
                   {"issued_at", now - 60},
                   {"expires_at", now + 86400}};
  return p.dump();
}

std::string LoopbackRoads::listBase() { return "https://" + std::string(listHost) + ":" + std::to_string(listPort); }

std::string LoopbackRoads::relayKey() const { return "relay:" + relay.address() + ":" + std::to_string(relay.port()); }

// The ledger may hold several entries for one road and outcome, so their counts are added: entries
// of 2 and 3 give 5. A road with no entry gives 0.
std::int64_t LoopbackRoads::counted(const LiveApiClient& c, const std::string& road, bool ok) {
  std::int64_t n = 0;
  for (const auto& e : c.client->roadLog()->ledger().entries) {
    if (e.road == road && e.ok == ok) n += e.n;
  }
  return n;
}

}  // namespace wren::test
