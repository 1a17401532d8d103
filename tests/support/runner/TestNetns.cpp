// Starts a test program in a network namespace of its own, so its loopback peers may listen on any
// port (443, 53, ...) of any 127.x address without root and without colliding with tests running
// at the same time:
//   wren_test_netns PROGRAM [ARGS...]
// An ordinary user gets a user namespace mapping only its own uid and gid (the program keeps its
// identity and gains no capability once it runs); root needs only the network namespace. Inside,
// `lo` is brought up and every port is made bindable without privilege. Where the kernel refuses
// namespaces, the program runs as it is after a plain note of what the suite needs.
//
// It must run before the test starts any thread: a multi-threaded process cannot enter a new user
// namespace.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool writeFile(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

// Maps the caller's own uid and gid to themselves: files keep their owners, ownership checks behave
// as outside.
bool mapOwnIdentity(uid_t uid, gid_t gid) {
  return writeFile("/proc/self/setgroups", "deny") &&
         writeFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
         writeFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

bool bringLoopbackUp() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
  if (ok) {
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP | IFF_RUNNING);
    ok = ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
  }
  ::close(fd);
  return ok;
}

// Returns an empty text on success, else what failed.
std::string enterPrivateNetwork() {
  uid_t uid = ::geteuid();
  gid_t gid = ::getegid();
  if (uid == 0) {
    if (::unshare(CLONE_NEWNET) != 0) return std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
  } else {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
      return std::string("unshare(CLONE_NEWUSER | CLONE_NEWNET): ") + std::strerror(errno);
    if (!mapOwnIdentity(uid, gid)) return std::string("writing the uid/gid maps: ") + std::strerror(errno);
  }
  if (!bringLoopbackUp()) return std::string("bringing lo up: ") + std::strerror(errno);
  // The namespace's own setting: the program runs without capabilities yet may listen on 443 or 53.
  if (!writeFile("/proc/sys/net/ipv4/ip_unprivileged_port_start", "0"))
    return std::string("opening low ports: ") + std::strerror(errno);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  if (auto failure = enterPrivateNetwork(); !failure.empty()) {
    std::fprintf(stderr,
                 "wren_test_netns: no private network namespace (%s); running in the host's network.\n"
                 "  Tests whose peers listen on ports below 1024 need either root or unprivileged user\n"
                 "  namespaces (/proc/sys/user/max_user_namespaces above 0; kernel.unprivileged_userns_clone=1\n"
                 "  where that setting exists).\n",
                 failure.c_str());
  }
  ::execvp(argv[1], argv + 1);
  std::fprintf(stderr, "wren_test_netns: cannot run %s: %s\n", argv[1], std::strerror(errno));
  return 127;
}
