/*
 * Checks the signed headers that prove a request comes from this device's P-256 key. The key is
 * made on first use and kept in a file-backed Keychain; signing covers a canonical text of method,
 * path, body hash, time and nonce. Signatures are checked against text built by hand and the
 * openssl program, so an error shared by signer and verifier would show. The rest covers the key's
 * life: restarts, racing threads, reset, erase, and folders or stores that cannot keep or return
 * it. Clock and randomness come from the fixture, which makes time values exact.
 */
#include "core/keys/RequestProof.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <set>
#include <thread>
#include <vector>

#include "core/store/FileSecretStore.h"
#include "core/store/Keychain.h"
#include "platform/async/VirtualClock.h"
#include "platform/crypto/P256SigningKey.h"
#include "platform/fs/ReentrantFileLock.h"
#include "support/core/TestEnvironment.h"
#include "support/ChildProcess.h"
#include "support/SeededRandom.h"
#include "support/TempDir.h"

namespace wren {
namespace requestProofTest {
namespace {

using ProofError = RequestProof::ProofError;

class RequestProofTest : public ::testing::Test {
 protected:
  // A fresh store over the same directory stands for the next run of the app.
  Keychain open() {
    // The file back end keeps the tests away from the user's own keyring, and each fixture has its
    // own folder.
    Keychain::Options o;
    o.service = "test.wren.proof";
    o.directory = dir.path() / "keychain";
    o.backend = Keychain::Backend::file;
    o.report = [](std::string_view) {};
    return Keychain::open(o);
  }
  // publicKey makes a key when none is stored, so a lost key shows up as a different value here,
  // not as an error.
  std::string keyAfterRestart() {
    Keychain restarted = open();
    return RequestProof::publicKey(restarted);
  }

  // Binary mode keeps the bytes as they are, and the stream closes on return, so a program started
  // next reads the complete file.
  void write(const std::filesystem::path& path, ByteView bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Declaration order matters: open() reads dir while keychain is being initialised, clock needs
  // ctx, and seams needs both clock and random.
  test::TempDir dir;
  Keychain keychain = open();
  boost::asio::io_context ctx;
  VirtualClock clock{ctx};
  test::SeededRandom random{11};
  test::TestEnvironment seams{clock, random};
  const Environment& env = seams.env;
};

TEST_F(RequestProofTest, SignatureVerifiesWithOpensslOverTheCanonicalTextBuiltByHand) {
  // The upper-case method and the body hash are written out by hand so that the expected text does
  // not depend on the code under test.
  struct Case {
    const char* method;
    const char* path;
    std::string body;
    const char* upperMethod;
    const char* bodyHash;  // base64url of the published SHA-256 digests of "" and "abc"
  };
  // The first row shows that the method is upper-cased while the path keeps its query and its %2F
  // undecoded. The second covers a request with no body, which still contributes a hash.
  const Case cases[] = {
      {"post", "/v1/devices?keep=1&x=%2F", "abc", "POST", "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0"},
      {"GET", "/v1/account", "", "GET", "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU"},
  };
  // First use of the store, so this call also creates the key that the signatures below are made
  // with.
  const Bytes der = RequestProof::publicKeyDER(keychain);
  write(dir.path() / "key.der", der);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    const auto h = RequestProof::sign(keychain, env, c.method, c.path, asBytes(c.body));
    EXPECT_EQ(h.time, "1767225600");
    // Five fields joined by line feeds, with none after the nonce. An extra one would change the
    // signed bytes.
    const std::string text =
        std::string(c.upperMethod) + "\n" + c.path + "\n" + c.bodyHash + "\n" + h.time + "\n" + h.nonce;
    EXPECT_EQ(asString(RequestProof::canonical(c.method, c.path, asBytes(c.body), h.time, h.nonce)), text);

    // The header value is URL-safe base64 around a DER signature, the form openssl reads, so the
    // decoded bytes go to the file as they are.
    const auto signature = base64::decodeUrl(h.signature);
    ASSERT_TRUE(signature);
    write(dir.path() / "sig.der", *signature);
    write(dir.path() / "good.txt", asBytes(text));
    // One added character is enough to show that openssl really checks the text and does not
    // accept whatever it is given.
    write(dir.path() / "bad.txt", asBytes(text + "x"));
    auto verify = [&](const char* message) {
      return test::runProgram({"openssl", "dgst", "-sha256", "-verify", (dir.path() / "key.der").string(), "-keyform",
                               "DER", "-signature", (dir.path() / "sig.der").string(),
                               (dir.path() / message).string()});
    };
    const auto good = verify("good.txt");
    EXPECT_EQ(good.exitCode, 0) << good.out << good.err;
    EXPECT_EQ(good.out, "Verified OK\n");
    EXPECT_EQ(verify("bad.txt").exitCode, 1) << "openssl must see a changed text as unsigned";
  }
}

TEST_F(RequestProofTest, HeadersCarryTimeFreshNonceAndUrlSafeSignature) {
  // One millisecond short of the next second: rounding would give 1767225601, truncation stays at
  // 1767225600.
  clock.advance(std::chrono::milliseconds(999));
  const auto a = RequestProof::sign(keychain, env, "POST", "/v1/x", {});
  const auto b = RequestProof::sign(keychain, env, "POST", "/v1/x", {});
  EXPECT_EQ(a.time, "1767225600") << "whole seconds, truncated";
  EXPECT_EQ(a.time, b.time);
  // Request and second are the same for both calls, so the nonce alone tells the two proofs apart.
  EXPECT_NE(a.nonce, b.nonce);
  for (const auto& h : {a, b}) {
    // 24 random bytes are 24 / 3 * 4 = 32 characters, which leaves no padding to strip.
    EXPECT_EQ(h.nonce.size(), 32u);
    EXPECT_EQ(base64::decodeUrl(h.nonce).value_or(Bytes{}).size(), 24u);
    EXPECT_EQ(h.signature.find_first_of("+/="), std::string::npos);
    // The text is rebuilt from the time and nonce in the headers, as a receiver has to do it.
    EXPECT_TRUE(P256SigningKey::verify(RequestProof::publicKeyDER(keychain),
                                       RequestProof::canonical("POST", "/v1/x", {}, h.time, h.nonce),
                                       *base64::decodeUrl(h.signature)));
  }
  const auto dict = a.asDictionary();
  EXPECT_EQ(dict, (std::map<std::string, std::string>{{"X-Wren-Proof-Time", a.time},
                                                       {"X-Wren-Proof-Nonce", a.nonce},
                                                       {"X-Wren-Proof-Signature", a.signature}}));
}

TEST_F(RequestProofTest, PublicKeyIsTheDerSubjectPublicKeyInfo) {
  const std::string text = RequestProof::publicKey(keychain);
  // 91 bytes make 31 groups of four characters, or 124. One byte is left in the last group, hence
  // the two padding signs.
  EXPECT_EQ(text.size(), 124u);
  EXPECT_EQ(text.substr(122), "==");
  const auto der = base64::decode(text);
  ASSERT_TRUE(der);
  // A 26-byte fixed header followed by the 65-byte public point.
  ASSERT_EQ(der->size(), 91u);
  EXPECT_TRUE(std::equal(RequestProof::p256SPKIHeader.begin(), RequestProof::p256SPKIHeader.end(), der->begin()));
  // The point starts right after the header. 0x04 marks the uncompressed form, with 32 bytes each
  // of X and Y behind it.
  EXPECT_EQ((*der)[26], 0x04);
  EXPECT_EQ(*der, RequestProof::publicKeyDER(keychain));
  // The stored item is the private key in raw form, so the public key can be worked out again from
  // it and compared.
  const auto stored = keychain.requestProofKey();
  ASSERT_TRUE(stored);
  EXPECT_EQ(*der, P256SigningKey::fromRaw(*stored).publicKeySpki()) << "our prefix and OpenSSL's DER agree";
}

TEST_F(RequestProofTest, SixteenThreadsAtFirstUseMakeOneKey) {
  constexpr int threads = 16;
  // Sized before the threads start, so each one writes its own element and the vector never
  // reallocates under them.
  std::vector<std::string> keys(threads);
  std::atomic<int> ready{0};
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) {
    // i is captured by value because the loop changes it while the threads run.
    pool.emplace_back([&, i] {
      // Half share the store object, half open their own over the same files.
      Keychain own = i % 2 ? open() : keychain;
      // The threads wait for one another once their stores are ready, so the first-use calls
      // overlap as closely as possible. Without this the first thread could finish before the last
      // one starts.
      ready.fetch_add(1);
      while (ready.load() < threads) std::this_thread::yield();
      keys[i] = RequestProof::publicKey(own);
    });
  }
  for (auto& t : pool) t.join();
  // One distinct value means that no thread returned a key which another then overwrote. The next
  // check shows that this same key is the one on disk.
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 1u);
  EXPECT_EQ(keys[0], keyAfterRestart());
}

TEST_F(RequestProofTest, KeyLastsUntilResetAndTheEraseRemovesIt) {
  const std::string first = RequestProof::publicKey(keychain);
  Keychain restarted = open();
  EXPECT_EQ(RequestProof::publicKey(restarted), first);
  // The last argument forbids making a key, so this signature can only come from the one already
  // stored.
  const auto h = RequestProof::sign(restarted, env, "GET", "/v1/a", {}, false);
  EXPECT_TRUE(P256SigningKey::verify(*base64::decode(first), RequestProof::canonical("GET", "/v1/a", {}, h.time, h.nonce),
                                     *base64::decodeUrl(h.signature)));

  RequestProof::reset(restarted);
  RequestProof::reset(restarted);  // a missing key is no failure
  // The reset went through the other store object. This one has used the old key before and must
  // not go on serving it.
  const std::string second = RequestProof::publicKey(keychain);
  EXPECT_NE(second, first);
  EXPECT_EQ(keyAfterRestart(), second);

  // Looking the item up directly does not create a key, unlike publicKey, so an empty result
  // proves the erase.
  keychain.eraseEverythingThisAppCanReach();
  EXPECT_EQ(open().requestProofKey(), std::nullopt);
}

TEST_F(RequestProofTest, WithoutKeyAndNoCreationNothingIsMade) {
  const Bytes message = toBytes("wake");
  auto expectUnavailable = [](auto&& call) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const ProofError& e) {
      EXPECT_EQ(e, ProofError::keyUnavailable());
    }
  };
  // Both calls must refuse instead of creating a key. The check after them shows that they left
  // nothing behind either.
  expectUnavailable([&] { RequestProof::signRaw(message, keychain); });
  expectUnavailable([&] { RequestProof::sign(keychain, env, "GET", "/", {}, false); });
  EXPECT_EQ(keychain.requestProofKey(), std::nullopt);

  // Asking for the public key is what creates one, after which the same signRaw call succeeds. It
  // signs the message itself, with no canonical text around it.
  const Bytes der = RequestProof::publicKeyDER(keychain);
  EXPECT_TRUE(P256SigningKey::verify(der, message, RequestProof::signRaw(message, keychain)));
}

TEST_F(RequestProofTest, WithNowhereToKeepTheKeyTheErrorNamesTheFolderAndWhy) {
  // A HOME that is not a folder: the keychain's folder cannot be made under it.
  write(dir.path() / "home", toBytes("not a folder"));
  Keychain::Options o;
  o.service = "test.wren.proof";
  o.directory = dir.path() / "home" / ".local" / "share" / "test.wren.proof";
  o.backend = Keychain::Backend::file;
  o.report = [](std::string_view) {};
  // Opening does not throw although the folder cannot be made. The failure surfaces on the first
  // use of the key.
  Keychain homeless = Keychain::open(o);
  try {
    RequestProof::publicKey(homeless);
    ADD_FAILURE() << "no error";
  } catch (const ProofError& e) {
    EXPECT_EQ(e.kind(), ProofError::Kind::keyUnavailable);
    const std::string text = e.what();
    EXPECT_NE(text.find(o.directory.string()), std::string::npos) << text;
    EXPECT_NE(text.find("Not a directory"), std::string::npos) << text;
    EXPECT_EQ(text.find("request-proof key"), std::string::npos) << "no internal words: " << text;
  }
}

TEST_F(RequestProofTest, AFolderThatCannotBeWrittenToGivesTheWordedMessageOnceAndNoLockLoop) {
  // Each case leaves the keychain's folder in a state where a new key cannot be kept; the message
  // names the folder in the words the sign-in card shows, and no request tries the lock file again.
  struct Case {
    const char* name;
    // Prepares `base`, returns the keychain's folder and the folder the message must name.
    std::function<std::pair<std::filesystem::path, std::filesystem::path>(const std::filesystem::path& base)> prepare;
    // File modes do not hold for root.
    bool needsModes;
  };
  const Case cases[] = {
      {"the folder is missing and cannot be made (its parent is a file)",
       [this](const std::filesystem::path& base) {
         // A regular file as parent makes creation fail whatever the file modes are, so this row
         // also holds for root.
         write(base / "home", toBytes("not a folder"));
         auto folder = base / "home" / "keychain";
         return std::make_pair(folder, folder);
       },
       false},
      {"the folder is missing and cannot be made (its parent is read-only)",
       [](const std::filesystem::path& base) {
         std::filesystem::create_directories(base / "locked");
         // Read and search without write: the path can still be looked up, but nothing can be
         // created in it.
         std::filesystem::permissions(base / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
         return std::make_pair(base / "locked" / "keychain", base / "locked" / "keychain");
       },
       true},
      {"the folder is read-only",
       [](const std::filesystem::path& base) {
         std::filesystem::create_directories(base / "keychain");
         std::filesystem::permissions(base / "keychain", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
         return std::make_pair(base / "keychain", base / "keychain");
       },
       true},
      {"the lock file is read-only",
       [](const std::filesystem::path& base) {
         // The folder itself is in order here. Only the lock file inside cannot be opened for
         // writing.
         std::filesystem::create_directories(base / "keychain");
         std::filesystem::permissions(base / "keychain", std::filesystem::perms::owner_all);
         // The temporary stream creates an empty lock file and closes it at the end of the
         // statement, before its mode is changed.
         std::ofstream(base / "keychain" / "keychain.lock").flush();
         std::filesystem::permissions(base / "keychain" / "keychain.lock", std::filesystem::perms::owner_read);
         return std::make_pair(base / "keychain", base / "keychain");
       },
       true},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsModes && ::geteuid() == 0) {
      std::printf("skipped row \"%s\": root ignores file modes\n", c.name);
      continue;
    }
    // Each row gets its own base folder, so modes changed for one cannot affect the next.
    const auto base = dir.path() / ("case" + std::to_string(row++));
    std::filesystem::create_directories(base);
    auto [folder, named] = c.prepare(base);
    std::vector<std::string> reports;
    Keychain::Options o;
    o.service = "test.wren.proof";
    o.directory = folder;
    o.backend = Keychain::Backend::file;
    // The lines are collected to count lock failures later. The vector is declared before the
    // store that writes to it, so it outlives that store.
    o.report = [&reports](std::string_view line) { reports.emplace_back(line); };
    Keychain blocked = Keychain::open(o);
    // Many requests against one store object: each must fail with the same worded error, while the
    // lock complaint must not appear even once in the reports.
    for (int request = 0; request < 25; ++request) {
      try {
        RequestProof::sign(blocked, env, "POST", "/v1/sessions/tv/start", toBytes("{}"));
        ADD_FAILURE() << "signed without a key kept";
        // After one unexpected success the remaining rounds would add nothing but noise.
        break;
      } catch (const ProofError& e) {
        EXPECT_EQ(e.kind(), ProofError::Kind::keyUnavailable);
        const std::string text = e.what();
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(text.rfind("Wren can\u2019t keep its sign-in on this computer: ", 0), 0u) << text;
        EXPECT_NE(text.find(named.string()), std::string::npos) << text;
        EXPECT_EQ(text.find("request-proof key"), std::string::npos) << "no internal words: " << text;
      }
    }
    std::size_t lockFailures = 0;
    for (const auto& line : reports) lockFailures += line.find("cannot lock") != std::string::npos;
    EXPECT_EQ(lockFailures, 0u) << "the lock was tried for each request";
    // Writable again: the next request makes and keeps the key.
    std::filesystem::permissions(base, std::filesystem::perms::owner_all);
    std::error_code ec;
    // Entries cannot be deleted from a folder without write permission. A folder's mode is changed
    // in the loop body, before the iterator steps into it.
    for (const auto& p : std::filesystem::recursive_directory_iterator(base, ec))
      std::filesystem::permissions(p.path(), std::filesystem::perms::owner_all, ec);
  }
}

TEST_F(RequestProofTest, AKeyAlreadyKeptStillSignsOnceTheFolderIsReadOnly) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores file modes";
  // Made while the folder can still be written to. The modes are taken away only afterwards.
  const std::string key = RequestProof::publicKey(keychain);
  const auto folder = dir.path() / "keychain";
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  std::filesystem::permissions(folder / "keychain.lock", std::filesystem::perms::owner_read);
  Keychain restarted = open();
  // A new store object has to get the key from disk, so this shows that reading needs neither a
  // writable folder nor a writable lock file.
  EXPECT_EQ(RequestProof::publicKey(restarted), key);
  EXPECT_NO_THROW(RequestProof::sign(restarted, env, "GET", "/v1/account", {}));
  // Gives write permission back so that the temporary folder can be emptied.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  std::filesystem::permissions(folder / "keychain.lock", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(RequestProofTest, UnusableItemIsReplacedButUnreadableStoreIsNot) {
  // Twelve bytes, where a P-256 private key has 32. The store answers, but what it holds can never
  // sign, so replacing it loses nothing.
  keychain.setRequestProofKey(toBytes("not a scalar"));
  const Bytes der = RequestProof::publicKeyDER(keychain);
  // The new key must also have been stored, not just returned.
  EXPECT_EQ(P256SigningKey::fromRaw(*keychain.requestProofKey()).publicKeySpki(), der);

  // A back end that cannot answer (a keyring that timed out) must not lead to a new key: the service
  // knows the old one.
  struct Unreadable final : SecretStore {
    std::atomic<int> writes{0};
    // Reports a failure, which is different from reporting that the item does not exist.
    Read read(std::string_view) override { return {Read::Status::failed, std::nullopt}; }
    // Counts the call and claims success, so a wrongly made key would raise no error. The counter
    // is what gives it away.
    bool write(std::string_view, ByteView) override { return ++writes, true; }
    bool remove(std::span<const std::string_view>) override { return true; }
    bool eraseAll() override { return true; }
  };
  auto store = std::make_shared<Unreadable>();
  Keychain slow("test.wren.proof", store, std::make_shared<fs::ReentrantFileLock>(dir.path() / "slow.lock"), true);
  EXPECT_THROW(RequestProof::publicKey(slow), ProofError);
  // Creation is allowed here, and the failed read must still stop it.
  EXPECT_THROW(RequestProof::sign(slow, env, "GET", "/", {}), ProofError);
  EXPECT_EQ(store->writes.load(), 0);
}

}  // namespace
}  // namespace requestProofTest
}  // namespace wren
