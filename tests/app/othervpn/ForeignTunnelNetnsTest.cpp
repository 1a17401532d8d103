// Detection against the kernel: each case runs in a child process with a user and network namespace
// of its own, where it builds links, routes and rules with iproute2 and then reads them back over
// rtnetlink.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/othervpn/ForeignTunnel.h"

namespace wren {
namespace foreignTunnelNetnsTest {
namespace {

std::string ipTool() {
  for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
    if (::access(p, X_OK) == 0) return p;
  }
  return {};
}

bool writeAll(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

// In the child: runs `ip ARGS...` and waits; true when it exits 0.
bool ip(const std::string& tool, std::vector<std::string> args) {
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(tool.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Outcome {
  std::string text;  // "ok <names>" or "skip <why>" or "fail <why>"
};

using Commands = std::vector<std::vector<std::string>>;

// Forks a child that enters new user and network namespaces, makes a tun link `tun0` (10.8.0.2/24)
// and a second one `tun1` (10.9.0.2/24) unless `tunnels` is false, applies `commands`, and reports
// `ForeignTunnel::others(own, on)`.
Outcome runInNamespace(const Commands& commands, std::optional<std::string> own = std::nullopt, bool on = false) {
  std::string tool = ipTool();
  if (tool.empty()) return {"skip the ip tool (iproute2) is not installed"};
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {"fail pipe"};
  uid_t uid = ::geteuid();
  gid_t gid = ::getegid();
  pid_t pid = ::fork();
  if (pid < 0) return {"fail fork"};
  if (pid == 0) {
    ::close(fds[0]);
    auto say = [&](const std::string& s) {
      (void)!::write(fds[1], s.data(), s.size());
      ::_exit(0);
    };
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) say(std::string("skip namespaces refused: ") + std::strerror(errno));
    if (!writeAll("/proc/self/setgroups", "deny") || !writeAll("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeAll("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      say("skip the identity maps could not be written");
    }
    if (!ip(tool, {"link", "set", "lo", "up"})) say("fail lo up");
    // Where the kernel refuses a tun device (/dev/net/tun closed to this user), a point-to-point IPIP
    // link stands in: it too has no hardware address.
    int n = 0;
    for (const char* name : {"tun0", "tun1"}) {
      std::string local = "10.255." + std::to_string(n) + ".1", remote = "10.255." + std::to_string(n) + ".2";
      ++n;
      if (!ip(tool, {"tuntap", "add", "mode", "tun", "name", name}) &&
          !ip(tool, {"link", "add", "name", name, "type", "ipip", "local", local, "remote", remote})) {
        say("skip the kernel refuses a tun device here (/dev/net/tun is closed to this user) and has no "
            "point-to-point link kind (ipip) to stand in");
      }
    }
    ip(tool, {"addr", "add", "10.8.0.2/24", "dev", "tun0"});
    ip(tool, {"addr", "add", "10.9.0.2/24", "dev", "tun1"});
    ip(tool, {"link", "set", "tun0", "up"});
    ip(tool, {"link", "set", "tun1", "up"});
    for (const auto& c : commands) {
      if (!ip(tool, c)) {
        std::string line;
        for (auto& a : c) line += a + " ";
        say("fail ip " + line);
      }
    }
    auto snapshot = net::RouteTable::read();
    if (!snapshot) say("fail rtnetlink could not be read");
    std::string names;
    for (const auto& n : ForeignTunnel::others(*snapshot, own, on)) names += (names.empty() ? "" : ",") + n;
    say("ok " + names);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  for (int rounds = 0; rounds < 1000; ++rounds) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) break;
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return {out.empty() ? "fail no answer from the namespace" : out};
}

#define EXPECT_OTHERS(outcome, names)                                             \
  do {                                                                            \
    Outcome o_ = (outcome);                                                       \
    if (o_.text.rfind("skip ", 0) == 0) GTEST_SKIP() << o_.text.substr(5);        \
    EXPECT_EQ(o_.text, std::string("ok ") + (names));                             \
  } while (0)

TEST(ForeignTunnelNetnsTest, NoTunnelRoute) { EXPECT_OTHERS(runInNamespace({}), ""); }

TEST(ForeignTunnelNetnsTest, DefaultRouteThroughTun) {
  EXPECT_OTHERS(runInNamespace({{"route", "add", "default", "dev", "tun0"}}), "tun0");
}

TEST(ForeignTunnelNetnsTest, TheTwoHalves) {
  EXPECT_OTHERS(runInNamespace({{"route", "add", "0.0.0.0/1", "dev", "tun1"},
                                {"route", "add", "128.0.0.0/1", "dev", "tun1"}}),
                "tun1");
}

TEST(ForeignTunnelNetnsTest, FullRouteInAnotherTableWithAFwmarkRule) {
  EXPECT_OTHERS(runInNamespace({{"route", "add", "default", "dev", "tun0", "table", "51820"},
                                {"rule", "add", "not", "fwmark", "51820", "table", "51820"}}),
                "tun0");
  // The same table without the rule is never consulted.
  EXPECT_OTHERS(runInNamespace({{"route", "add", "default", "dev", "tun0", "table", "51820"}}), "");
}

TEST(ForeignTunnelNetnsTest, OurOwnTunnelExcluded) {
  Commands both{{"route", "add", "default", "dev", "tun0"},
                {"route", "add", "0.0.0.0/1", "dev", "tun1"},
                {"route", "add", "128.0.0.0/1", "dev", "tun1"}};
  EXPECT_OTHERS(runInNamespace(both, "10.8.0.2/32"), "tun1");
  // Ours on: the one other full-route tunnel is reported (traffic may pass ours by).
  EXPECT_OTHERS(runInNamespace(both, "10.8.0.2/32", true), "tun1");
  EXPECT_OTHERS(runInNamespace(both, std::nullopt, true), "tun0,tun1");
}

TEST(ForeignTunnelNetnsTest, RouteWithoutATunnelLinkIgnored) {
  EXPECT_OTHERS(runInNamespace({{"link", "add", "br0", "type", "bridge"},
                                {"link", "set", "br0", "up"},
                                {"route", "add", "default", "dev", "br0"},
                                {"route", "add", "10.1.0.0/16", "dev", "tun0"}}),
                "");
}

}  // namespace
}  // namespace foreignTunnelNetnsTest
}  // namespace wren
