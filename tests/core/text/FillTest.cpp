#include "core/text/Fill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wren {
namespace fillTest {
namespace {

struct FillCase {
  const char* templ;
  std::vector<std::string> values;
  const char* expected;
};

TEST(Fill, PlaceholdersAreFilledInOnePass) {
  const FillCase cases[] = {
      {"Switching to {0}", {"Riga"}, "Switching to Riga"},
      {"{0} could not be reached. Now connected: {1}", {"Oslo", "Riga"}, "Oslo could not be reached. Now connected: Riga"},
      // A service-supplied name that looks like a placeholder arrives verbatim, never expanded.
      {"{0} could not be reached. Now connected: {1}", {"{1}", "Riga"}, "{1} could not be reached. Now connected: Riga"},
      {"{0} then {1}", {"{0}{1}", "x"}, "{0}{1} then x"},
      {"{0} and {0}", {"a"}, "a and a"},
      {"{1}{0}", {"a", "b"}, "ba"},
      // Index past the values, leading zero, unclosed or empty braces stay as written.
      {"{0} of {3}", {"a", "b"}, "a of {3}"},
      {"{01}", {"a", "b"}, "{01}"},
      {"{0", {"a"}, "{0"},
      {"{}", {"a"}, "{}"},
      {"{{0}}", {"a"}, "{a}"},
      {"", {"a"}, ""},
      {"no placeholders", {}, "no placeholders"},
      {"{99999999999999999999999}", {"a"}, "{99999999999999999999999}"},
  };
  for (const auto& c : cases) EXPECT_EQ(fill(c.templ, std::span<const std::string>(c.values)), c.expected) << c.templ;
}

TEST(Fill, TenthPlaceholderIsNotTakenForTheFirst) {
  std::vector<std::string> v;
  for (int i = 0; i <= 10; ++i) v.push_back("v" + std::to_string(i));
  EXPECT_EQ(fill("{1}-{10}-{0}", std::span<const std::string>(v)), "v1-v10-v0");
}

}  // namespace
}  // namespace fillTest
}  // namespace wren
