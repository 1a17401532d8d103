/*
 * Runs the local ends that network tests connect to: child programs, plain sockets and a TLS
 * server on a thread of this process. NginxHost and SocatRelay each start a Child on an address
 * from freshLoopback and leave their constructor once waitForPort connects, giving up after three
 * tries. ScriptedTlsServer sets up its context and listener, then its thread loops over
 * acceptBriefly until stop_ is set, with lock_ guarding what the test reads meanwhile. Its
 * destructor joins that thread before it releases what the thread uses.
 */
#include "support/LocalPeers.h"

#include "support/TestCa.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

extern char** environ;

namespace wren::test {

// The caller owns the returned SSL_CTX and must free it with SSL_CTX_free. The key goes in after
// the chain, so OpenSSL also checks that it belongs to the leaf certificate already loaded.
void* newServerContext(const TestChain& chain, const std::string& who) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (SSL_CTX_use_certificate_chain_file(ctx, (chain.dir / "chain.pem").c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, (chain.dir / "key.pem").c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(ctx);
    throw std::runtime_error(who + ": cannot load its chain");
  }
  return ctx;
}

// The caller owns the returned descriptor. sin_port stays 0 for the bind, which asks the kernel
// for a free port; getsockname then reads back the one it chose.
int listenOnLoopback(int& port, const std::string& who, int backlog) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, backlog) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error(who + ": cannot listen");
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// With no client this returns -1 after 20 ms, so the loop in ScriptedTlsServer::run gets to look
// at its stop flag. A failed poll or accept gives -1 as well, and the loop tries again.
int acceptBriefly(int listener) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, 20) <= 0) return -1;
  int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return -1;
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  return fd;
}
namespace {

std::string num(long v) {
  char d[24];
  auto r = std::to_chars(d, d + sizeof d, v);
  return std::string(d, r.ptr);
}

void pause(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

// Where a request's body ends when its head (ended by an empty line) announces a Content-Length;
// the head's end otherwise. Looked for in `head`, which may already hold part of the body.
std::size_t announcedBodyEnd(const std::string& head) {
  const auto end = head.find("\r\n\r\n");
  // 0 tells run() that the head is incomplete, so it waits for no body.
  if (end == std::string::npos) return 0;
  std::string lower;
  for (std::size_t i = 0; i < end; ++i) {
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(head[i]))));
  }
  // The leading line break ties the match to the start of a header line, so "X-Content-Length:"
  // does not count. lower stops at the head's end, so body text cannot match either.
  const std::string name = "\r\ncontent-length:";
  const auto at = lower.find(name);
  if (at == std::string::npos) return end + 4;
  std::size_t from = at + name.size();
  while (from < end && (lower[from] == ' ' || lower[from] == '\t')) ++from;
  std::size_t length = 0;
  // For "POST / HTTP/1.1", then "Content-Length: 5" and the empty line, end is 34 and from reaches
  // 33, so length is 5 and the result 34 + 4 + 5 = 43.
  auto r = std::from_chars(lower.data() + from, lower.data() + end, length);
  // Far more than any test sends: a damaged header waits for nothing.
  if (r.ec != std::errc() || length > (1u << 20)) return end + 4;
  return end + 4 + length;
}

}  // namespace

std::string findProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = std::string(path ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin";
  // The last entry sets at to size() + 1, which ends the loop. PATH comes before the two added
  // directories, so a program found there wins.
  for (std::size_t at = 0; at <= dirs.size();) {
    auto end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    auto dir = dirs.substr(at, end - at);
    at = end + 1;
    if (dir.empty()) continue;
    auto candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

Child::Child(const std::vector<std::string>& argv, const std::filesystem::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The actions run in the child in the order added, so descriptor 1 must be the log before 2 is
  // copied from it. O_APPEND lets a later attempt add to the same log.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto program = findProgram(argv.at(0));
  int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
}

bool Child::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // A finished child is reaped here, and pid_ becomes -1 so that the destructor does not signal a
  // number the system may have given to another process.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

Child::~Child() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // 400 waits of 5 ms give the program about 2 seconds to end by itself; after SIGKILL the wait
  // blocks until it is reaped.
  for (int i = 0; i < 400; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) return;
    pause(std::chrono::milliseconds(5));
  }
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
}

int runForStatus(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // The program is looked up on PATH alone, not through findProgram, and waited for without a time
  // limit. One ended by a signal has no exit status and gives -1 too.
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string freshLoopback() {
  static std::mt19937 rng(std::random_device{}());
  static std::mutex lock;
  std::lock_guard guard(lock);
  std::uniform_int_distribution<int> b(1, 254), c(0, 255), d(1, 254);
  return "127." + num(b(rng)) + "." + num(c(rng)) + "." + num(d(rng));
}

bool waitForPort(const std::string& host, int port, std::chrono::milliseconds bound) {
  auto until = std::chrono::steady_clock::now() + bound;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
  while (std::chrono::steady_clock::now() < until) {
    // Every try takes a new socket, since POSIX leaves a socket's state unspecified after a failed
    // connect.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    close(fd);
    if (rc == 0) return true;
    pause(std::chrono::milliseconds(10));
  }
  return false;
}

int closedPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Bound but never listened on, so a connect to the port is refused while nobody else takes it.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

BlackholeListener::BlackholeListener() {
  // With a backlog of 0 Linux queues one finished connection, and nothing here accepts it, so
  // three fillers are more than the queue holds.
  fd_ = listenOnLoopback(port_, "blackhole", 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port_));
  for (int i = 0; i < 3; ++i) {
    // Non-blocking, because a filler that finds the queue full would otherwise hold up the
    // constructor until its connect timed out.
    int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers_.push_back(c);
  }
  // The fillers' handshakes complete in the kernel at once; a short pause lets the queue fill.
  usleep(20000);
}

BlackholeListener::~BlackholeListener() {
  for (int c : fillers_) close(c);
  close(fd_);
}

int openDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n - 3;  // ".", ".." and the directory's own descriptor
}

NginxHost::NginxHost(const TestChain& chain) {
  auto dir = prefix_.path();
  std::filesystem::create_directories(dir / "www");
  std::filesystem::create_directories(dir / "tmp");
  for (int attempt = 0; attempt < 3; ++attempt) {
    address_ = freshLoopback();
    std::ofstream conf(dir / "nginx.conf");
    // With the daemon and master process off, nginx is one process under the Child's pid, so
    // stopping that pid stops all of it. The temporary paths lie in the prefix, so no system
    // directory is needed for them.
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << (dir / "nginx.pid").string()
         << ";\nerror_log " << (dir / "error.log").string() << " warn;\n"
         << "events { worker_connections 512; }\n"
         << "http {\n  access_log off;\n  default_type application/octet-stream;\n"
         << "  client_body_temp_path " << (dir / "tmp").string() << ";\n"
         << "  proxy_temp_path " << (dir / "tmp").string() << ";\n"
         << "  fastcgi_temp_path " << (dir / "tmp").string() << ";\n"
         << "  uwsgi_temp_path " << (dir / "tmp").string() << ";\n"
         << "  scgi_temp_path " << (dir / "tmp").string() << ";\n"
         << "  gzip on;\n  gzip_types *;\n  gzip_min_length 1;\n  keepalive_timeout 0;\n"
         << "  server {\n    listen " << address_ << ":443 ssl;\n    server_name api.wren.test;\n"
         << "    ssl_certificate " << (chain.dir / "chain.pem").string() << ";\n"
         << "    ssl_certificate_key " << (chain.dir / "key.pem").string() << ";\n"
         << "    root " << (dir / "www").string() << ";\n"
         << "    location /plain/ { gzip off; }\n"
         << "    location /slow/ { gzip off; limit_rate 4k; }\n"
         << "    location = /r1 { return 302 /r2; }\n"
         << "    location = /r2 { return 307 /plain/data.json; }\n"
         << "    location = /rloop { return 302 /rloop; }\n"
         << "    location = /tohttp { return 301 http://api.wren.test/plain/data.json; }\n"
         << "  }\n}\n";
    conf.close();
    process_ = std::make_unique<Child>(
        std::vector<std::string>{"nginx", "-p", dir.string(), "-c", (dir / "nginx.conf").string(), "-e",
                                 (dir / "error.log").string()},
        dir / "stdout.log");
    if (waitForPort(address_, 443)) return;
    // Ends this attempt's nginx before the next one reuses its configuration, pid file and logs.
    process_.reset();
  }
  std::ifstream log(dir / "error.log");
  std::string text((std::istreambuf_iterator<char>(log)), {});
  throw std::runtime_error("nginx did not start: " + text);
}

NginxHost::~NginxHost() { process_.reset(); }

// A name may hold directories: "plain/data.json" lands in www/plain and is what /r1 leads to by
// way of /r2. The temporary stream closes at the end of its statement, so the file is complete on
// return.
void NginxHost::put(const std::string& name, const std::string& content) {
  auto path = prefix_.path() / "www" / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

SocatRelay::SocatRelay(const std::string& targetHost, int targetPort, int listenPort) : port_(listenPort) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    address_ = freshLoopback();
    // fork keeps the listener alive after a connection; without it the probe in waitForPort would
    // use up the only one. That probe also makes socat connect to the target once.
    process_ = std::make_unique<Child>(
        std::vector<std::string>{"socat", "TCP-LISTEN:" + num(listenPort) + ",bind=" + address_ + ",reuseaddr,fork,nodelay",
                                 "TCP:" + targetHost + ":" + num(targetPort) + ",nodelay"},
        dir_.path() / "socat.log");
    if (waitForPort(address_, listenPort)) return;
    process_.reset();
  }
  throw std::runtime_error("socat did not start");
}

ScriptedTlsServer::ScriptedTlsServer(const TestChain& chain, std::string reply, Mode mode, std::size_t piece)
    : reply_(std::move(reply)), mode_(mode), piece_(piece) {
  // A client that gives up mid-reply must not kill the test process on our next write.
  signal(SIGPIPE, SIG_IGN);
  ctx_ = newServerContext(chain, "scripted server");
  listener_ = listenOnLoopback(port_, "scripted server");
  // Started last, because run() uses the context, listener and reply set up before it.
  thread_ = std::thread([this] { run(); });
}

ScriptedTlsServer::~ScriptedTlsServer() {
  stop_ = true;
  // The thread uses the listener, held_ and the context, so they are released only after the join.
  // The join can last until a read or write under way meets its 2-second time-out.
  thread_.join();
  close(listener_);
  for (int fd : held_) close(fd);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::vector<std::string> ScriptedTlsServer::requests() {
  std::lock_guard guard(lock_);
  return requests_;
}

std::uint64_t ScriptedTlsServer::streamed() {
  std::lock_guard guard(lock_);
  return streamed_;
}

int ScriptedTlsServer::streamsEnded() {
  std::lock_guard guard(lock_);
  return streamsEnded_;
}

void ScriptedTlsServer::run() {
  while (!stop_) {
    int fd = acceptBriefly(listener_);
    if (fd < 0) continue;
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    // SSL_free does not close a descriptor given this way. The modes that hold a connection rely
    // on that: they free the TLS state and keep the socket open in held_.
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      if (mode_ == Mode::closeAfterHandshake) {
        // End our side cleanly and drain the client's bytes, so the close is an end of stream and
        // not a reset over unread data.
        shutdown(fd, SHUT_WR);
        char sink[4096];
        while (read(fd, sink, sizeof sink) > 0) {
        }
        SSL_free(ssl);
        close(fd);
        continue;
      }
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        int n = SSL_read(ssl, buf, sizeof buf);
        // A client that stops before the empty line is still recorded with what it sent, and the
        // mode still runs.
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      // A body the request announced is read as well and kept after its head (bounded by the socket's
      // receive time-out when the client sends less).
      for (std::size_t want = announcedBodyEnd(head); head.size() < want;) {
        // Asks for no more than is missing: with 38 of 43 bytes in head, for 5.
        int n = SSL_read(ssl, buf, static_cast<int>(std::min(sizeof buf, want - head.size())));
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      {
        // Recorded before any reply, so a client that has read the reply finds its request in
        // requests().
        std::lock_guard guard(lock_);
        requests_.push_back(head);
      }
      if (mode_ == Mode::silentAfterHandshake) {
        std::lock_guard guard(lock_);
        held_.push_back(fd);
        SSL_free(ssl);
        continue;
      }
      if (mode_ == Mode::trickle) {
        // The head at once, then the body a byte at a time, `piece_` milliseconds apart.
        auto split = reply_.find("\r\n\r\n");
        split = split == std::string::npos ? reply_.size() : split + 4;
        bool open = SSL_write(ssl, reply_.data(), static_cast<int>(split)) > 0;
        // stop_ is looked at before every byte, so the destructor need not wait for the whole
        // body.
        for (std::size_t at = split; open && !stop_ && at < reply_.size(); ++at) {
          std::this_thread::sleep_for(std::chrono::milliseconds(piece_));
          open = SSL_write(ssl, reply_.data() + at, 1) > 0;
        }
      } else if (mode_ == Mode::stream) {
        // Paced, so that what the kernel buffers stays small and the count tells how far the client
        // read before it closed.
        std::uint64_t body = 0;
        std::string piece(piece_ ? piece_ : 1024, 's');
        bool open = SSL_write(ssl, reply_.data(), static_cast<int>(reply_.size())) > 0;
        // The cap is 67,108,864 bytes, or 65,536 pieces of the default 1024, for a client that
        // never goes away.
        while (open && !stop_ && body < (64u << 20)) {
          if (SSL_write(ssl, piece.data(), static_cast<int>(piece.size())) <= 0) break;
          body += piece.size();
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Both counters change together once the connection has ended, so a test that sees
        // streamsEnded() rise can then read its bytes from streamed().
        std::lock_guard guard(lock_);
        streamed_ += body;
        ++streamsEnded_;
      } else {
        // A 10-byte reply with piece_ 4 goes out as 4, 4 and 2 bytes. An empty reply makes step 0,
        // but then the loop does not start.
        std::size_t step = piece_ ? piece_ : reply_.size();
        for (std::size_t at = 0; at < reply_.size(); at += step) {
          if (SSL_write(ssl, reply_.data() + at, static_cast<int>(std::min(step, reply_.size() - at))) <= 0) break;
        }
      }
      if (mode_ == Mode::replyThenStall) {
        std::lock_guard guard(lock_);
        held_.push_back(fd);
        SSL_free(ssl);
        continue;
      }
      // Sends the TLS close notice without waiting for the client's, so the client can tell a
      // finished reply from a cut one.
      SSL_shutdown(ssl);
    }
    // OpenSSL's error queue belongs to the thread, so what this connection left there would
    // otherwise carry over to the next.
    ERR_clear_error();
    SSL_free(ssl);
    close(fd);
  }
}

SilentNameServer::SilentNameServer() : address_(freshLoopback()) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("silent name server: socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, address_.c_str(), &a.sin_addr);
  socklen_t len = sizeof a;
  // Once bound, the socket is never read: queries pile up in the kernel and no "port unreachable"
  // goes back, so a client sees silence and not an error.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd_);
    throw std::runtime_error("silent name server: bind");
  }
  port_ = ntohs(a.sin_port);
}

SilentNameServer::~SilentNameServer() { close(fd_); }

}  // namespace wren::test
