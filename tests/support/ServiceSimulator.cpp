/*
 * Runs the Node simulator as a child process and drives it through a control socket in a temporary
 * directory of its own. The constructor returns only once a ping has been answered, so later calls
 * start from a live socket. The scripting and query methods build a JSON object and pass it to
 * command(), which exchanges one line and turns a missing or refused answer into an exception.
 * They can be const because the state they change lives in the child.
 */
#include "support/ServiceSimulator.h"

#include "support/ControlSocket.h"
#include "support/NodeScript.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace wren::test {

namespace {

// These strings are the mode names sent in the behave command. The switch has no default, so a
// compiler can warn when a new Mode has no name here.
const char* modeName(ServiceSimulator::Mode mode) {
  using M = ServiceSimulator::Mode;
  switch (mode) {
    case M::answer: return "answer";
    case M::slow: return "slow";
    case M::refuse: return "refuse";
    case M::silent: return "silent";
    case M::trickle: return "trickle";
    case M::nonTls: return "nontls";
    case M::nonHttp: return "nonhttp";
    case M::reset: return "reset";
  }
  return "answer";
}

// A file that cannot be opened gives an empty string, which the destructor takes as nothing to
// report.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The path is folded as text, without touching the disk: tests/data/../../tools/service becomes
// tools/service.
std::filesystem::path ServiceSimulator::toolDir() { return (dataPath("..") / ".." / "tools" / "service").lexically_normal(); }

std::string ServiceSimulator::rootPem() { return readFile(toolDir() / "data" / "tls" / "root.pem"); }

std::string ServiceSimulator::host() { return "api.wren.test"; }

std::string ServiceSimulator::url(const std::string& target, int port) {
  return "https://" + host() + (port == 443 ? "" : ":" + std::to_string(port)) + target;
}

ServiceSimulator::ServiceSimulator(Options options) : options_(std::move(options)) {
  // The chosen address is stored back into options_, so address() and resolveMap() report the one
  // the child was really given.
  if (options_.address.empty()) options_.address = freshLoopback();
  std::string ports;
  // Ports 443 and 2053 become "443,2053", one argument for the child.
  for (int p : options_.ports) ports += (ports.empty() ? "" : ",") + std::to_string(p);
  const auto control = dir_.path() / "control.sock";
  std::vector<std::string> argv{nodeProgram(), (toolDir() / "simulator.mjs").string(), "--address", options_.address,
                                "--ports", ports, "--control", control.string()};
  if (options_.demo) argv.insert(argv.end(), {"--demo", "on"});
  if (!options_.stateFile.empty()) argv.insert(argv.end(), {"--state", options_.stateFile});
  child_ = std::make_unique<Child>(argv, dir_.path() / "simulator.log");
  const auto until = std::chrono::steady_clock::now() + options_.startLimit;
  while (std::chrono::steady_clock::now() < until) {
    // The socket's path can exist before anything answers on it, so the ping must succeed too.
    if (std::filesystem::exists(control)) {
      auto answer = exchangeLine(control, R"({"cmd":"ping"})");
      if (answer && answer->find("\"ok\":true") != std::string::npos) return;
    }
    // A child that has exited will not answer, so waiting out startLimit would only delay the
    // error.
    if (!child_->running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The log has to be read before the throw: unwinding destroys dir_ and the log with it, and the
  // destructor that prints logs does not run for an object whose constructor failed.
  const std::string log = readFile(dir_.path() / "simulator.log");
  child_.reset();
  throw std::runtime_error("the service simulator did not come up on " + options_.address + ":\n" + log);
}

ServiceSimulator::~ServiceSimulator() {
  child_.reset();
  // Anything beyond its "ready" line (a failed request, an exception) belongs in the test's output.
  const std::string log = readFile(dir_.path() / "simulator.log");
  // In "ready 443\n" the first newline is at index 9 of 10 characters, so the log stays quiet. A
  // second line leaves the first newline short of the end, and everything is printed.
  if (!log.empty() && !(log.starts_with("ready ") && log.find('\n') == log.size() - 1)) {
    std::fprintf(stderr, "service simulator log:\n%s\n", log.c_str());
  }
}

nlohmann::json ServiceSimulator::command(const nlohmann::json& command) const {
  const auto line = command.dump();
  auto answer = exchangeLine(dir_.path() / "control.sock", line);
  if (!answer) throw std::runtime_error("the service simulator did not answer " + line);
  auto out = nlohmann::json::parse(*answer);
  // An answer without "ok" counts as refused. Text that is not JSON has already thrown in parse.
  if (!out.value("ok", false)) throw std::runtime_error("the service simulator refused " + line + ": " + *answer);
  out.erase("ok");
  return out;
}

void ServiceSimulator::behave(int port, Mode mode, std::chrono::milliseconds delay) const {
  command({{"cmd", "behave"}, {"port", port}, {"mode", modeName(mode)}, {"delayMs", delay.count()}});
}

void ServiceSimulator::script(const Scripted& reply) const {
  nlohmann::json c{{"cmd", "script"}, {"path", reply.path}, {"status", reply.status}, {"body", reply.body},
                   {"delayMs", reply.delay.count()}};
  // Method and times are sent only when set; leaving them out stands for any method and for no
  // limit on uses.
  if (!reply.method.empty()) c["method"] = reply.method;
  if (reply.times > 0) c["times"] = reply.times;
  command(c);
}

void ServiceSimulator::unscript(const std::string& path) const {
  nlohmann::json c{{"cmd", "unscript"}};
  if (!path.empty()) c["path"] = path;
  command(c);
}

int ServiceSimulator::hits(const std::string& target) const {
  return command({{"cmd", "hits"}})["paths"].value(target, 0);
}

// Counts are nested by port, as a string key, and then by target. A port or target without an
// entry counts as 0.
int ServiceSimulator::hits(int port, const std::string& target) const {
  auto all = command({{"cmd", "hits"}})["ports"];
  auto it = all.find(std::to_string(port));
  return it == all.end() ? 0 : it->value(target, 0);
}

int ServiceSimulator::connections(int port) const {
  return command({{"cmd", "hits"}})["connections"].value(std::to_string(port), 0);
}

nlohmann::json ServiceSimulator::requests() const { return command({{"cmd", "requests"}})["requests"]; }

void ServiceSimulator::reset() const { command({{"cmd", "reset"}}); }

void ServiceSimulator::pieces(bool on) const { command({{"cmd", "pieces"}, {"on", on}}); }

// The returned tokens are read from the answer, so they are right whether the caller or the
// simulator chose them. A missing field throws through at().
ServiceSimulator::Session ServiceSimulator::signIn(const std::string& email, const std::string& access,
                                                   const std::string& refresh, const std::string& proofKey) const {
  nlohmann::json c{{"cmd", "session"}, {"email", email}};
  if (!access.empty()) c["access"] = access;
  if (!refresh.empty()) c["refresh"] = refresh;
  if (!proofKey.empty()) c["proofKey"] = proofKey;
  auto out = command(c);
  return {out.at("account").get<std::string>(), out.at("access_token").get<std::string>(),
          out.at("refresh_token").get<std::string>()};
}

}  // namespace wren::test
