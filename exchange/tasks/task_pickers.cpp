/*
 * Lets the user pick task folders, packages and text files, and decides what a folder means while
 * it is being browsed. The options text is turned into a filter and a rule; PickTaskFile and
 * PickSaveTaskFolder hand both to TTaskFileDialog, which asks the rule when a folder is entered
 * and then browses on, ends with that folder or steps back out. The other task folder pickers
 * prepare options and call those two. Text files and the package to save go through the plain
 * choosers in controls instead.
 */
#include "exchange/tasks/task_pickers.h"

#include <QFileDialog>

#include <functional>

#include "common/files/folder_tree.h"
#include "common/text/name_value_text.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "units/registry/work_folders.h"

namespace exchange::tasks {

namespace {

constexpr const char *kQrpFilter = "任务文件(*.QRP)|*.QRP";
constexpr const char *kWrpFilter = "任务文件(*.WRP)|*.WRP";
constexpr const char *kTextFilter = "文本文件(*.TXT)|*.TXT";
constexpr const char *kPackageFilter = "任务包文件(*.QSK)|*.QSK";

// Only the exact text "true" switches an option on; "TRUE", "1" or an empty value leave it off.
bool PickerOption(const std::string &options, const char *name) {
  return common::FetchParamValue(options, name) == "true";
}

// The folder's last name ends in the extension (".QRP"), any case.
bool FolderHasExt(const std::string &folder, const char *ext) {
  const std::string name = common::ExtractFileName(common::ExcludeTrailingBackslash(folder));
  const std::string_view tail(ext);
  // The name must be longer than the extension: a folder called just ".QRP" is no task, while
  // "A.QRP" has 5 characters against 4 and is one.
  return name.size() > tail.size() &&
         gbk::SameText(std::string_view(name).substr(name.size() - tail.size()), tail);
}

QString PickerNativePath(const std::string &path) {
  return QString::fromUtf8(fs::ToNative(path));
}

// Qt's own file dialog with the hook of the task pickers: entering a
// folder asks the rule what it means, and a save picker refuses a typed
// name that is an existing folder.
class TTaskFileDialog : public QFileDialog {
public:
  TTaskFileDialog(QWidget *owner, const std::string &title, const std::string &startFolder)
      : QFileDialog(owner ? owner : common::widgets::GetOwnerWindow()) {
    // The rules depend on directoryEntered and the overridden accept(), so Qt's own dialog is
    // needed; Qt wants this option set before the other properties.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setWindowTitle(gbk::ToQString(title));
    if (!startFolder.empty())
      setDirectory(PickerNativePath(startFolder));
    connect(this, &QFileDialog::directoryEntered, this,
            [this](const QString &dir) { Entered(fs::FromNative(dir.toStdString())); });
  }

  std::function<TEnteredFolder(const std::string &folder)> onEntered;
  bool refusesTypedFolders = false;

  // The result: what was accepted, else the folder picked by entering it.
  std::string Run() {
    // A folder picked by entering it closes the dialog through reject(), so it arrives here as not
    // accepted and is found in picked_. After a real cancel picked_ is still empty, and so is the
    // result.
    if (common::widgets::RunDialog(*this) == QDialog::Accepted) {
      const QStringList chosen = selectedFiles();
      if (!chosen.isEmpty())
        return fs::FromNative(chosen.front().toStdString());
    }
    return picked_;
  }

  void accept() override {
    const QStringList chosen = selectedFiles();
    if (refusesTypedFolders && !chosen.isEmpty() &&
        SavePickerRefusesTypedName(fs::FromNative(chosen.front().toStdString()))) {
      controls::ShowError(TaskExistsText, this);
      // Returning without the base call keeps the dialog open, so the user can type another name.
      return;
    }
    QFileDialog::accept();
  }

private:
  void Entered(const std::string &folder) {
    switch (onEntered ? onEntered(folder) : TEnteredFolder::Browse) {
    case TEnteredFolder::Pick:
      picked_ = common::ExcludeTrailingBackslash(folder);
      // accept() would put the current selection through the typed-name check and Qt's own checks;
      // reject() just closes, and Run returns picked_.
      reject();
      break;
    case TEnteredFolder::Refuse:
      // Moves back to the parent, so the dialog does not stay inside the existing task. The
      // separator is stripped first, or the path part of "D:\T\A.QRP\" would be the same folder
      // again.
      setDirectory(
          PickerNativePath(common::ExtractFilePath(common::ExcludeTrailingBackslash(folder))));
      controls::ShowError(TaskExistsText, this);
      break;
    case TEnteredFolder::Browse:
      break;
    }
  }

  std::string picked_;
};

} // namespace

std::string OpenTaskPickerFilter(const std::string &options) {
  const bool package = PickerOption(options, "package");
  const bool wrp = PickerOption(options, "haswrp");
  if (package && wrp)
    return "任务文件(*.WRP,*.QRP,*.WSK,*.QSK)|*.WRP;*.QRP;*.WSK;*.QSK";
  if (package)
    return "任务文件(*.QRP,*.QSK)|*.QRP;*.QSK";
  if (wrp)
    return "任务文件(*.WRP;*.QRP)|*.WRP;*.QRP";
  return kQrpFilter;
}

// The two flags add up as bits, which SavePickerEnteredFolder tests one by one: both together give
// 1 + 2 = 3.
int SaveTaskFilterOption(const std::string &options) {
  return (PickerOption(options, "hasqrp") ? 1 : 0) + (PickerOption(options, "haswrp") ? 2 : 0);
}

std::string SaveTaskPickerFilter(int filterOption) {
  switch (filterOption) {
  case 1:
    return kQrpFilter;
  case 2:
    return kWrpFilter;
  case 3:
    return std::string(kWrpFilter) + "|" + kQrpFilter;
  // With neither kind the empty text makes PickSaveTaskFolder set no name filter.
  default:
    return std::string();
  }
}

std::string TaskPickerStartFolder(const std::string &initialFolder,
                                  const std::string &defaultFolder) {
  std::string folder = initialFolder.empty() ? defaultFolder : initialFolder;
  // Inside a task the dialog would show its inner folders; it starts
  // beside the outermost task folder instead.
  std::string up = common::ExcludeTrailingBackslash(folder);
  // Each match overwrites the one before, so the outermost wins: from "D:\T\A.QRP\B.WRP\x" the
  // folder first becomes "D:\T\A.QRP\" and then "D:\T\". Without a match the start folder is
  // returned as it was.
  while (!up.empty()) {
    if (FolderHasExt(up, ".QRP") || FolderHasExt(up, ".WRP"))
      folder = common::ExtractFilePath(up);
    const std::string parent = common::ExcludeTrailingBackslash(common::ExtractFilePath(up));
    // At a root the parent stops getting shorter; without this test the loop might not end.
    if (parent.size() >= up.size())
      break;
    up = parent;
  }
  return folder;
}

TEnteredFolder OpenPickerEnteredFolder(const std::string &folder, const std::string &options) {
  if (FolderHasExt(folder, ".QRP") ||
      (PickerOption(options, "haswrp") && FolderHasExt(folder, ".WRP")))
    return TEnteredFolder::Pick;
  return TEnteredFolder::Browse;
}

TEnteredFolder SavePickerEnteredFolder(const std::string &folder, int filterOption,
                                       bool overwrite) {
  // Only kinds in the filter option count: with option 2 a ".QRP" folder is browsed like an
  // ordinary one, with 3 it is a task.
  const bool isTask = ((filterOption & 1) != 0 && FolderHasExt(folder, ".QRP")) ||
                      ((filterOption & 2) != 0 && FolderHasExt(folder, ".WRP"));
  if (!isTask)
    return TEnteredFolder::Browse;
  return overwrite ? TEnteredFolder::Pick : TEnteredFolder::Refuse;
}

// Tests for an existing folder of whatever name, so an existing task can be chosen for overwriting
// by entering it, but not by typing its name.
bool SavePickerRefusesTypedName(const std::string &path) {
  return fs::DirectoryExists(path);
}

std::string AskOpenTextFile(QWidget *owner, const std::string &initialFolder) {
  // Stays empty unless the chooser fills it in; the chooser's own result is not looked at.
  std::string file;
  controls::AskOpenFileName(owner, initialFolder, kTextFilter, file, "");
  return file;
}

std::string AskSaveTextFile(QWidget *owner, const std::string &initialFolder) {
  std::string file;
  controls::AskSaveFileName(owner, initialFolder, kTextFilter, file, "", "", ".txt");
  return file;
}

std::string AskSaveTaskPackageFile(QWidget *owner, const std::string &proposedName) {
  std::string file;
  controls::AskSaveFileName(owner, units::SystemSetting().Taskdir, kPackageFilter, file, "",
                            proposedName, ".QSK");
  return file;
}

std::string PickTaskFile(QWidget *owner, const std::string &initialFolder,
                         const std::string &options) {
  TTaskFileDialog dialog(owner, common::FetchParamValue(options, "title"),
                         TaskPickerStartFolder(initialFolder, units::SystemSetting().Taskdir));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(controls::FileDialogFilters(OpenTaskPickerFilter(options)));
  // Holding options by reference works because the dialog runs and ends before this function
  // returns.
  dialog.onEntered = [&options](const std::string &folder) {
    return OpenPickerEnteredFolder(folder, options);
  };
  return dialog.Run();
}

std::string PickTaskPackageFile(QWidget *owner, const std::string &initialFolder,
                                const std::string &options) {
  std::string withPackages = options;
  common::StoreParamValue(withPackages, "package", "true");
  return PickTaskFile(owner, initialFolder, withPackages);
}

std::string PickSaveTaskFolder(QWidget *owner, const std::string &initialFolder,
                               const std::string &proposedName, const std::string &options) {
  const int filterOption = SaveTaskFilterOption(options);
  const bool overwrite = PickerOption(options, "overwrite");
  TTaskFileDialog dialog(owner, common::FetchParamValue(options, "title"),
                         TaskPickerStartFolder(initialFolder, units::SystemSetting().Taskdir));
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  const std::string filter = SaveTaskPickerFilter(filterOption);
  if (!filter.empty())
    dialog.setNameFilters(controls::FileDialogFilters(filter));
  if (!proposedName.empty())
    dialog.selectFile(gbk::ToQString(proposedName));
  // Set even with overwrite, which applies to entered folders alone.
  dialog.refusesTypedFolders = true;
  dialog.onEntered = [filterOption, overwrite](const std::string &folder) {
    return SavePickerEnteredFolder(folder, filterOption, overwrite);
  };
  return dialog.Run();
}

std::string PickSaveTaskFolderEx(QWidget *owner, const std::string &initialFolder,
                                 const std::string &proposedName, const std::string &title,
                                 bool overwrite, bool admitNetworkTasks, bool admitTasks) {
  std::string options;
  common::StoreParamValue(options, "title", title);
  common::StoreParamValue(options, "overwrite", overwrite ? "true" : "false");
  common::StoreParamValue(options, "haswrp", admitNetworkTasks ? "true" : "false");
  common::StoreParamValue(options, "hasqrp", admitTasks ? "true" : "false");
  return PickSaveTaskFolder(owner, initialFolder, proposedName, options);
}

std::string PickTaskFolderOfKind(QWidget *owner, const std::string &initialFolder,
                                 const std::string &proposedName, const std::string &kind) {
  // A kind other than QRP or WRP stores nothing, giving filter option 0: no name filter and no
  // folder taken as a task. As overwrite is not set, entering an existing task of the asked kind
  // is refused.
  std::string options;
  if (gbk::SameText(kind, "QRP"))
    common::StoreParamValue(options, "hasqrp", "true");
  else if (gbk::SameText(kind, "WRP"))
    common::StoreParamValue(options, "haswrp", "true");
  return PickSaveTaskFolder(owner, initialFolder, proposedName, options);
}

} // namespace exchange::tasks
