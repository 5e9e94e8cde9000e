/*
 * Connects the workbook's commands to the definition dialogs and to the building of dynamic
 * analysis sheets. A new analysis goes from a preset through the dialog and the build into the
 * task's list, and its sheet is then shown and computed. An existing one is found by the current
 * report's name, edited, and rebuilt by deleting its sheet and making another. Some commands wrap
 * the handler installed before them, so those handlers must be in the registry first. The
 * installed closures hold the host by reference, so it has to outlive them.
 */
#include "analysis/forms/olap_commands.h"

#include <functional>
#include <memory>

#include "analysis/analysis_install.h"
#include "analysis/filters/filter_option.h"
#include "analysis/forms/compare_forms.h"
#include "analysis/forms/olap_forms.h"
#include "analysis/forms/range_forms.h"
#include "analysis/olap/olap_definition.h"
#include "analysis/olap/olap_presets.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "lib/class/progress.h"
#include "platform/rtl/exception.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/ostrel_session.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_reports.h"

namespace analysis::forms {

namespace {

using TOlapPreset = std::function<std::unique_ptr<TOlapAnalyseObj>(taskmodel::TTask &)>;

// Shows the built sheet computed: a temporary analysis table is not
// refreshed by the unit commands.
void ShowComputed(sheet::model::TBookModel &book, taskmodel::TReport *sheet) {
  // The report must be shown first, because the refresh needs its book sheet and takes it from
  // CurrentSheet. If the workbook stays on another sheet, the comparison keeps that one from being
  // computed instead.
  book.ShowReport(sheet);
  if (sheet::model::TBookSheet *shown = book.CurrentSheet(); shown && shown->Report == sheet)
    book.RefreshAnalysis(*shown);
}

// The definition dialog on the preset, then the sheet shown and the
// definition kept. With `boxed` a failing build is told in an error box
// and shows nothing.
void RunOlapPreset(runtime::ICommandHost &host, const TOlapPreset &preset, bool boxed) {
  if (!host.IsTaskOpen())
    return;
  host.PostChanges();
  runtime::TOstrelSession &session = host.Session();
  taskmodel::TTask &task = session.Task();
  // The preset object is handed over and comes back only on OK. On cancel it is destroyed inside
  // DefineOlapWith, and the task has gained no definition.
  std::unique_ptr<TOlapAnalyseObj> olap =
      DefineOlapWith(session.Calc(), preset(task), host.Owner());
  if (!olap)
    return;
  taskmodel::TReport *sheet = nullptr;
  // Building comes before the definition is added to the task, so a build that throws or gives no
  // sheet leaves no entry behind.
  try {
    sheet = CreateDynamicReport(*olap, task);
  } catch (const rtl::Exception &e) {
    // A cancel exception is passed on even when boxed, so the error box appears for real failures
    // only.
    if (!boxed || lib::IsCancelException(e))
      throw;
    common::widgets::ShowMessageBox(e.Message, "错误", lib::MB_OK | lib::MB_ICONERROR,
                                    host.Owner());
    return;
  }
  if (!sheet)
    return;
  // The list takes ownership here and olap is empty afterwards, so the saving goes through the
  // returned reference.
  TdynamicAnalyseObj &kept = TaskDynamicAnalyses(task).Add(std::move(olap));
  SaveAnalyseObj(kept);
  ShowComputed(session.Book(), sheet);
  host.UpdateActionStates();
}

// "您即将在数据集..." for the top unit of an SDMS task; true to go on.
bool ConfirmRefreshInDataSet(runtime::ICommandHost &host) {
  taskmodel::TTask &task = host.Session().Task();
  if (!task.Context().IsSdmsTopUnit())
    return true;
  return controls::AskYesNo("您即将在数据集\"" + task.DataSetName + "\"刷新数据,是否继续?",
                            host.Owner());
}

// The current sheet's dynamic analysis, or nullptr.
TdynamicAnalyseObj *CurrentDynamicAnalysis(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return nullptr;
  taskmodel::TReport *report = host.Session().Book().CurrentReport();
  return report ? DynamicAnalysisOfReport(host.Session().Task(), *report) : nullptr;
}

// Gives the action `work` on a dynamic analysis's sheet; on any other sheet
// the work installed before runs, or `work` without an analysis when
// there was none.
void InstallOnDynamicSheets(runtime::TCommandRegistry &registry, const char *action,
                            const std::function<void(TdynamicAnalyseObj *analysis)> &work) {
  runtime::ICommandHost &host = registry.Host();
  const std::function<void()> *installed = registry.Find(action);
  // The earlier handler is copied before Install puts the new one under the same action name,
  // since the pointer from Find need not keep the old one.
  std::function<void()> before = installed ? *installed : std::function<void()>();
  registry.Install(action, [&host, before, work] {
    TdynamicAnalyseObj *analysis = CurrentDynamicAnalysis(host);
    // Work receives nullptr when there was no earlier handler, so each routine passed in has to
    // cope with a missing analysis.
    if (!analysis && before)
      before();
    else
      work(analysis);
  });
}

} // namespace

// Report and definition are linked by name alone: the report's name is looked up in the task's
// list. The result points to an object the list owns.
TdynamicAnalyseObj *DynamicAnalysisOfReport(taskmodel::TTask &task, taskmodel::TReport &report) {
  if (!report.IsAnalysisReport())
    return nullptr;
  TdynamicAnalyseObjs &objects = TaskDynamicAnalyses(task);
  const int at = objects.IndexOfName(report.Name);
  return at >= 0 ? &objects.ObjAt(at) : nullptr;
}

taskmodel::TReport *RefreshDynamicReport(sheet::model::TBookModel &book,
                                         TdynamicAnalyseObj &analysis) {
  taskmodel::TTask &task = *analysis.Task();
  // These values hold when the analysis has no sheet yet. Otherwise both marks are read before
  // DeleteRpt, after which the old report may not be touched: a sheet with IsTemporary false is
  // false again after the rebuild.
  bool temporary = true, alternative = true;
  if (taskmodel::TReport *old = taskmodel::FileReportOf(task, analysis.Name);
      old && old->IsAnalysisReport()) {
    temporary = old->IsTemporary;
    alternative = old->AltAnalyseObj;
    book.DeleteRpt(old);
  }
  // Cleared before the build, as it could still point to the report just deleted.
  analysis.BuiltReport = nullptr;
  taskmodel::TReport *sheet = CreateDynamicReport(analysis, task);
  if (!sheet)
    return nullptr;
  sheet->IsTemporary = temporary;
  sheet->AltAnalyseObj = alternative;
  ShowComputed(book, sheet);
  return sheet;
}

// Sets the edit routine on the registered kinds; a kind not registered yet is skipped, so
// registration has to come first. The routines answer false without a calculation or for an object
// of another class.
void InstallOlapEditing() {
  if (TdynamicAnalyseClass *olap = DynamicAnalyseClasses().ClassOfKind(OlapKindWord))
    olap->EditReport = [](taskmodel::TTask &task, TdynamicAnalyseObj &object) {
      calc::TTaskCalc *calc = CalcOfTask(task);
      auto *analysis = dynamic_cast<TOlapAnalyseObj *>(&object);
      return calc && analysis && EditOlapAnalysis(*calc, *analysis);
    };
  if (TdynamicAnalyseClass *compare = DynamicAnalyseClasses().ClassOfKind(CompareKindWord))
    compare->EditReport = [](taskmodel::TTask &task, TdynamicAnalyseObj &object) {
      calc::TTaskCalc *calc = CalcOfTask(task);
      auto *analysis = dynamic_cast<TCompareAnalyse *>(&object);
      return calc && analysis && EditCompareAnalysis(*calc, *analysis);
    };
}

void InstallOlapCommands(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &host = registry.Host();
  registry.Install("aOlap", [&host] {
    // The destructor updates the action states after a cancelled dialog or a thrown build error
    // too, whereas RunOlapPreset does so only after success. The task is tested again because the
    // command may run with none open.
    struct TUpdateAfter {
      runtime::ICommandHost &host;
      ~TUpdateAfter() {
        if (host.IsTaskOpen())
          host.UpdateActionStates();
      }
    } update{host};
    RunOlapPreset(host, NewOlapAnalysis, false);
  });
  registry.Install("aOlap_DW", [&host] { RunOlapPreset(host, DefineLowerUnitOlap, true); });
  registry.Install("aOlap_BBQ", [&host] { RunOlapPreset(host, DefinePeriodOlap, false); });
  registry.Install("aolap_history", [&host] { RunOlapPreset(host, DefinePastYearsOlap, false); });
  registry.Install("aolap_BBQOLAP", [&host] { RunOlapPreset(host, DefineBbqOlap, false); });

  InstallOnDynamicSheets(registry, "aRpfprop", [&host](TdynamicAnalyseObj *analysis) {
    if (!analysis)
      return;
    host.PostChanges();
    runtime::TOstrelSession &session = host.Session();
    if (EditDynamicReport(*analysis, session.Task()))
      RefreshDynamicReport(session.Book(), *analysis);
    host.UpdateActionStates();
  });

  // The analysis range of a dynamic analysis's sheet is its definition's:
  // the sheet is built from it again at every refresh.
  InstallOnDynamicSheets(registry, "aeditanysysrange", [&host](TdynamicAnalyseObj *analysis) {
    if (!analysis)
      return;
    host.PostChanges();
    auto *option = dynamic_cast<TFilterOption *>(analysis->FilterOption());
    runtime::TOstrelSession &session = host.Session();
    // An accepted range is saved with the definition; the sheet on screen is not rebuilt here.
    if (option && EditAnalyseRange(session.Task(), session.Calc(), *option, host.Owner()))
      SaveAnalyseObj(*analysis);
  });

  InstallOnDynamicSheets(registry, "aRefreshAnalysis", [&host](TdynamicAnalyseObj *analysis) {
    if (!host.IsTaskOpen() || !ConfirmRefreshInDataSet(host))
      return;
    // Declared after the checks, so a declined question updates nothing, while an exception during
    // the refresh still does.
    struct TUpdateAfter {
      runtime::ICommandHost &host;
      ~TUpdateAfter() { host.UpdateActionStates(); }
    } update{host};
    host.PostChanges();
    sheet::model::TBookModel &book = host.Session().Book();
    // A dynamic analysis is rebuilt from its definition; another analysis sheet is recomputed
    // where it stands, and an ordinary report is left alone.
    if (analysis)
      RefreshDynamicReport(book, *analysis);
    else if (sheet::model::TBookSheet *sheet = book.CurrentSheet();
             sheet && sheet->Report && sheet->Report->IsAnalysisReport())
      book.RefreshAnalysis(*sheet);
  });
}

} // namespace analysis::forms
