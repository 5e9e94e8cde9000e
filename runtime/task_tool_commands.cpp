/*
 * Connects main-window commands to their work on the open task and supplies the menu-path and
 * table-layout helpers they use. WireTaskToolCommands registers one handler per command; most
 * handlers begin with PostedTask, which posts the workbook's edits and returns null when no task
 * is open, so the command then does nothing. The helpers also stand alone: one searches the menu
 * tree for a command's captions, the other compares two tasks field by field.
 */
#include "runtime/commands/task_tool_commands.h"

#include <QAction>
#include <QPrinter>
#include <QTextDocument>

#include <functional>

#include "common/widgets/message_boxes.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "runtime/dialogs/change_log_viewer.h"
#include "runtime/window/main_form.h"
#include "runtime/session/missing_parts.h"
#include "runtime/commands/small_commands.h"
#include "runtime/users/task_group_forms.h"
#include "runtime/users/task_user_dialogs.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_data_sets.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_paths.h"
#include "sheet/model/book/book_model.h"
#include "units/forms/tasks/data_set_dialogs.h"
#include "units/forms/tasks/same_unit_command.h"
#include "units/forms/list/user_variance_form.h"

namespace runtime {

namespace {

// The open task with its edits posted; nullptr without one.
taskmodel::TTask *PostedTask(TMainForm &form) {
  if (!form.IsTaskOpen())
    return nullptr;
  form.Session().Book().PostChanges(false, false);
  return &form.Session().Task();
}

// A caption without a trailing accelerator mark "(&X)".
std::string MenuCaptionText(const std::string &caption) {
  // Only a mark of exactly four bytes at the very end is cut, so "Edit(&E)" becomes "Edit" while
  // "Open(&O)..." stays as it is. The length test keeps n - 4 from wrapping below zero.
  const std::size_t n = caption.size();
  if (n >= 4 && caption.compare(n - 4, 2, "(&") == 0 && caption[n - 1] == ')')
    return caption.substr(0, n - 4);
  return caption;
}

// Searches depth first, using path as a stack: a caption is pushed on entering an item and popped
// if nothing below it matches. On success the stack is left as it stands, from the top menu to the
// item. Only an item without children can match the command.
bool FindMenuPath(TMainForm &form, const std::vector<TMenuEntry> &items, const char *command,
                  std::vector<std::string> &path) {
  for (const TMenuEntry &item : items) {
    std::string caption = item.Caption;
    // An entry without its own caption takes the text of its action. If there is no such action,
    // an empty caption goes into the path.
    if (caption.empty() && !item.Command.empty())
      if (QAction *action = form.Action(item.Command))
        caption = gbk::FromQString(action->text());
    path.push_back(MenuCaptionText(caption));
    if ((item.Items.empty() && gbk::SameText(item.Command, command)) ||
        FindMenuPath(form, item.Items, command, path))
      return true;
    path.pop_back();
  }
  return false;
}

// The layout a task's report table has.
std::vector<xbase::FieldDef> ReportTableLayout(const taskmodel::TTask &task, int index) {
  std::vector<xbase::FieldDef> fields;
  std::vector<xbase::TagDef> tags;
  // A report that cannot be found gives an empty layout, which SameStructureTasks treats as a
  // mismatch.
  const taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(index));
  if (!report)
    return fields;
  taskmodel::TReportTableOptions options;
  options.UnitCodeWidth = task.Options().Option.UnitCodeWidth();
  options.DbVersion = task.Options().DbVersion;
  // Builds index tags along with the fields; the tags are dropped because only the fields are
  // compared.
  taskmodel::BuildReportStructure(*report, options, fields, tags);
  return fields;
}

} // namespace

// The captions from the main menu down to the command's item, found in the
// menu entries at once; empty when the menus do not hold it.
std::string MainMenuPathOf(TMainForm &form, const char *command, const std::string &separator) {
  std::vector<std::string> path;
  if (!FindMenuPath(form, form.MainMenuEntries(), command, path))
    return {};
  std::string text;
  for (const std::string &caption : path)
    text += (text.empty() ? "" : separator) + caption;
  return text;
}

// Reports are paired by position and their names are not compared, so the same reports in another
// order can fail. Two tasks without data reports count as equal.
bool SameStructureTasks(const taskmodel::TTask &a, const taskmodel::TTask &b) {
  if (a.DataReports.Count() != b.DataReports.Count())
    return false;
  for (int i = 0; i < a.DataReports.Count(); ++i) {
    const std::vector<xbase::FieldDef> left = ReportTableLayout(a, i);
    const std::vector<xbase::FieldDef> right = ReportTableLayout(b, i);
    // The empty test is needed because two missing reports would otherwise have equal sizes of 0
    // and pass.
    if (left.empty() || left.size() != right.size())
      return false;
    for (std::size_t f = 0; f < left.size(); ++f)
      if (!gbk::SameText(left[f].name, right[f].name) || left[f].type != right[f].type ||
          left[f].len != right[f].len || left[f].dec != right[f].dec)
        return false;
  }
  return true;
}

// The handlers keep a reference to the form, so it must outlive them. They look up the task on
// each call, so they follow whichever task is open then.
void WireTaskToolCommands(TMainForm &form) {
  form.SetCommandHandler("aViewdatalog", [&form] {
    if (taskmodel::TTask *task = PostedTask(form))
      ShowChangeLog(*task, form.Session().Book().TitleMode, &form);
  });
  // Choosing and deleting data sets; the chosen set becomes current.
  form.SetCommandHandler("aSelectDataset", [&form] {
    taskmodel::TTask *task = PostedTask(form);
    if (!task)
      return;
    // An empty name means there is nothing to switch to, and choosing the current set again does
    // not trigger a change.
    const std::string name = units::forms::RunSelectDataset(task->Paths().DataRootPath(), &form);
    if (!name.empty() && name != task->DataSetName)
      form.DataSets().ChangeDataset(name);
  });
  form.SetCommandHandler("aDeleteDataset", [&form] {
    if (form.IsTaskOpen())
      units::forms::RunDeleteDataset(form.Session().Task().Paths().DataRootPath(), &form);
  });
  form.SetCommandHandler("aTestdata", [&form] {
    if (PostedTask(form))
      common::widgets::ShowPlainMessage("OK");
  });
  form.SetCommandHandler("aSameBBHDataset", [&form] {
    if (taskmodel::TTask *task = PostedTask(form))
      units::forms::RunSameBbhDatasetCommand(*task, &form);
  });
  form.SetCommandHandler("aUserVariation", [&form] {
    taskmodel::TTask *task = PostedTask(form);
    if (!task)
      return;
    units::forms::TUnitCompareHooks hooks;
    // Looks up the path of a different command, so that the comparison window can name that menu
    // item.
    hooks.MenuPath = MainMenuPathOf(form, "aModifyUserInfo");
    hooks.RefreshMainLists = [&form] {
      form.DataSets().FillPeriodCombo();
      form.ShowCurrentUnitInPanel();
    };
    hooks.PrintText = [&form](const std::string &text) {
      // This constructor takes plain text, so markup characters in the report are printed
      // literally.
      QTextDocument document(gbk::ToQString(text));
      document.print(&form.Printer());
    };
    hooks.OpenFile = [](const std::string &file) { OpenOnDesktop(file, true); };
    units::forms::RunUnitCompare(*task, TaskTableEngine(*task), hooks, &form);
  });
  // Sending to a task of a higher period kind: the task is chosen here; the
  // merge itself belongs to the totals.
  form.SetCommandHandler("aDataMerge", [&form] {
    taskmodel::TTask *task = PostedTask(form);
    if (!task)
      return;
    // A copy that the check below refers to; it has to live until ChooseActiveTask returns.
    const std::string own = task->TaskFile;
    const std::string chosen = ChooseActiveTask(
        [&own](const std::string &file) {
          if (gbk::SameText(file, own))
            throw rtl::Exception("源任务和目的任务不能相同!");
        },
        &form);
    if (chosen.empty())
      return;
    // Declared before the target, which receives its address, so that it is destroyed after it.
    taskmodel::TReportFileLoader loader;
    taskmodel::TTask target(&loader);
    target.Open(chosen, true);
    if (!SameStructureTasks(*task, target))
      throw rtl::Exception("源任务和目的任务数据结构不相同!");
    throw rtl::Exception(MissingPartText("发送到上级报表期", TotalsPart));
  });
}

} // namespace runtime
