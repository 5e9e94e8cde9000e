// DES block cipher and the enciphered hexadecimal texts stored in the
// system's files (saved passwords, protected task texts).
//
// Owns the stored form: the text's bytes padded to whole 8-byte blocks (the
// last block always carries the pad count p = 1..8 in each pad byte), each
// block enciphered on its own (ECB, no chaining) with DES, written as upper-case
// hex, two digits per byte. Block and key bytes are read as two little-endian
// 32-bit words, low word first, which is standard DES applied to byte-reversed
// data: reverse the 8 key bytes and the 8 block bytes, apply the standard,
// reverse the result. Every installation of the system reads what another
// writes, so this form must never change.
//
// The key of the hex texts is an installation setting whose default is the
// key built into every program; SetHexTextKey changes it for the process.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace rtl {
class TStream;
}

namespace common {

// A block cipher with the padding and stream handling shared by all block
// sizes. Ciphers are stateless after construction.
class TBlockCipher {
public:
  virtual ~TBlockCipher() = default;

  // Length of the enciphered form of a text of plainLength bytes: always at
  // least one pad byte, so a whole block more for a multiple of the block size.
  int64_t CipherLength(int64_t plainLength) const;

  // Enciphers from the source's position to its end into the target; the
  // target receives the data padded to whole blocks.
  void EncryptStream(rtl::TStream &source, rtl::TStream &target) const;
  // Deciphers from the source's position to its end and takes the padding off.
  void DecryptStream(rtl::TStream &source, rtl::TStream &target) const;

  // Enciphers or deciphers one block of BlockSize bytes in place.
  virtual void EncryptBlock(uint8_t *block) const = 0;
  virtual void DecryptBlock(uint8_t *block) const = 0;
  virtual int KeySize() const = 0;
  virtual int MinKeySize() const { return KeySize(); }
  virtual int BlockSize() const = 0;

protected:
  TBlockCipher() = default;
  // Raises "Key must be at least %d bytes long." when the key is too short.
  void CheckKeyLength(std::size_t keyLength) const;
};

// A cipher of 8-byte blocks handled as two 32-bit words.
class T64BitBlockCipher : public TBlockCipher {
public:
  int BlockSize() const override { return 8; }
  // The block's low word holds its first four bytes, little-endian.
  virtual uint64_t EncryptBlock64(uint32_t low, uint32_t high) const = 0;
  virtual uint64_t DecryptBlock64(uint32_t low, uint32_t high) const = 0;

  void EncryptBlock(uint8_t *block) const override;
  void DecryptBlock(uint8_t *block) const override;

  // The text padded and enciphered block by block.
  std::string EncryptString(const std::string &text) const;
  // Reverses EncryptString. Raises "Ciphertext is not a multiple of 8 bytes."
  // for an empty text or one that is not whole blocks. A text enciphered
  // under another key deciphers into a wrong text without an error.
  std::string DecryptString(const std::string &text) const;
};

class TDESCipher : public T64BitBlockCipher {
public:
  // Uses the first 8 key bytes; raises when fewer are given.
  TDESCipher(const uint8_t *key, std::size_t keyLength);

  int KeySize() const override { return 8; }
  uint64_t EncryptBlock64(uint32_t low, uint32_t high) const override;
  uint64_t DecryptBlock64(uint32_t low, uint32_t high) const override;

private:
  uint64_t Crypt(uint64_t block, bool decrypt) const;

  // 16 round keys, each eight 6-bit values, one per S-box.
  uint32_t roundKeys_[16][8] = {};
};

using THexTextKey = std::array<uint8_t, 8>;

// The key built into every program of the system.
THexTextKey DefaultHexTextKey();
// The key the hex texts of this process use; the default until changed.
THexTextKey HexTextKey();
void SetHexTextKey(const THexTextKey &key);

// The text enciphered under HexTextKey, as upper-case hex.
std::string EncryptToHexText(const std::string &text);
// Hex digits back to bytes (either case; a non-hex character counts as 0, an
// odd last digit is ignored), deciphered under HexTextKey. Raises as
// DecryptString does, so an empty stored value raises too.
std::string DecryptHexText(const std::string &hexText);

} // namespace common
