// MD5 digests (RFC 1321) of texts and files, shown as 32 lower-case hex
// digits. The structure hashes of reports and tasks are MD5 digests, so the
// values must match the standard exactly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace common {

using TMD5Digest = std::array<uint8_t, 16>;

// Incremental state: chaining words, bit count and the partial block.
struct TMD5Context {
  uint32_t State[4];
  uint32_t Count[2]; // bits, low word first
  uint8_t Buffer[64];
};

void Md5Init(TMD5Context &context);
void Md5Update(TMD5Context &context, const void *data, std::size_t length);
// Pads, appends the bit count and gives the digest; the context is cleared
// to zeros afterwards.
TMD5Digest Md5Final(TMD5Context &context);

TMD5Digest Md5OfText(const std::string &text);
// The digest of the file's content, read in pieces. A file that cannot be
// opened or read raises; it never gives the digest of nothing.
TMD5Digest Md5OfFile(const std::string &path);

// 32 lower-case hex digits, byte order, high nibble first.
std::string DigestToHex(const TMD5Digest &digest);

} // namespace common
