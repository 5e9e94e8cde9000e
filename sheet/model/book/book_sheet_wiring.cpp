/*
 * Keeps one TDocumentCell per document cell and moves contents between those documents and the
 * report's table. LoadDocuments has to run before SaveDocuments or PrintFaces can find anything,
 * because only loading adds entries to documents_; the other two look cells up through DocumentOf
 * and pass over those without an entry.
 */
#include "sheet/model/book/book_sheet_wiring.h"

#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "share/api/reports/report.h"
#include "share/api/tables/report_table.h"
#include "share/api/task/task.h"
#include "sheet/model/sheet/document_cell.h"

namespace sheet::model {

TBookSheetWiring::TBookSheetWiring(share::api::TTask &task) : task_(task), codeCells_(task) {}

TBookSheetWiring::~TBookSheetWiring() = default;

int TBookSheetWiring::NoteLinefeedNum() const {
  return rtl::StrToIntDef(rtl::Trim(task_.Options().Option.NoteLinefeedNum), 0);
}

TDocumentCell *TBookSheetWiring::DocumentOf(share::api::TDataCell &cell) {
  auto found = documents_.find(&cell);
  return found == documents_.end() ? nullptr : found->second.get();
}

void TBookSheetWiring::LoadDocuments(share::api::TReport &report, share::api::TReportTable &table,
                                     bool found) {
  for (share::api::TDataCell *cell : report.DataCells) {
    if (cell->DataType != share::api::dtDocument)
      continue;
    // The first load inserts an empty pointer that is filled below; later loads reuse the object,
    // so pointers from DocumentOf stay valid.
    std::unique_ptr<TDocumentCell> &document = documents_[cell];
    if (!document)
      document = std::make_unique<TDocumentCell>(*cell);
    if (found)
      document->LoadSafely(table.Table());
    else
      document->LoadFromMemo(std::string());
  }
}

void TBookSheetWiring::SaveDocuments(share::api::TReport &report, share::api::TReportTable &table) {
  share::api::TRpDataset &data = table.Table();
  bool locked = false;
  for (share::api::TDataCell *cell : report.DataCells) {
    TDocumentCell *document = DocumentOf(*cell);
    if (!document || document->Broken())
      continue;
    // The lock is taken at the first document to be written, so a report without a usable document
    // never locks its record.
    if (!locked) {
      data.RecordLock();
      locked = true;
    }
    document->SaveSafely(data);
  }
  if (!locked)
    return;
  try {
    data.Flush();
  } catch (...) {
    // The record is unlocked on failure too, before the caller sees the exception.
    data.Refresh();
    data.Unlock();
    throw;
  }
  data.Unlock();
}

TDocumentFaceOf TBookSheetWiring::PrintFaces() {
  return [this](share::api::TDataCell &cell, TDocumentFace &face) {
    const TDocumentCell *document = DocumentOf(cell);
    if (!document)
      return false;
    face = document->Face();
    face.ShowIcon = false;
    return true;
  };
}

} // namespace sheet::model
