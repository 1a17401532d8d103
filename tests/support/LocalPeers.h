#pragma once
// Real peers on loopback for network tests: child processes (nginx, socat) reaped on destruction,
// fresh 127.x addresses so fixed ports never collide between tests running at once, and a small
// TLS server that answers with scripted bytes.
#include "support/TempDir.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wren::test {

struct TestChain;

/// A TLS server context (an SSL_CTX) holding `chain`'s certificate chain and key. Throws, naming
/// `who`, when they cannot be loaded.
void* newServerContext(const TestChain& chain, const std::string& who);
/// A TCP socket listening on 127.0.0.1 at a port the kernel picks, which is stored in `port`.
int listenOnLoopback(int& port, const std::string& who, int backlog = 64);
/// Waits up to 20 ms for a connection on `listener`; the accepted socket has 2-second send and
/// receive time-outs, so a stuck peer cannot hang a test. -1 when none came.
int acceptBriefly(int listener);

/// The program `name` on PATH, else in /usr/sbin or /sbin, where Debian puts the daemons used as
/// peers (nginx, dnsmasq) and an ordinary user's PATH does not reach. `name` itself when it holds a
/// slash or is found nowhere.
std::string findProgram(const std::string& name);

/// A process started from an argument vector (no shell; the program looked up by `findProgram`);
/// SIGTERM, then SIGKILL, and reaped when the object goes away.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::filesystem::path& log);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool running();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

/// Runs a program from an argument vector to its end; its exit status, or -1 when it could not run.
/// Output goes to /dev/null.
int runForStatus(const std::vector<std::string>& argv);

/// A loopback address 127.a.b.c other than 127.0.0.1, different on every call.
std::string freshLoopback();
/// Polls a TCP connect to host:port every few milliseconds until it succeeds or `bound` passes.
bool waitForPort(const std::string& host, int port, std::chrono::milliseconds bound = std::chrono::seconds(5));
/// A port on 127.0.0.1 on which nothing listens.
int closedPort();
/// A listener on 127.0.0.1 whose accept queue is full: connects to it are never answered (the
/// stand-in for a blackholed host, since this kernel has no packet filter).
class BlackholeListener {
 public:
  BlackholeListener();
  ~BlackholeListener();
  BlackholeListener(const BlackholeListener&) = delete;
  BlackholeListener& operator=(const BlackholeListener&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

/// Open descriptors of this process.
int openDescriptors();

/// nginx serving TLS with `chain` on a fresh loopback address, port 443, gzip on. Files written
/// under www/ in its prefix are served as they are.
class NginxHost {
 public:
  explicit NginxHost(const TestChain& chain);
  ~NginxHost();
  const std::string& address() const { return address_; }
  int port() const { return 443; }
  /// Puts a file in the document root.
  void put(const std::string& name, const std::string& content);

 private:
  TempDir prefix_;
  std::string address_;
  std::unique_ptr<Child> process_;
};

/// socat forwarding TCP from a fresh loopback address on `listenPort` to target:port.
class SocatRelay {
 public:
  SocatRelay(const std::string& targetHost, int targetPort, int listenPort = 2095);
  const std::string& address() const { return address_; }
  int port() const { return port_; }

 private:
  TempDir dir_;
  std::string address_;
  int port_;
  std::unique_ptr<Child> process_;
};

/// A TLS server on 127.0.0.1 (a port of its own) presenting `chain`. Every connection: handshake,
/// read the request head (and the body its Content-Length announces), then act by `mode`. Runs on
/// its own thread until destroyed.
class ScriptedTlsServer {
 public:
  enum class Mode {
    reply,           ///< write `reply` in pieces of `piece` bytes, then close
    closeAfterHandshake,
    silentAfterHandshake,  ///< keep the connection open and say nothing
    replyThenStall,        ///< write `reply`, then keep the connection open and say nothing more
    stream,  ///< write `reply` (a head), then `piece`-byte body pieces about every millisecond until
             ///< the client goes away (or 64 MiB)
    trickle,  ///< write `reply`'s head at once, then its body one byte every `piece` milliseconds
  };
  ScriptedTlsServer(const TestChain& chain, std::string reply, Mode mode = Mode::reply, std::size_t piece = 0);
  ~ScriptedTlsServer();
  int port() const { return port_; }
  /// Requests received so far: each head, followed by the body it announced with a Content-Length.
  std::vector<std::string> requests();
  /// `stream` mode: body bytes written on connections that have ended, and how many have ended
  /// (a connection ends when a write fails because the client went away).
  std::uint64_t streamed();
  int streamsEnded();

 private:
  void run();
  int listener_ = -1;
  int port_ = 0;
  std::string reply_;
  Mode mode_;
  std::size_t piece_;
  void* ctx_ = nullptr;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::string> requests_;
  std::vector<int> held_;
  std::uint64_t streamed_ = 0;
  int streamsEnded_ = 0;
  std::thread thread_;
};

/// A UDP socket on a loopback address of its own that takes name queries and never answers: the
/// name server a censor leaves hanging.
class SilentNameServer {
 public:
  SilentNameServer();
  ~SilentNameServer();
  SilentNameServer(const SilentNameServer&) = delete;
  SilentNameServer& operator=(const SilentNameServer&) = delete;
  /// "address:port", as the resolver takes its name servers.
  std::string server() const { return address_ + ":" + std::to_string(port_); }

 private:
  std::string address_;
  int port_ = 0;
  int fd_ = -1;
};

}  // namespace wren::test
