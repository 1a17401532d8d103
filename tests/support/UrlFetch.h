#pragma once
// One URL-session task run to its end on a private io_context, for tests that only need its outcome.

#include "platform/http/UrlSession.h"

#include <chrono>
#include <variant>

namespace wren::test {

using FetchOutcome = std::variant<http::Response, http::UrlError>;

/// Runs `session.data(request)` and gives the response or the URL error it ended with; waits at most
/// `limit` and throws std::runtime_error when the task has not ended by then. Any other exception
/// passes through.
FetchOutcome fetch(http::UrlSession& session, http::Request request,
                   std::chrono::seconds limit = std::chrono::seconds(20));

}  // namespace wren::test
