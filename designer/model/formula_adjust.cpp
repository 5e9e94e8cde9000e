/*
 * Carries formula texts through a sheet edit by means of cell id tags: the texts are tagged before
 * it, and afterwards they either follow the tags or are kept. TagTaskFormulas and KeepFormulaTexts
 * both run RetagTask over the data cells of the task's sheets, while AskAdjustFormulas decides
 * what happens to one edited sheet. The progress display and the list of lost references are hooks
 * set from outside, and an unset hook is skipped.
 */
#include "designer/model/formula_adjust.h"

#include "calc/compiler/formula_rewrite.h"
#include "designer/model/model_formula_service.h"
#include "designer/model/model_formula_tags.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "designer/model/sheet_formula_texts.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"

namespace designer::model {

namespace {

// One shared instance for the whole program; SetAdjustProgress replaces it.
TAdjustProgress &Progress() {
  static TAdjustProgress progress;
  return progress;
}

// Begins the progress for its lifetime; ends it on every way out.
class TProgressScope {
public:
  TProgressScope(const std::string &caption, const std::string &text, int steps) {
    if (Progress().Begin)
      Progress().Begin(caption, text, steps);
  }
  ~TProgressScope() {
    if (Progress().End)
      Progress().End();
  }
  void Step(const std::string &text) const {
    if (Progress().Step)
      Progress().Step(text);
  }
};

TLostReferenceLister &Lister() {
  static TLostReferenceLister lister;
  return lister;
}

// all: untagged texts too; otherwise only those that carry tags.
void Retag(IFormulaService &service, taskmodel::TReport &report, const std::string &title,
           std::string &text, bool all) {
  if (text.empty() || (!all && text.find(calc::kCellIdTag) == std::string::npos))
    return;
  // Old tags are stripped before new ones are set, so a text tagged earlier does not carry two
  // sets.
  text = service.TagCellIds(report, title, service.StripCellIdTags(text));
}

// Does nothing when no formula service can be made. A null progress runs the same pass without
// reporting steps.
void RetagTask(TRpProject &task, bool all, const TProgressScope *progress) {
  std::unique_ptr<IFormulaService> service = MakeFormulaService(task);
  if (!service)
    return;
  const TQuietFormulas quiet(*service);
  for (int i = 0; i < task.SheetCount(); ++i) {
    TRPForm *sheet = task.Sheet(i);
    if (!sheet)
      continue;
    if (progress)
      progress->Step("正在取消调整报表" + sheet->SheetCode() + "公式...");
    taskmodel::TReport &report = sheet->Report();
    for (taskmodel::TDataCell *def : report.DataCells) {
      const std::string title = def->Owner ? def->Owner->FullName() : report.Name;
      Retag(*service, report, title, def->FormulaZz, all);
      if (!def->Exts)
        continue;
      for (auto field : {&taskmodel::TDataCellExtras::DefaultValueZz,
                         &taskmodel::TDataCellExtras::CalcConditionzzexp}) {
        // Works on a copy and writes back through SetExtraText only if the text changed.
        std::string text = def->Extras().*field;
        const std::string before = text;
        Retag(*service, report, title, text, all);
        if (text != before)
          def->SetExtraText(field, text);
      }
    }
  }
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
  // Any setting other than the two fixed answers asks the user.
  default:
    return AskYesNoTopmost(AdjustQuestionText);
  }
}

void SetAdjustProgress(TAdjustProgress progress) {
  Progress() = std::move(progress);
}

void KeepFormulaTexts(TRpProject &task) {
  // One step for the opening message and one per sheet, so a task of three sheets announces four.
  const TProgressScope progress("取消公式调整进度", "正在取消调整报表公式...",
                                task.SheetCount() + 1);
  progress.Step("正在取消调整计算指标...");
  RetagTask(task, false, &progress);
}

void TagTaskFormulas(TRpProject &task) {
  RetagTask(task, true, nullptr);
}

void AskAdjustFormulas(TRPForm &sheet) {
  TRpProject *task = sheet.Project();
  std::vector<std::string> lost;
  // The texts tagged for the edit lose their tags however it ends; an
  // edit broken off keeps their texts.
  struct TTextsBack {
    TRpProject *Task;
    TRPForm &Sheet;
    ~TTextsBack() {
      std::vector<std::string> ignored;
      FinishTaggedTexts(Task, Sheet, false, ignored);
    }
  } texts{task, sheet};
  // The null check on task must come before SheetByName. A sheet the task does not find under its
  // own code is adjusted without asking, as is an analysis table.
  if (sheet.IsAnalysisTable() || !task || task->SheetByName(sheet.SheetCode()) != &sheet) {
    lost = FollowCellTags(sheet);
    FinishTaggedTexts(task, sheet, true, lost);
    return;
  }
  if (!ShouldAdjustFormulas(*task)) {
    KeepFormulaTexts(*task);
    return;
  }
  {
    // The inner block ends the progress before the lost references are listed.
    const TProgressScope progress("公式调整进度", "正在调整报表公式...", task->SheetCount() + 2);
    progress.Step("正在准备调整计算指标...");
    lost = FollowCellTags(sheet);
    FinishTaggedTexts(task, sheet, true, lost);
  }
  if (!lost.empty() && Lister())
    Lister()(lost, LostReferencesHeading);
}

} // namespace designer::model
