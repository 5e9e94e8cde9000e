/*
 * Runs a two-page dialog that either packs a task folder into a package file or unpacks a package
 * into a folder, the mode being fixed at construction by backup_. Next checks the inputs and
 * switches to the progress page, where BackupTask or RestoreTask calls the free function of the
 * same name with progress_ as its display. Complete then closes the dialog, after an optional
 * package test or task registration. busy_ tells CancelClicked whether an operation is running,
 * and package_ and restoreTarget_ carry the result from the run to Complete. Questions, messages
 * and registration go through the callbacks in host_.
 */
#include "exchange/maintenance/backup_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <climits>

#include "common/files/file_info.h"
#include "common/files/file_paths.h"
#include "common/files/folder_tree.h"
#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/frm_wait.h"
#include "exchange/maintenance/task_backup.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace exchange::maintenance {

namespace {

// One setting serves both modes: the folder of a chosen backup file and the folder chosen as
// restore target are stored under the same key, so each mode's file dialogs start where the last
// choice was made.
constexpr const char *kBackupDirKey = "backup.taskbakdir";
constexpr const char *kPackageFilter = "备份文件(*.PAK)|*.PAK";

QString Q(std::string_view text) {
  return gbk::ToQString(text);
}

// A path field's text in the form the browse buttons give.
std::string BackupFormPathOf(const QLineEdit *edit) {
  return common::TypedPath(gbk::FromQString(edit->text()));
}

// An empty stored value counts as not set, and the task directory setting is used instead.
std::string BackupFolderSetting() {
  const std::string stored = common::system::GetSystemConfig().ValueOf(kBackupDirKey);
  return stored.empty() ? common::system::ReadSystemSetting("Taskdir") : stored;
}

void StoreBackupFolder(const std::string &folder) {
  common::system::GetSystemConfig().SetValue(kBackupDirKey, folder);
}

} // namespace

// The returned function keeps the bare owner pointer, so the window must outlive every call. Any
// answer other than Yes, closing the box included, counts as a refusal.
std::function<bool(const std::string &)> QuestionBox(QWidget *owner) {
  return [owner](const std::string &question) {
    return common::widgets::ShowMessageBox(question, "请确定", lib::MB_YESNO | lib::MB_ICONQUESTION,
                                           owner) == lib::IDYES;
  };
}

std::function<void(const std::string &)> InformationBox(QWidget *owner) {
  return [owner](const std::string &text) {
    common::widgets::ShowMessageBox(text, "信息", lib::MB_ICONINFORMATION, owner);
  };
}

std::function<void(const std::string &)> ErrorBox(QWidget *owner) {
  return [owner](const std::string &text) { controls::ShowError(text, owner); };
}

// Sets the three message callbacks and leaves the other members as they are. Call it before the
// host is handed to the form, which keeps its own copy.
void UseMessageBoxes(TBackupHost &host, QWidget *owner) {
  host.ask = QuestionBox(owner);
  host.inform = InformationBox(owner);
  host.error = ErrorBox(owner);
}

// Builds both pages for either mode. Edit_file_Fn changes meaning with the mode: it holds the
// package file to write in a backup and the existing parent folder to unpack into in a restore.
TFormBackup::TFormBackup(bool backup, TBackupHost host, QWidget *parent)
    : QDialog(parent), backup_(backup), host_(std::move(host)) {
  setWindowTitle(Q(backup_ ? "备份任务" : "恢复任务"));
  notebook_ = new QStackedWidget(this);

  // Page "file".
  auto *file = new QWidget;
  auto *Label13 = new QLabel(Q(backup_ ? "备份指定任务" : "恢复指定任务"), file);
  auto *Label15 =
      new QLabel(Q(backup_ ? "请选择要备份的任务：" : "请选择要恢复的任务备份文件："), file);
  auto *LabelUp = new QLabel(Q(backup_ ? "待备份的任务：" : "待恢复的任务备份文件："), file);
  auto *LabelDown = new QLabel(Q(backup_ ? "备份文件：" : "恢复到目录："), file);
  // Both upper inputs are created in each mode, so methods can use either pointer without a test.
  // The one not needed is hidden further down: Edit_file_Dir for a backup, ComboTask for a
  // restore.
  ComboTask = new QComboBox(file);
  ComboTask->setEditable(true);
  Edit_file_Dir = new QLineEdit(file);
  Edit_file_Fn = new QLineEdit(file);
  auto *browseUp = new QPushButton(Q("浏览..."), file);
  auto *browseDown = new QPushButton(Q("浏览..."), file);
  NoteStaticText = new QLabel(file);
  NoteStaticText->setWordWrap(true);
  auto *filepath_Btn_Next = new QPushButton(Q("下一步(&N) >"), file);
  auto *up = new QHBoxLayout;
  up->addWidget(ComboTask, 1);
  up->addWidget(Edit_file_Dir, 1);
  up->addWidget(browseUp);
  auto *down = new QHBoxLayout;
  down->addWidget(Edit_file_Fn, 1);
  down->addWidget(browseDown);
  auto *fileLayout = new QVBoxLayout(file);
  for (QLabel *label : {Label13, Label15, LabelUp})
    fileLayout->addWidget(label);
  fileLayout->addLayout(up);
  fileLayout->addWidget(LabelDown);
  fileLayout->addLayout(down);
  fileLayout->addWidget(NoteStaticText);
  fileLayout->addStretch();
  fileLayout->addWidget(filepath_Btn_Next, 0, Qt::AlignRight);
  (backup_ ? Edit_file_Dir : static_cast<QWidget *>(ComboTask))->hide();

  // Page "progress".
  auto *progressPage = new QWidget;
  Label10 = new QLabel(Q(backup_ ? "备份指定任务" : "恢复指定任务"), progressPage);
  Label14 =
      new QLabel(Q(backup_ ? "正在备份任务，请稍等..." : "正在恢复任务，请稍等..."), progressPage);
  auto *Panel8 = new QWidget(progressPage);
  Btn_Progress_Complete = new QPushButton(Q(" 完成(&O) "), progressPage);
  CheckOpenTask =
      new QCheckBox(Q(backup_ ? "测试备份包是否完整" : "恢复成功后注册该任务"), progressPage);
  // Stays hidden until a run succeeds. Complete reads the hidden state as "nothing to test or
  // register", so it must not be shown earlier.
  CheckOpenTask->hide();
  auto *progressLayout = new QVBoxLayout(progressPage);
  progressLayout->addWidget(Label10);
  progressLayout->addWidget(Label14);
  progressLayout->addWidget(Panel8, 1);
  auto *completeRow = new QHBoxLayout;
  completeRow->addWidget(CheckOpenTask);
  completeRow->addStretch();
  completeRow->addWidget(Btn_Progress_Complete);
  progressLayout->addLayout(completeRow);
  // The page has to exist before the TFrmWait that is built on it.
  ProgressPage = new controls::TWaitPage(Panel8);
  controls::PlaceWaitPage(ProgressPage, Panel8);
  progress_ = std::make_unique<controls::TFrmWait>(ProgressPage);
  progress_->SetCancelButton(false, {});
  progress_->ShowTimeLeft(false);

  // The order of these calls gives the page indexes: 0 is the input page and 1 the progress page,
  // which ShowProgressPage selects by number.
  notebook_->addWidget(file);
  notebook_->addWidget(progressPage);
  Btn_Cancel = new QPushButton(Q("取消(&C)"), this);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(notebook_, 1);
  layout->addWidget(Btn_Cancel, 0, Qt::AlignRight);
  resize(480, 360);

  // taskFolders_ runs parallel to the combo items: entry i is the folder of item i, so both must
  // be filled together and in the same order. A file name "D:\Jobs\A\TASK.PRJ" is stored as
  // "D:\Jobs\A". Without a registry the list stays empty and a path can still be typed.
  if (backup_ && host_.registry != nullptr) {
    for (int i = 0; i < host_.registry->Count(); ++i) {
      const units::TTaskEntry &entry = host_.registry->GetItem(i);
      ComboTask->addItem(Q(entry.Caption));
      taskFolders_.push_back(
          common::ExcludeTrailingBackslash(common::ExtractFilePath(entry.FileName)));
    }
  }
  ComboTask->setCurrentIndex(ComboTask->count() > 0 ? 0 : -1);

  // The signals are connected after the list is filled and its first item selected, so filling
  // does not trigger UpdateDiskSpaceNote, which measures a whole folder.
  connect(filepath_Btn_Next, &QPushButton::clicked, this, [this] { Next(); });
  connect(Btn_Progress_Complete, &QPushButton::clicked, this, [this] { Complete(); });
  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { CancelClicked(); });
  connect(browseUp, &QPushButton::clicked, this, [this] { backup_ ? BrowseTask() : BrowseFile(); });
  connect(browseDown, &QPushButton::clicked, this,
          [this] { backup_ ? BrowseFile() : BrowseTarget(); });
  connect(Edit_file_Fn, &QLineEdit::textChanged, this, [this] { UpdateDiskSpaceNote(); });
  connect(ComboTask, &QComboBox::currentTextChanged, this, [this] { UpdateDiskSpaceNote(); });
}

// Defined here because the header only forward-declares TFrmWait, and the unique_ptr needs the
// complete type to delete it.
TFormBackup::~TFormBackup() = default;

// Typing in an editable combo box does not by itself change currentIndex, so the index counts only
// while the text still equals that item's caption. With item 0 selected and the text changed to
// "D:\Other", the index is still 0 but the texts differ, and the typed path is returned.
std::string TFormBackup::SelectedTaskFolder() const {
  const int index = ComboTask->currentIndex();
  if (index >= 0 && index < static_cast<int>(taskFolders_.size()) &&
      ComboTask->currentText() == ComboTask->itemText(index))
    return taskFolders_[static_cast<std::size_t>(index)];
  return common::TypedPath(gbk::FromQString(ComboTask->currentText()));
}

std::string DiskSpaceNote(const std::string &target, const std::string &taskFolder) {
  // For "D:\Bak\a.PAK" the colon is at 1, the drive is "D" and the root "D:\". Without a colon,
  // substr takes the whole target, which then serves as both drive and root. An empty target, or
  // one that starts with a colon, gives an empty note.
  const std::size_t colon = target.find(':');
  const std::string drive = target.substr(0, colon);
  if (drive.empty())
    return std::string();
  const std::string root = colon == std::string::npos ? drive : drive + ":\\";
  const std::string free = common::SizeText(static_cast<std::int64_t>(common::DiskFreeBytes(root)));
  const std::string used = common::SizeText(common::FolderSize(taskFolder));
  return "磁盘" + drive + "可用空间" + free + ",任务占用" + used +
         ",请确保有足够的磁盘空间产生备份文件!";
}

void TFormBackup::UpdateDiskSpaceNote() {
  const std::string note = DiskSpaceNote(BackupFormPathOf(Edit_file_Fn), SelectedTaskFolder());
  if (!note.empty())
    NoteStaticText->setText(Q(note));
}

void TFormBackup::Next() {
  try {
    backup_ ? NextBackup() : NextRestore();
  } catch (const std::exception &e) {
    // A cancelled operation ends in an exception too; the user asked for it, so no error is shown.
    if (!lib::IsCancelException(e))
      host_.error(e.what());
  }
}

// Missing input is answered with an information box and the focus on the field, while a folder
// that exists but is no task folder throws and reaches the error box through Next. The empty text
// is caught first, before it is resolved to a folder.
void TFormBackup::NextBackup() {
  const auto refuse = [this](const char *text, QWidget *field) {
    host_.inform(text);
    field->setFocus();
  };
  const std::string typed = gbk::FromQString(ComboTask->currentText().trimmed());
  if (typed.empty())
    return refuse("请选择您要备份的任务！", ComboTask);
  const std::string folder = SelectedTaskFolder();
  bool isQrp = false;
  if (!fs::DirectoryExists(folder))
    return refuse("您选择的任务目录不存在！", ComboTask);
  if (!IsTaskFolder(folder, isQrp))
    throw rtl::Exception(folder + "不是一个合法的任务目录，请重新选择一个合法的任务目录！");
  if (BackupFormPathOf(Edit_file_Fn).empty())
    return refuse("请选择备份文件的保存目录！", Edit_file_Fn);
  // Whatever extension was typed is replaced, so the package always gets TaskBackupExt.
  BackupTask(folder, common::ChangeFileExt(BackupFormPathOf(Edit_file_Fn), TaskBackupExt));
}

void TFormBackup::NextRestore() {
  const auto refuse = [this](const std::string &text, QWidget *field) {
    host_.inform(text);
    field->setFocus();
  };
  const std::string package = BackupFormPathOf(Edit_file_Dir);
  // This is the parent folder and must already exist. The task's own folder beneath it is worked
  // out by RestoredTaskFolder.
  const std::string target = BackupFormPathOf(Edit_file_Fn);
  if (package.empty())
    return refuse("请选择待恢复的任务备份文件！", Edit_file_Dir);
  if (!fs::FileExists(package))
    return refuse("文件\"" + fs::ShownPath(package) + "\" 不存在！", Edit_file_Dir);
  if (target.empty())
    return refuse("请选择备份文件的恢复目录！", Edit_file_Fn);
  if (!fs::DirectoryExists(target))
    return refuse("\"" + fs::ShownPath(target) + "\" 不存在！", Edit_file_Dir);
  RestoreTask(package, target);
}

// The operation itself puts its first text on the page.
void TFormBackup::ShowProgressPage() {
  notebook_->setCurrentIndex(1);
  // Finishing is blocked and cancelling allowed for the length of the run; busy_ makes
  // CancelClicked ask first.
  Btn_Progress_Complete->setEnabled(false);
  Btn_Cancel->setEnabled(true);
  busy_ = true;
}

void TFormBackup::BackupTask(const std::string &taskFolder, const std::string &packageFile) {
  // Checked here as well because this method is public and can be called without the checks in
  // NextBackup. It comes before the open-task question, so a refused folder never closes the
  // user's task.
  if (!HasTaskFolderExt(taskFolder))
    throw rtl::Exception(taskFolder + NotATaskText);
  // The comparison ignores case: for "D:\Jobs\A" an open "d:\jobs\a\task.prj" matches. Declining
  // returns before ShowProgressPage, so the input page stays with its entries. On agreement the
  // task is closed before packing starts.
  if (host_.openTaskFile) {
    const std::string open = host_.openTaskFile();
    if (!open.empty() &&
        gbk::SameText(open, common::IncludeTrailingBackslash(taskFolder) + "TASK.PRJ")) {
      if (!host_.ask("您要备份的任务已经打开，您是否要关闭当前任务并继续？"))
        return;
      host_.closeOpenTask();
    }
  }
  // Kept for the package test in Complete.
  package_ = packageFile;
  ShowProgressPage();
  const auto end = [this] {
    Btn_Progress_Complete->setEnabled(true);
    Btn_Cancel->setEnabled(false);
  };
  try {
    // The qualifier selects the free function; the bare name would find this member.
    maintenance::BackupTask(taskFolder, packageFile, progress_.get());
  } catch (...) {
    busy_ = false;
    end();
    reject();
    throw;
  }
  progress_->SetMessage("任务备份成功！");
  progress_->SetDetail("任务备份成功,请按\"完成\"按钮退出！");
  CheckOpenTask->show();
  busy_ = false;
  end();
}

void TFormBackup::RestoreTask(const std::string &packageFile, const std::string &targetParent) {
  // Set before the run, so RestoredFolder() already names the folder while unpacking and also
  // after a failure.
  restoreTarget_ = RestoredTaskFolder(packageFile, targetParent);
  ShowProgressPage();
  try {
    maintenance::RestoreTask(packageFile, targetParent, progress_.get());
  } catch (...) {
    // The check box is still hidden at this point, so after a failed restore the finish button
    // only closes the dialog. The exception goes on to Next, which reports it.
    busy_ = false;
    Btn_Progress_Complete->setEnabled(true);
    Btn_Cancel->setEnabled(false);
    throw;
  }
  progress_->SetMessage("解压缩完成！");
  progress_->SetDetail("解压缩完成,请按\"完成\"按钮退出！");
  Btn_Progress_Complete->setEnabled(true);
  Btn_Cancel->setEnabled(false);
  CheckOpenTask->show();
  busy_ = false;
}

void TFormBackup::Complete() {
  // Disabled first so that a second click cannot start the test again while it runs.
  Btn_Progress_Complete->setEnabled(false);
  busy_ = false;
  if (!CheckOpenTask->isHidden() && CheckOpenTask->isChecked()) {
    try {
      if (backup_) {
        Label10->setText(Q("测试备份包"));
        Label14->setText(Q("正在测试备份包，请稍等..."));
        // The test can be cancelled like the backup itself, so the busy flag and the cancel button
        // are switched on again around it.
        busy_ = true;
        Btn_Cancel->setEnabled(true);
        TestBackupPackage(package_, progress_.get(), host_.loader);
        busy_ = false;
        host_.inform("备份包 " + package_ + " 测试成功！");
        Btn_Cancel->setEnabled(false);
      } else if (host_.registerRestored) {
        hide();
        host_.registerRestored(restoreTarget_);
      }
    } catch (const std::exception &e) {
      busy_ = false;
      // A failed registration must not leave the wizard hidden while its
      // modal loop runs on.
      if (isHidden())
        show();
      // With both buttons back, the user can press finish again to repeat the step, clear the
      // check box to finish without it, or cancel, which closes at once because busy_ is false.
      Btn_Cancel->setEnabled(true);
      Btn_Progress_Complete->setEnabled(true);
      const std::string message =
          backup_ ? std::string("测试备份包失败！\r\n") + e.what() : std::string(e.what());
      host_.error(message);
      return;
    }
  }
  accept();
}

// When idle this simply closes the dialog. During a run, declining the question leaves the
// operation going; agreeing asks it to stop and closes the dialog.
void TFormBackup::CancelClicked() {
  if (busy_) {
    if (!host_.ask("是否取消正在进行的操作？"))
      return;
    progress_->RequestStop();
    // What was being written is removed by the operation when it stops.
  }
  reject();
}

// The folder goes in as edited text, not as a list item, so SelectedTaskFolder resolves it as a
// typed path.
void TFormBackup::BrowseTask() {
  std::string folder;
  if (controls::AskFolder(this, "请选择要备份的任务", common::system::ReadSystemSetting("Taskdir"),
                          {}, folder))
    ComboTask->setEditText(Q(folder));
}

void TFormBackup::BrowseFile() {
  std::string chosen;
  if (backup_) {
    // Proposes a package name from the task text: "D:\Jobs\Press.x\" loses its trailing backslash,
    // becomes "Press.x", then "Press" plus TaskBackupExt. With the backslash left on, the file
    // name part would be empty.
    const std::string proposed =
        common::ChangeFileExt(common::ExtractFileName(common::ExcludeTrailingBackslash(
                                  gbk::FromQString(ComboTask->currentText().trimmed()))),
                              TaskBackupExt);
    if (!controls::AskSaveFileName(this, BackupFolderSetting(), kPackageFilter, chosen, "",
                                   proposed, "PAK"))
      return;
    Edit_file_Fn->setText(Q(chosen));
    StoreBackupFolder(common::ExtractFilePath(chosen));
  } else if (controls::AskOpenFileName(this, BackupFolderSetting(), kPackageFilter, chosen, "")) {
    Edit_file_Dir->setText(Q(chosen));
  }
}

void TFormBackup::BrowseTarget() {
  std::string folder;
  if (!controls::AskFolder(this, "将备份文件到目录：", {}, BackupFolderSetting(), folder))
    return;
  Edit_file_Fn->setText(Q(folder));
  StoreBackupFolder(folder);
}

// taskFolder is used only when no registered tasks are listed; otherwise the first listed task
// stays selected.
void RunTaskBackup(const std::string &taskFolder, TBackupHost host, QWidget *owner) {
  TFormBackup form(true, std::move(host), owner);
  if (form.ComboTask->count() == 0)
    form.ComboTask->setEditText(Q(taskFolder));
  common::widgets::RunDialog(form);
}

// The package path is only filled in; the user still picks the target folder and starts the
// restore.
void RunTaskRestore(const std::string &packageFile, TBackupHost host, QWidget *owner) {
  TFormBackup form(false, std::move(host), owner);
  form.Edit_file_Dir->setText(Q(packageFile));
  common::widgets::RunDialog(form);
}

} // namespace exchange::maintenance
