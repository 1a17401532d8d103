// The path monitor inside a network namespace the test makes: a veth link as the wired network,
// then a tun device taking the default route the way a VPN does.
#include "platform/net/NetlinkPathMonitor.h"

#include "support/LocalPeers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
// The C library's interface flags before the kernel's: a later source of the same unity unit that
// includes <net/if.h> (through Asio) then meets no second declaration.
#include <net/if.h>
#include <linux/if_arp.h>
#include <sched.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <random>

namespace wren::net {
namespace netlinkPathMonitorTest {
namespace {

using Type = NetworkPath::InterfaceType;

TEST(NetworkPath, ClassifiesLinks) {
  struct Case {
    int arphrd;
    const char* kind;
    const char* devType;
    bool wireless;
    Type expected;
  } cases[] = {
      {ARPHRD_ETHER, "", "wlan", false, Type::wifi},     {ARPHRD_ETHER, "", "", true, Type::wifi},
      {ARPHRD_ETHER, "", "wwan", false, Type::cellular}, {ARPHRD_RAWIP, "", "", false, Type::cellular},
      {ARPHRD_ETHER, "", "", false, Type::wiredEthernet}, {ARPHRD_ETHER, "veth", "", false, Type::wiredEthernet},
      {ARPHRD_ETHER, "tun", "", false, Type::other},     {ARPHRD_NONE, "wireguard", "", false, Type::other},
      {ARPHRD_NONE, "tun", "", false, Type::other},      {ARPHRD_PPP, "", "", false, Type::other},
      {ARPHRD_LOOPBACK, "", "", false, Type::loopback},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NetworkPath::classify(c.arphrd, c.kind, c.devType, c.wireless), c.expected) << c.arphrd << c.kind;
}

TEST(NetworkPath, NamesTheNetworkUnderAnyTunnel) {
  auto path = [](std::vector<Type> types) {
    NetworkPath p;
    int i = 0;
    for (auto t : types) p.interfaces.push_back({"if" + std::to_string(i), ++i, t});
    return p;
  };
  struct Case {
    std::vector<Type> types;
    const char* label;
    const char* netKey;
    bool tunnel;
  } cases[] = {
      {{Type::wifi}, "wifi", "wifi", false},
      {{Type::other, Type::wifi}, "wifi", "wifi", true},
      {{Type::wiredEthernet, Type::cellular}, "cell", "cell", false},
      {{Type::wiredEthernet, Type::other}, "net", "wired", true},
      {{Type::wiredEthernet, Type::wifi}, "wifi", "wifi", false},
      {{Type::other}, "net", "other", true},
      {{}, "net", "other", false},
  };
  for (const auto& c : cases) {
    auto p = path(c.types);
    EXPECT_EQ(p.label(), c.label);
    EXPECT_EQ(p.netKey(), c.netKey);
    EXPECT_EQ(p.tunnelUp(), c.tunnel);
  }
}

// A network namespace of this test, removed with everything in it.
class Namespace {
 public:
  Namespace() {
    std::mt19937 rng(std::random_device{}());
    tag_ = std::to_string(rng() % 100000);
    name_ = "wren-pm-" + std::to_string(getpid()) + "-" + tag_;
    ok_ = test::runForStatus({"ip", "netns", "add", name_}) == 0;
  }
  ~Namespace() {
    if (ok_) test::runForStatus({"ip", "netns", "del", name_});
  }
  bool ok() const { return ok_; }
  const std::string& tag() const { return tag_; }
  bool ip(std::vector<std::string> args) {
    args.insert(args.begin(), {"ip", "-n", name_});
    return test::runForStatus(args) == 0;
  }
  /// Runs `f` on a thread that has entered the namespace.
  template <class F>
  auto inside(F f) {
    return std::async(std::launch::async, [this, f]() mutable {
             int fd = open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
             if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) throw std::runtime_error("setns failed");
             close(fd);
             return f();
           })
        .get();
  }

 private:
  std::string name_, tag_;
  bool ok_ = false;
};

struct Updates {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<NetworkPath> paths;
  void push(const NetworkPath& p) {
    std::lock_guard g(lock);
    paths.push_back(p);
    changed.notify_all();
  }
  // The first delivered path that satisfies `want`, waiting at most a few seconds.
  std::optional<NetworkPath> until(const std::function<bool(const NetworkPath&)>& want) {
    std::unique_lock g(lock);
    std::optional<NetworkPath> found;
    changed.wait_for(g, std::chrono::seconds(5), [&] {
      while (!paths.empty()) {
        auto p = paths.front();
        paths.pop_front();
        if (want(p)) {
          found = p;
          return true;
        }
      }
      return false;
    });
    return found;
  }
};

TEST(NetlinkPathMonitor, FollowsAVethNetworkAndATunnelInANamespace) {
  Namespace ns;
  if (!ns.ok()) GTEST_SKIP() << "network namespaces are unavailable here (ip netns add failed)";
  std::string veth = "wv" + ns.tag(), peer = "wp" + ns.tag(), tun = "wt" + ns.tag();
  ASSERT_TRUE(ns.ip({"link", "set", "lo", "up"}));
  ASSERT_TRUE(ns.ip({"link", "add", veth, "type", "veth", "peer", "name", peer}));
  ASSERT_TRUE(ns.ip({"link", "set", veth, "up"}));
  ASSERT_TRUE(ns.ip({"link", "set", peer, "up"}));
  ASSERT_TRUE(ns.ip({"addr", "add", "10.77.0.1/24", "dev", veth}));

  // Nothing but loopback: no path.
  auto empty = ns.inside([] { return NetlinkPathMonitor::snapshot(); });
  EXPECT_FALSE(empty.satisfied());
  EXPECT_EQ(empty.label(), "net");

  ASSERT_TRUE(ns.ip({"route", "add", "default", "via", "10.77.0.2", "dev", veth}));
  auto wired = ns.inside([] { return NetlinkPathMonitor::snapshot(); });
  ASSERT_EQ(wired.interfaces.size(), 1u);
  EXPECT_EQ(wired.interfaces[0].name, veth);
  EXPECT_EQ(wired.netKey(), "wired");
  EXPECT_EQ(wired.label(), "net");
  EXPECT_FALSE(wired.tunnelUp());

  Updates updates;
  auto monitor = ns.inside([&] {
    auto m = std::make_unique<NetlinkPathMonitor>();
    m->start([&](const NetworkPath& p) { updates.push(p); });
    return m;
  });
  ASSERT_TRUE(updates.until([&](const NetworkPath& p) { return p == wired; }));

  // A tunnel takes the default route in another table, as policy-routed VPNs do: the network is
  // still named after the veth underneath.
  if (ns.ip({"tuntap", "add", "dev", tun, "mode", "tun"})) {
    ASSERT_TRUE(ns.ip({"link", "set", tun, "up"}));
    ASSERT_TRUE(ns.ip({"route", "add", "default", "dev", tun, "table", "51820"}));
    auto tunnelled = updates.until([](const NetworkPath& p) { return p.tunnelUp(); });
    ASSERT_TRUE(tunnelled);
    EXPECT_EQ(tunnelled->netKey(), "wired");
    EXPECT_EQ(tunnelled->label(), "net");
    EXPECT_EQ(monitor->current(), *tunnelled);
    ASSERT_TRUE(ns.ip({"route", "del", "default", "dev", tun, "table", "51820"}));
    EXPECT_TRUE(updates.until([&](const NetworkPath& p) { return p == wired; }));
  }

  ASSERT_TRUE(ns.ip({"link", "set", veth, "down"}));
  auto gone = updates.until([](const NetworkPath& p) { return !p.satisfied(); });
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->netKey(), "other");
  monitor->cancel();
  monitor.reset();
}

}  // namespace
}  // namespace netlinkPathMonitorTest
}  // namespace wren::net
