/*
 * Turns rtnetlink link and route dumps into a NetworkPath and, once started, calls a handler from
 * its own thread when a fresh reading differs from the last. Change messages are not parsed: they
 * only wake the run loop, which empties the event socket and reads the whole path again. A reading
 * dumps the links first, then the routes of both families, and joins the two by interface index.
 * The latest path and the started flag are shared under one lock, and an eventfd ends the thread.
 */
#include "platform/net/NetlinkPathMonitor.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace wren::net {
namespace {

// What one reading keeps of a link. The kind comes from IFLA_INFO_KIND and stays empty for a link
// that reports none.
struct Link {
  int index = 0;
  std::string name;
  unsigned flags = 0;
  int type = 0;
  std::string kind;
};

// With groups 0 the socket gets no change messages, only answers to its own requests. The caller
// owns the descriptor.
int openNetlink(unsigned groups) {
  int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "netlink socket");
  // The port id stays 0, so the kernel picks a free one and several of these sockets can coexist
  // in one process.
  sockaddr_nl addr{};
  addr.nl_family = AF_NETLINK;
  addr.nl_groups = groups;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // Saved first, because close may overwrite errno.
    int e = errno;
    close(fd);
    throw std::system_error(e, std::generic_category(), "netlink bind");
  }
  return fd;
}

// Sends one dump request and hands every answer message to `each`. Bounded by the kernel's
// NLMSG_DONE; a receive error ends the dump.
template <class F>
void dump(int fd, int type, unsigned char family, F&& each) {
  static std::atomic<unsigned> sequence{0};
  struct {
    nlmsghdr header;
    rtgenmsg body;
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
  request.header.nlmsg_type = static_cast<unsigned short>(type);
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = ++sequence;
  request.body.rtgen_family = family;
  if (send(fd, &request, request.header.nlmsg_len, 0) < 0) return;
  std::vector<char> buffer(1 << 16);
  while (true) {
    ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) return;
    int left = static_cast<int>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_seq != request.header.nlmsg_seq) continue;
      if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) return;
      each(h);
    }
  }
}

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::string s((std::istreambuf_iterator<char>(in)), {});
  return s;
}

// sysfs shows the namespace it was mounted in, which may not be ours: its facts count only when the
// entry of that name has our index.
void sysfsFacts(const Link& link, std::string& devType, bool& wireless) {
  std::string base = "/sys/class/net/" + link.name;
  std::string index = readText(base + "/ifindex");
  // No link has index -1, so a missing or unparsable ifindex file fails the comparison below and
  // leaves both outputs untouched.
  int value = -1;
  std::from_chars(index.data(), index.data() + index.size(), value);
  if (value != link.index) return;
  std::string uevent = readText(base + "/uevent");
  auto at = uevent.find("DEVTYPE=");
  if (at != std::string::npos) {
    auto end = uevent.find('\n', at);
    // The key is 8 characters long: for "DEVTYPE=wlan\n" at 0 the newline is at 12, and 12 - 0 - 8
    // = 4 characters give "wlan".
    devType = uevent.substr(at + 8, end == std::string::npos ? std::string::npos : end - at - 8);
  }
  wireless = access((base + "/wireless").c_str(), F_OK) == 0 || access((base + "/phy80211").c_str(), F_OK) == 0;
}

NetworkPath readPath(int fd) {
  std::map<int, Link> links;
  dump(fd, RTM_GETLINK, AF_UNSPEC, [&](nlmsghdr* h) {
    if (h->nlmsg_type != RTM_NEWLINK) return;
    auto* info = static_cast<ifinfomsg*>(NLMSG_DATA(h));
    Link link;
    link.index = info->ifi_index;
    link.flags = info->ifi_flags;
    link.type = info->ifi_type;
    int len = static_cast<int>(IFLA_PAYLOAD(h));
    for (auto* a = IFLA_RTA(info); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
      if (a->rta_type == IFLA_IFNAME) {
        link.name = static_cast<const char*>(RTA_DATA(a));
      } else if (a->rta_type == IFLA_LINKINFO) {
        int inner = static_cast<int>(RTA_PAYLOAD(a));
        for (auto* b = static_cast<rtattr*>(RTA_DATA(a)); RTA_OK(b, inner); b = RTA_NEXT(b, inner)) {
          if (b->rta_type == IFLA_INFO_KIND) link.kind = static_cast<const char*>(RTA_DATA(b));
        }
      }
    }
    links[link.index] = link;
  });
  // A set, so an interface with both an IPv4 and an IPv6 default route is listed once, and the
  // index order stays stable for comparing one path with the next.
  std::set<int> carriers;
  for (unsigned char family : {static_cast<unsigned char>(AF_INET), static_cast<unsigned char>(AF_INET6)}) {
    dump(fd, RTM_GETROUTE, family, [&](nlmsghdr* h) {
      if (h->nlmsg_type != RTM_NEWROUTE) return;
      auto* rt = static_cast<rtmsg*>(NLMSG_DATA(h));
      // A default route, or the pair of half-defaults (0/1 and 128/1) some tunnels install.
      if (rt->rtm_dst_len > 1 || rt->rtm_type != RTN_UNICAST) return;
      int len = static_cast<int>(RTM_PAYLOAD(h));
      for (auto* a = RTM_RTA(rt); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
        if (a->rta_type == RTA_OIF) {
          carriers.insert(*static_cast<int*>(RTA_DATA(a)));
        } else if (a->rta_type == RTA_MULTIPATH) {
          // A multipath route lists its interfaces as next hops inside this attribute, and each of
          // them counts as a carrier.
          int left = static_cast<int>(RTA_PAYLOAD(a));
          for (auto* nh = static_cast<rtnexthop*>(RTA_DATA(a)); RTNH_OK(nh, left);
               left -= NLMSG_ALIGN(nh->rtnh_len), nh = RTNH_NEXT(nh)) {
            carriers.insert(nh->rtnh_ifindex);
          }
        }
      }
    });
  }
  NetworkPath path;
  for (int index : carriers) {
    auto it = links.find(index);
    // The dumps are not one atomic picture: a route may name a link that was absent from the
    // earlier link dump, and it is skipped.
    if (it == links.end() || !(it->second.flags & IFF_UP)) continue;
    std::string devType;
    bool wireless = false;
    sysfsFacts(it->second, devType, wireless);
    path.interfaces.push_back(
        {it->second.name, index, NetworkPath::classify(it->second.type, it->second.kind, devType, wireless)});
  }
  return path;
}

}  // namespace

NetlinkPathMonitor::NetlinkPathMonitor() {
  // Subscribed before any path is read, so a change that lands during the first reading waits in
  // this socket and triggers another one.
  events_ = openNetlink(RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR);
  try {
    queries_ = openNetlink(0);
  } catch (...) {
    // The destructor does not run when a constructor throws, so what is already open is closed
    // here.
    close(events_);
    throw;
  }
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) {
    int e = errno;
    close(events_);
    close(queries_);
    throw std::system_error(e, std::generic_category(), "eventfd");
  }
}

NetlinkPathMonitor::~NetlinkPathMonitor() {
  cancel();
  close(events_);
  close(queries_);
  close(wake_);
}

void NetlinkPathMonitor::start(Handler handler) {
  std::lock_guard guard(lock_);
  // Cancelling does not reset the flag, so a cancelled monitor cannot be started again.
  if (started_) throw std::logic_error("path monitor already started");
  started_ = true;
  handler_ = std::move(handler);
  thread_ = std::thread([this] { run(); });
}

// Waits for a handler call in progress, so it must not be called from the handler itself: the
// thread would be joining itself.
void NetlinkPathMonitor::cancel() {
  if (thread_.joinable()) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(wake_, &one, sizeof one);
    thread_.join();
  }
}

NetworkPath NetlinkPathMonitor::read() { return readPath(queries_); }

NetworkPath NetlinkPathMonitor::current() {
  std::lock_guard guard(lock_);
  // Before the start no monitor thread exists, and start needs the same lock, so this dump cannot
  // mix with one made by run on the same socket.
  if (!started_) return readPath(queries_);
  return last_;
}

NetworkPath NetlinkPathMonitor::snapshot() {
  // A socket of its own keeps this independent of any monitor and binds it to the calling thread's
  // namespace.
  int fd = openNetlink(0);
  auto path = readPath(fd);
  close(fd);
  return path;
}

void NetlinkPathMonitor::run() {
  auto deliver = [&](bool first) {
    auto path = read();
    {
      std::lock_guard guard(lock_);
      if (!first && path == last_) return;
      last_ = path;
    }
    // Called with the lock released, so the handler may call current() without deadlock.
    if (handler_) handler_(path);
  };
  deliver(true);
  std::vector<char> buffer(1 << 16);
  while (true) {
    pollfd fds[2] = {{events_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The eventfd is never read, so a wake written while the handler was running is still pending
    // here.
    if (fds[1].revents) return;
    // Drain the burst a change brings (a route change often comes with address and link news),
    // then read the path once.
    // A lost event (ENOBUFS) needs nothing more: the path is read afresh either way.
    while (true) {
      // Without MSG_DONTWAIT this would block once the queue is empty, and a cancel would go
      // unnoticed.
      ssize_t n = recv(events_, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n < 0 && errno == ENOBUFS) continue;
      if (n <= 0) break;
    }
    deliver(false);
  }
}

}  // namespace wren::net
