#pragma once
// Real-time bounds in tests check behaviour, not speed. A test that waits in real time bounds the wait
// by the parameter it set plus `loadSlack`: what a loaded two-core machine under the sanitizers may add
// (the suite runs with the machine twice oversubscribed). Where the behaviour to tell apart is another
// wait, the test makes that one longer than the bound, never the bound tighter.
#include <chrono>

namespace wren::test {

inline constexpr std::chrono::seconds loadSlack{10};

}  // namespace wren::test
