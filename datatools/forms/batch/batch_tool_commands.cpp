/*
 * Connects the batch data tools to the main window, as hooks for the unit-list commands and as
 * named commands in the registry. The two commands written out here post pending edits first, work
 * on the current unit table through a short-lived TEverySetRecode, and then refresh the window
 * from the result. The other tools are only forwarded to their own run functions.
 */
#include "datatools/forms/batch/batch_tool_commands.h"

#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "datatools/batch/cell_periods_apply.h"
#include "datatools/batch/duplicate_units.h"
#include "datatools/batch/unit_recode_sets.h"
#include "datatools/forms/batch/batch_up_id_form.h"
#include "datatools/forms/batch/duplicate_units_form.h"
#include "datatools/forms/batch/unit_recode_forms.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "runtime/commands/command_registry.h"
#include "runtime/commands/unit_filters.h"
#include "runtime/commands/unit_list_commands.h"
#include "runtime/session/ostrel_session.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/text/period_codes.h"
#include "units/forms/codes/batch_update_form.h"

namespace datatools {

namespace {

// "应用到其他报表期" on the window's task.
void RunApplyCellsToPeriods(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  // Edits still open in the window are posted before the cells are read, so the values applied are
  // the ones the user sees.
  host.PostChanges();
  runtime::TOstrelSession &session = host.Session();
  taskmodel::TTask &task = session.Task();
  CheckDataWriteAllowed(task);
  const std::vector<taskmodel::TDataCell *> cells = SelectedUnitReportCells(task);
  const std::vector<long> units = session.Book().SelectedUnitRecords(false, false);
  // The question is asked only for two or more selected units; with fewer the flag stays true and
  // the work starts at once.
  bool fixedValue = true;
  if (units.size() >= 2) {
    const int answer = controls::AskWithButtons(
        CellPeriodsQuestion(taskmodel::BbqCaption(task.Context().CurrentBbq, task.BbqKind),
                            session.Book().CurrentUnitName()),
        "请选择...", "", "每期相同\r\n取固定值\r\n立即终止", host.Owner());
    // The answer is tested as bits: the first button clears the flag, the second keeps it, and the
    // third button or a closed box leaves before anything is written.
    if (answer & controls::kAskButton1)
      fixedValue = false;
    else if (!(answer & controls::kAskButton2))
      return;
  }
  int written = 0;
  {
    // The block ends the table object's life before the sheets are reloaded. If there is no unit
    // table, the count stays 0 and the closing message says that nothing was done.
    TEverySetRecode tables(session.Calc());
    if (taskmodel::TRpDataset *unitTable = tables.CurrentUnitTable())
      written = ApplyCellsToPeriods(task, *unitTable, cells, units, fixedValue);
  }
  session.Book().ReloadSheets(true);
  controls::ShowInfo(written > 0 ? "完成" : CellPeriodsNothingText, host.Owner());
}

// "同户企业排查": the list file asked for, the matching units shown in the
// window's unit list.
void RunSameEnterpriseSearch(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  host.PostChanges();
  taskmodel::TTask &task = host.Session().Task();
  const char *title = "请选择企业列表";
  // Only the dialog's title depends on the tax type; the search below is the same for every task.
  if (task.Context().IsSdmsTask()) {
    if (task.Options().TaxTypeTag == taskmodel::TaxTypeTags[1])
      title = "请选择地税企业列表";
    else if (task.Options().TaxTypeTag == taskmodel::TaxTypeTags[2])
      title = "请选择国税企业列表";
  }
  std::string file;
  // Cancelling or naming a file that does not exist ends quietly, whereas a file that exists but
  // cannot be read is reported as an error.
  if (!controls::AskOpenFileName(host.Owner(), "", "文本文件(*.txt)|*.txt", file, title) ||
      file.empty() || !fs::FileExists(file))
    return;
  std::string text;
  if (!fs::ReadFileInto(file, text))
    throw rtl::Exception("无法读取文件" + fs::ShownPath(file));
  std::vector<long> records;
  {
    TEverySetRecode tables(host.Session().Calc());
    if (taskmodel::TRpDataset *units = tables.CurrentUnitTable())
      records = SameEnterpriseRecords(*units, task.Context().CurrentBbq,
                                      UnitNameFieldOf(task, *units), ReadEnterpriseList(text));
  }
  // Raised before the host's filter is touched, so a search without matches leaves the unit list
  // as it was.
  if (records.empty())
    throw rtl::Exception(NoSameEnterprisesText);
  host.FilterRecords = records;
  runtime::ApplyUnitFilter(host);
  host.FilterLabel = SameEnterprisesCaption;
  host.UpdateCaption();
}

} // namespace

// The lambdas receive the session at each call and keep nothing between calls, so installing them
// needs no open task.
void InstallBatchToolHooks() {
  runtime::SetUnitCodeUpdate([](runtime::TOstrelSession &session, runtime::TUnitCodeUpdateWay way) {
    calc::TTaskCalc &calc = session.Calc();
    switch (way) {
    case runtime::TUnitCodeUpdateWay::Formulas:
      // The inner lambda holds calc by reference, which is valid as long as it runs within this
      // call.
      return RunUpdateBbhIds(calc, nullptr,
                             [&calc] { units::forms::RunBatchUpdateUnitCodes(nullptr, calc, 0); });
    case runtime::TUnitCodeUpdateWay::List:
      return RunEverySetRecode(calc, true, nullptr, {});
    case runtime::TUnitCodeUpdateWay::Cells:
      return RunEverySetRecode(calc, false, nullptr, {});
    }
    // Reached only by a value outside the three ways; it reports that nothing was changed.
    return false;
  });
  runtime::SetBatchSetUpId(
      [](runtime::TOstrelSession &session) { RunBatchSetUpIdCommand(session, nullptr); });
}

// The commands capture the host by reference, so the host must live as long as they can be run.
void InstallBatchToolCommands(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &host = registry.Host();
  registry.Install("abatchUpdateCell", [&host] { RunApplyCellsToPeriods(host); });
  registry.Install("aDoListUnique", [&host] { RunSameEnterpriseSearch(host); });
  registry.Install("alistuniqueqyid", [&host] { RunDuplicateUnitsCommand(host); });
}

} // namespace datatools
