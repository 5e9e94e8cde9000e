/*
 * Ties document cells to their loaded documents and runs the load, save and print steps over them.
 * Loading creates or refills a document, saving writes the unbroken ones under one record lock
 * followed by one flush, and printing copies their faces. All three share documents_, whose keys
 * are raw cell addresses, so a cell must outlive its entry.
 */
#include "sheet/model/book/book_sheet_wiring.h"

#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"
#include "sheet/model/sheet/document_cell.h"

namespace sheet::model {

TBookSheetWiring::TBookSheetWiring(taskmodel::TTask &task) : task_(task), codeCells_(task) {}

TBookSheetWiring::~TBookSheetWiring() = default;

int TBookSheetWiring::NoteLinefeedNum() const {
  return rtl::StrToIntDef(rtl::Trim(task_.Options().Option.NoteLinefeedNum), 0);
}

TDocumentCell *TBookSheetWiring::DocumentOf(taskmodel::TDataCell &cell) {
  auto found = documents_.find(&cell);
  return found == documents_.end() ? nullptr : found->second.get();
}

void TBookSheetWiring::LoadDocuments(taskmodel::TReport &report, taskmodel::TReportTable &table,
                                     bool found) {
  for (taskmodel::TDataCell *cell : report.DataCells) {
    if (cell->DataType != taskmodel::dtDocument)
      continue;
    std::unique_ptr<TDocumentCell> &document = documents_[cell];
    if (!document)
      document = std::make_unique<TDocumentCell>(*cell);
    if (found)
      document->LoadSafely(table.Table());
    else
      document->LoadFromMemo(std::string());
  }
}

void TBookSheetWiring::SaveDocuments(taskmodel::TReport &report, taskmodel::TReportTable &table) {
  taskmodel::TRpDataset &data = table.Table();
  bool locked = false;
  for (taskmodel::TDataCell *cell : report.DataCells) {
    TDocumentCell *document = DocumentOf(*cell);
    // Nothing of a broken document is written to the record, and it causes no lock either.
    if (!document || document->Broken())
      continue;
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
    data.Refresh();
    data.Unlock();
    throw;
  }
  data.Unlock();
}

TDocumentFaceOf TBookSheetWiring::PrintFaces() {
  // The returned function captures this, so it may be called only while this object lives; it
  // looks documents up when called and so sees those loaded later.
  return [this](taskmodel::TDataCell &cell, TDocumentFace &face) {
    const TDocumentCell *document = DocumentOf(cell);
    if (!document)
      return false;
    face = document->Face();
    face.ShowIcon = false;
    return true;
  };
}

} // namespace sheet::model
