// The document of a document cell, kept as the bytes it is stored as.
//
// Stored stream, little-endian: "BDOC" (0x434F4442), the draw aspect
// (1 content, 4 icon), N and N bytes of the compound file; then, only when
// the document has a file name, the 38 characters of kFileNameMark, a length
// L and L bytes "fn=<file name>".
//
// Invariants: an empty document holds no bytes; a loaded one holds exactly
// the bytes LoadFromStream consumed (or that InsertFromFile made), and
// SaveToStream writes those bytes back unchanged, so a document stored by
// another installation survives a load and save byte for byte. Sizes read
// from a stream are checked against what the stream still holds before any
// memory is taken. The compound file is never run, activated or handed to
// another program; a copy of the file it stands for is what gets opened
// (document_opener.h).
#pragma once

#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "controls/document/stored/document_content.h"

namespace rtl {
class TStream;
}

namespace controls::document::stored {

constexpr std::uint32_t kDocumentSignature = 0x434F4442;
constexpr std::uint32_t kAspectContent = 1;
constexpr std::uint32_t kAspectIcon = 4;
extern const char *const kFileNameMark;

// How content is fitted into a rectangle.
enum TSizeMode : std::uint8_t { smClip, smCenter, smScale, smStretch, smAutoSize };

class TOleDocument {
public:
  // 0 empty, 1 loaded: a document is never running here.
  int State() const { return IsEmpty() ? 0 : 1; }
  bool IsEmpty() const { return stored_.empty(); }
  bool IsIconic() const { return aspect_ == kAspectIcon; }
  std::uint32_t DrawAspect() const { return aspect_; }
  // Raises "Operation not allowed on an empty OLE container" when empty.
  void CheckObject() const;

  // Replaces the document by the one the stream holds from its position.
  // A wrong signature raises "Invalid stream format"; sizes that do not fit
  // the rest of the stream raise kDamagedDocumentText; either way the
  // document is left empty.
  void LoadFromStream(rtl::TStream &stream);
  // Writes the document's bytes; raises as CheckObject when empty.
  void SaveToStream(rtl::TStream &stream) const;
  // The document becomes a package wrapping the file (a system path),
  // shown as an icon under the file's name; fires OnObjectChange.
  void InsertFromFile(std::string_view path);
  void DestroyObject();

  // Name (without folder) of the file the document was made from; empty
  // when unknown.
  const std::string &FileName() const { return fileName_; }
  // The compound file and its size.
  std::string_view Compound() const;
  std::int64_t ObjectSize() const { return static_cast<std::int64_t>(Compound().size()); }

  // What the cell shows: the caption under the icon and the extension that
  // picks the icon. A name without extension asks the document's class
  // (its program identifier up to the first "." and "文档" as caption when
  // there is no name); ".doc" when nothing tells.
  std::string Caption() const;
  std::string Extension() const;
  // The file a copy of the document becomes (ExtractDocument).
  TDocumentCopy Copy() const;

  TSizeMode SizeMode = smClip;
  // Fired after InsertFromFile.
  std::function<void()> OnObjectChange;

private:
  TDocumentClass StoredClass() const;

  std::string stored_;
  std::size_t compoundSize_ = 0;
  std::uint32_t aspect_ = kAspectContent;
  std::string fileName_;
};

// Where a document of extent (in pixels) is drawn in rect: scale fits it
// keeping its proportions, clip and icon place it at the top-left corner
// (clip cut at rect's edges), centre centres it in rect, stretch and
// auto-size fill rect; then a rectangle wider than 10 pixels loses 5 % of
// its width on the right. An extent of 0 in either direction has nothing
// to scale by and fills rect.
QRect DocumentDrawRect(const QRect &rect, QSize extent, bool iconic, TSizeMode mode);

} // namespace controls::document::stored
