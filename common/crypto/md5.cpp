/*
 * Computes MD5 digests piece by piece, with text and file helpers on top. A context goes through
 * Md5Init, any number of Md5Update calls and one Md5Final, and needs Md5Init again before further
 * use. Md5Update feeds whole 64-byte blocks to Md5Transform and keeps the remainder in the
 * context, so the digest does not depend on how the input was split.
 */
#include "common/crypto/md5.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/streams.h"

namespace common {

namespace {

constexpr uint32_t kMd5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kMd5Shifts[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined; the shift table
// holds 4 to 23.
uint32_t Md5Rotate(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

// Mixes one block into the state in four rounds of 16 steps. Each round uses every word of the
// block once, in its own order: round 1 starts with words 1, 6 and 11. The sums rely on unsigned
// arithmetic wrapping at 32 bits.
void Md5Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = rtl::GetLE32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    uint32_t f;
    int k;
    switch (round) {
    case 0:
      f = (b & c) | (~b & d);
      k = i;
      break;
    case 1:
      f = (b & d) | (c & ~d);
      k = (5 * i + 1) % 16;
      break;
    case 2:
      f = b ^ c ^ d;
      k = (3 * i + 5) % 16;
      break;
    default:
      f = c ^ (b | ~d);
      k = (7 * i) % 16;
      break;
    }
    const uint32_t next = b + Md5Rotate(a + f + kMd5Sines[i] + x[k], kMd5Shifts[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // Adds to the state from before the block instead of replacing it; this is what chains the
  // blocks.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

} // namespace

void Md5Init(TMD5Context &context) {
  std::memset(&context, 0, sizeof context);
  context.State[0] = 0x67452301;
  context.State[1] = 0xefcdab89;
  context.State[2] = 0x98badcfe;
  context.State[3] = 0x10325476;
}

void Md5Update(TMD5Context &context, const void *data, std::size_t length) {
  const auto *input = static_cast<const uint8_t *>(data);
  // Bytes waiting in Buffer, taken from the bit count before it is advanced: after 70 bytes the
  // count is 560 bits, which gives 6.
  std::size_t used = (context.Count[0] >> 3) & 63;
  const uint64_t bits = (static_cast<uint64_t>(context.Count[1]) << 32 | context.Count[0]) +
                        (static_cast<uint64_t>(length) << 3);
  context.Count[0] = static_cast<uint32_t>(bits);
  context.Count[1] = static_cast<uint32_t>(bits >> 32);

  // Tops up the waiting block first so that bytes are hashed in order. With 6 waiting and 100 new
  // bytes, 58 complete the block and 42 are left for the code below.
  if (used != 0) {
    const std::size_t take = std::min(length, 64 - used);
    std::memcpy(context.Buffer + used, input, take);
    input += take;
    length -= take;
    used += take;
    if (used < 64)
      return;
    Md5Transform(context.State, context.Buffer);
  }
  // Whole blocks straight from the input.
  for (; length >= 64; input += 64, length -= 64)
    Md5Transform(context.State, input);
  // Buffer holds nothing unprocessed at this point, so the remainder starts at its beginning.
  if (length != 0)
    std::memcpy(context.Buffer, input, length);
}

TMD5Digest Md5Final(TMD5Context &context) {
  uint8_t lengthBytes[8];
  // Saved before padding, because Md5Update also counts the padding bytes and the digest needs the
  // length of the message alone.
  for (int i = 0; i < 8; ++i)
    lengthBytes[i] = static_cast<uint8_t>(context.Count[i / 4] >> (8 * (i % 4)));
  const std::size_t used = (context.Count[0] >> 3) & 63;
  static const uint8_t padding[64] = {0x80};
  // Pads to 8 bytes short of a block end, with at least one byte: 10 waiting bytes get 46, while
  // 60 get 60 and run into a second block. The most is 64, for 56 waiting, exactly the size of the
  // array.
  Md5Update(context, padding, used < 56 ? 56 - used : 120 - used);
  Md5Update(context, lengthBytes, 8);
  TMD5Digest digest;
  for (int i = 0; i < 16; ++i)
    digest[i] = static_cast<uint8_t>(context.State[i / 4] >> (8 * (i % 4)));
  std::memset(&context, 0, sizeof context);
  return digest;
}

TMD5Digest Md5OfText(const std::string &text) {
  TMD5Context context;
  Md5Init(context);
  Md5Update(context, text.data(), text.size());
  return Md5Final(context);
}

TMD5Digest Md5OfFile(const std::string &path) {
  // Opening raises when the file is missing, locked or a folder; a short read
  // raises too, so the digest always describes the whole file.
  rtl::TFileStream file(path, rtl::fmOpenRead | rtl::fmShareDenyNone);
  TMD5Context context;
  Md5Init(context);
  std::vector<char> buffer(65536);
  // The size is taken once, so bytes appended during the reading are not included. An empty file
  // skips the loop and gives the digest of an empty text.
  for (int64_t left = file.Size(); left > 0;) {
    const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(buffer.size()));
    file.ReadBuffer(buffer.data(), n);
    Md5Update(context, buffer.data(), static_cast<std::size_t>(n));
    left -= n;
  }
  return Md5Final(context);
}

std::string DigestToHex(const TMD5Digest &digest) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(32);
  for (uint8_t b : digest) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

} // namespace common
