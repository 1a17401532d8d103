/*
 * Reads, checks and builds app files that end in a signed manifest. Reading starts at the file's
 * end: readTrailer locates the manifest and signature from the fixed-size tail, and parseManifest
 * turns the manifest text into fields. verify then checks the signature and the program's digest,
 * while seal writes the layout that readTrailer takes apart. A file without a well-formed trailer
 * gives an empty result; a failed open or read throws.
 */
#include "app/update/SignedAppFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/crypto/Ed25519.h"
#include "platform/crypto/Sha256Stream.h"

namespace wren {
namespace {

// The newline is part of the match, so a first line ending in "12" is not taken for version 1.
constexpr std::string_view firstLine = "wren-app-manifest 1\n";

struct Trailer {
  Bytes manifest;
  Bytes signature;
  // Also the offset at which the manifest starts.
  std::uint64_t programLength = 0;
};

[[noreturn]] void fail(const std::filesystem::path& file, int error) {
  throw std::filesystem::filesystem_error("cannot read the app file", file, std::error_code(error, std::generic_category()));
}

// pread may return fewer bytes than asked, so this loops until `size` is reached. End of file
// before that means the file shrank after fstat, and is reported as EIO.
void readAt(int fd, const std::filesystem::path& file, std::uint8_t* out, std::size_t size, off_t at) {
  while (size > 0) {
    ssize_t n = ::pread(fd, out, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(file, errno);
    if (n == 0) fail(file, EIO);
    out += n;
    size -= static_cast<std::size_t>(n);
    at += n;
  }
}

std::optional<Trailer> readTrailer(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(file, errno);
  // Closes the descriptor on every way out, including a throw from readAt.
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(file, errno);
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size < SignedAppFile::tailSize) return std::nullopt;
  std::uint8_t tail[SignedAppFile::tailSize];
  readAt(fd, file, tail, sizeof tail, static_cast<off_t>(size - sizeof tail));
  if (asString(ByteView(tail + 68, 8)) != SignedAppFile::magic) return std::nullopt;
  const std::uint32_t length = (std::uint32_t(tail[64]) << 24) | (std::uint32_t(tail[65]) << 16) |
                               (std::uint32_t(tail[66]) << 8) | std::uint32_t(tail[67]);
  // `size` is at least the tail's size here, so the subtraction cannot wrap. The bounds come
  // before the resize, so a length read from the file never sizes a buffer beyond maxManifest.
  if (length == 0 || length > SignedAppFile::maxManifest || length > size - sizeof tail) return std::nullopt;
  Trailer t;
  t.signature.assign(tail, tail + 64);
  t.manifest.resize(length);
  // A 1000-byte file with a 100-byte manifest has 1000 - 76 - 100 = 824 program bytes.
  t.programLength = size - sizeof tail - length;
  readAt(fd, file, t.manifest.data(), length, static_cast<off_t>(t.programLength));
  return t;
}

// Eighteen digits always fit in an int64, so the std::stoll in parseManifest cannot overflow.
bool decimal(std::string_view s) {
  return !s.empty() && s.size() <= 18 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool lowerHex(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "key value\n" at the front of `text`; the value, and `text` moved past the line.
std::optional<std::string_view> line(std::string_view& text, std::string_view key) {
  if (!text.starts_with(key) || text.size() <= key.size() || text[key.size()] != ' ') return std::nullopt;
  auto end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  // For "build 42\n" and key "build", `end` is 8, so the value is the 8 - 5 - 1 = 2 characters
  // from index 6.
  auto value = text.substr(key.size() + 1, end - key.size() - 1);
  text.remove_prefix(end + 1);
  return value;
}

}  // namespace

std::string SignedAppFile::manifestText(const Manifest& m) {
  // Appended in steps: at -O1 (the ThreadSanitizer build) GCC 12 takes the moved temporaries of a
  // chained `std::string + ...` for an out-of-bounds copy.
  std::string text(firstLine);
  text += "identifier ";
  text += m.identifier;
  text += "\nbuild ";
  text += std::to_string(m.build);
  text += "\nsha256 ";
  text += m.programSha256;
  text += "\n";
  return text;
}

std::optional<SignedAppFile::Manifest> SignedAppFile::parseManifest(std::string_view text) {
  if (!text.starts_with(firstLine)) return std::nullopt;
  text.remove_prefix(firstLine.size());
  auto identifier = line(text, "identifier");
  // Each line is read only if the one before it matched, so a digest implies that the identifier
  // and build are set too.
  auto build = identifier ? line(text, "build") : std::nullopt;
  auto digest = build ? line(text, "sha256") : std::nullopt;
  if (!digest || !text.empty() || identifier->empty() || !decimal(*build) || !lowerHex(*digest)) return std::nullopt;
  if (std::any_of(identifier->begin(), identifier->end(), [](char c) { return c <= ' ' || c == 0x7f; })) return std::nullopt;
  return Manifest{std::string(*identifier), std::stoll(std::string(*build)), std::string(*digest)};
}

std::optional<SignedAppFile::Manifest> SignedAppFile::readManifest(const std::filesystem::path& file) {
  auto t = readTrailer(file);
  if (!t) return std::nullopt;
  return parseManifest(asString(t->manifest));
}

SignedAppFile::Verdict SignedAppFile::verify(const std::filesystem::path& file, ByteView publicKey) {
  auto t = readTrailer(file);
  if (!t) return {Check::noManifest, std::nullopt};
  auto manifest = parseManifest(asString(t->manifest));
  if (!manifest) return {Check::noManifest, std::nullopt};
  // The signature is checked over the bytes as stored, not over text rebuilt from the parsed
  // fields. On failure the parsed manifest is withheld, as its values are unproven.
  if (!Ed25519::verify(publicKey, t->manifest, t->signature)) return {Check::badSignature, std::nullopt};
  auto digest = Sha256Stream::ofFile(file, t->programLength);
  if (hex::encode(digest) != manifest->programSha256) return {Check::programDiffers, manifest};
  return {Check::ok, manifest};
}

// The identifier and build are written unchecked: an identifier with a space, or a negative build,
// gives a file whose manifest parseManifest refuses.
Bytes SignedAppFile::seal(ByteView program, std::string identifier, std::int64_t build, ByteView seed) {
  Manifest m{std::move(identifier), build, hex::encode(digest::sha256(program))};
  auto text = manifestText(m);
  auto signature = Ed25519::sign(seed, asBytes(text));
  Bytes out(program.begin(), program.end());
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), signature.begin(), signature.end());
  const auto length = static_cast<std::uint32_t>(text.size());
  // Most significant byte first, as readTrailer expects: 300 becomes 0, 0, 1, 44.
  for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(length >> shift));
  out.insert(out.end(), magic.begin(), magic.end());
  return out;
}

std::string SignedAppFile::fingerprint(ByteView publicKey) {
  auto digest = digest::sha256(publicKey);
  // Five bytes give the ten hex digits.
  auto text = hex::encode(ByteView(digest.data(), 5));
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'a' && c <= 'f' ? char(c - 32) : c; });
  return text;
}

}  // namespace wren
