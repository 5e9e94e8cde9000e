/*
 * Builds the relation menu entries and carries the selected units of the open task into a related
 * one. FillRelationMenu reads the stored scripts of the open task and ties each entry to a script
 * path; a click runs CarryForwardData when the open task is the source, or RunDataCopyScript when
 * it is the destination. CarryForwardData loads the script, puts the current selection in place of
 * its unit, period and set choices, opens the destination and hands over to CopyScriptData. The
 * registered unit check and the copy both ask the user through functions made by CopyQuestionBox.
 */
#include "datatools/forms/scripts/data_copy_commands.h"

#include <QAction>
#include <QMenu>

#include <memory>

#include "common/files/file_paths.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/long_run_wait.h"
#include "datatools/data_set_copy.h"
#include "datatools/forms/scripts/copy_relation_forms.h"
#include "datatools/forms/scripts/data_copy_form.h"
#include "datatools/forms/shown_failures.h"
#include "datatools/scripts/script_copy.h"
#include "datatools/scripts/task_scripts.h"
#include "datatools/scripts/update_script.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/code4.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/ostrel_session.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_data_sets.h"
#include "taskmodel/task/task_paths.h"
#include "units/records/record_fields.h"

namespace datatools {

// The function returned keeps both pointers, so owner and the buttons text must live as long as it
// is used.
TCopyOverwriteAsk CopyQuestionBox(QWidget *owner, const char *buttons) {
  return [owner, buttons](const std::string &question) {
    const int answer = controls::AskWithButtons(question, "请确定", "以后不再询问", buttons, owner);
    TCopyOverwriteReply reply;
    // The answer is a set of bits. An answer with neither button 1 nor button 3 counts as Skip, so
    // only an explicit choice overwrites or stops. Button 3 with the box checked gives Stop and
    // DontAskAgain.
    reply.Choice = (answer & controls::kAskButton1)   ? TCopyOverwriteReply::Overwrite
                   : (answer & controls::kAskButton3) ? TCopyOverwriteReply::Stop
                                                      : TCopyOverwriteReply::Skip;
    reply.DontAskAgain = (answer & controls::kAskCheck1) != 0;
    return reply;
  };
}

namespace {

// The listed pairs of the selected unit records: each unit to itself, one
// unit alone as a basic unit.
std::string CarriedUnitPairs(taskmodel::TTask &task, const std::vector<long> &records) {
  xbase::Code4 engine;
  taskmodel::TRpDataset units(engine);
  units.OpenFile(ReportFolderOf(task, task.DataSetName, task.UnitReportName) + task.UnitReportName +
                 ".Dbf");
  std::string pairs;
  for (long recNo : records) {
    // One record that cannot be found ends the whole list with an exception, so no shortened list
    // reaches the copy.
    if (!units.GotoBookmark(recNo))
      throw rtl::Exception("无法定位报表户记录！");
    const std::string code = units::GetRecordUserId(units);
    const std::string type = rtl::Trim(units.GetFieldText("BTYPE"));
    // One record with code 1001 and type 3 gives "1001,3", a tab and "1001,0"; among several
    // records the same unit keeps type 3 on both sides.
    pairs += code + "," + type + "\t" + code + "," + (records.size() == 1 ? "0" : type) + "\r\n";
  }
  return pairs;
}

} // namespace

std::string ContinueCopyQuestion(const std::string &source, const std::string &dest) {
  return "源 任 务: " + source + "\r\n目的任务: " + dest + "\r\n是否继续并复制数据？";
}

void CarryForwardData(runtime::ICommandHost &host, const std::string &scriptPath) {
  if (!host.IsTaskOpen())
    return;
  host.PostChanges();
  taskmodel::TTask &task = host.Session().Task();
  const std::vector<long> records = host.Session().Book().SelectedUnitRecords(false, false);
  if (records.empty())
    throw rtl::Exception(NothingToCarryText);
  // Only a single selected record, with the context standing on the task's own unit, goes on
  // without the question.
  const bool ownUnit = records.size() == 1 && task.Context().CurrentUnitId == task.RegInfo.UserId;
  if (!ownUnit && !controls::AskYesNo(OwnLevelQuestion, host.Owner()))
    return;
  TUpdateScript script;
  script.LoadFromFile(scriptPath);
  // Completeness is tested before the next question, which shows captions from the header.
  if (!script.IsComplete())
    throw rtl::Exception(ScriptIncompleteText);
  if (!controls::AskYesNo(
          ContinueCopyQuestion(script.Header.SourceCaption, script.Header.DestCaption),
          host.Owner()))
    return;
  if (script.Header.DestFolder.empty())
    throw rtl::Exception(RelationTaskMissingText);
  // These choices replace the stored ones in the loaded script only; the file is not written here.
  script.UnitCopyType = CopyListed;
  script.UnitPairs = CarriedUnitPairs(task, records);
  script.PeriodCopyType = CopyListed;
  script.PeriodPairs = task.Context().CurrentBbq + "\t" + task.Context().CurrentBbq + "\r\n";
  script.DataSetPairs = task.DataSetName + "\tmain";
  script.CurrentUnitContext = records.size() == 1;

  // The loader is declared before the task that holds its address, so it is destroyed after it.
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask dest(&loader);
  dest.OpenFolder(common::ExcludeTrailingBackslash(script.Header.DestFolder), true);
  script.SetTasks(&task, &dest);
  TRegisteredUnitCheck check(dest, CopyQuestionBox(host.Owner(), RegisteredUnitButtons));
  check.InstallIn(script);
  TScriptCopyResult result;
  {
    // The inner block ends the wait display before the closing message is shown.
    controls::THZWaitObj wait;
    controls::THZWaitScope scope(wait, "正在复制数据...");
    result = CopyScriptData(script, &wait, CopyQuestionBox(host.Owner(), OverwriteButtons));
  }
  runtime::ShowOstrelMessage(CopyDoneText(result));
}

void FillRelationMenu(runtime::ICommandHost &host, QMenu &menu, bool sendTo) {
  taskmodel::TTask &task = host.Session().Task();
  const TTaskScripts scripts = LoadTaskScripts(task.Paths().TaskFolder());
  const std::vector<TStoredScript> &listed =
      sendTo ? scripts.DestScripts() : scripts.SourceScripts();
  for (const TStoredScript &stored : listed) {
    const TUpdateScriptHeader &h = stored.Header;
    const std::string folder = sendTo ? h.DestFolder : h.SourceFolder;
    // The folder is joined directly to the file name, so it must end in a separator. An entry
    // without a task behind it stays in the list but is disabled.
    const bool present = !folder.empty() && fs::FileExists(folder + "TASK.PRJ");
    QAction *entry = menu.addAction(gbk::ToQString(sendTo ? "目的任务\"" + h.DestCaption + "\""
                                                          : "从“" + h.SourceCaption + "”导入数据"));
    // Importing writes into the open task, hence the two further conditions on its login and
    // current set; sending only needs the destination to be present.
    entry->setEnabled(present &&
                      (sendTo || (!task.IsReadonlyLogin() &&
                                  !task.DataSets().IsSameUnitSetName(task.DataSetName))));
    // The path is copied because the scripts list is gone when a click comes. The host is held by
    // reference and must outlive the entry.
    const std::string path = stored.Path;
    QObject::connect(entry, &QAction::triggered, host.Owner(), [&host, path, sendTo] {
      ShowFailures(host.Owner(), [&] {
        if (sendTo)
          CarryForwardData(host, path);
        else
          RunDataCopyScript(host, path);
      });
    });
  }
}

} // namespace datatools
