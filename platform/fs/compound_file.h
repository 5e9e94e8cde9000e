// The compound file (structured storage): the form of .xls workbooks and of
// stored documents. Read far enough to name the root's class and to take
// one stream of the root storage.
//
// A compound file comes from other programs and installations, so nothing
// in it is trusted: every sector number, chain, table count and stream size
// is checked against the bytes at hand before it is used or memory is taken
// for it, and a chain or directory walk that comes back to where it was is
// refused, never followed. Anything malformed raises rtl::Exception with
// the text the caller gave.
//
// The reader only looks at bytes the caller keeps alive for its lifetime.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fs {

// The words of the format, for its writers too.
namespace compound {
inline constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
inline constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
inline constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
inline constexpr std::uint8_t kStreamEntry = 2;
inline constexpr std::uint8_t kRootEntry = 5;
inline constexpr std::size_t kEntrySize = 128;
inline constexpr std::size_t kHeaderDifat = 109;
inline constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Names compare without regard to ASCII case.
inline char16_t AsciiUpper(char16_t c) {
  return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}
} // namespace compound

using TClassId = std::array<std::uint8_t, 16>;

class TCompoundFileReader {
public:
  // Checks the header, reads the sector tables and the directory; raises
  // `damaged` when they are malformed, as every later read does.
  TCompoundFileReader(std::string_view bytes, std::string damaged);

  // Whether the bytes begin with the compound file signature.
  static bool HasSignature(std::string_view bytes);

  const TClassId &RootClass() const { return rootClass_; }
  // A stream directly in the root storage, by its name (compared without
  // regard to ASCII case, as the format does); nullopt when there is none.
  std::optional<std::string> RootStream(std::string_view name) const;

private:
  struct TEntry {
    std::u16string Name;
    std::uint8_t Type = 0;
    std::uint32_t Left = 0, Right = 0, Child = 0, Start = 0;
    std::uint64_t Size = 0;
  };

  [[noreturn]] void Damaged() const;
  const unsigned char *At(std::string_view bytes, std::size_t offset, std::size_t count) const;
  std::uint16_t Le16(std::string_view bytes, std::size_t offset) const;
  std::uint32_t Le32(std::string_view bytes, std::size_t offset) const;
  void AppendEntries(std::vector<std::uint32_t> &table, std::string_view bytes) const;
  std::string_view Sector(std::uint32_t n) const;
  // Bytes of a chain of the sector table; with size the chain must cover
  // it and is cut there, without it the chain runs to its end mark.
  std::string ReadChain(std::uint32_t start, std::optional<std::uint64_t> size) const;
  std::string ReadMiniChain(std::uint32_t start, std::uint64_t size) const;

  std::string_view bytes_;
  std::string damaged_;
  std::uint32_t sectorSize_ = 512;
  std::uint32_t sectorCount_ = 0;
  std::uint32_t miniCutoff_ = 4096;
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> miniFat_;
  std::vector<TEntry> entries_;
  std::string miniStream_;
  TClassId rootClass_{};
};

} // namespace fs
