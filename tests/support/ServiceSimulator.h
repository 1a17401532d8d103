#pragma once
// The loopback service simulator (tools/service/simulator.mjs) as a test peer: a Node child serving
// the API host on several ports of its own 127.x address, under the local deployment's test CA, with
// a control socket through which a test scripts each port's behaviour and replies and reads what
// reached it.

#include "support/LocalPeers.h"
#include "support/TempDir.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wren::test {

class ServiceSimulator {
 public:
  struct Options {
    /// The loopback address to serve on; empty: a fresh one.
    std::string address;
    /// The API's default port and its fallbacks.
    std::vector<int> ports{443, 2053, 2087, 8443};
    /// How long to wait for it to serve.
    std::chrono::milliseconds startLimit{20000};
    /// The demo mode: a device-code sign-in is approved at its first poll.
    bool demo = false;
    /// Where the service keeps its accounts, devices and sessions between runs; empty: in memory only.
    std::string stateFile;
  };

  /// What a port does with a connection.
  enum class Mode {
    answer,   ///< TLS and HTTP, the service's replies
    slow,     ///< as answer, each reply held back by the given delay
    refuse,   ///< nothing listens: connects are refused
    silent,   ///< TCP accepted, then nothing at all
    nonTls,   ///< TCP accepted, bytes that are not TLS, close
    nonHttp,  ///< TLS completed, bytes that are not HTTP, close
    reset,    ///< TCP accepted, then reset
    trickle,  ///< as answer, each reply's head at once and its body one byte per given delay
  };

  /// A reply given ahead of the service's own for a path: with a query in `path` only for that exact
  /// target, without one for every query. `times` 0: until `unscript` or `reset`.
  struct Scripted {
    std::string path;
    int status = 200;
    std::string body;
    std::string method;  ///< empty: any
    int times = 0;
    std::chrono::milliseconds delay{0};
  };

  struct Session {
    std::string account;
    std::string accessToken;
    std::string refreshToken;
  };

  /// Starts it and waits (bounded by `startLimit`) until every port listens; throws otherwise.
  explicit ServiceSimulator(Options options);
  ServiceSimulator() : ServiceSimulator(Options{}) {}
  ~ServiceSimulator();
  ServiceSimulator(const ServiceSimulator&) = delete;
  ServiceSimulator& operator=(const ServiceSimulator&) = delete;

  const std::string& address() const { return options_.address; }
  const std::vector<int>& ports() const { return options_.ports; }
  /// The API host, "api.wren.test".
  static std::string host();
  /// "https://api.wren.test", with ":port" unless `port` is 443.
  static std::string url(const std::string& target, int port = 443);
  /// A URL session's resolve map sending the API host to this simulator.
  std::map<std::string, std::string> resolveMap() const { return {{host(), address()}}; }

  /// One control command; the answer without its "ok". Throws when it fails or no answer comes.
  nlohmann::json command(const nlohmann::json& command) const;

  void behave(int port, Mode mode, std::chrono::milliseconds delay = std::chrono::milliseconds(0)) const;
  void script(const Scripted& reply) const;
  void unscript(const std::string& path = {}) const;
  /// Requests for `target` (path and query as sent) on every port, or on one.
  int hits(const std::string& target) const;
  int hits(int port, const std::string& target) const;
  /// Connections accepted on `port`, whatever the behaviour.
  int connections(int port) const;
  /// Recent requests, oldest first: {port, method, target, headers (lower-case names), body,
  /// bodyBase64}.
  nlohmann::json requests() const;
  /// Counts, log and scripts cleared; every port answers again.
  void reset() const;
  /// Whether the service runs calls sent in pieces; off, every finishing request answers 404 (the
  /// pieces themselves are still taken).
  void pieces(bool on) const;
  /// A new account, signed in; tokens chosen by the simulator unless given. With `proofKey` (the
  /// standard base64 DER SubjectPublicKeyInfo of a P-256 key) the session's request proofs are
  /// verified with it; without, only their presence is checked.
  Session signIn(const std::string& email = "user@wren.test", const std::string& access = {},
                 const std::string& refresh = {}, const std::string& proofKey = {}) const;

  /// The test CA's root certificate (PEM), the anchor of the local deployment.
  static std::string rootPem();
  /// tools/service/ in the source tree.
  static std::filesystem::path toolDir();

 private:
  Options options_;
  TempDir dir_;
  std::unique_ptr<Child> child_;
};

}  // namespace wren::test
