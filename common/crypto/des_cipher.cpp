/*
 * Enciphers and deciphers strings and streams with DES, and wraps that in hexadecimal text for
 * storage. The base class does the padding and chunking and calls a virtual block function; the
 * 64-bit layer turns 8 bytes into two words and back; TDESCipher expands the key once in its
 * constructor and then runs 16 rounds per block. The hex functions build a fresh cipher from the
 * process-wide key on each call, so nothing but that key is shared between calls.
 */
#include "common/crypto/des_cipher.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/text/numeral_text.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"

namespace common {

namespace {

// The tables of the standard, bit positions numbered from 1 at the most
// significant end.
constexpr uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};

// Inverse of kInitialPermutation: there input bit 58 becomes output bit 1, and here entry 58 is 1,
// which sends it back. The two tables must stay a matching pair or deciphering no longer undoes
// enciphering.
constexpr uint8_t kFinalPermutation[64] = {
    40, 8,  48, 16, 56, 24, 64, 32, 39, 7,  47, 15, 55, 23, 63, 31, 38, 6,  46, 14, 54, 22,
    62, 30, 37, 5,  45, 13, 53, 21, 61, 29, 36, 4,  44, 12, 52, 20, 60, 28, 35, 3,  43, 11,
    51, 19, 59, 27, 34, 2,  42, 10, 50, 18, 58, 26, 33, 1,  41, 9,  49, 17, 57, 25};

// Widens 32 bits to eight groups of six. Neighbouring groups share two bits: the first is
// 32,1,2,3,4,5 and the second starts again at 4,5.
constexpr uint8_t kExpansion[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

constexpr uint8_t kRoundPermutation[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                           26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                           3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

// Takes 56 of the 64 key bits. Positions 8, 16, ... 64 are absent, so the lowest bit of each key
// byte has no effect: two keys differing only there encipher alike.
constexpr uint8_t kKeyChoice1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                     10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                     63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                     14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr uint8_t kKeyChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// Left rotations of the two 28-bit key halves before each round. They add up to 28, so after round
// 16 both halves are back where they started.
constexpr uint8_t kKeyShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Four rows of 16 per box, stored flat: the entry for a row and column is at row * 16 + column.
constexpr uint8_t kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Picks bits of an inBits-wide value into a result as wide as the table.
template <std::size_t N> uint64_t DesPermute(uint64_t in, int inBits, const uint8_t (&table)[N]) {
  // Table entry 1 means the top bit, hence the shift by inBits - entry: with 64 input bits, entry
  // 58 reads the bit at shift 6. The first entry ends up as the highest of the N result bits, so
  // the result is right-aligned in the 64-bit value.
  uint64_t out = 0;
  for (std::size_t i = 0; i < N; ++i)
    out = (out << 1) | ((in >> (inBits - table[i])) & 1);
  return out;
}

// The format must hold exactly one %d. snprintf cuts a longer message off at 95 characters instead
// of overrunning the buffer.
std::string DesNumberMessage(const char *format, int number) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, number);
  return buffer;
}

// The key built into every program: two 32-bit constants, the first giving
// the first four key bytes, little-endian.
constexpr uint32_t kBuiltInKeyLow = 0x6E3A91C5;
constexpr uint32_t kBuiltInKeyHigh = 0x27D45B08;

// Holds the one key of the process. Being local to the function, it is set to the default on first
// use, whatever the order in which other static objects start up; the reference lets SetHexTextKey
// replace it in place.
THexTextKey &CurrentHexTextKey() {
  static THexTextKey key = DefaultHexTextKey();
  return key;
}

} // namespace

// The division rounds down and one block is added: with 8-byte blocks 13 bytes give 16, 16 give 24
// and 0 give 8.
int64_t TBlockCipher::CipherLength(int64_t plainLength) const {
  return (plainLength / BlockSize() + 1) * BlockSize();
}

// Asks the virtual KeySize, so a derived constructor may call this but a constructor of this class
// may not, since KeySize is still pure there. Longer keys pass.
void TBlockCipher::CheckKeyLength(std::size_t keyLength) const {
  if (keyLength < static_cast<std::size_t>(KeySize()))
    throw rtl::Exception(DesNumberMessage("Key must be at least %d bytes long.", KeySize()));
}

// Works in chunks of 4096 bytes, which must stay a multiple of the block size because full chunks
// are written without padding. A read shorter than that is taken as the end, so the source must
// fill each request until it runs out.
void TBlockCipher::EncryptStream(rtl::TStream &source, rtl::TStream &target) const {
  const int blockSize = BlockSize();
  constexpr int64_t kChunk = 4096;
  std::vector<uint8_t> chunk(kChunk + blockSize);
  for (;;) {
    const int64_t length = source.Read(chunk.data(), kChunk);
    const int64_t whole = length / blockSize * blockSize;
    for (int64_t at = 0; at < whole; at += blockSize)
      EncryptBlock(chunk.data() + at);
    // A full chunk is never treated as the last. A source of exactly 4096 bytes therefore goes
    // round once more, reads 0 bytes and writes a single block of padding, which keeps the output
    // in step with CipherLength.
    if (length == kChunk) {
      target.WriteBuffer(chunk.data(), length);
      continue;
    }
    // The last, shorter chunk: one more block carries the pad count.
    const int pad = blockSize - static_cast<int>(length % blockSize);
    // Fills from the end of the data to the end of its block: 3 bytes left over get five bytes of
    // value 5.
    std::fill(chunk.begin() + length, chunk.begin() + whole + blockSize, static_cast<uint8_t>(pad));
    EncryptBlock(chunk.data() + whole);
    target.WriteBuffer(chunk.data(), whole + blockSize);
    return;
  }
}

// Needs a source that can report its size and seek back, unlike EncryptStream, which only reads
// forward. The length is checked before anything is written, so a bad length leaves the target
// untouched.
void TBlockCipher::DecryptStream(rtl::TStream &source, rtl::TStream &target) const {
  const int blockSize = BlockSize();
  const int64_t start = source.Position();
  const int64_t length = source.Size() - start;
  if (length <= 0 || length % blockSize != 0)
    throw rtl::Exception(DesNumberMessage("Ciphertext length is not a multiple of %d.", blockSize));
  // The pad count sits in the last block; read it first so the output can
  // stop short of the padding without seeking in the target.
  std::vector<uint8_t> chunk(4096);
  // The last block can be deciphered ahead of the others because blocks are not chained. It is
  // read and deciphered again in its turn in the loop below.
  source.SetPosition(start + length - blockSize);
  source.ReadBuffer(chunk.data(), blockSize);
  DecryptBlock(chunk.data());
  const int64_t pad = chunk[blockSize - 1];
  // Number of plain bytes to write. The lower bound of 0 covers a pad byte larger than the data:
  // length 16 with a pad byte of 200 keeps nothing.
  int64_t keep = std::max<int64_t>(0, length - pad);
  source.SetPosition(start);
  for (int64_t done = 0; done < length;) {
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(chunk.size()), length - done);
    source.ReadBuffer(chunk.data(), n);
    for (int64_t at = 0; at < n; at += blockSize)
      DecryptBlock(chunk.data() + at);
    // Writes only what is left to keep. For 4104 bytes with pad 3, keep is 4101: the first pass
    // writes 4096 and the second 5 of its 8. Reading goes on even when nothing is left to write,
    // so the source ends up at its end.
    const int64_t out = std::min(n, keep);
    if (out > 0)
      target.WriteBuffer(chunk.data(), out);
    keep -= out;
    done += n;
  }
}

// The low word carries the first four bytes whatever the machine's byte order; this layout is part
// of the stored form and must match DecryptBlock.
void T64BitBlockCipher::EncryptBlock(uint8_t *block) const {
  const uint64_t v = rtl::GetLE64(block);
  rtl::PutLE64(block, EncryptBlock64(static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)));
}

void T64BitBlockCipher::DecryptBlock(uint8_t *block) const {
  const uint64_t v = rtl::GetLE64(block);
  rtl::PutLE64(block, DecryptBlock64(static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)));
}

std::string T64BitBlockCipher::EncryptString(const std::string &text) const {
  const std::size_t whole = text.size() / 8 * 8;
  const auto pad = static_cast<char>(8 - text.size() % 8);
  std::string result = text;
  // Always grows the string, by 1 to 8 bytes, and fills the new bytes with the pad count: "abc"
  // becomes 8 bytes ending in five bytes of value 5.
  result.resize(whole + 8, pad);
  auto *bytes = reinterpret_cast<uint8_t *>(result.data());
  for (std::size_t at = 0; at < result.size(); at += 8)
    EncryptBlock(bytes + at);
  return result;
}

std::string T64BitBlockCipher::DecryptString(const std::string &text) const {
  if (text.empty() || text.size() % 8 != 0)
    throw rtl::Exception(DesNumberMessage("Ciphertext is not a multiple of %d bytes.", 8));
  std::string result = text;
  auto *bytes = reinterpret_cast<uint8_t *>(result.data());
  for (std::size_t at = 0; at < result.size(); at += 8)
    DecryptBlock(bytes + at);
  // A wrong key or damaged text gives a pad count outside 1..8; the result is
  // then a wrong text, never more bytes than were deciphered.
  const std::size_t pad = bytes[result.size() - 1];
  // A pad count equal to the size is the normal case of an empty text, 8 bytes all padding, and a
  // larger one gives an empty result as well.
  result.resize(pad < result.size() ? result.size() - pad : 0);
  return result;
}

TDESCipher::TDESCipher(const uint8_t *key, std::size_t keyLength) {
  // Must come before the key is read, since the next line loads 8 bytes from it.
  CheckKeyLength(keyLength);
  const uint64_t choice = DesPermute(rtl::GetLE64(key), 64, kKeyChoice1);
  uint32_t c = static_cast<uint32_t>(choice >> 28) & 0x0FFFFFFF;
  uint32_t d = static_cast<uint32_t>(choice) & 0x0FFFFFFF;
  for (int round = 0; round < 16; ++round) {
    const int shift = kKeyShifts[round];
    // Rotates within 28 bits: the mask drops what was shifted above bit 27 and the right shift
    // brings it back at the bottom. Each round starts from the halves the previous one left, so
    // the rounds must be made in order.
    c = ((c << shift) | (c >> (28 - shift))) & 0x0FFFFFFF;
    d = ((d << shift) | (d >> (28 - shift))) & 0x0FFFFFFF;
    const uint64_t roundKey = DesPermute((static_cast<uint64_t>(c) << 28) | d, 56, kKeyChoice2);
    // Cuts the 48-bit round key into the groups the S-boxes take: box 0 gets the top six bits and
    // box 7 the lowest six.
    for (int box = 0; box < 8; ++box)
      roundKeys_[round][box] = static_cast<uint32_t>(roundKey >> (42 - 6 * box)) & 0x3F;
  }
}

// Runs both directions. Each round changes only one half, using a value computed from the other,
// so the same steps with the round keys in reverse order undo it.
uint64_t TDESCipher::Crypt(uint64_t block, bool decrypt) const {
  const uint64_t permuted = DesPermute(block, 64, kInitialPermutation);
  uint32_t left = static_cast<uint32_t>(permuted >> 32);
  uint32_t right = static_cast<uint32_t>(permuted);
  for (int round = 0; round < 16; ++round) {
    const uint32_t *roundKey = roundKeys_[decrypt ? 15 - round : round];
    const uint64_t expanded = DesPermute(right, 32, kExpansion);
    uint32_t substituted = 0;
    for (int box = 0; box < 8; ++box) {
      const uint32_t six =
          (static_cast<uint32_t>(expanded >> (42 - 6 * box)) & 0x3F) ^ roundKey[box];
      // The outer two of the six bits choose the row and the inner four the column: 101101 gives
      // row 3 and column 6, so box 0 yields entry 54, which is 1.
      const uint32_t row = ((six >> 4) & 2) | (six & 1);
      const uint32_t column = (six >> 1) & 0x0F;
      substituted = (substituted << 4) | kSBoxes[box][row * 16 + column];
    }
    const uint32_t next =
        left ^ static_cast<uint32_t>(DesPermute(substituted, 32, kRoundPermutation));
    left = right;
    right = next;
  }
  // Joins the halves crosswise, right on top, which takes back the swap of the last round. Without
  // it, reversing the round keys would not decipher.
  return DesPermute((static_cast<uint64_t>(right) << 32) | left, 64, kFinalPermutation);
}

uint64_t TDESCipher::EncryptBlock64(uint32_t low, uint32_t high) const {
  return Crypt((static_cast<uint64_t>(high) << 32) | low, false);
}

uint64_t TDESCipher::DecryptBlock64(uint32_t low, uint32_t high) const {
  return Crypt((static_cast<uint64_t>(high) << 32) | low, true);
}

THexTextKey DefaultHexTextKey() {
  THexTextKey key{};
  for (int i = 0; i < 4; ++i) {
    // Shifting by 8 * i puts the lowest byte of each constant first, on any machine.
    key[i] = static_cast<uint8_t>(kBuiltInKeyLow >> (8 * i));
    key[4 + i] = static_cast<uint8_t>(kBuiltInKeyHigh >> (8 * i));
  }
  return key;
}

THexTextKey HexTextKey() {
  return CurrentHexTextKey();
}

// Takes effect from the next hex call, as each one reads the key anew. Texts enciphered under the
// earlier key need that key set again to be read.
void SetHexTextKey(const THexTextKey &key) {
  CurrentHexTextKey() = key;
}

// The result has two digits per enciphered byte, so its length is a multiple of 16: a text of 3
// bytes gives 16 digits, and so does an empty one.
std::string EncryptToHexText(const std::string &text) {
  const THexTextKey key = HexTextKey();
  const TDESCipher cipher(key.data(), key.size());
  return TextToHex(cipher.EncryptString(text));
}

// Fewer than 16 digits can never make a block: 14 digits give 7 bytes and raise.
std::string DecryptHexText(const std::string &hexText) {
  const THexTextKey key = HexTextKey();
  const TDESCipher cipher(key.data(), key.size());
  return cipher.DecryptString(HexToText(hexText));
}

} // namespace common
