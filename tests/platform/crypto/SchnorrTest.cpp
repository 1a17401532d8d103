#include "platform/crypto/Schnorr.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "platform/crypto/Secp256k1_p.h"
#include "support/NodeScript.h"
#include "support/TempDir.h"

namespace wren {
namespace schnorrTest {
namespace {

using namespace secp256k1;

Bytes h(std::string_view text) { return hex::decode(text).value(); }

std::string upperHex(ByteView b) {
  std::string s = hex::encode(b);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct VectorRow {
  std::string index, secret, publicKey, aux, message, signature;
};

// The published BIP-340 vectors; the rows that carry a secret key are the signing cases.
std::vector<VectorRow> signingRows() {
  std::ifstream in(test::dataPath("crypto/bip340-test-vectors.csv"));
  std::vector<VectorRow> rows;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ',')) f.push_back(field);
    if (f.size() >= 6 && !f[1].empty()) rows.push_back({f[0], f[1], f[2], f[3], f[4], f[5]});
  }
  return rows;
}

TEST(Schnorr, SignsThePublishedVectorsByteForByte) {
  const auto rows = signingRows();
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& row : rows) {
    EXPECT_EQ(upperHex(Schnorr::publicKey(h(row.secret)).value()), row.publicKey) << "row " << row.index;
    EXPECT_EQ(upperHex(Schnorr::sign(h(row.secret), h(row.message), h(row.aux)).value()), row.signature)
        << "row " << row.index;
  }
}

TEST(Schnorr, RefusesBadInputs) {
  const Bytes ok(32, 7);
  const Bytes zero(32, 0);
  const Bytes order = toBytes(n());
  const Bytes aboveOrder(32, 0xff);
  struct Case {
    const char* what;
    Bytes secret, message, aux;
  };
  const Case cases[] = {
      {"31-byte secret", Bytes(31, 7), ok, ok},  {"33-byte secret", Bytes(33, 7), ok, ok},
      {"empty message", ok, {}, ok},             {"33-byte message", ok, Bytes(33, 1), ok},
      {"31-byte aux", ok, ok, Bytes(31, 1)},     {"zero secret", zero, ok, ok},
      {"secret n", order, ok, ok},               {"secret above n", aboveOrder, ok, ok},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Schnorr::sign(c.secret, c.message, c.aux)) << c.what;
    if (c.secret != ok) {
      EXPECT_FALSE(Schnorr::publicKey(c.secret)) << c.what;
    }
  }
}

TEST(Schnorr, KeysAtTheEdgesOfTheRange) {
  Bytes oneSecret(32, 0);
  oneSecret[31] = 1;
  EXPECT_EQ(Schnorr::publicKey(oneSecret).value(), toBytes(gx()));
  // n - 1 is -1: the point -G, whose x-only key is G's.
  const Bytes last = toBytes(sub(n(), Limbs{1, 0, 0, 0}));
  EXPECT_EQ(Schnorr::publicKey(last).value(), toBytes(gx()));
  EXPECT_TRUE(Schnorr::sign(last, Bytes(32, 1), Bytes(32, 2)));
}

TEST(Schnorr, ReductionAndPointEdges) {
  // Zero top limbs are only dropped; the modulus itself reduces to zero.
  Limbs padded{5, 0, 0, 0, 0, 0};
  EXPECT_EQ(reduce(padded, cP(), p()), (Limbs{5, 0, 0, 0}));
  Limbs modulus = p();
  EXPECT_TRUE(reduce(modulus, cP(), p()).isZero());
  // 2^256 ≡ c: a one in limb 4 reduces to c.
  EXPECT_EQ(reduce(Limbs{0, 0, 0, 0, 1}, cN(), n()), (Limbs{cN()[0], cN()[1], cN()[2], 0}));

  const std::optional<Jac> g = Jac{gx(), gy(), Limbs{1, 0, 0, 0}};
  const auto sum = addAffine(g, gx(), gy());
  const auto twice = doublePoint(g);
  ASSERT_TRUE(sum && twice);
  EXPECT_EQ(toAffine(*sum).x, toAffine(*twice).x);
  EXPECT_EQ(toAffine(*sum).x, mulG(Limbs{2, 0, 0, 0})->x);
  EXPECT_FALSE(addAffine(g, gx(), sub(p(), gy())));
  EXPECT_FALSE(mulG(Limbs{0, 0, 0, 0}));
  EXPECT_FALSE(mulG(n()));
}

TEST(Schnorr, NewSecretsAreInRange) {
  for (int i = 0; i < 32; ++i) {
    const Bytes s = Schnorr::newSecret();
    ASSERT_EQ(s.size(), 32u);
    const Limbs d = fromBytes(s);
    EXPECT_FALSE(d.isZero());
    EXPECT_LT(cmp(d, n()), 0);
  }
}

// Our signatures on random secrets, messages and aux inputs, checked by @noble/curves. Half of the
// secrets give a point with an odd y, so both branches of the key negation are covered; one damaged
// signature shows the checker refuses what it should.
TEST(Schnorr, IndependentImplementationAcceptsOurSignatures) {
  std::mt19937_64 rng(340);
  auto draw = [&] {
    Bytes b(32);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
  };
  std::vector<std::string> args;
  for (int i = 0; i < 24; ++i) {
    Bytes secret = draw();
    secret[0] &= 0x7f;  // below n
    const Bytes message = draw(), aux = draw();
    Bytes sig = Schnorr::sign(secret, message, aux).value();
    if (i == 0) sig[40] ^= 1;
    args.insert(args.end(), {hex::encode(Schnorr::publicKey(secret).value()), hex::encode(message), hex::encode(sig)});
  }
  const auto lines = test::nodeLines("schnorr.mjs", args);
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0], std::vector<std::string>{"0"});
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], std::vector<std::string>{"1"}) << "case " << i;
}

}  // namespace
}  // namespace schnorrTest
}  // namespace wren
