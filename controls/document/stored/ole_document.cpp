/*
 * Keeps a cell's document as its stored bytes and answers questions about it from them.
 * LoadFromStream and InsertFromFile both fill stored_, together with the compound size, aspect and
 * file name that describe it; these four members must change together. Compound cuts the compound
 * file out of stored_, and class, caption, extension and copy are worked out from it on demand.
 * DocumentDrawRect stands apart and only computes where a document is painted.
 */
#include "controls/document/stored/ole_document.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/files/folder_tree.h"
#include "common/files/stream_lines.h"
#include "common/text/name_value_text.h"
#include "platform/fs/files.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"

namespace controls::document::stored {

const char *const kFileNameMark = "{DA63F4BF-12F8-462F-9C03-12C86CDD127A}";

namespace {

// Length of kFileNameMark without a terminating zero. Both have to change together, or the
// comparison in LoadFromStream can never match.
constexpr std::size_t kMarkLength = 38;

// Also appends the raw bytes to kept, which is how a later save can repeat them exactly. The
// caller checks first that 4 bytes remain.
std::uint32_t TakeLE32(rtl::TStream &stream, std::string &kept) {
  const std::string bytes = common::ReadStreamText(stream, 4);
  kept += bytes;
  return rtl::GetLE32(reinterpret_cast<const unsigned char *>(bytes.data()));
}

} // namespace

void TOleDocument::CheckObject() const {
  if (IsEmpty())
    throw rtl::Exception("Operation not allowed on an empty OLE container");
}

void TOleDocument::LoadFromStream(rtl::TStream &stream) {
  // Emptied first, while the members are set only after the last check, so a raise at any point
  // between leaves an empty document.
  DestroyObject();
  const auto rest = [&stream] { return stream.Size() - stream.Position(); };
  std::string kept;
  if (rest() < 12)
    RaiseDamagedDocument();
  if (TakeLE32(stream, kept) != kDocumentSignature)
    throw rtl::Exception("Invalid stream format");
  const std::uint32_t aspect = TakeLE32(stream, kept);
  const std::uint32_t size = TakeLE32(stream, kept);
  if (size > rest())
    RaiseDamagedDocument();
  kept += common::ReadStreamText(stream, size);

  // The trailer is optional: a stream that ends within its mark has none.
  // A mark of another kind is kept as it came, without a name.
  std::string fileName;
  // Layout by example: a compound file of 1000 bytes ends at 12 + 1000 = 1012. With the name text
  // "fn=a.txt" the trailer adds 38 + 4 + 8 bytes, 1062 in all.
  if (rest() >= static_cast<std::int64_t>(kMarkLength)) {
    const std::string mark = common::ReadStreamText(stream, kMarkLength);
    kept += mark;
    if (mark == kFileNameMark) {
      if (rest() < 4)
        RaiseDamagedDocument();
      const std::uint32_t length = TakeLE32(stream, kept);
      if (length > rest())
        RaiseDamagedDocument();
      const std::string text = common::ReadStreamText(stream, length);
      kept += text;
      common::GetParamValue(text, "fn", fileName);
    }
  }
  stored_ = std::move(kept);
  compoundSize_ = size;
  aspect_ = aspect;
  fileName_ = std::move(fileName);
}

void TOleDocument::SaveToStream(rtl::TStream &stream) const {
  CheckObject();
  stream.WriteBuffer(stored_.data(), static_cast<std::int64_t>(stored_.size()));
}

void TOleDocument::InsertFromFile(std::string_view path) {
  const std::int64_t fileSize = fs::FileSize(path);
  // The stored sizes are 32-bit and the cell keeps the whole document.
  if (fileSize > std::numeric_limits<std::int32_t>::max() / 2)
    throw rtl::Exception("文件太大：" + std::string(path));
  const std::optional<std::string> bytes = fs::ReadFile(path);
  if (!bytes)
    throw rtl::EFOpenError("不能打开文件：" + std::string(path));
  const std::string name = SafeDocumentName(common::ExtractFileName(path));
  const std::string compound = MakePackageDocument(name, *bytes);
  const std::string text = "fn=" + name;

  // Built in a local string, so an exception on the way leaves the previous document as it was.
  std::string stored;
  AppendLE32(stored, kDocumentSignature);
  AppendLE32(stored, kAspectIcon);
  AppendLE32(stored, static_cast<std::uint32_t>(compound.size()));
  stored += compound;
  stored += kFileNameMark;
  AppendLE32(stored, static_cast<std::uint32_t>(text.size()));
  stored += text;

  stored_ = std::move(stored);
  compoundSize_ = compound.size();
  aspect_ = kAspectIcon;
  fileName_ = name;
  // Fired last, when all members already describe the new document and the handler may query it.
  if (OnObjectChange)
    OnObjectChange();
}

void TOleDocument::DestroyObject() {
  stored_.clear();
  compoundSize_ = 0;
  aspect_ = kAspectContent;
  fileName_.clear();
}

// Skips the three 32-bit header fields. The view points into stored_, so loading, inserting or
// destroying makes it invalid.
std::string_view TOleDocument::Compound() const {
  return IsEmpty() ? std::string_view() : std::string_view(stored_).substr(12, compoundSize_);
}

TDocumentClass TOleDocument::StoredClass() const {
  try {
    return FindDocumentClass(TCompoundFileReader(Compound()).RootClass());
  } catch (const rtl::Exception &) {
    return {}; // shown as a plain document; opening says what is wrong
  }
}

// The file name's own extension wins, then that of the class. A nameless package has neither and
// gets ".doc".
std::string TOleDocument::Extension() const {
  std::string ext = common::ExtractFileExt(fileName_);
  if (ext.empty() && !IsEmpty())
    ext = StoredClass().Extension;
  return ext.empty() ? ".doc" : ext;
}

std::string TOleDocument::Caption() const {
  if (!fileName_.empty() || IsEmpty())
    return fileName_;
  const std::string progId = StoredClass().ProgId;
  // "Word.Document.12" gives "Word文档"; "Package" has no dot and is taken whole; an unknown class
  // leaves just "文档".
  return progId.substr(0, progId.find('.')) + "文档";
}

TDocumentCopy TOleDocument::Copy() const {
  CheckObject();
  // A nameless Word.Document.12 passes its caption as the name and comes out as "Word文档.docx". For
  // a package the name passed here is not used.
  return ExtractDocument(Compound(), fileName_.empty() ? Caption() : fileName_);
}

QRect DocumentDrawRect(const QRect &rect, QSize extent, bool iconic, TSizeMode mode) {
  const std::int64_t w = std::max(0, extent.width());
  const std::int64_t h = std::max(0, extent.height());
  QRect d;
  if (iconic) {
    d = QRect(rect.topLeft(), QSize(int(w), int(h)));
  } else if (mode == smScale) {
    // Proportions are compared by cross-multiplying in 64 bits, which avoids rounding and int
    // overflow. A 100x100 extent in a 200x100 rectangle gives 20000 > 10000, so the height limits
    // and the result is 100x100.
    const std::int64_t width = rect.width(), height = rect.height();
    if (w == 0 || h == 0)
      d = rect;
    else if (width * h > height * w)
      d = QRect(rect.topLeft(), QSize(int(w * height / h), int(height)));
    else
      d = QRect(rect.topLeft(), QSize(int(width), int(h * width / w)));
  } else if (mode == smClip) {
    d = QRect(rect.topLeft(), QSize(int(std::min<std::int64_t>(w, rect.width())),
                                    int(std::min<std::int64_t>(h, rect.height()))));
  } else if (mode == smCenter) {
    // A document larger than the rectangle gets a negative offset and sticks out on both sides.
    d = QRect(rect.left() + int((rect.width() - w) / 2), rect.top() + int((rect.height() - h) / 2),
              int(w), int(h));
  } else {
    d = rect;
  }
  // Applies to every mode, icons included: a width of 200 becomes 190.
  if (d.width() > 10)
    d.setWidth(d.width() - static_cast<int>(std::lrint(d.width() * 0.05)));
  return d;
}

} // namespace controls::document::stored
