/*
 * Puts the dialogs around the unit list's bulk operations: a command asks its question or file
 * name, calls the list routine that does the work and reports on it. Imports and clearing finish
 * with TidyUnitList, so the list is in order before the caller rebuilds its tree. A cancelled
 * question or file choice returns false before the list or a table is changed.
 */
#include "units/forms/list/unit_list_transfer_forms.h"

#include <QMenu>

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/string_list.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "units/forms/periods/period_dialogs.h"
#include "units/list/user_list.h"

namespace units::forms {

namespace unit_list_transfer_forms_detail {

constexpr const char *kTextFileFilter = "文本文件(*.TXT)|*.TXT";

// The refresh after a bulk change; the units it pruned.
int TidyAfterBulkChange(TUnitListBulk &bulk) {
  return TidyUnitList(bulk.List, bulk.RootCode);
}

} // namespace unit_list_transfer_forms_detail

using namespace unit_list_transfer_forms_detail;

TOverwriteReply AskOverwriteInBox(QWidget *owner, const std::string &message) {
  const int answer =
      controls::AskWithButtons(message, "请确定", "以后不再询问", "覆盖\r\n忽略", owner);
  // The answer is tested as bit flags, so the button and the tick box are read independently: the
  // first button without the tick gives {true, false}.
  return {(answer & controls::kAskButton1) != 0, (answer & controls::kAskCheck1) != 0};
}

bool RunImportUnitListText(QWidget *owner, TUnitListBulk &bulk, const std::string &defaultParent) {
  std::string fileName;
  if (!controls::AskOpenFileName(owner, "", kTextFileFilter, fileName, "") || fileName.empty())
    return false;
  const TUnitListImport result = ImportUnitListFile(bulk, fileName, defaultParent);
  // Tidying has to come before the message, which shows the applied units less the pruned ones: 12
  // applied and 2 pruned are reported as 10.
  const int pruned = TidyAfterBulkChange(bulk);
  controls::ShowInfo("成功导入" + std::to_string(result.Applied - pruned) + "户", owner);
  return true;
}

bool RunExportUnitList(QWidget *owner, TUserList &list,
                       const std::vector<std::pair<std::string, std::string>> &units,
                       const TUnitListExportFilter &accept) {
  std::string fileName;
  if (!controls::AskSaveFileName(owner, "", kTextFileFilter, fileName, "", "", ".txt") ||
      fileName.empty())
    return false;
  // The filter applies both to the whole list and to chosen units. All lines are collected before
  // the file is written.
  const std::vector<std::string> lines =
      units.empty() ? ExportUnitListAll(list, accept) : ExportUnitListUnits(list, units, accept);
  const int count = WriteUnitListText(fileName, lines);
  common::widgets::ShowMessageBox("成功导出" + std::to_string(count) + "户", "", lib::MB_OK, owner);
  return true;
}

void FillImportTaskMenu(QMenu &menu, const std::vector<TTaskEntry> &tasks,
                        const std::function<void(const TTaskEntry &)> &chosen) {
  // Clearing first lets the menu be filled again without keeping the items of the last call.
  menu.clear();
  // The slot holds copies of task and chosen, because it runs after this function has returned and
  // the caller's vector may be gone.
  for (const TTaskEntry &task : tasks)
    QObject::connect(menu.addAction(gbk::ToQString(task.Caption)), &QAction::triggered, &menu,
                     [task, chosen] {
                       if (chosen)
                         chosen(task);
                     });
  if (tasks.empty())
    menu.addAction(gbk::ToQString(NoActiveTaskText))->setEnabled(false);
}

bool RunImportFromTask(QWidget *owner, TUnitListBulk &bulk, const TTaskEntry &task) {
  const int count = ImportFromUnitListFile(bulk, UnitListFileOfTask(task));
  TidyAfterBulkChange(bulk);
  controls::ShowInfo("成功导入" + std::to_string(count) + "户！", owner);
  return true;
}

bool RunClearUnitList(QWidget *owner, TUnitListBulk &bulk) {
  if (!controls::AskYesNo("你确定清空报表户里的所有数据吗？", owner))
    return false;
  ClearAllUnits(bulk.List);
  TidyAfterBulkChange(bulk);
  return true;
}

bool RunTransferUnitTree(QWidget *owner, calc::TTaskCalc &calc, TUnitListBulk &bulk) {
  if (!controls::AskYesNo("将按照报表户管理中的树型关系，整理上报数据中的上下级关系（不修改报表"
                          "户代码），你确定进行整理吗？",
                          owner))
    return false;
  taskmodel::TTask &task = calc.Task();
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *directory = unitReport ? calc.Tables().TableOf(*unitReport) : nullptr;
  // Checked ahead of the period dialog, so the user is not asked for periods when there is no open
  // directory to change.
  if (!directory || !directory->IsOpen())
    return false;
  rtl::TStringList periods;
  // The dialog works on a copy of the task's period list, which afterwards holds the periods to
  // change; the task's own list stays as it was.
  periods.Assign(task.Context().BbqList());
  if (!RunSelectBbqs(task, periods, owner) || periods.Count() == 0)
    return false;
  std::vector<std::string> chosen;
  for (int i = 0; i < periods.Count(); ++i)
    chosen.push_back(periods[i]);
  const int changed = FixParentsInDirectory(bulk.List, directory->Table(), chosen, bulk.RootCode,
                                            task.Options().Option.UnitCodeWidth());
  controls::ShowInfo("刷新完成！共修改" + std::to_string(changed) + "户！", owner);
  // A run that changed nothing still shows its message but answers false, so the editor does not
  // announce a transfer.
  return changed > 0;
}

} // namespace units::forms
