/*
 * Switches an analysis table between its two orientations and rebuilds its sheet in the book. The
 * flag is flipped before the rebuild and flipped back if that fails; the object is saved only once
 * the new sheet stands.
 */
#include "reports/rotate_analysis.h"

#include "analysis/olap_definition.h"
#include "platform/rtl/exception.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"

namespace reports {

namespace {

// The analysis's sheet built again: the old report goes with its sheet,
// the new one is shown computed.
void RebuildSheet(sheet::model::TBookModel &book, analysis::TdynamicAnalyseObj &object) {
  taskmodel::TTask &task = *object.Task();
  // The old report is deleted only while the task still lists one under this name; otherwise the
  // pointer is merely dropped.
  if (object.BuiltReport && task.Reports().ReportByName(object.Name))
    book.DeleteRpt(object.BuiltReport);
  object.BuiltReport = nullptr;
  taskmodel::TReport *built = analysis::CreateDynamicReport(object, task);
  if (!built)
    throw rtl::Exception("不能生成分析表:" + object.Name);
  book.ShowReport(built);
  if (sheet::model::TBookSheet *shown = book.CurrentSheet(); shown && shown->Report == built)
    book.RefreshAnalysis(*shown);
}

} // namespace

void RotateAnalysis(sheet::model::TBookModel &book, analysis::TdynamicAnalyseObj &object) {
  object.Rotated = object.Rotated ? 0 : 1;
  try {
    RebuildSheet(book, object);
  } catch (const std::exception &) {
    object.Rotated = object.Rotated ? 0 : 1;
    // A null BuiltReport means the old report was already given up, so the sheet is built again
    // with the former flag.
    if (!object.BuiltReport)
      RebuildSheet(book, object);
    throw;
  }
  analysis::SaveAnalyseObj(object);
}

} // namespace reports
