/*
 * Checks DES at three levels: single blocks, padded strings and streams, and the hex text form
 * that uses a process-wide key. Known results pin the block cipher first, and the string tests
 * then rely on it to look inside the padding. Streams are compared with the string form instead of
 * with vectors of their own. The hex tests share the current key setting, so the one that changes
 * it has to put the default back.
 */
#include "common/crypto/des_cipher.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"

namespace {

// Takes two digits at a time; the bound i + 1 < size drops an odd last digit. std::stoi throws
// when a pair does not start with a hex digit.
std::string FromHex(const std::string &hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// The loop variable is unsigned so that bytes from 0x80 up give table indexes 8 to 15 after the
// shift, not negative ones.
std::string ToHex(const std::string &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

std::string Reversed(std::string s) {
  std::reverse(s.begin(), s.end());
  return s;
}

// Published vectors are written in the standard's byte order; the cipher
// reads blocks and keys little-endian, so both are reversed on the way in and
// the result on the way out.
TEST(TDESCipherTest, MatchesPublishedVectorsOnReversedBytes) {
  struct Vector {
    const char *key, *plain, *cipher;
  };
  const Vector vectors[] = {
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
      {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
      {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
  };
  for (const Vector &v : vectors) {
    SCOPED_TRACE(v.key);
    const std::string key = Reversed(FromHex(v.key));
    const common::TDESCipher cipher(reinterpret_cast<const uint8_t *>(key.data()), key.size());
    // The cipher works in place on these 8 bytes, so the same string holds first the ciphertext
    // and then, after DecryptBlock, the plaintext again.
    std::string block = Reversed(FromHex(v.plain));
    cipher.EncryptBlock(reinterpret_cast<uint8_t *>(block.data()));
    EXPECT_EQ(ToHex(Reversed(block)), v.cipher);
    cipher.DecryptBlock(reinterpret_cast<uint8_t *>(block.data()));
    EXPECT_EQ(ToHex(Reversed(block)), v.plain);
  }
}

TEST(TDESCipherTest, WordFormAgreesWithByteForm) {
  const std::string key = Reversed(FromHex("133457799BBCDFF1"));
  const common::TDESCipher cipher(reinterpret_cast<const uint8_t *>(key.data()), key.size());
  // Plain bytes EF CD AB 89 | 67 45 23 01: low word first, little-endian.
  EXPECT_EQ(cipher.EncryptBlock64(0x89ABCDEF, 0x01234567), 0x85E813540F0AB405ull);
  // The arguments are the low word and then the high word of 85E813540F0AB405, while the result
  // comes back as one 64-bit value with the high word on top.
  EXPECT_EQ(cipher.DecryptBlock64(0x0F0AB405, 0x85E81354), 0x0123456789ABCDEFull);
}

TEST(TDESCipherTest, ShortKeyIsRefused) {
  // One byte short of the minimum. The constructor itself must throw, so reaching FAIL() means the
  // short key was accepted.
  const uint8_t key[7] = {};
  try {
    common::TDESCipher cipher(key, sizeof key);
    FAIL();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "Key must be at least 8 bytes long.");
  }
}

TEST(TDESCipherTest, StringsArePaddedWithTheirPadCount) {
  const std::string key = FromHex("0123456789ABCDEF");
  const common::TDESCipher cipher(reinterpret_cast<const uint8_t *>(key.data()), key.size());
  // The lengths lie on both sides of a block boundary. Padding is added even to whole blocks: 7
  // characters give 8 bytes, but 8 give 16, and the empty text gives 8.
  for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 16u}) {
    SCOPED_TRACE(length);
    const std::string text(length, 'x');
    const std::string enciphered = cipher.EncryptString(text);
    EXPECT_EQ(enciphered.size(), static_cast<std::size_t>(cipher.CipherLength(length)));
    EXPECT_EQ(enciphered.size(), (length / 8 + 1) * 8);
    // The pad bytes all hold the count.
    std::string last = enciphered.substr(enciphered.size() - 8);
    cipher.DecryptBlock(reinterpret_cast<uint8_t *>(last.data()));
    // For length 9 the last block holds one text byte and seven bytes of value 7; for length 8 it
    // is all padding, eight bytes of value 8. The pad value thus serves both as count and as
    // character in the string built below.
    const char pad = static_cast<char>(8 - length % 8);
    EXPECT_EQ(last.substr(length % 8), std::string(pad, pad));
    EXPECT_EQ(cipher.DecryptString(enciphered), text);
  }
}

TEST(TDESCipherTest, DecryptStringRefusesPartialBlocksButNotWrongKeys) {
  const std::string key = FromHex("0123456789ABCDEF");
  const common::TDESCipher cipher(reinterpret_cast<const uint8_t *>(key.data()), key.size());
  // Empty input is refused too, although 0 is a multiple of 8, because even an empty text
  // enciphers to one whole block.
  for (const std::string &bad : {std::string(), std::string(7, 'a'), std::string(12, 'a')}) {
    try {
      cipher.DecryptString(bad);
      FAIL() << bad.size();
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, "Ciphertext is not a multiple of 8 bytes.");
    }
  }
  // Any whole blocks decipher to something; a pad count beyond the data gives
  // a short text, never a read past the end.
  const std::string other = FromHex("FEDCBA9876543210");
  const common::TDESCipher wrong(reinterpret_cast<const uint8_t *>(other.data()), other.size());
  // Lengths 0 to 63 cover each remainder of 8 several times. Under the wrong key the text is
  // arbitrary, so only its size is bounded: it may not exceed the ciphertext.
  for (int i = 0; i < 64; ++i) {
    const std::string text(static_cast<std::size_t>(i), 'q');
    EXPECT_LE(wrong.DecryptString(cipher.EncryptString(text)).size(),
              cipher.EncryptString(text).size());
  }
}

// Streams are enciphered in chunks, but blocks are independent, so the
// stream form equals the string form; 4095 bytes give exactly 4096.
TEST(TDESCipherTest, StreamsMatchTheStringFormAndRoundTrip) {
  const std::string key = FromHex("0123456789ABCDEF");
  const common::TDESCipher cipher(reinterpret_cast<const uint8_t *>(key.data()), key.size());
  // 4095 is padded by one byte to 4096, 4096 grows to 4104 by a full pad block, and 9001 becomes
  // 9008.
  for (std::size_t length : {0u, 4095u, 4096u, 9001u}) {
    SCOPED_TRACE(length);
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
      text[i] = static_cast<char>(i * 31 + 7);
    rtl::TMemoryStream plain, enciphered, back;
    plain.WriteBuffer("ab", 2); // enciphering starts at the current position
    plain.WriteBuffer(text.data(), static_cast<int64_t>(length));
    plain.SetPosition(2);
    cipher.EncryptStream(plain, enciphered);
    EXPECT_EQ(enciphered.DataString(), cipher.EncryptString(text));
    // Enciphering left the position at the end of what it wrote; without going back to 0 there
    // would be nothing to decipher.
    enciphered.SetPosition(0);
    cipher.DecryptStream(enciphered, back);
    EXPECT_EQ(back.DataString(), text);
  }
  rtl::TMemoryStream partial, out;
  // Twelve bytes are one block and a half. The stream form reports this with a message of its own,
  // different from that of DecryptString.
  partial.WriteBuffer("0123456789AB", 12);
  partial.SetPosition(0);
  try {
    cipher.DecryptStream(partial, out);
    FAIL();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "Ciphertext length is not a multiple of 8.");
  }
}

// Expected texts were enciphered by hand: each block byte-reversed, enciphered
// with standard DES under the byte-reversed key, reversed back, written as hex.
TEST(HexTextTest, MatchesTextsEncipheredByHand) {
  struct Case {
    std::string plain;
    const char *hex;
  };
  // "abcdefgh" fills one block, so its second block is pure padding and equals the whole result
  // for the empty text. That repetition shows that blocks do not depend on each other.
  const Case cases[] = {
      {"", "F03040ED1B88CE64"},
      {"abcdefg", "73F74C401538EE90"},
      {"abcdefgh", "CF3323E2AAE4DF84F03040ED1B88CE64"},
      {"Admin口令", "2143D06EA8C331300CDF93BD6E9D85C7"},
      {"password123", "A080DF76215AAAD50929E43788550443"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(common::EncryptToHexText(c.plain), c.hex);
    EXPECT_EQ(common::DecryptHexText(c.hex), c.plain);
    std::string lower = c.hex;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    EXPECT_EQ(common::DecryptHexText(lower), c.plain);
  }
  // An odd last digit is ignored.
  EXPECT_EQ(common::DecryptHexText("73F74C401538EE90A"), "abcdefg");
  // The empty text enciphers to 16 digits, so no digits at all is never a valid result and raises
  // instead of giving "".
  EXPECT_THROW(common::DecryptHexText(""), rtl::Exception);
}

TEST(HexTextTest, KeyIsASettingWithTheBuiltInDefault) {
  const common::THexTextKey builtIn = common::DefaultHexTextKey();
  EXPECT_EQ(common::HexTextKey(), builtIn);
  const std::string other = FromHex("0123456789ABCDEF");
  common::THexTextKey key;
  std::copy(other.begin(), other.end(), key.begin());
  // The setting is shared by the whole process, and MatchesTextsEncipheredByHand expects the
  // default key, so it is restored below. The last check proves the restored key is in use again.
  common::SetHexTextKey(key);
  EXPECT_EQ(common::EncryptToHexText("Now is the time"), "062FCEBA536838BA2CC1C5C1020533EE");
  EXPECT_EQ(common::DecryptHexText("062FCEBA536838BA2CC1C5C1020533EE"), "Now is the time");
  common::SetHexTextKey(builtIn);
  EXPECT_EQ(common::EncryptToHexText(""), "F03040ED1B88CE64");
}

} // namespace
