#include "core/keys/RequestProof.h"

#include <charconv>
#include <chrono>
#include <optional>

#include "core/env/Environment.h"
#include "core/store/Keychain.h"
#include "core/text/Fill.h"
#include "core/text/TextLookup.h"
#include "platform/async/Clock.h"
#include "platform/crypto/CryptoError.h"
#include "platform/crypto/P256SigningKey.h"
#include "platform/random/Random.h"

namespace wren::RequestProof {
namespace {

constexpr std::size_t nonceBytes = 24;

std::optional<P256SigningKey> keyFrom(const std::optional<Bytes>& stored) {
  if (!stored) return std::nullopt;
  try {
    return P256SigningKey::fromRaw(*stored);
  } catch (const CryptoError&) {
    return std::nullopt;
  }
}

// The stored key, or (when allowed) a fresh one stored in its place. The item holds the key's raw
// 32-byte scalar. An item that does not hold a usable key counts as no key; a keychain that cannot
// be read does not (`modify` then changes nothing), so a slow keyring never costs the device the key
// the service knows. A key found is used without the keychain's lock file, so a folder that became
// read-only still signs; a key that cannot be kept is told at once, naming the folder, without
// trying the lock (each request of a walk would try and log it again).
P256SigningKey ensureKey(Keychain& keychain, bool createIfMissing) {
  std::lock_guard guard(lock());
  if (auto key = keyFrom(keychain.requestProofKey())) return std::move(*key);
  if (!createIfMissing) throw ProofError::keyUnavailable();
  if (auto cause = keychain.changeProblem()) throw ProofError::keyUnavailable(*cause);
  std::optional<P256SigningKey> key;
  const bool stored = keychain.modifyRequestProofKey([&](std::optional<Bytes> current) -> std::optional<Bytes> {
    key = keyFrom(current);
    if (key) return current;
    try {
      key = P256SigningKey::generate();
    } catch (const CryptoError&) {
      return current;
    }
    return key->rawRepresentation();
  });
  // A key that could not be stored would be a different key on every request.
  if (!stored || !key) {
    if (auto cause = keychain.changeProblem()) throw ProofError::keyUnavailable(*cause);
    throw ProofError::keyUnavailable();
  }
  return std::move(*key);
}

}  // namespace

std::map<std::string, std::string> Headers::asDictionary() const {
  return {{"X-Wren-Proof-Time", time}, {"X-Wren-Proof-Nonce", nonce}, {"X-Wren-Proof-Signature", signature}};
}

ProofError ProofError::signingFailed(std::string text) {
  return ProofError(Kind::signingFailed, text.empty() ? "unknown" : std::move(text));
}

ProofError ProofError::keyUnavailable() { return ProofError(Kind::keyUnavailable, "the request-proof key is unavailable"); }

ProofError ProofError::keyUnavailable(const std::string& cause) {
  return ProofError(Kind::keyUnavailable,
                    fill(L("Wren can\u2019t keep its sign-in on this computer: {0}"), {std::string_view(cause)}));
}

std::mutex& lock() {
  static std::mutex m;
  return m;
}

Headers sign(Keychain& keychain, const Environment& env, std::string_view method, std::string_view path,
             ByteView body, bool createIfMissing) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(env.clock.wallNow().time_since_epoch()).count();
  char buf[24];
  Headers headers;
  headers.time.assign(buf, std::to_chars(buf, buf + sizeof buf, seconds).ptr);
  headers.nonce = base64url(env.random.bytes(nonceBytes));
  const Bytes message = canonical(method, path, body, headers.time, headers.nonce);
  const P256SigningKey key = ensureKey(keychain, createIfMissing);
  try {
    headers.signature = base64url(key.sign(message));
  } catch (const CryptoError& e) {
    throw ProofError::signingFailed(e.what());
  }
  return headers;
}

Bytes signRaw(ByteView message, Keychain& keychain) {
  const P256SigningKey key = ensureKey(keychain, false);
  try {
    return key.sign(message);
  } catch (const CryptoError& e) {
    throw ProofError::signingFailed(e.what());
  }
}

Bytes publicKeyDER(Keychain& keychain) {
  const P256SigningKey key = ensureKey(keychain, true);
  try {
    return spki(key.publicKeyX963());
  } catch (const CryptoError&) {
    throw ProofError::keyUnavailable();
  }
}

Signer signer(Keychain& keychain) { return Signer(std::make_shared<const P256SigningKey>(ensureKey(keychain, true))); }

Bytes Signer::publicKeyDER() const {
  try {
    return spki(key_->publicKeyX963());
  } catch (const CryptoError&) {
    throw ProofError::keyUnavailable();
  }
}

Bytes Signer::signRaw(ByteView message) const {
  try {
    return key_->sign(message);
  } catch (const CryptoError& e) {
    throw ProofError::signingFailed(e.what());
  }
}

std::string publicKey(Keychain& keychain) { return base64::encode(publicKeyDER(keychain)); }

void reset(Keychain& keychain) {
  std::lock_guard guard(lock());
  keychain.setRequestProofKey(std::nullopt);
}

Bytes spki(ByteView x963) {
  Bytes out(p256SPKIHeader.begin(), p256SPKIHeader.end());
  out.insert(out.end(), x963.begin(), x963.end());
  return out;
}

std::string base64url(ByteView bytes) { return base64::encodeUrl(bytes); }

Bytes sha256(ByteView bytes) {
  const auto d = digest::sha256(bytes);
  return Bytes(d.begin(), d.end());
}

Bytes canonical(std::string_view method, std::string_view path, ByteView body, std::string_view time,
                std::string_view nonce) {
  std::string text;
  text.reserve(method.size() + path.size() + time.size() + nonce.size() + 48);
  for (char c : method) text += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  text += '\n';
  text += path;
  text += '\n';
  text += base64url(sha256(body));
  text += '\n';
  text += time;
  text += '\n';
  text += nonce;
  return toBytes(text);
}

}  // namespace wren::RequestProof
