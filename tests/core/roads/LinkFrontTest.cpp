// Moving links to front hosts, with probes that answer as told.
#include "core/roads/LinkFront.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <stdexcept>

namespace wren {
namespace {

namespace asio = boost::asio;

TEST(LinkFront, MovedKeepsEverythingButTheHost) {
  struct Case {
    std::string address;
    std::optional<std::string> moved;
  } cases[] = {
      {"https://account.wren.test/device?code=AB-12#top", "https://account.front.test/device?code=AB-12#top"},
      {"https://ACCOUNT.Wren.Test/x", "https://account.front.test/x"},
      {"https://user@www.wren.test:8443/a/b?q=1", "https://user@www.front.test:8443/a/b?q=1"},
      {"http://wren.test/", "http://www.front.test/"},
      {"https://api.wren.test/v1", std::nullopt},
      {"/relative/path", std::nullopt},
      {"https://", std::nullopt},
      {"not a url at all", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(LinkFront::moved(c.address), c.moved) << c.address;
  EXPECT_EQ(LinkFront::fronts().size(), 3u);
  EXPECT_EQ(LinkFront::accountHost(), "account.wren.test");
}

TEST(LinkFront, ReachableProbesOnlyHostsWithAFront) {
  enum class Answer { loads, blocked, fails };
  struct Case {
    std::string address;
    Answer answer;
    std::string expected;
    std::vector<std::string> probed;
  } cases[] = {
      {"https://account.wren.test/device", Answer::loads, "https://account.wren.test/device", {"account.wren.test"}},
      {"https://account.wren.test/device", Answer::blocked, "https://account.front.test/device", {"account.wren.test"}},
      {"https://WWW.wren.test/p?x#f", Answer::blocked, "https://www.front.test/p?x#f", {"www.wren.test"}},
      {"https://wren.test/", Answer::fails, "https://www.front.test/", {"wren.test"}},
      {"http://account.wren.test/device", Answer::blocked, "http://account.wren.test/device", {}},
      {"HTTPS://account.wren.test/device", Answer::blocked, "HTTPS://account.wren.test/device", {}},
      {"https://api.wren.test/v1", Answer::blocked, "https://api.wren.test/v1", {}},
      {"garbage", Answer::blocked, "garbage", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> probed;
    LinkFront::Probe probe = [&](std::string host) -> asio::awaitable<bool> {
      probed.push_back(host);
      if (c.answer == Answer::fails) throw std::runtime_error("probe broke");
      co_return c.answer == Answer::loads;
    };
    asio::io_context io;
    std::string result;
    asio::co_spawn(io, LinkFront::reachable(c.address, probe), [&](std::exception_ptr e, std::string r) {
      EXPECT_FALSE(e);
      result = r;
    });
    io.run();
    EXPECT_EQ(result, c.expected) << c.address;
    EXPECT_EQ(probed, c.probed) << c.address;
  }
}

}  // namespace
}  // namespace wren
