// The document of a document cell (type X) on a sheet: loaded from and
// saved to the memo field named like the cell in the report's table, where
// it is kept deflated (zlib, default level). The document itself is the
// controls' TOleDocument: it is never activated or run; opening gives the
// desktop a copy (document_opener.h).
//
// Inflating is bounded: a stored stream that would inflate beyond
// MaxDocumentBytes is not loaded; the cell is then empty and marked broken,
// as for any other stored stream that cannot be read, and the memo field
// keeps its bytes until the cell is saved again.
#pragma once

#include <cstdint>
#include <string>

#include "controls/document/stored/ole_document.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/model/model_stream.h"
#include "taskmodel/tables/rp_dataset.h"
#include "sheet/model/sheet/sheet_paint.h"

namespace sheet::model {

inline constexpr const char *InvalidOleFieldText = "inValidate OLE Field :";
// Stored documents are inflated through one piece of this size at a time.
inline constexpr std::int64_t DocumentInflatePiece = 4 * 1024 * 1024;
// The largest document a memo field may inflate to.
inline constexpr std::int64_t MaxDocumentBytes = 64 * 1024 * 1024;

// The icon of a document cell: the cell rectangle shrunk by 2 pixels, at
// most 24 x 24, at its top-left corner.
taskmodel::TRect DocumentIconRect(const taskmodel::TRect &cell);

class TDocumentCell {
public:
  explicit TDocumentCell(taskmodel::TDataCell &cell) : cell_(cell) {}

  controls::document::stored::TOleDocument &Document() { return document_; }
  bool IsEmpty() const { return document_.IsEmpty(); }
  bool Broken() const { return broken_; }
  // What the cell shows on a sheet.
  TDocumentFace Face() const;

  // A document that was there is dropped and the record marked changed.
  void Clear();
  // Raise InvalidOleFieldText + field name when the table has no such
  // field; the safe forms turn every failure into an empty, broken cell.
  void LoadFromTable(taskmodel::TRpDataset &table);
  void SaveToTable(taskmodel::TRpDataset &table);
  void LoadSafely(taskmodel::TRpDataset &table);
  void SaveSafely(taskmodel::TRpDataset &table);

  // Makes the file (a system path) the cell's document.
  void InsertFile(const std::string &fileName);

  // Inflates a stored memo into the document (bounded as above).
  void LoadFromMemo(const std::string &memo);
  std::string MemoBytes() const;

private:
  std::string FieldName(taskmodel::TRpDataset &table) const;

  taskmodel::TDataCell &cell_;
  controls::document::stored::TOleDocument document_;
  bool broken_ = false;
};

} // namespace sheet::model
