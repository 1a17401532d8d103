/*
 * Runs one session coroutine on a context that lives only for the call and sorts its end into a
 * response, a URL error or a foreign exception.
 */
#include "support/UrlFetch.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <optional>
#include <stdexcept>

namespace wren::test {

FetchOutcome fetch(http::UrlSession& session, http::Request request, std::chrono::seconds limit) {
  boost::asio::io_context io;
  std::optional<FetchOutcome> out;
  std::exception_ptr other;
  boost::asio::co_spawn(io, session.data(std::move(request)), [&](std::exception_ptr e, http::Response r) {
    if (!e) {
      out = std::move(r);
      return;
    }
    try {
      std::rethrow_exception(e);
    } catch (const http::UrlError& u) {
      out = u;
    } catch (...) {
      other = std::current_exception();
    }
  });
  // run_for returns as soon as the context has no work left, so a task that ends early does not
  // use up the limit.
  io.run_for(limit);
  if (other) std::rethrow_exception(other);
  if (!out) throw std::runtime_error("the request did not end in time");
  return *out;
}

}  // namespace wren::test
