// The one file of the URL-session stand-in that instantiates Beast and Asio coroutines.
#include "platform/http/UrlSession.h"

#include "platform/http/RequestLine.h"
#include "platform/net/Resolver.h"

#include "platform/http/Transport_p.h"
#include "platform/tls/TlsClient.h"
#include "platform/tls/TrustStore.h"

#include <algorithm>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/x509_vfy.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>

namespace wren::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Code = UrlError::Code;
using namespace asio::experimental::awaitable_operators;
using detail::steady;
using detail::tuple;

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

[[noreturn]] void fail(Code code, const std::string& text, std::error_code system = {}) {
  throw UrlError(code, text, system);
}

using SteadyTime = std::chrono::steady_clock::time_point;

// The TCP stream under TLS, whose idle limit starts again at every read and write of the socket.
// TLS hands bytes up a whole record (up to 16 KiB) at a time, and on a slow link one record takes
// longer to arrive than the limit while its bytes keep coming; the handshake, too, is many socket
// reads under one step. Timing each socket operation makes the limit one on a wait without
// progress, whatever TLS does above it.
class IdleTimedStream {
 public:
  using next_layer_type = beast::tcp_stream;
  using lowest_layer_type = next_layer_type::socket_type;
  using executor_type = next_layer_type::executor_type;

  IdleTimedStream(asio::any_io_executor ex, std::chrono::steady_clock::duration idle, SteadyTime deadline)
      : next_(std::move(ex)), idle_(idle), deadline_(deadline) {}

  executor_type get_executor() noexcept { return next_.get_executor(); }
  next_layer_type& next_layer() noexcept { return next_; }
  const next_layer_type& next_layer() const noexcept { return next_; }
  lowest_layer_type& lowest_layer() noexcept { return next_.socket(); }
  const lowest_layer_type& lowest_layer() const noexcept { return next_.socket(); }

  /// Now plus the idle limit, never past the task's total limit.
  SteadyTime expiry() const { return std::min(std::chrono::steady_clock::now() + idle_, deadline_); }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    next_.expires_at(expiry());
    return next_.async_read_some(buffers, std::forward<Token>(token));
  }
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    next_.expires_at(expiry());
    return next_.async_write_some(buffers, std::forward<Token>(token));
  }

 private:
  next_layer_type next_;
  std::chrono::steady_clock::duration idle_;
  SteadyTime deadline_;
};

using Stream = asio::ssl::stream<IdleTimedStream>;

// Where the body goes: memory for data tasks, a private file for downloads, the caller's handler
// for streams (which may stop the task).
struct Sink {
  Bytes* memory = nullptr;
  int fd = -1;
  std::size_t limit = 0;
  std::uint64_t written = 0;
  const StreamHandler* handler = nullptr;
  bool stopped = false;
  void put(const std::uint8_t* p, std::size_t n) {
    written += n;
    if (handler) {
      if (n > 0 && handler->body && !handler->body(ByteView(p, n))) stopped = true;
    } else if (memory) {
      if (memory->size() + n > limit) fail(Code::dataLengthExceedsMaximum, "body too large");
      memory->insert(memory->end(), p, p + n);
    } else {
      while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
          if (errno == EINTR) continue;
          fail(Code::cannotWriteToFile, "cannot write the download", std::error_code(errno, std::generic_category()));
        }
        p += w;
        n -= static_cast<std::size_t>(w);
      }
    }
  }
};

// gzip content decoding as the body arrives: each piece is inflated into the sink at once, so the
// sink's limit acts on the decoded body as soon as it passes it, not after the whole compressed
// body is in. The compressed bytes have a limit of their own (`limit`): input that decodes to
// nothing, such as empty stored blocks, must end too.
class GzipBodyDecoder {
 public:
  explicit GzipBodyDecoder(std::size_t limit) : limit_(limit) {
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) fail(Code::badServerResponse, "gzip");
  }
  ~GzipBodyDecoder() { inflateEnd(&z_); }
  GzipBodyDecoder(const GzipBodyDecoder&) = delete;
  GzipBodyDecoder& operator=(const GzipBodyDecoder&) = delete;

  void put(const std::uint8_t* p, std::size_t n, Sink& out) {
    compressed_ += n;
    if (compressed_ > limit_) fail(Code::dataLengthExceedsMaximum, "body too large");
    if (ended_ || n == 0) return;  // nothing after the first member is read
    z_.next_in = const_cast<Bytef*>(p);
    z_.avail_in = static_cast<uInt>(n);
    while (true) {
      z_.next_out = buffer_.data();
      z_.avail_out = static_cast<uInt>(buffer_.size());
      int rc = inflate(&z_, Z_NO_FLUSH);
      out.put(buffer_.data(), buffer_.size() - z_.avail_out);
      if (rc == Z_STREAM_END) {
        ended_ = true;
        return;
      }
      // Z_BUF_ERROR: no progress without more input.
      if (rc == Z_BUF_ERROR || (rc == Z_OK && z_.avail_in == 0 && z_.avail_out != 0)) return;
      if (rc != Z_OK) fail(Code::badServerResponse, "bad gzip body");
    }
  }
  /// At the end of the body: a gzip stream that did not end is no body.
  void finish() const {
    if (!ended_) fail(Code::badServerResponse, "bad gzip body");
  }

 private:
  z_stream z_{};
  std::size_t limit_;
  std::uint64_t compressed_ = 0;
  bool ended_ = false;
  std::array<std::uint8_t, 65536> buffer_;
};

struct Hop {
  Response response;
  std::optional<std::string> location;  // a redirect to follow
};

asio::awaitable<Hop> exchange(const SessionConfig& config, const Request& request, const std::string& url,
                              const detail::Target& t, Sink& sink, const Progress& progress,
                              SteadyTime resourceDeadline, bool decode) {
  auto ex = co_await asio::this_coro::executor;
  const auto idle = steady(request.idleTimeout.value_or(config.requestTimeout));
  const std::size_t bodyLimit = request.maxBody ? std::min(*request.maxBody, config.maxBody) : config.maxBody;
  auto expiry = [&] { return std::min(std::chrono::steady_clock::now() + idle, resourceDeadline); };

  // Resolve (or take the override), bounded like any other step.
  std::vector<tcp::endpoint> endpoints;
  if (config.resolver) {
    asio::steady_timer timer(ex, expiry() - std::chrono::steady_clock::now());
    auto port = static_cast<std::uint16_t>(std::stoi(t.port));
    std::vector<asio::ip::address> found;
    try {
      auto r = co_await (config.resolver->lookup(t.host, port) || timer.async_wait(tuple));
      if (r.index() == 1) {
        if (std::get<0>(std::get<1>(r)) == asio::error::operation_aborted) fail(Code::cancelled, "cancelled");
        fail(Code::timedOut, "name lookup timed out");
      }
      found = std::move(std::get<0>(r));
    } catch (const net::LookupError& e) {
      fail(Code::cannotFindHost, std::string("lookup: ") + e.what());
    } catch (const boost::system::system_error& e) {
      if (e.code() == asio::error::operation_aborted) fail(Code::cancelled, "cancelled");
      throw;
    }
    for (const auto& a : found) endpoints.emplace_back(a, port);
  } else {
    const std::string name = detail::connectName(config.resolve, t);
    tcp::resolver resolver(ex);
    asio::steady_timer timer(ex, expiry() - std::chrono::steady_clock::now());
    auto r = co_await (resolver.async_resolve(name, t.port, tuple) || timer.async_wait(tuple));
    if (r.index() == 1) {
      // A cancelled caller stops the timer too; that is a cancellation, not a time-out.
      if (std::get<0>(std::get<1>(r)) == asio::error::operation_aborted) fail(Code::cancelled, "cancelled");
      fail(Code::timedOut, "name lookup timed out");
    }
    auto [ec, results] = std::get<0>(r);
    if (ec) detail::failTransport(ec, "lookup");
    for (const auto& e : results) endpoints.push_back(e.endpoint());
  }

  struct Verdict {
    bool cancelled = false;
    bool defaultFailed = false;
    int verifyError = 0;
  } verdict;
  auto store = config.trust ? config.trust : tls::TrustStore::deployment();
  asio::ssl::context context(tls::newClientContext(store, {"http/1.1"}));
  Stream stream(IdleTimedStream(ex, idle, resourceDeadline), context);
  tls::prepareConnection(stream.native_handle(), t.host, [&](const tls::ServerTrust& trust) {
    auto defaultCheck = [&] {
      bool ok = trust.evaluate(t.host).has_value();
      if (!ok) {
        verdict.defaultFailed = true;
        verdict.verifyError = trust.lastVerifyError();
      }
      return ok;
    };
    if (!config.delegate) return defaultCheck();
    switch (config.delegate->didReceive({AuthChallenge::Method::serverTrust, t.host, &trust})) {
      case Disposition::useCredential: return true;
      case Disposition::performDefaultHandling: return defaultCheck();
      case Disposition::cancelAuthenticationChallenge: verdict.cancelled = true; return false;
    }
    return false;
  });

  // From here on every socket read and write starts the idle limit again (see IdleTimedStream).
  beast::get_lowest_layer(stream).expires_at(expiry());
  auto [cec, endpoint] = co_await beast::get_lowest_layer(stream).async_connect(endpoints, tuple);
  if (cec) detail::failTransport(cec, "connect");
  boost::system::error_code ignored;
  beast::get_lowest_layer(stream).socket().set_option(tcp::no_delay(true), ignored);
  auto [hec] = co_await stream.async_handshake(asio::ssl::stream_base::client, tuple);
  ERR_clear_error();
  if (hec) {
    if (verdict.cancelled) fail(Code::cancelled, "server trust refused");
    if (verdict.defaultFailed) fail(detail::certificateCode(verdict.verifyError), "certificate refused");
    if (hec == beast::error::timeout) fail(Code::timedOut, "TLS handshake timed out");
    if (hec == asio::error::operation_aborted) fail(Code::cancelled, "cancelled");
    // A socket failure under the handshake (a reset, above all) is the connection's, not TLS's.
    if (hec.category() == boost::system::system_category()) detail::failTransport(hec, "TLS handshake");
    fail(Code::secureConnectionFailed, "TLS handshake: " + hec.message());
  }

  bhttp::request<bhttp::vector_body<std::uint8_t>> req;
  if (!requestline::validMethod(request.method)) fail(Code::badURL, "bad request method");
  req.method_string(request.method);
  req.target(t.target);
  req.version(11);
  req.set(bhttp::field::host, t.hostHeader);
  bool callerEncoding = false;
  for (const auto& [name, value] : request.headers) {
    if (!requestline::validHeaderName(name)) fail(Code::badURL, "bad header name");
    auto clean = requestline::headerValue(value);
    if (!clean) fail(Code::badURL, "bad header value");
    auto l = lower(name);
    if (l == "host" || l == "connection" || l == "content-length" || l == "transfer-encoding") continue;
    if (l == "accept-encoding") callerEncoding = true;
    req.insert(name, *clean);
  }
  if (decode && !callerEncoding) req.set(bhttp::field::accept_encoding, "gzip");
  req.set(bhttp::field::connection, "close");
  req.body() = request.body;
  req.prepare_payload();
  auto [wec, written] = co_await bhttp::async_write(stream, req, tuple);
  if (wec) detail::failTransport(wec, "send");

  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::buffer_body> parser;
  parser.body_limit(boost::none);
  while (!parser.is_header_done()) {
    auto [rec, headBytes] = co_await bhttp::async_read_some(stream, buffer, parser, tuple);
    if (rec == bhttp::error::need_buffer) rec = {};
    if (rec) detail::failTransport(rec, "reply");
  }

  Hop hop;
  auto& head = parser.get();
  hop.response.status = static_cast<int>(head.result_int());
  for (const auto& f : head) {
    auto name = lower(f.name_string());
    auto [it, fresh] = hop.response.headers.try_emplace(name, f.value());
    if (!fresh) it->second += ", " + std::string(f.value());
  }
  int s = hop.response.status;
  if ((s == 301 || s == 302 || s == 303 || s == 307 || s == 308) && hop.response.headers.count("location")) {
    hop.location = hop.response.headers["location"];
    co_return hop;
  }

  std::optional<std::uint64_t> expected;
  if (auto len = parser.content_length()) expected = *len;
  hop.response.url = url;
  if (sink.handler && sink.handler->head && !sink.handler->head(hop.response, expected)) {
    // Returning drops the stream, which closes the connection without reading further.
    sink.stopped = true;
    co_return hop;
  }
  bool gzip = decode && lower(hop.response.headers["content-encoding"]).find("gzip") != std::string::npos;
  // A body kept in memory and announced past its limit is refused before a byte of it is read.
  if (sink.memory && expected && *expected > bodyLimit) fail(Code::dataLengthExceedsMaximum, "body too large");
  std::optional<GzipBodyDecoder> gunzip;
  if (gzip) gunzip.emplace(bodyLimit);
  std::array<std::uint8_t, 65536> chunk;
  while (!parser.is_done()) {
    parser.get().body().data = chunk.data();
    parser.get().body().size = chunk.size();
    auto [ec, n] = co_await bhttp::async_read_some(stream, buffer, parser, tuple);
    if (ec == bhttp::error::need_buffer) ec = {};
    // What arrived before a failure is handed over first: a stream's caller may have enough.
    std::size_t got = chunk.size() - parser.get().body().size;
    if (gunzip) {
      gunzip->put(chunk.data(), got, sink);
    } else {
      sink.put(chunk.data(), got);
    }
    if (sink.stopped) co_return hop;
    if (progress && got) progress(sink.written, expected);
    if (ec) detail::failTransport(ec, "reply body");
  }
  if (gunzip) gunzip->finish();
  co_return hop;
}

asio::awaitable<Response> run(const SessionConfig& config, Request request, Sink& sink, const Progress& progress,
                              bool decode) {
  for (const auto& [name, value] : config.additionalHeaders) {
    auto named = std::any_of(request.headers.begin(), request.headers.end(),
                             [&](const auto& h) { return lower(h.first) == lower(name); });
    if (!named) request.headers.emplace_back(name, value);
  }
  // Checked before any connection: a method or header that would change the request's shape is the
  // caller's error, whatever the network does.
  if (!requestline::validMethod(request.method)) fail(Code::badURL, "bad request method");
  for (const auto& [name, value] : request.headers) {
    if (!requestline::validHeaderName(name) || !requestline::validHeaderValue(value)) fail(Code::badURL, "bad header");
  }
  auto deadline = std::chrono::steady_clock::now() + steady(config.resourceTimeout);
  std::string url = request.url;
  for (int redirects = 0;; ++redirects) {
    detail::Target t = detail::parseUrl(url, "https");
    Hop hop = co_await exchange(config, request, url, t, sink, progress, deadline, decode);
    if (!hop.location) co_return hop.response;
    if (redirects >= config.maxRedirects) fail(Code::httpTooManyRedirects, "too many redirects");
    auto base = boost::urls::parse_uri(url);
    auto ref = boost::urls::parse_uri_reference(*hop.location);
    if (!base || !ref) fail(Code::badServerResponse, "bad redirect location");
    boost::urls::url next;
    if (!boost::urls::resolve(*base, *ref, next)) fail(Code::badServerResponse, "bad redirect location");
    if (lower(next.scheme()) != "https") fail(Code::insecureRedirect, "redirect away from https");
    int s = hop.response.status;
    if (s == 303 || ((s == 301 || s == 302) && lower(request.method) == "post")) {
      if (lower(request.method) != "head") request.method = "GET";
      request.body.clear();
      std::erase_if(request.headers, [](const auto& h) {
        auto l = lower(h.first);
        return l == "content-type";
      });
    }
    // Credentials meant for one host never follow a redirect to another.
    if (lower(next.encoded_host_and_port()) != lower(base->encoded_host_and_port())) {
      std::erase_if(request.headers, [](const auto& h) {
        auto l = lower(h.first);
        return l == "authorization" || l == "cookie" || l == "proxy-authorization";
      });
    }
    url = std::string(next.buffer());
  }
}

}  // namespace

UrlSession::UrlSession(SessionConfig config) : config_(std::move(config)) {}
UrlSession::~UrlSession() = default;

namespace {

// The tasks take the configuration by value, copied when the task is made (a coroutine starts only
// when first awaited): the session may be destroyed while one of its tasks still runs.
asio::awaitable<Response> dataTask(const SessionConfig config, Request request) {
  Bytes body;
  Sink sink{&body, -1, request.maxBody ? std::min(*request.maxBody, config.maxBody) : config.maxBody};
  Response response;
  try {
    response = co_await run(config, std::move(request), sink, {}, true);
  } catch (const boost::system::system_error& e) {
    // A caller cancelled between two steps meets the toolkit's own error at the next co_await.
    if (e.code() == asio::error::operation_aborted) fail(Code::cancelled, "cancelled");
    throw;
  }
  response.body = std::move(body);
  co_return response;
}

asio::awaitable<StreamEnd> streamTask(const SessionConfig config, Request request, StreamHandler handler) {
  Sink sink;
  sink.handler = &handler;
  StreamEnd end;
  try {
    end.response = co_await run(config, std::move(request), sink, {}, false);
  } catch (const boost::system::system_error& e) {
    if (e.code() == asio::error::operation_aborted) fail(Code::cancelled, "cancelled");
    throw;
  }
  end.received = sink.written;
  end.stopped = sink.stopped;
  co_return end;
}

asio::awaitable<Download> downloadTask(const SessionConfig config, Request request, std::filesystem::path directory,
                                       Progress progress) {
  std::string pattern = (directory / "download-XXXXXX").string();
  // mkostemp opens with O_CREAT | O_EXCL and mode 0600.
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) fail(Code::cannotCreateFile, "cannot create the download file", std::error_code(errno, std::generic_category()));
  std::filesystem::path file = pattern;
  Sink sink{nullptr, fd, 0};
  std::exception_ptr error;
  Download out;
  try {
    out.response = co_await run(config, std::move(request), sink, progress, false);
    out.file = file;
    out.size = sink.written;
    if (::fsync(fd) != 0) fail(Code::cannotWriteToFile, "cannot write the download", std::error_code(errno, std::generic_category()));
  } catch (const boost::system::system_error& e) {
    error = std::current_exception();
    if (e.code() == asio::error::operation_aborted) {
      try {
        fail(Code::cancelled, "cancelled");
      } catch (...) {
        error = std::current_exception();
      }
    }
  } catch (...) {
    error = std::current_exception();
  }
  ::close(fd);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    std::rethrow_exception(error);
  }
  co_return out;
}

}  // namespace

asio::awaitable<Response> UrlSession::data(Request request) { return dataTask(config_, std::move(request)); }

asio::awaitable<StreamEnd> UrlSession::stream(Request request, StreamHandler handler) {
  return streamTask(config_, std::move(request), std::move(handler));
}

asio::awaitable<Download> UrlSession::download(Request request, std::filesystem::path directory, Progress progress) {
  return downloadTask(config_, std::move(request), std::move(directory), std::move(progress));
}

}  // namespace wren::http
