// The runner every test process starts under: a network namespace of the test's own, with only `lo`,
// where a peer may listen on a low port of any loopback address whoever runs the suite.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace testNetnsRunnerTest {
namespace {

std::string where() {
  const char* v = std::getenv("WREN_TEST_NETNS");
  return v ? v : "";
}

TEST(TestNetnsRunner, PrivateNetworkWithLowPortsOpen) {
  if (where().empty()) GTEST_SKIP() << "started without wren_test_netns (ctest starts every test under it)";
  ASSERT_EQ(where(), "private") << "the runner fell back to the host's network; see its note on stderr";

  std::vector<std::string> interfaces;
  if (auto* list = ::if_nameindex()) {
    for (auto* i = list; i->if_index != 0; ++i) interfaces.emplace_back(i->if_name);
    ::if_freenameindex(list);
  }
  EXPECT_EQ(interfaces, std::vector<std::string>{"lo"});

  struct Case {
    const char* address;
    int port;
    int type;
  } cases[] = {{"127.0.0.1", 443, SOCK_STREAM},
               {"127.45.67.89", 443, SOCK_STREAM},
               {"127.45.67.89", 53, SOCK_DGRAM},
               {"127.45.67.89", 53, SOCK_STREAM},
               {"127.0.0.1", 1, SOCK_STREAM}};
  for (const auto& c : cases) {
    int fd = ::socket(AF_INET, c.type | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(c.port));
    ::inet_pton(AF_INET, c.address, &addr.sin_addr);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << c.address << ":" << c.port;
    if (c.type == SOCK_STREAM) {
      EXPECT_EQ(::listen(fd, 1), 0) << c.address << ":" << c.port;
    }
    ::close(fd);
  }
}

}  // namespace
}  // namespace testNetnsRunnerTest
