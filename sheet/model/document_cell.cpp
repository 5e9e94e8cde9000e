/*
 * Moves one cell's document between memory and the deflated memo field of a table record. Loading
 * looks up the field, clears the cell, then inflates the memo piece by piece into a buffer that
 * the document is read from; saving runs the opposite way. The broken flag records a failed load
 * or save, and the safe forms set it instead of raising.
 */
#include "sheet/model/sheet/document_cell.h"

#include <algorithm>

#include "common/archive/zlib_stream.h"
#include "controls/document/stored/compound_file.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"

namespace sheet::model {

taskmodel::TRect DocumentIconRect(const taskmodel::TRect &cell) {
  constexpr int kIconSide = 24;
  // A cell from (0, 0) to (100, 20) gives (2, 2) to (26, 18): full width, but the height is cut by
  // the cell.
  const int left = cell.Left + 2, top = cell.Top + 2;
  return {left, top, std::min(cell.Right - 2, left + kIconSide),
          std::min(cell.Bottom - 2, top + kIconSide)};
}

TDocumentFace TDocumentCell::Face() const {
  TDocumentFace face;
  face.Broken = broken_;
  if (!document_.IsEmpty())
    face.Caption = document_.Caption();
  return face;
}

std::string TDocumentCell::FieldName(taskmodel::TRpDataset &table) const {
  const std::string name = cell_.FieldName();
  // A closed table counts as lacking the field, so it raises the same message as a missing or
  // non-memo field.
  xbase::Field4 *field = table.Active() ? table.FieldByName(name) : nullptr;
  if (!field || !field->IsMemo())
    throw rtl::Exception(InvalidOleFieldText + name);
  return name;
}

void TDocumentCell::InsertFile(const std::string &fileName) {
  document_.InsertFromFile(fileName);
  broken_ = false;
  if (taskmodel::IDataCellReport *report = cell_.Report())
    report->ValuesChanged();
}

void TDocumentCell::Clear() {
  // The flag is reset even when there is no document, but the report is told only when one is
  // dropped.
  broken_ = false;
  if (document_.IsEmpty())
    return;
  document_.DestroyObject();
  if (taskmodel::IDataCellReport *report = cell_.Report())
    report->ValuesChanged();
}

void TDocumentCell::LoadFromMemo(const std::string &memo) {
  broken_ = false;
  document_.DestroyObject();
  if (memo.empty())
    return;
  rtl::TMemoryStream source(memo);
  common::TDecompressionStream inflate(source);
  rtl::TMemoryStream inflated;
  std::string piece(static_cast<std::size_t>(DocumentInflatePiece), '\0');
  for (;;) {
    const std::int64_t got = inflate.Read(piece.data(), DocumentInflatePiece);
    if (got <= 0)
      break;
    // Checked before the write, so the buffer never passes the limit: sixteen full pieces make
    // exactly 64 MiB and are accepted, one more byte raises.
    if (inflated.Size() + got > MaxDocumentBytes)
      throw rtl::Exception(controls::document::stored::kDamagedDocumentText);
    inflated.Write(piece.data(), got);
    // A short piece ends the stream; data filling its last piece exactly needs one more read,
    // which returns nothing.
    if (got < DocumentInflatePiece)
      break;
  }
  // The writes left the position at the end, and the document is read from the start.
  inflated.Seek(0, rtl::soFromBeginning);
  document_.LoadFromStream(inflated);
}

std::string TDocumentCell::MemoBytes() const {
  if (document_.IsEmpty())
    return {};
  rtl::TMemoryStream target;
  {
    // The inner block ends the compressor before the target's bytes are taken.
    common::TCompressionStream deflate(target);
    document_.SaveToStream(deflate);
    deflate.Finish();
  }
  return target.DataString();
}

void TDocumentCell::LoadFromTable(taskmodel::TRpDataset &table) {
  // Looked up before Clear, so a missing field raises while the old document is still in place.
  const std::string name = FieldName(table);
  Clear();
  try {
    LoadFromMemo(table.GetFieldText(name));
  } catch (const rtl::Exception &) {
    document_.DestroyObject();
    broken_ = true;
    throw;
  }
}

void TDocumentCell::SaveToTable(taskmodel::TRpDataset &table) {
  const std::string name = FieldName(table);
  // The bytes are built before the field is touched, so a failure while compressing leaves the
  // memo as it was. An empty document stores an empty memo.
  table.SetFieldText(name, MemoBytes());
}

// Drops the document itself as well, because a missing field raises before LoadFromTable has
// cleared anything.
void TDocumentCell::LoadSafely(taskmodel::TRpDataset &table) {
  try {
    LoadFromTable(table);
  } catch (const std::exception &) {
    // A stored document that cannot be read leaves an empty, broken cell.
    document_.DestroyObject();
    broken_ = true;
  }
}

// Unlike a failed load, a failed save leaves the document in memory.
void TDocumentCell::SaveSafely(taskmodel::TRpDataset &table) {
  try {
    SaveToTable(table);
  } catch (const std::exception &) {
    // The memo keeps what it held; the cell shows itself broken.
    broken_ = true;
  }
}

} // namespace sheet::model
