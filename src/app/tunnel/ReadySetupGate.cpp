/*
 * Completes the replacement step at once, as nothing needs replacing.
 */
#include "app/tunnel/ReadySetupGate.h"

namespace wren {

boost::asio::awaitable<void> ReadySetupGate::replaceIfDue() { co_return; }

}  // namespace wren
