/*
 * Turns raw rtnetlink dump replies into plain vectors, and a single route back into bytes. One
 * netlink socket serves four dumps run one after another (links, addresses, routes, rules), each
 * told apart by its own sequence number. Every received batch goes to the matching parser, which
 * relies on shared helpers for message framing and attribute lists. The parsers append to the
 * caller's vector, so a dump spread over several receives accumulates there. No state outlives a
 * call.
 */
#include "platform/net/RouteTable.h"

#include <net/if.h>
#include <linux/fib_rules.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace wren::net {

// The order of the tests matters: loopback has an all-zero hardware address, so without the first
// line it would fall through to the last one and count as a tunnel. An Ethernet link with a real
// address and no IFF_POINTOPOINT passes every test and ends as false.
bool RouteLink::isTunnel() const {
  if (type == ARPHRD_LOOPBACK || (flags & IFF_LOOPBACK)) return false;
  if (kind == "tun" || kind == "wireguard") return true;
  if (type == ARPHRD_NONE || type == ARPHRD_PPP || type == ARPHRD_TUNNEL || type == ARPHRD_TUNNEL6 ||
      type == ARPHRD_IPGRE || type == ARPHRD_SIT) {
    return true;
  }
  if (flags & IFF_POINTOPOINT) return true;
  return !hasHardwareAddress;
}

namespace RouteTable {

namespace {

// Walks the netlink messages of `data`, calling `each(type, payload)` for every whole one.
void walk(std::span<const std::uint8_t> data, const std::function<void(int, std::span<const std::uint8_t>)>& each) {
  std::size_t off = 0;
  // off never exceeds data.size() when this runs, so the unsigned subtraction cannot wrap.
  while (data.size() - off >= sizeof(nlmsghdr)) {
    nlmsghdr h;
    // Copied out rather than cast, because a byte span promises no alignment for the header.
    std::memcpy(&h, data.data() + off, sizeof h);
    // nlmsg_len counts the header too. A smaller value would make the payload length below wrap,
    // and a zero would keep the loop on the same message forever.
    if (h.nlmsg_len < sizeof(nlmsghdr) || h.nlmsg_len > data.size() - off) return;
    if (h.nlmsg_type == NLMSG_DONE || h.nlmsg_type == NLMSG_ERROR) return;
    each(h.nlmsg_type, data.subspan(off + NLMSG_HDRLEN, h.nlmsg_len - NLMSG_HDRLEN));
    off += NLMSG_ALIGN(h.nlmsg_len);
    // Padding can carry off past the end when the last message is unpadded: a 21-byte message in a
    // 21-byte span moves off to 24, and the subtraction in the loop condition would then wrap to a
    // huge number.
    if (off > data.size()) return;
  }
}

// Walks the attributes that follow a fixed header of `fixed` bytes.
void attributes(std::span<const std::uint8_t> payload, std::size_t fixed,
                const std::function<void(unsigned, std::span<const std::uint8_t>)>& each) {
  // Nested attribute lists pass 0 for the header size, as their first attribute starts at the
  // first byte.
  std::size_t off = NLMSG_ALIGN(fixed);
  // Written as a sum, so a payload shorter than the header simply gives no rounds.
  while (off + sizeof(rtattr) <= payload.size()) {
    rtattr a;
    std::memcpy(&a, payload.data() + off, sizeof a);
    if (a.rta_len < sizeof(rtattr) || a.rta_len > payload.size() - off) return;
    // The mask drops the nested and byte-order flag bits, so a type compares equal whether or not
    // the sender set them. A length of 8 yields a 4-byte value, since rta_len includes its own
    // 4-byte header.
    each(a.rta_type & NLA_TYPE_MASK, payload.subspan(off + RTA_LENGTH(0), a.rta_len - RTA_LENGTH(0)));
    off += RTA_ALIGN(a.rta_len);
  }
}

// Reads a value in host byte order, as rtnetlink sends table numbers and link indexes. A short
// value gives 0.
std::uint32_t u32(std::span<const std::uint8_t> v) {
  std::uint32_t x = 0;
  if (v.size() >= 4) std::memcpy(&x, v.data(), 4);
  return x;
}

// Addresses arrive in network order; building the number by shifts gives the same result on any
// machine: bytes 1, 2, 3, 4 become 0x01020304.
std::uint32_t ipv4(std::span<const std::uint8_t> v) {
  if (v.size() < 4) return 0;
  return (std::uint32_t{v[0]} << 24) | (std::uint32_t{v[1]} << 16) | (std::uint32_t{v[2]} << 8) | v[3];
}

}  // namespace

void parseLinks(std::span<const std::uint8_t> data, std::vector<RouteLink>& out) {
  walk(data, [&](int type, std::span<const std::uint8_t> p) {
    if (type != RTM_NEWLINK || p.size() < sizeof(ifinfomsg)) return;
    ifinfomsg m;
    std::memcpy(&m, p.data(), sizeof m);
    RouteLink link;
    link.index = m.ifi_index;
    link.type = m.ifi_type;
    link.flags = m.ifi_flags;
    attributes(p, sizeof m, [&](unsigned t, std::span<const std::uint8_t> v) {
      if (t == IFLA_IFNAME) {
        // strnlen stops at the terminating NUL the kernel sends, and at the attribute's end should
        // there be none.
        link.name.assign(reinterpret_cast<const char*>(v.data()), strnlen(reinterpret_cast<const char*>(v.data()), v.size()));
      } else if (t == IFLA_ADDRESS) {
        // An empty or all-zero address leaves this false, which isTunnel() takes as a sign of a
        // tunnel.
        link.hasHardwareAddress = std::any_of(v.begin(), v.end(), [](std::uint8_t b) { return b != 0; });
      } else if (t == IFLA_LINKINFO) {
        // The kind sits one level down, inside IFLA_LINKINFO, so the same attribute walk runs
        // again on that value.
        attributes(v, 0, [&](unsigned it, std::span<const std::uint8_t> iv) {
          if (it == IFLA_INFO_KIND) {
            link.kind.assign(reinterpret_cast<const char*>(iv.data()),
                             strnlen(reinterpret_cast<const char*>(iv.data()), iv.size()));
          }
        });
      }
    });
    out.push_back(std::move(link));
  });
}

void parseAddresses(std::span<const std::uint8_t> data, std::vector<RouteAddress>& out) {
  walk(data, [&](int type, std::span<const std::uint8_t> p) {
    if (type != RTM_NEWADDR || p.size() < sizeof(ifaddrmsg)) return;
    ifaddrmsg m;
    std::memcpy(&m, p.data(), sizeof m);
    if (m.ifa_family != AF_INET) return;
    std::optional<std::uint32_t> local, address;
    attributes(p, sizeof m, [&](unsigned t, std::span<const std::uint8_t> v) {
      // The size check keeps a short value from being recorded as address 0, which is what ipv4()
      // returns for it. With neither attribute usable, the message adds nothing.
      if (t == IFA_LOCAL && v.size() >= 4) local = ipv4(v);
      if (t == IFA_ADDRESS && v.size() >= 4) address = ipv4(v);
    });
    // On a point-to-point link IFA_ADDRESS is the peer's; IFA_LOCAL is the link's own.
    if (auto a = local ? local : address) out.push_back({static_cast<int>(m.ifa_index), *a});
  });
}

void parseRoutes(std::span<const std::uint8_t> data, std::vector<Ipv4Route>& out) {
  walk(data, [&](int type, std::span<const std::uint8_t> p) {
    if (type != RTM_NEWROUTE || p.size() < sizeof(rtmsg)) return;
    rtmsg m;
    std::memcpy(&m, p.data(), sizeof m);
    if (m.rtm_family != AF_INET) return;
    Ipv4Route r;
    // The header has only one byte for the table; RTA_TABLE, when present, replaces it below with
    // the full 32-bit number.
    r.table = m.rtm_table;
    r.type = m.rtm_type;
    r.prefixLength = m.rtm_dst_len;
    std::vector<int> hops;
    attributes(p, sizeof m, [&](unsigned t, std::span<const std::uint8_t> v) {
      if (t == RTA_TABLE) r.table = u32(v);
      // A default route normally carries no RTA_DST, so destination keeps its 0 and prefixLength
      // is 0.
      if (t == RTA_DST) r.destination = ipv4(v);
      if (t == RTA_OIF) r.outputIndex = static_cast<int>(u32(v));
      // A multipath route lists its next hops as records of their own. rtnh_len covers each
      // record's nested attributes as well, so stepping by it skips them and only the link index
      // is kept.
      if (t == RTA_MULTIPATH) {
        std::size_t off = 0;
        while (off + sizeof(rtnexthop) <= v.size()) {
          rtnexthop nh;
          std::memcpy(&nh, v.data() + off, sizeof nh);
          // A record length below the header size would stall the loop at zero. The hops gathered
          // before a bad record are still used.
          if (nh.rtnh_len < sizeof(rtnexthop) || nh.rtnh_len > v.size() - off) break;
          hops.push_back(nh.rtnh_ifindex);
          off += RTNH_ALIGN(nh.rtnh_len);
        }
      }
    });
    if (hops.empty()) {
      out.push_back(r);
    } else {
      // One entry per next hop: a prefix reached over links 3 and 5 gives two routes that differ
      // only in outputIndex.
      for (int h : hops) {
        r.outputIndex = h;
        out.push_back(r);
      }
    }
  });
}

void parseRules(std::span<const std::uint8_t> data, std::vector<Ipv4Rule>& out) {
  walk(data, [&](int type, std::span<const std::uint8_t> p) {
    if (type != RTM_NEWRULE || p.size() < sizeof(fib_rule_hdr)) return;
    fib_rule_hdr m;
    std::memcpy(&m, p.data(), sizeof m);
    if (m.family != AF_INET) return;
    Ipv4Rule rule;
    rule.table = m.table;
    rule.action = m.action;
    attributes(p, sizeof m, [&](unsigned t, std::span<const std::uint8_t> v) {
      if (t == FRA_TABLE) rule.table = u32(v);
      // Only the presence of a mark is recorded, not its value.
      if (t == FRA_FWMARK) rule.hasFwmark = true;
    });
    out.push_back(rule);
  });
}

std::vector<std::uint8_t> encodeRoute(const Ipv4Route& route) {
  // Each attribute takes 8 bytes (4 of header, 4 of value), so three take 24; with the 16-byte
  // message header and the 12-byte rtmsg the message is 52 bytes long.
  const std::size_t attrs = 3 * RTA_SPACE(4);
  const std::size_t len = NLMSG_LENGTH(sizeof(rtmsg)) + attrs;
  std::vector<std::uint8_t> buf(NLMSG_ALIGN(len), 0);
  nlmsghdr h{};
  h.nlmsg_len = static_cast<std::uint32_t>(len);
  h.nlmsg_type = RTM_NEWROUTE;
  h.nlmsg_flags = NLM_F_MULTI;
  std::memcpy(buf.data(), &h, sizeof h);
  rtmsg m{};
  m.rtm_family = AF_INET;
  m.rtm_dst_len = route.prefixLength;
  // A table number such as 1000 does not fit the byte, so the header says unspecified and
  // RTA_TABLE carries the number, which parseRoutes() prefers.
  m.rtm_table = static_cast<std::uint8_t>(route.table < 256 ? route.table : std::uint32_t{RT_TABLE_UNSPEC});
  m.rtm_type = route.type;
  m.rtm_protocol = RTPROT_BOOT;
  m.rtm_scope = RT_SCOPE_UNIVERSE;
  std::memcpy(buf.data() + NLMSG_HDRLEN, &m, sizeof m);
  std::size_t off = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof m);
  // Writes one 4-byte attribute at off and moves on. The buffer has room for exactly three calls,
  // so another attribute needs a larger count in attrs. The flag selects network order, which only
  // the destination uses.
  auto put = [&](unsigned short type, std::uint32_t value, bool network) {
    rtattr a{};
    a.rta_len = RTA_LENGTH(4);
    a.rta_type = type;
    std::memcpy(buf.data() + off, &a, sizeof a);
    std::uint8_t bytes[4];
    if (network) {
      bytes[0] = static_cast<std::uint8_t>(value >> 24);
      bytes[1] = static_cast<std::uint8_t>(value >> 16);
      bytes[2] = static_cast<std::uint8_t>(value >> 8);
      bytes[3] = static_cast<std::uint8_t>(value);
    } else {
      std::memcpy(bytes, &value, 4);
    }
    std::memcpy(buf.data() + off + RTA_LENGTH(0), bytes, 4);
    off += RTA_SPACE(4);
  };
  put(RTA_TABLE, route.table, false);
  put(RTA_DST, route.destination, true);
  put(RTA_OIF, static_cast<std::uint32_t>(route.outputIndex), false);
  return buf;
}

namespace {

// Sends one dump request and hands every received batch to `parse`, up to NLMSG_DONE. False when the
// socket fails, an error comes back or the dump does not end in time.
bool dump(int fd, std::uint16_t type, std::uint8_t family, std::uint32_t seq,
          const std::function<void(std::span<const std::uint8_t>)>& parse) {
  struct {
    nlmsghdr h;
    rtgenmsg g;
  } req{};
  // This is 17 bytes, less than sizeof req, whose tail is padding that is not sent.
  req.h.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
  req.h.nlmsg_type = type;
  req.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  req.h.nlmsg_seq = seq;
  req.g.rtgen_family = family;
  if (::send(fd, &req, req.h.nlmsg_len, 0) < 0) return false;
  std::vector<std::uint8_t> buf(1 << 16);
  // Bounded: a dump of a million routes fits in far fewer batches.
  for (int batches = 0; batches < 100000; ++batches) {
    ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
    // An expired SO_RCVTIMEO also arrives here as -1, so a dump that falls silent ends as a
    // failure instead of blocking.
    if (n <= 0) return false;
    std::span<const std::uint8_t> data(buf.data(), static_cast<std::size_t>(n));
    bool done = false, failed = false;
    std::size_t off = 0;
    while (data.size() - off >= sizeof(nlmsghdr)) {
      nlmsghdr h;
      std::memcpy(&h, data.data() + off, sizeof h);
      if (h.nlmsg_len < sizeof(nlmsghdr) || h.nlmsg_len > data.size() - off) break;
      if (h.nlmsg_seq == seq && h.nlmsg_type == NLMSG_DONE) done = true;
      if (h.nlmsg_seq == seq && h.nlmsg_type == NLMSG_ERROR) failed = true;
      off += NLMSG_ALIGN(h.nlmsg_len);
    }
    if (failed) return false;
    // Parsing comes before the test of done, because the batch that carries NLMSG_DONE may hold
    // records too. A batch with an error has already been dropped, though earlier ones stay in the
    // caller's vector.
    parse(data);
    if (done) return true;
  }
  return false;
}

}  // namespace

std::optional<RoutingSnapshot> read(int timeoutMs) {
  int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return std::nullopt;
  // 2500 ms becomes 2 s and 500000 µs, as tv_usec must stay below one million.
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  // A larger buffer makes it less likely that the kernel drops messages; the result is ignored
  // because the dumps can also run with the default size.
  int big = 1 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  // The port number stays 0, which lets the kernel pick a free one.
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  RoutingSnapshot s;
  // The chain stops at the first failing dump. The socket is closed either way, and a partly
  // filled snapshot is thrown away below, so callers see all four lists or nothing.
  bool ok = dump(fd, RTM_GETLINK, AF_UNSPEC, 1, [&](auto d) { parseLinks(d, s.links); }) &&
            dump(fd, RTM_GETADDR, AF_INET, 2, [&](auto d) { parseAddresses(d, s.addresses); }) &&
            dump(fd, RTM_GETROUTE, AF_INET, 3, [&](auto d) { parseRoutes(d, s.routes); }) &&
            dump(fd, RTM_GETRULE, AF_INET, 4, [&](auto d) { parseRules(d, s.rules); });
  ::close(fd);
  if (!ok) return std::nullopt;
  return s;
}

}  // namespace RouteTable

}  // namespace wren::net
