// The error words of failed road outcomes: by the transports' own error kinds, by symbolic socket
// codes (whatever their numbers on this platform, and whatever language their text is in), and by
// the words of a message as the last resort.

#include "core/telemetry/RoadReportErrKind.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/system/system_error.hpp>

#include <cerrno>
#include <functional>
#include <memory>

#include "core/roads/ApiRelay.h"
#include "core/roads/EdgeTunnel.h"
#include "core/roads/RoadFailure.h"
#include "platform/http/UrlError.h"
#include "platform/net/Resolver.h"

namespace wren::RoadReport {
namespace roadReportErrKindTest {
namespace {

// Several rows hold words of two kinds, and these fix the precedence. "stalled after; also timed
// out" gives stalled, "Already closed, timeout" gives closed_by_us, "operation timed out;
// connection refused" gives timeout, and "SSL routines; DNS" gives tls. Reordering the checks
// behind errKind changes these answers even when each word is still recognised. Case does not
// matter: "read TIMEOUT" and "TIMED OUT" both match.
TEST(RoadReportErrKindTest, MessageWordsInTheirOrder) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Connection Stalled After switch", "stalled"},
      {"stalled after; also timed out", "stalled"},
      {"Already closed, timeout", "closed_by_us"},
      {"operation timed out; connection refused", "timeout"},
      {"read TIMEOUT", "timeout"},
      {"Connection refused", "refused"},
      {"connection reset by peer", "reset"},
      {"Broken pipe", "reset"},
      {"Software caused connection abort", "other"},  // "abort", not "aborted"
      {"connection aborted", "reset"},
      {"SSL routines; DNS", "tls"},
      {"bad certificate", "tls"},
      {"reality check failed", "tls"},
      {"Handshake failure", "tls"},
      {"resolve: no address", "dns"},
      {"nodename nor servname provided", "dns"},
      {"Host not found (authoritative)", "dns"},
      {"dns server failure", "dns"},
      {"", "other"},
      {"something odd", "other"},
      {"TIMED OUT", "timeout"},
  };
  for (const auto& [message, word] : cases) EXPECT_EQ(errKind(message), word) << message;
}

// Socket errors are classified by their symbolic codes, not by any one platform's numbers: the same
// table holds whatever value ECONNRESET has here.
TEST(RoadReportErrKindTest, SocketErrorsBySymbolicCode) {
  // The two unreachable codes and EACCES are listed so that a connection failure without a word of
  // its own stays "other" and does not drift into "refused" or "reset".
  const std::pair<int, std::string_view> codes[] = {
      {EPIPE, "reset"},          {ECONNABORTED, "reset"}, {ECONNRESET, "reset"}, {ETIMEDOUT, "timeout"},
      {ECONNREFUSED, "refused"}, {EHOSTUNREACH, "other"}, {ENETUNREACH, "other"}, {EACCES, "other"}};
  for (const auto& [code, word] : codes) {
    // The same number is tried under both standard categories, because an error may arrive in
    // either one. A classifier that compared the category with just one of them would fail on this
    // line or the next.
    EXPECT_EQ(errKind(std::error_code(code, std::generic_category())), word) << code;
    EXPECT_EQ(errKind(std::error_code(code, std::system_category())), word) << code;
    EXPECT_EQ(errKind(std::system_error(code, std::system_category())), word) << code;
    // Boost's system_error is a separate type with its own category object, so it needs its own
    // route to the same word.
    EXPECT_EQ(errKind(boost::system::system_error(code, boost::system::system_category())), word) << code;
    // The relay's connect failure carries the socket code; its text (possibly translated) is not read.
    EXPECT_EQ(errKind(ApiRelay::TransportError(ApiRelay::TransportError::Kind::connect, "Verbindung fehlgeschlagen",
                                               std::error_code(code, std::generic_category()))),
              word)
        << code;
  }
  // 54, 60 and 61, the numbers of another platform, mean nothing special here.
  for (int number : {54, 60, 61}) {
    // If a number is one of these socket codes on the platform running the test, "other" would be
    // the wrong expectation, so it is skipped. On Linux ECONNRESET is 104, ETIMEDOUT 110 and
    // ECONNREFUSED 111, so there all three numbers are checked.
    if (number == ECONNRESET || number == ETIMEDOUT || number == ECONNREFUSED) continue;
    EXPECT_EQ(errKind(std::error_code(number, std::generic_category())), "other") << number;
  }
  // A default error_code has value 0, meaning no error, and still gets a word rather than an empty
  // string.
  EXPECT_EQ(errKind(std::error_code()), "other");
  EXPECT_EQ(errKind(std::make_error_code(std::io_errc::stream)), "other");  // not the POSIX domain
}

TEST(RoadReportErrKindTest, ARealRefusedConnectionOnLoopback) {
  namespace asio = boost::asio;
  asio::io_context io;
  // Port 0 makes the system pick a free port, and this constructor already binds and listens, so
  // the acceptor has a real port number to report.
  asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
  // The endpoint has to be read before the close, since a closed acceptor has no local endpoint
  // and the call would throw.
  const auto endpoint = probe.local_endpoint();
  probe.close();  // nothing listens on the port now
  asio::ip::tcp::socket socket(io);
  try {
    // This overload blocks and throws on failure, so io never has to be run.
    socket.connect(endpoint);
    FAIL() << "connected to a closed port";
  } catch (const boost::system::system_error& e) {
    EXPECT_EQ(errKind(e), "refused") << e.what();
    // The same error is classified once as an object and once behind an exception_ptr, and both
    // routes must agree.
    EXPECT_EQ(errKind(std::make_exception_ptr(e)), "refused");
  }
}

TEST(RoadReportErrKindTest, TransportErrorKinds) {
  using U = http::UrlError::Code;
  using T = ApiRelay::TransportError::Kind;
  using E = EdgeTunnel::Failure;
  using R = RoadFailure::Kind;
  // Each row carries a maker instead of a finished exception, so rows of unrelated types, even an
  // int or a null pointer, fit in one table.
  struct Case {
    const char* name;
    std::function<std::exception_ptr()> make;
    std::string_view word;
  };
  // The helpers return a lambda that captures by value, because their own parameters are gone by
  // the time the loop calls make.
  auto url = [](U code) { return [code] { return std::make_exception_ptr(http::UrlError(code, "x")); }; };
  // The text counts for the connect kind alone among the relay rows: "resolve: Host not found"
  // gives dns there, while a malformed failure saying "timeout in text" remains "other".
  auto relay = [](T kind, std::string text = "") {
    return [kind, text] { return std::make_exception_ptr(ApiRelay::TransportError(kind, text)); };
  };
  auto edge = [](E failure) { return [failure] { return std::make_exception_ptr(failure); }; };
  // The word follows the kind, not the status number. A busy road gives http_429 and a road
  // refused with 403 gives http_other, and an edge refusal carrying 429 is http_other too.
  auto road = [](R kind, std::string text = "", int status = 0) {
    return [kind, text, status] { return std::make_exception_ptr(RoadFailure(kind, text, status)); };
  };
  // The last rows mark the limits of the text fallback: a plain runtime_error saying "connection
  // refused" is "other", since its words are not searched once it arrives as an exception.
  const Case cases[] = {
      {"url timed out", url(U::timedOut), "timeout"},
      {"url host", url(U::cannotFindHost), "dns"},
      {"url connect", url(U::cannotConnectToHost), "refused"},
      {"url lost", url(U::networkConnectionLost), "reset"},
      {"url tls", url(U::secureConnectionFailed), "tls"},
      {"url untrusted", url(U::serverCertificateUntrusted), "tls"},
      {"url bad date", url(U::serverCertificateHasBadDate), "tls"},
      {"url not yet valid", url(U::serverCertificateNotYetValid), "tls"},
      {"url unknown root", url(U::serverCertificateHasUnknownRoot), "tls"},
      {"url cancelled", url(U::cancelled), "other"},
      {"url offline", url(U::notConnectedToInternet), "other"},
      {"url bad reply", url(U::badServerResponse), "other"},
      {"relay timed out", relay(T::timedOut), "timeout"},
      {"relay untrusted", relay(T::untrusted), "tls"},
      {"relay closed", relay(T::closed), "reset"},
      {"relay malformed", relay(T::malformed, "timeout in text"), "other"},
      {"relay connect text", relay(T::connect, "resolve: Host not found"), "dns"},
      {"relay connect no code", relay(T::connect, "bad port"), "other"},
      {"edge refused 429", edge(E::refused(429)), "http_other"},
      {"edge busy", edge(E(E::Kind::busy)), "http_429"},
      {"edge connect", edge(E::connect("Connection refused")), "refused"},
      {"edge handshake", edge(E(E::Kind::handshake)), "tls"},
      {"edge untrusted", edge(E(E::Kind::untrusted)), "tls"},
      {"edge timed out", edge(E(E::Kind::timedOut)), "timeout"},
      {"edge closed", edge(E(E::Kind::closed)), "reset"},
      {"road timed out", road(R::timedOut), "timeout"},
      {"road untrusted", road(R::untrusted), "tls"},
      {"road connect", road(R::connect, "connect: Connection refused"), "refused"},
      {"road connect dns", road(R::connect, "resolve: Host not found (authoritative)"), "dns"},
      {"road refused", road(R::refused, "", 403), "http_other"},
      {"road busy", road(R::busy, "", 429), "http_429"},
      {"road closed", road(R::closed), "reset"},
      {"road cancelled", road(R::cancelled), "other"},
      {"road malformed", road(R::malformed), "other"},
      {"road too large", road(R::tooLarge), "other"},
      {"lookup", [] { return std::make_exception_ptr(net::LookupError(net::LookupError::Kind::notFound, "x")); }, "dns"},
      {"asio host not found",
       [] { return std::make_exception_ptr(boost::system::system_error(boost::asio::error::host_not_found)); }, "dns"},
      {"asio tls", [] {
         // A truncated TLS stream is reported in asio's own SSL error category and counts as tls,
         // whereas the plain eof in the next row has no word of its own.
         return std::make_exception_ptr(boost::system::system_error(boost::asio::ssl::error::stream_truncated));
       }, "tls"},
      {"asio eof", [] { return std::make_exception_ptr(boost::system::system_error(boost::asio::error::eof)); },
       "other"},
      {"plain error", [] { return std::make_exception_ptr(std::runtime_error("connection refused")); }, "other"},
      {"not an exception", [] { return std::make_exception_ptr(42); }, "other"},
      {"nothing", [] { return std::exception_ptr(); }, "other"},
  };
  // For the "nothing" row make returns a null exception_ptr. It must be tested before any rethrow,
  // because std::rethrow_exception on null is undefined.
  for (const auto& c : cases) EXPECT_EQ(errKind(c.make()), c.word) << c.name;
}

}  // namespace
}  // namespace roadReportErrKindTest
}  // namespace wren::RoadReport
