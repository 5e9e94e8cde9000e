/*
 * Puts the data-loading commands and the loader for a picked package on the command host. Each
 * entry first runs CheckMayLoad, which throws to refuse, then hands a context from ContextOf to a
 * wizard. The data-set import adds a step between the two: PrepareDataSetImport unpacks the
 * package and switches the data set, and its file list tells ImportDataSet which folder to remove
 * afterwards.
 */
#include "exchange/forms/load_data_commands.h"

#include <QMessageBox>

#include "common/files/file_paths.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "exchange/wizards/dataset_import.h"
#include "exchange/wizards/load_data_form.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/data_set_switch.h"
#include "runtime/session/ostrel_session.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "units/forms/tasks/data_set_dialogs.h"

namespace exchange::forms {

// A refusal leaves as an exception, so callers need no result to test. Posting comes last: a
// refused command leaves the sheet's pending edits as they were.
void CheckMayLoad(runtime::ICommandHost &form) {
  if (!form.IsTaskOpen())
    return;
  taskmodel::TTask &task = form.Session().Task();
  if (task.IsReadonlyLogin())
    throw rtl::Exception("只读用户,不能接受数据!");
  // Same-unit sets and an SDMS top unit's tax-office sets alike.
  if (task.Context().IsSameUnitDataSet())
    throw rtl::Exception("只读数据集，不能读入数据！");
  form.PostChanges();
}

namespace {

// The context keeps a pointer to the host, so the host must outlive it. Without an open task,
// context.task is left at its default.
wizards::TLoadDataContext ContextOf(runtime::ICommandHost &form) {
  runtime::ICommandHost *f = &form;
  wizards::TLoadDataContext context;
  if (form.IsTaskOpen())
    context.task = &form.Session().Task();
  // Runs later than this function, so it asks again whether a task is open and fetches the book
  // anew instead of holding on to either.
  context.refresh = [f] {
    if (!f->IsTaskOpen())
      return;
    f->DataSets().FillPeriodCombo();
    f->RefreshUnitList();
    sheet::model::TBookModel &book = f->Session().Book();
    if (sheet::model::TBookSheet *sheet = book.CurrentSheet())
      book.ReloadSheetData(*sheet, false);
    book.RebuildTabs();
  };
  return context;
}

// Data sets are the directories directly under the data root; plain files there are skipped, and a
// root that can't be listed gives no names.
std::vector<std::string> DataSetNames(taskmodel::TTask &task) {
  std::vector<std::string> names;
  if (const auto entries = fs::ListDir(task.Paths().DataRootPath()))
    for (const fs::DirEntry &entry : *entries)
      if (entry.isDirectory)
        names.push_back(entry.name);
  return names;
}

void ImportDataSet(runtime::ICommandHost &form) {
  CheckMayLoad(form);
  std::string package;
  if (!controls::AskOpenFileName(form.Owner(), "", "数据集文件|*.EXG", package, ""))
    return;
  std::vector<std::string> files;
  // The list may be filled even when the answer is false, so the clean-up below depends on the
  // list and not on this result.
  const bool prepared = PrepareDataSetImport(form, package, files);
  bool failed = false;
  if (prepared) {
    try {
      wizards::RunImportDatasetWizard(ContextOf(form), files, form.Owner());
    } catch (...) {
      // The unpacked packages stay for a look; the next import replaces them.
      failed = true;
      throw;
    }
  }
  // Also reached after a refused preparation. The folder is taken from the first file's path; an
  // empty list means there is nothing to remove.
  if (!failed && !files.empty())
    wizards::DeleteFolderTree(common::ExtractFilePath(files.front()), false);
}

} // namespace

bool PrepareDataSetImport(runtime::ICommandHost &form, const std::string &package,
                          std::vector<std::string> &files) {
  // Cleared first, so that a failed unpacking leaves the caller no stale path whose folder it
  // would delete.
  files.clear();
  // Returns false so that a refusal is a single return statement. An empty message skips the error
  // box, but the termination notice still appears.
  const auto stop = [&form](const std::string &message) {
    if (!message.empty())
      controls::ShowError(message, form.Owner());
    controls::ShowInfoBox("警告", "数据集导入终止", form.Owner());
    return false;
  };
  wizards::TDataSetPackage unpacked;
  try {
    unpacked = wizards::PrepareDataSetPackage(package);
  } catch (const rtl::Exception &e) {
    return stop(e.Message);
  }
  // Handed over before the checks that follow: if one of them ends the import, the caller can
  // still find the unpacked folder.
  files = unpacked.Files;
  if (!form.IsTaskOpen())
    return stop("");
  taskmodel::TTask &task = form.Session().Task();
  std::string name = unpacked.DataSetName;
  const std::vector<std::string> existing = DataSetNames(task);
  const auto exists = [&existing](const std::string &n) {
    for (const std::string &e : existing)
      if (gbk::SameText(e, n))
        return true;
    return false;
  };
  QMessageBox append(QMessageBox::Question, gbk::ToQString("已存在同名数据集合"),
                     gbk::ToQString("是否追加到已有同名数据集"), QMessageBox::Yes | QMessageBox::No,
                     form.Owner());
  // The question is run only when the name is taken. Either the dialog's result or the clicked
  // button may report Yes; anything else leads to asking for another name.
  if (exists(name) && common::widgets::RunDialog(append) != QMessageBox::Yes &&
      append.clickedButton() != append.button(QMessageBox::Yes)) {
    rtl::TStringList offered;
    for (const std::string &e : existing)
      offered.Add(e);
    name = units::forms::AskDatasetName(&offered, nullptr, {}, form.Owner());
    if (name.empty())
      return stop("终止导入");
  }
  // The switch has the last word: its false is passed on without going through stop.
  return form.DataSets().ChangeDir(name);
}

// The handlers hold a plain pointer to the registry's host, which must therefore live as long as
// they can be called.
void InstallLoadDataCommands(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &form = registry.Host();
  runtime::ICommandHost *f = &form;
  registry.Install("aloaddata", [f] {
    CheckMayLoad(*f);
    wizards::RunLoadDataWizard(ContextOf(*f), f->Owner());
  });
  registry.Install("adataGroupInport", [f] { ImportDataSet(*f); });
  // A data package picked in the task search.
  f->DataPackageLoader = [f](const std::string &package) {
    CheckMayLoad(*f);
    wizards::TLoadDataContext context = ContextOf(*f);
    context.package = package;
    wizards::RunLoadDataWizard(std::move(context), f->Owner());
  };
}

} // namespace exchange::forms
