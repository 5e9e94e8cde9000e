#include "designer/model/formula_adjust.h"

#include "calc/compiler/formula_rewrite.h"
#include "designer/model/model_formula_service.h"
#include "designer/model/model_formula_tags.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"

namespace designer::model {

namespace {

TLostReferenceLister &Lister() {
  static TLostReferenceLister lister;
  return lister;
}

// all: untagged texts too; otherwise only those that carry tags.
void Retag(IFormulaService &service, taskmodel::TReport &report, const std::string &title,
           std::string &text, bool all) {
  if (text.empty() || (!all && text.find(calc::kCellIdTag) == std::string::npos))
    return;
  text = service.TagCellIds(report, title, service.StripCellIdTags(text));
}

void RetagTask(TRpProject &task, bool all) {
  std::unique_ptr<IFormulaService> service = MakeFormulaService(task);
  if (!service)
    return;
  service->SetMessagesOn(false);
  for (int i = 0; i < task.SheetCount(); ++i) {
    TRPForm *sheet = task.Sheet(i);
    if (!sheet)
      continue;
    taskmodel::TReport &report = sheet->Report();
    for (taskmodel::TDataCell *def : report.DataCells) {
      const std::string title = def->Owner ? def->Owner->FullName() : report.Name;
      Retag(*service, report, title, def->FormulaZz, all);
      if (!def->Exts)
        continue;
      for (auto field : {&taskmodel::TDataCellExtras::DefaultValueZz,
                         &taskmodel::TDataCellExtras::CalcConditionzzexp}) {
        std::string text = def->Extras().*field;
        const std::string before = text;
        Retag(*service, report, title, text, all);
        if (text != before)
          def->SetExtraText(field, text);
      }
    }
  }
  service->SetMessagesOn(true);
}

} // namespace

void SetLostReferenceLister(TLostReferenceLister lister) {
  Lister() = std::move(lister);
}

bool ShouldAdjustFormulas(const TRpProject &task) {
  switch (task.ExpAdjustOpt) {
  case epAlways:
    return true;
  case epnever:
    return false;
  default:
    return AskYesNoTopmost(AdjustQuestionText);
  }
}

void KeepFormulaTexts(TRpProject &task) {
  RetagTask(task, false);
}

void TagTaskFormulas(TRpProject &task) {
  RetagTask(task, true);
}

void AskAdjustFormulas(TRPForm &sheet) {
  TRpProject *task = sheet.Project();
  if (sheet.IsAnalysisTable() || !task || task->SheetByName(sheet.SheetCode()) != &sheet) {
    FollowCellTags(sheet);
    return;
  }
  if (!ShouldAdjustFormulas(*task)) {
    KeepFormulaTexts(*task);
    return;
  }
  const std::vector<std::string> lost = FollowCellTags(sheet);
  if (!lost.empty() && Lister())
    Lister()(lost, LostReferencesHeading);
}

} // namespace designer::model
