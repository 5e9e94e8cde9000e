#include "reports/forms/rotate_analysis.h"

#include "analysis/forms/olap_commands.h"
#include "analysis/olap/olap_definition.h"
#include "platform/rtl/exception.h"

namespace reports {

namespace {

// The analysis's sheet built again in place of the old one, shown
// computed; a layout that makes no sheet is a failure.
void RebuildSheet(sheet::model::TBookModel &book, analysis::TdynamicAnalyseObj &object) {
  if (!analysis::forms::RefreshDynamicReport(book, object))
    throw rtl::Exception("不能生成分析表:" + object.Name);
}

} // namespace

void RotateAnalysis(sheet::model::TBookModel &book, analysis::TdynamicAnalyseObj &object) {
  object.Rotated = object.Rotated ? 0 : 1;
  try {
    RebuildSheet(book, object);
  } catch (const std::exception &) {
    object.Rotated = object.Rotated ? 0 : 1;
    if (!object.BuiltReport)
      RebuildSheet(book, object);
    throw;
  }
  analysis::SaveAnalyseObj(object);
}

} // namespace reports
