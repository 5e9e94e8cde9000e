// The compound file (structured storage) that a document cell stores: read
// far enough to name the document's class and to take one stream of its
// root storage, and written for the package documents this program makes.
//
// A stored compound file comes from other installations and from received
// packages, so nothing in it is trusted: every sector number, chain, table
// count and stream size is checked against the bytes at hand before it is
// used or memory is taken for it, and a chain or directory walk that comes
// back to where it was is refused, never followed. Anything malformed
// raises rtl::Exception with kDamagedDocumentText.
//
// The reader only looks at bytes the caller keeps alive for its lifetime;
// the writer makes a version 3 file (512-byte sectors) whose streams all
// lie in the root storage.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace controls::document::stored {

extern const char *const kDamagedDocumentText;
[[noreturn]] void RaiseDamagedDocument();
// Appends a little-endian 32-bit number, as every stored field here is.
void AppendLE32(std::string &out, std::uint32_t value);

using TClassId = std::array<std::uint8_t, 16>;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" as the registry spells it.
std::string ClassIdText(const TClassId &id);

class TCompoundFileReader {
public:
  // Checks the header, reads the sector tables and the directory.
  explicit TCompoundFileReader(std::string_view bytes);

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

  std::string_view Sector(std::uint32_t n) const;
  // Bytes of a chain of the sector table; with size the chain must cover
  // it and is cut there, without it the chain runs to its end mark.
  std::string ReadChain(std::uint32_t start, std::optional<std::uint64_t> size) const;
  std::string ReadMiniChain(std::uint32_t start, std::uint64_t size) const;

  std::string_view bytes_;
  std::uint32_t sectorSize_ = 512;
  std::uint32_t sectorCount_ = 0;
  std::uint32_t miniCutoff_ = 4096;
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> miniFat_;
  std::vector<TEntry> entries_;
  std::string miniStream_;
  TClassId rootClass_{};
};

struct TCompoundStream {
  std::string Name; // ASCII, at most 31 characters
  std::string Bytes;
};

// A whole compound file with the given class and streams in its root.
std::string WriteCompoundFile(const TClassId &rootClass,
                              const std::vector<TCompoundStream> &streams);

} // namespace controls::document::stored
