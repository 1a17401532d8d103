#pragma once
// The typed request's templates: included by the .cpp files that call `send` or `get`, which
// instantiate them for their reply types. The status, refresh and session rules live once, in
// `sendChecked` (ApiClientSend.cpp); only decoding depends on the type.

#include "core/api/ApiClient.h"

#include <exception>
#include <optional>
#include <type_traits>

namespace wren::apidetail {

/// Whether a parsed document is JSON null (kept out of line: this header stays free of the parser).
bool isNull(const json::Value& v);

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

/// A 2xx body as T: a record through its reader; an optional record gives nothing for JSON null.
/// Throws when the body is not JSON or not the record (the caller makes that "bad_reply").
template <class T>
T decodeReply(const Bytes& body) {
  if constexpr (IsOptional<T>::value) {
    using Inner = typename T::value_type;
    T out;
    json::parse(asString(body), [&](const json::Value& v) {
      if (!isNull(v)) out.emplace(Inner::read(v));
    });
    return out;
  } else {
    return json::decode<T>(body);
  }
}

}  // namespace wren::apidetail

namespace wren {

template <class T>
boost::asio::awaitable<T> ApiClient::send(std::string method, std::string path, std::optional<Bytes> body,
                                          bool authenticated, bool retrying, std::optional<std::string> bearer) {
  auto exchange =
      sendChecked(std::move(method), std::move(path), std::move(body), authenticated, retrying, std::move(bearer));
  RoadReply reply = co_await std::move(exchange);
  if constexpr (std::is_same_v<T, EmptyReply>) {
    co_return EmptyReply{};
  } else {
    std::optional<T> out;
    try {
      out.emplace(apidetail::decodeReply<T>(reply.body));
    } catch (const std::exception&) {
      throw badReply(reply.status);
    }
    co_return std::move(*out);
  }
}

template <class T>
boost::asio::awaitable<T> ApiClient::get(std::string path, bool authenticated) {
  auto lookup = fromStart(path);
  auto part = co_await std::move(lookup);
  if (part) {
    // A part that does not read as the reply is dropped silently: the network answers instead.
    std::optional<T> fromPart;
    try {
      fromPart.emplace(apidetail::decodeReply<T>(toBytes(*part)));
    } catch (const std::exception&) {
    }
    if (fromPart) co_return std::move(*fromPart);
  }
  auto request = send<T>("GET", std::move(path), std::nullopt, authenticated, false, std::nullopt);
  co_return co_await std::move(request);
}

}  // namespace wren
