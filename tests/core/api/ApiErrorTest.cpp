/*
 * Turns a status and the raw bytes of a failed reply into an ApiError with a code, a message and a
 * flat map of text details, and checks each part. A body that is no JSON object still has to give
 * a usable error made from the status alone. Errors built directly then cover the questions asked
 * of them (lost sign-in, retired build, update address), equality and use as a C++ exception. The
 * typed ApiErrorBody comes last and is strict about types where decode is lenient.
 */
#include "core/api/ApiError.h"

#include <gtest/gtest.h>

namespace wren {
namespace apiErrorTest {
namespace {

using Details = std::map<std::string, std::string>;

// The code is "error", else "code", else "http_" plus the status. An object, null or array moves
// on to the next choice, while numbers and booleans become text, so 409.0 gives "409". Top-level
// scalars become details, except the error, code and message themselves, unless "details" is an
// object, which then replaces them all. Whole numbers keep their digits below 1e15:
// 999999999999999 stays as it is and 1000000000000000 becomes "1e+15".
TEST(ApiError, DecodesEveryBodyIntoAnError) {
  struct Case {
    const char* name;
    std::int64_t status;
    std::string body;
    // Used as the message only when the body has no string message; a message that is present but
    // empty still wins over it.
    std::optional<std::string> fallback;
    ApiError expected;
  } cases[] = {
      {"empty body", 502, "", std::nullopt, {502, "http_502", "Something went wrong (502).", {}}},
      {"empty body with fallback", 401, "", "Please sign in again.", {401, "http_401", "Please sign in again.", {}}},
      {"array body", 500, R"([{"error":"x"}])", std::nullopt, {500, "http_500", "Something went wrong (500).", {}}},
      {"plain text", 503, "Service Unavailable", std::nullopt, {503, "http_503", "Something went wrong (503).", {}}},
      {"scalar JSON", 400, "\"error\"", std::nullopt, {400, "http_400", "Something went wrong (400).", {}}},
      {"truncated JSON", 400, R"({"error":"bad")", std::nullopt, {400, "http_400", "Something went wrong (400).", {}}},
      {"service code and message", 401, R"({"error":"unauthorized","message":"Session ended"})", std::nullopt,
       {401, "unauthorized", "Session ended", {}}},
      {"error object falls through to code", 400, R"({"error":{"kind":"x"},"code":"bad_input"})", std::nullopt,
       {400, "bad_input", "Something went wrong (400).", {}}},
      {"error null and code array fall through to status", 418, R"({"error":null,"code":[1]})", std::nullopt,
       {418, "http_418", "Something went wrong (418).", {}}},
      {"numeric code", 409, R"({"error":409,"message":"Conflict"})", std::nullopt, {409, "409", "Conflict", {}}},
      {"whole float code", 409, R"({"error":409.0})", std::nullopt, {409, "409", "Something went wrong (409).", {}}},
      {"boolean code", 400, R"({"code":true})", std::nullopt, {400, "true", "Something went wrong (400).", {}}},
      {"empty code and empty message stay empty", 400, R"({"error":"","message":""})", "unused",
       {400, "", "", {}}},
      {"message object uses fallback", 400, R"({"message":{"en":"x"}})", "fb", {400, "http_400", "fb", {}}},
      {"top-level scalars become details", 429,
       R"({"error":"slow_down","retry_after":30,"ratio":2.5,"flag":false,"name":"x","obj":{"a":1},"arr":[1],"nul":null})",
       std::nullopt,
       {429, "slow_down", "Something went wrong (429).",
        Details{{"retry_after", "30"}, {"ratio", "2.5"}, {"flag", "false"}, {"name", "x"}}}},
      {"details object wins over top level", 426,
       R"({"error":"retired","update_url":"https://top.test/","details":{"update_url":"https://inner.test/","n":7,"deep":{"x":1}}})",
       std::nullopt,
       {426, "retired", "Something went wrong (426).", Details{{"update_url", "https://inner.test/"}, {"n", "7"}}}},
      {"details that is not an object adds nothing", 400, R"({"details":"text","x":1})", std::nullopt,
       {400, "http_400", "Something went wrong (400).", Details{{"x", "1"}}}},
      {"large whole number in details", 400, R"({"big":1000000000000000,"below":999999999999999})", std::nullopt,
       {400, "http_400", "Something went wrong (400).", Details{{"big", "1e+15"}, {"below", "999999999999999"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // decode also takes a ByteView, so the cast names the text overload.
    ApiError e = ApiError::decode(c.status, std::string_view(c.body), c.fallback);
    EXPECT_EQ(e.status, c.expected.status);
    EXPECT_EQ(e.code, c.expected.code);
    EXPECT_EQ(e.message, c.expected.message);
    EXPECT_EQ(e.details, c.expected.details);
  }
}

TEST(ApiError, HostileBodiesStillDecode) {
  // Nesting deep enough to exhaust a recursive reader is refused by the parser and read as no body.
  std::string deep = R"({"error":"x","a":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  ApiError e = ApiError::decode(400, std::string_view(deep));
  // The body does have "error":"x" at its top, so http_400 shows that the whole body was dropped
  // and not just the deep member.
  EXPECT_EQ(e.code, "http_400");
  EXPECT_EQ(e.message, "Something went wrong (400).");
  // An ordinary literal, because a raw one would keep \xFF as four characters instead of the
  // single byte that UTF-8 never contains.
  std::string invalidUtf8 = "{\"error\":\"\xFF\"}";
  EXPECT_EQ(ApiError::decode(400, std::string_view(invalidUtf8)).code, "http_400");
}

TEST(ApiError, DecodeTakesBytes) {
  Bytes body = toBytes(R"({"error":"lease_gone"})");
  EXPECT_EQ(ApiError::decode(410, ByteView(body)).code, "lease_gone");
}

TEST(ApiError, NetworkErrorAndDerivedTests) {
  ApiError n = ApiError::network("No connection");
  // Status 0 marks an error that came without any HTTP answer.
  EXPECT_EQ(n, ApiError(0, "network", "No connection", {}));
  EXPECT_STREQ(n.what(), "No connection");
  EXPECT_FALSE(n.isAuthLoss());

  // Only the code decides: all five count with status 400, while a 401 with "Unauthorized" does
  // not, since the comparison is case-sensitive.
  for (const char* code : {"unauthorized", "proof_required", "invalid_proof", "device_removed", "signed_out_everywhere"}) {
    EXPECT_TRUE(ApiError(400, code, "").isAuthLoss()) << code;
  }
  EXPECT_FALSE(ApiError(401, "Unauthorized", "").isAuthLoss());
  EXPECT_FALSE(ApiError::decode(401, std::string_view("")).isAuthLoss());  // code http_401

  // Here it is the other way round: the status 426 decides and the code "x" plays no part.
  EXPECT_TRUE(ApiError(426, "x", "").isRetiredBuild());
  EXPECT_FALSE(ApiError(425, "x", "").isRetiredBuild());
  EXPECT_EQ(ApiError(426, "x", "", {{"update_url", "https://dl.wren.test/"}}).updateUrl(), "https://dl.wren.test/");
  // An empty address counts as none, so a caller never gets an empty string to open.
  EXPECT_EQ(ApiError(426, "x", "", {{"update_url", ""}}).updateUrl(), std::nullopt);
  EXPECT_EQ(ApiError(426, "x", "").updateUrl(), std::nullopt);

  // Equality takes in the details: status, code and message are the same on both sides here.
  EXPECT_NE(ApiError(400, "a", "m"), ApiError(400, "a", "m", {{"k", "v"}}));
}

TEST(ApiError, ThrowsAndCatchesAsException) {
  try {
    throw ApiError::decode(404, std::string_view(R"({"error":"not_found","message":"Gone"})"));
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Gone");
    // Catching by reference keeps the thrown object's real type, so the status can still be
    // reached through the base class.
    auto* api = dynamic_cast<const ApiError*>(&e);
    ASSERT_TRUE(api);
    EXPECT_EQ(api->status, 404);
  }
}

// An unknown key such as "other" is skipped and lost on encoding, and an absent key stays unset. A
// known key of the wrong type throws, whereas ApiError::decode would fall back to another message
// or to no details.
TEST(ApiErrorBody, ReadsPresentKeysStrictlyAndWritesOnlyThem) {
  auto b = json::decode<ApiErrorBody>(R"({"error":"x","details":{"n":1,"s":"t"},"other":5})");
  EXPECT_EQ(b.error, "x");
  EXPECT_FALSE(b.message);
  ASSERT_TRUE(b.details);
  // The details keep their JSON types here: n is the number 1, where ApiError would hold the text
  // "1".
  EXPECT_EQ(b.details->at("n"), JSONValue(1));
  EXPECT_EQ(json::encode(b), R"({"error":"x","details":{"n":1,"s":"t"}})");
  EXPECT_EQ(json::decode<ApiErrorBody>(json::encode(b)), b);
  EXPECT_EQ(json::encode(ApiErrorBody{}), "{}");
  EXPECT_THROW(json::decode<ApiErrorBody>(R"({"message":5})"), json::Error);
  EXPECT_THROW(json::decode<ApiErrorBody>(R"({"details":[1]})"), json::Error);
}

}  // namespace
}  // namespace apiErrorTest
}  // namespace wren
