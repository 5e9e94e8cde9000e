// The compound file (structured storage) that a document cell stores: read
// far enough to name the document's class and to take one stream of its
// root storage, and written for the package documents this program makes.
//
// A stored compound file comes from other installations and from received
// packages: the reader (platform/fs/compound_file.h) trusts nothing in it
// and raises rtl::Exception with kDamagedDocumentText for anything
// malformed.
//
// The writer makes a version 3 file (512-byte sectors) whose streams all
// lie in the root storage.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/compound_file.h"

namespace controls::document::stored {

extern const char *const kDamagedDocumentText;
[[noreturn]] void RaiseDamagedDocument();
// Appends a little-endian 32-bit number, as every stored field here is.
void AppendLE32(std::string &out, std::uint32_t value);

using TClassId = fs::TClassId;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" as the registry spells it.
std::string ClassIdText(const TClassId &id);

// The reader of platform/fs/compound_file.h, raising kDamagedDocumentText.
class TCompoundFileReader : public fs::TCompoundFileReader {
public:
  explicit TCompoundFileReader(std::string_view bytes)
      : fs::TCompoundFileReader(bytes, kDamagedDocumentText) {}
};

struct TCompoundStream {
  std::string Name; // ASCII, at most 31 characters
  std::string Bytes;
};

// A whole compound file with the given class and streams in its root.
std::string WriteCompoundFile(const TClassId &rootClass,
                              const std::vector<TCompoundStream> &streams);

} // namespace controls::document::stored
