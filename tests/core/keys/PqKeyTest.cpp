/*
 * Checks how a preshared key travels under ML-KEM-768: a key pair makes a request, the service
 * answers with a ciphertext, a salt and a wrapped key, and the pair's holder opens that into the
 * preshared key. The good answer comes from a Node script, so both sides of the derivation are not
 * the same code. Tests open that answer directly with unwrap or through resolve, which also
 * rewrites the device profile. Tests that use the script's answer first assert that its ciphertext
 * is not empty, since a failed script run leaves it so.
 */
#include "core/keys/PqKey.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/crypto/CryptoError.h"
#include "platform/deploy/Deployment.h"
#include "support/NodeScript.h"

namespace wren {
namespace pqKeyTest {
namespace {

// Repeatable test bytes that differ by tag. Values wrap modulo 256: tag 1 starts 44, 61, 78, and
// tag 2 starts 87.
Bytes pattern(std::size_t size, std::uint8_t tag) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 17 + tag * 43 + 1);
  return b;
}

// Enters the derivation as text, not as the bytes it decodes to, so changing one character changes
// the result.
constexpr std::string_view kDeviceKey = "mV3P0lrGQJ5ZpXkY8bT2cE1wq9sHfU4dKxNaRjLoVyA=";

using Answer = DeviceProfile::PqPsk;

// A profile with fields around the two this step touches, which must come through untouched.
DeviceProfile profile(std::optional<std::string> presharedKey, std::optional<Answer> pqPsk) {
  DeviceProfile p;
  p.deviceId = 41;
  p.address = "10.64.0.7/32";
  p.server.id = "de-fra-7";
  p.server.host = "203.0.113.9";
  p.server.ports = {51820};
  p.keepalive = 25;
  p.presharedKey = std::move(presharedKey);
  p.pqPsk = std::move(pqPsk);
  return p;
}

// The service's side, made by the independent implementation: encapsulate to the pair's key, derive
// the pad with HKDF-SHA256 over (label || device key), XOR it into the preshared key.
struct Fixture {
  // A fixed 64-byte seed gives the same pair on each run, so a failure can be reproduced.
  std::shared_ptr<const PqKey::Pair> pair =
      std::make_shared<const PqKey::Pair>(MlKem768::PrivateKey::fromSeed(pattern(64, 1)));
  Bytes psk = pattern(32, 2);
  Bytes salt = pattern(32, 3);
  Answer answer;

  Fixture() {
    // The derivation input is the label directly followed by the characters of the device key,
    // with no separator. Both sides must build it byte for byte alike.
    Bytes info = toBytes(Deployment::compiled().pqPskLabel);
    info.insert(info.end(), kDeviceKey.begin(), kDeviceKey.end());
    // The script takes its arguments by position and in hex, so the base64 public key is converted
    // first.
    const auto lines = test::nodeLines(
        "post-quantum.mjs", {"psk-answer", hex::encode(base64::decode(pair->publicKeyBase64).value()),
                             hex::encode(pattern(32, 4)), hex::encode(salt), hex::encode(info), hex::encode(psk)});
    // Expects one line with two fields, the ciphertext and then the wrapped key. With other output
    // the answer stays empty and the tests stop at their own assertion.
    if (lines.size() == 1 && lines[0].size() == 2)
      answer = {"ML-KEM-768", base64::encode(hex::decode(lines[0][0]).value()), base64::encode(salt),
                base64::encode(hex::decode(lines[0][1]).value())};
  }
};

// Compares the whole ApiError, so a different code or wording fails too. An exception of another
// type is not caught here and fails the test by itself.
void expectOpenError(const std::function<void()>& call, const std::string& what) {
  try {
    call();
    ADD_FAILURE() << what << ": no error";
  } catch (const ApiError& e) {
    EXPECT_EQ(e, ApiError(0, "pq_failed", "Could not open the post-quantum key.")) << what;
  }
}

TEST(PqKey, RequestCarriesTheAlgorithmAndPublicKeyOnly) {
  const auto pair = PqKey::fresh();
  ASSERT_TRUE(pair);
  // An ML-KEM-768 public key is 3 * 384 + 32 = 1184 bytes.
  EXPECT_EQ(base64::decode(pair->publicKeyBase64).value().size(), 1184u);
  EXPECT_EQ(pair->publicKeyBase64, base64::encode(pair->privateKey.publicKey()));
  const JSONValue request = PqKey::request(*pair);
  const auto* members = request.asObject();
  ASSERT_TRUE(members);
  // Exactly two members, so no private material can slip into the request unnoticed.
  EXPECT_EQ(members->size(), 2u);
  EXPECT_EQ(request, JSONValue(JSONValue::Object{{"alg", "ML-KEM-768"}, {"pk", pair->publicKeyBase64}}));
  // A second call must make a new pair, not hand back the first.
  EXPECT_NE(PqKey::fresh()->publicKeyBase64, pair->publicKeyBase64);
}

TEST(PqKey, OpensTheIndependentImplementationsAnswer) {
  Fixture f;
  ASSERT_FALSE(f.answer.ct.empty());
  EXPECT_EQ(PqKey::unwrap(f.answer, kDeviceKey, *f.pair), base64::encode(f.psk));
  // The device key is part of the derivation: another key text opens to another key.
  EXPECT_NE(PqKey::unwrap(f.answer, "mV3P0lrGQJ5ZpXkY8bT2cE1wq9sHfU4dKxNaRjLoVyB=", *f.pair), base64::encode(f.psk));
}

TEST(PqKey, DamagedCiphertextOpensToAnotherKey) {
  Fixture f;
  ASSERT_FALSE(f.answer.ct.empty());
  Bytes ct = base64::decode(f.answer.ct).value();
  // One flipped bit keeps the length valid. ML-KEM then yields an unrelated secret instead of an
  // error, so unwrap returns a well-formed 32-byte key that is simply wrong.
  ct[500] ^= 0x10;
  Answer damaged = f.answer;
  damaged.ct = base64::encode(ct);
  const std::string key = PqKey::unwrap(damaged, kDeviceKey, *f.pair);
  EXPECT_NE(key, base64::encode(f.psk));
  EXPECT_EQ(base64::decode(key).value().size(), 32u);
}

TEST(PqKey, WrongSizesAndUndecodableFieldsFail) {
  Fixture f;
  ASSERT_FALSE(f.answer.ct.empty());
  // The member pointer lets each row spoil one field of an otherwise good answer, so the error can
  // be traced to that field.
  struct Case {
    std::string what;
    std::string Answer::*field;
    std::string value;
  };
  // The last two rows break base64 by length: 32 bytes encode to 44 characters and lose one, 1088
  // bytes encode to 1452 and gain one.
  const std::vector<Case> cases = {
      {"salt of 31 bytes", &Answer::salt, base64::encode(pattern(31, 5))},
      {"salt of 33 bytes", &Answer::salt, base64::encode(pattern(33, 5))},
      {"wrapped key of 31 bytes", &Answer::wrapped, base64::encode(pattern(31, 6))},
      {"wrapped key of 33 bytes", &Answer::wrapped, base64::encode(pattern(33, 6))},
      {"salt not base64", &Answer::salt, "not base64!"},
      {"wrapped key not base64", &Answer::wrapped, f.answer.wrapped.substr(1)},
      {"ciphertext not base64", &Answer::ct, f.answer.ct + "="},
  };
  for (const Case& c : cases) {
    Answer bad = f.answer;
    bad.*c.field = c.value;
    expectOpenError([&] { PqKey::unwrap(bad, kDeviceKey, *f.pair); }, c.what);
  }
  // A ciphertext of the wrong size is refused by decapsulation itself, whose error comes through
  // unchanged.
  for (std::size_t size : {std::size_t{0}, std::size_t{1087}, std::size_t{1089}}) {
    // A valid ciphertext has 1088 bytes, so the sizes are nothing, one too few and one too many.
    Answer bad = f.answer;
    bad.ct = base64::encode(pattern(size, 7));
    EXPECT_THROW(PqKey::unwrap(bad, kDeviceKey, *f.pair), CryptoError) << size;
  }
}

TEST(PqKey, ResolveFillsThePresharedKeyAndDropsTheAnswer) {
  Fixture f;
  ASSERT_FALSE(f.answer.ct.empty());
  const DeviceProfile withAnswer = profile(std::nullopt, f.answer);
  const DeviceProfile resolved = PqKey::resolve(withAnswer, kDeviceKey, f.pair.get());
  EXPECT_EQ(resolved.presharedKey, base64::encode(f.psk));
  EXPECT_FALSE(resolved.pqPsk);
  // Built from the input, so the comparison also covers the fields that resolve must leave alone.
  DeviceProfile expected = withAnswer;
  expected.presharedKey = base64::encode(f.psk);
  expected.pqPsk.reset();
  EXPECT_EQ(resolved, expected);

  // A preshared key sent in the clear as well is replaced by the opened one.
  DeviceProfile both = withAnswer;
  both.presharedKey = "c3RhbGU=";
  EXPECT_EQ(PqKey::resolve(both, kDeviceKey, f.pair.get()).presharedKey, base64::encode(f.psk));
}

TEST(PqKey, ResolveWithoutAnAnswerLeavesTheProfileAlone) {
  const auto pair = PqKey::fresh();
  // Covers four combinations. Without an answer a null pair is no error, even when there is no
  // preshared key either.
  for (const auto& plain : {profile("c2VjcmV0", std::nullopt), profile(std::nullopt, std::nullopt)})
    for (const PqKey::Pair* p : {static_cast<const PqKey::Pair*>(nullptr), pair.get()})
      EXPECT_EQ(PqKey::resolve(plain, kDeviceKey, p), plain);
}

TEST(PqKey, ResolveFailsWhenNoKeyWasAskedFor) {
  const DeviceProfile withAnswer = profile(std::nullopt, Answer{"ML-KEM-768", "", "", ""});
  try {
    PqKey::resolve(withAnswer, kDeviceKey, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const ApiError& e) {
    EXPECT_EQ(e, ApiError(0, "pq_failed", "The server answered post-quantum but no key was asked for."));
  }
  // A failing unwrap fails the whole call.
  const auto pair = PqKey::fresh();
  // This time a pair is present, so the error comes from opening the answer and has the general
  // wording.
  DeviceProfile bad = withAnswer;
  bad.pqPsk->salt = base64::encode(pattern(31, 0));
  expectOpenError([&] { PqKey::resolve(bad, kDeviceKey, pair.get()); }, "resolve with a short salt");
}

}  // namespace
}  // namespace pqKeyTest
}  // namespace wren
