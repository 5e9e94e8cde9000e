// The main window's multi-dimensional analysis commands: a definition made
// in the definition dialog (empty, or from one of the presets) built into
// a sheet that the workbook shows, its definition kept with the task's
// dynamic analyses; the report properties of a dynamic analysis's sheet
// edit its definition, and refreshing such a sheet builds it again from
// the definition.
#pragma once

namespace runtime {
class TCommandRegistry;
}
namespace sheet::model {
class TBookModel;
}
namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel

namespace analysis {
class TdynamicAnalyseObj;
}

namespace analysis::forms {

// "新建多维分析" (aOlap), "按下级单位分列" (aOlap_DW), "按报表期分列"
// (aOlap_BBQ), "历年同期分列" (aolap_history), "按年月(季)分列"
// (aolap_BBQOLAP); "报表属性" (aRpfprop) and "刷新分析表" (aRefreshAnalysis)
// on a dynamic analysis's sheet, the other sheets left to the handlers
// installed before.
void InstallOlapCommands(runtime::TCommandRegistry &registry);
// The definition dialog as the edit routine of multi-dimensional analyses;
// once per program.
void InstallOlapEditing();

// The dynamic analysis the report was built from; nullptr for any other
// report.
TdynamicAnalyseObj *DynamicAnalysisOfReport(taskmodel::TTask &task, taskmodel::TReport &report);

// Builds the analysis's sheet again in place of the one shown: the old
// sheet closes and leaves the task, the new one keeps its unsaved mark,
// is shown and computed. The new report (nullptr when the layout made
// none).
taskmodel::TReport *RefreshDynamicReport(sheet::model::TBookModel &book,
                                         TdynamicAnalyseObj &analysis);

} // namespace analysis::forms
