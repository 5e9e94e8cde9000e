/*
 * Shows a folder's .txt and .dbf tables as a tick list and imports the ticked ones into the task.
 * ListFiles fills the list and fixes the folder in listed_; Start builds full paths from that
 * folder and the ticked names, then runs the importer inside the call. busy_ and finished_ decide
 * what the two buttons do: before a run they start or close, during it the cancel button asks
 * first, and afterwards the start button closes the dialog.
 */
#include "import/taxcollect/external_data_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/wizard_progress.h"
#include "import/import_window_host.h"
#include "import/taxcollect/tax_collection_import.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"

namespace import {

std::string TExternalDataModel::KeptFolder() {
  return common::system::GetSystemConfig().ValueOf(CsvDataPathKey);
}

std::vector<std::string> TExternalDataModel::CheckedFiles(const std::string &folder) {
  const std::string trimmed = rtl::Trim(folder);
  if (trimmed.empty())
    throw rtl::Exception("请先选择外部数据包的存放目录!");
  if (!fs::DirectoryExists(trimmed))
    throw rtl::Exception(trimmed + "不存在!");
  std::vector<std::string> names;
  // A listing that fails counts as an empty one, so it ends in the "no files" message below.
  for (const fs::DirEntry &entry : fs::ListDir(trimmed).value_or(std::vector<fs::DirEntry>{})) {
    // Comparing in lower case lets "A.TXT" and "b.Dbf" through; a folder whose name ends in ".txt"
    // is left out by the isDirectory test.
    const std::string lower = rtl::LowerCase(entry.name);
    if (!entry.isDirectory && (lower.ends_with(".txt") || lower.ends_with(".dbf")))
      names.push_back(entry.name);
  }
  if (names.empty())
    throw rtl::Exception(trimmed + "下找不到任何可以导入的文件!");
  return names;
}

TfrmImportData::TfrmImportData(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                               QWidget *owner)
    : QDialog(owner), task_(task), tables_(tables) {
  setWindowTitle(gbk::ToQString("导入外部数据"));
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(
      new QLabel(gbk::ToQString("你想将哪个目录下的数据导入到" +
                                task.Context().BbqCaption(task.Context().CurrentBbq) + "下?"),
                 this));
  // Made without a parent; addLayout below hands the row to the main layout, which then owns it.
  // The two other button rows work the same way.
  auto *row = new QHBoxLayout;
  folder_ = new QLineEdit(gbk::ToQString(TExternalDataModel::KeptFolder()), this);
  auto *browse = new QPushButton(QStringLiteral("..."), this);
  auto *list = new QPushButton(gbk::ToQString("列出文件"), this);
  row->addWidget(folder_, 1);
  row->addWidget(browse);
  row->addWidget(list);
  layout->addLayout(row);
  files_ = new QListWidget(this);
  layout->addWidget(files_, 1);
  auto *ticks = new QHBoxLayout;
  auto *all = new QPushButton(gbk::ToQString("全选"), this);
  auto *none = new QPushButton(gbk::ToQString("全不选"), this);
  ticks->addWidget(all);
  ticks->addWidget(none);
  ticks->addStretch();
  layout->addLayout(ticks);
  progress_ = new controls::TfrmVclProgress2(this);
  layout->addWidget(progress_, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  start_ = new QPushButton(gbk::ToQString("开始"), this);
  cancel_ = new QPushButton(gbk::ToQString("取消"), this);
  buttons->addWidget(start_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  // The button handlers hold copies of this lambda, because the local one is gone when the
  // constructor returns. It captures only the dialog, which is also the context of the
  // connections, so they end with it.
  const auto tickAll = [this](Qt::CheckState state) {
    for (int i = 0; i < files_->count(); ++i)
      files_->item(i)->setCheckState(state);
  };
  connect(all, &QPushButton::clicked, this, [tickAll] { tickAll(Qt::Checked); });
  connect(none, &QPushButton::clicked, this, [tickAll] { tickAll(Qt::Unchecked); });
  connect(list, &QPushButton::clicked, this, [this] { ListFiles(); });
  connect(browse, &QPushButton::clicked, this, [this] {
    std::string chosen = gbk::FromQString(folder_->text());
    // The box is rewritten and the files are listed when a folder was chosen; backing out leaves
    // the box and the present list alone.
    if (controls::AskFolder(this, "选择数据包目录", {}, chosen, chosen)) {
      folder_->setText(gbk::ToQString(chosen));
      ListFiles();
    }
  });
  connect(start_, &QPushButton::clicked, this, [this] { Start(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
  resize(560, 520);
}

void TfrmImportData::ListFiles() {
  files_->clear();
  // An empty listed_ means that there is nothing to import, and Start returns on it. It is cleared
  // before the check, so a refused folder cannot leave the previous one active.
  listed_.clear();
  try {
    const std::string folder = rtl::Trim(gbk::FromQString(folder_->text()));
    for (const std::string &name : TExternalDataModel::CheckedFiles(folder)) {
      auto *item = new QListWidgetItem(gbk::ToQString(name), files_);
      item->setCheckState(Qt::Checked);
    }
    // The folder is fixed here with a closing backslash, "D:\data" becoming "D:\data\". Text typed
    // into the box later has no effect on Start until the files are listed again.
    listed_ = folder.ends_with('\\') ? folder : folder + "\\";
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
  }
}

void TfrmImportData::Start() {
  // After a run the same button reads "完成", so a click closes the dialog as accepted and does not
  // import again.
  if (finished_) {
    accept();
    return;
  }
  if (busy_ || listed_.empty())
    return;
  std::vector<std::string> chosen;
  for (int i = 0; i < files_->count(); ++i)
    if (files_->item(i)->checkState() == Qt::Checked)
      chosen.push_back(listed_ + gbk::FromQString(files_->item(i)->text()));
  if (chosen.empty())
    return;
  // The folder is kept before the import begins, so it is remembered even when the run is
  // cancelled or fails.
  common::system::GetSystemConfig().SetValue(CsvDataPathKey, listed_);
  TImportWindowHost questions(this);
  TZgdbImport importer(task_, tables_, questions);
  importer.Files = chosen;
  importer.Progress = progress_->MainProgress();
  start_->setEnabled(false);
  // The flag is cleared before the run, so that an earlier cancel cannot stop this one. busy_ is
  // set before Run as well, because Cancel reads it to choose between closing and asking.
  progress_->Cancelled = false;
  busy_ = true;
  bool stopped = false;
  try {
    importer.Run();
    progress_->lblState->setText(gbk::ToQString("导入完毕:" + std::to_string(importer.Imported) +
                                                "条记录导入," + std::to_string(importer.Failed) +
                                                "条记录写入失败文件。"));
  } catch (const rtl::ECancelException &) {
    // A cancel is noted here and acted on after busy_ is reset. This handler stands before the
    // general one, so a cancel is not written to the memo as an error.
    stopped = true;
  } catch (const rtl::Exception &e) {
    progress_->Memo1->appendPlainText(gbk::ToQString(e.Message));
  }
  busy_ = false;
  if (stopped) {
    reject();
    return;
  }
  // A run that ended with an error message also counts as finished: the dialog stays open with the
  // memo readable, and another import needs a new dialog.
  finished_ = true;
  start_->setEnabled(true);
  start_->setText(gbk::ToQString("完成"));
  cancel_->setEnabled(false);
}

void TfrmImportData::Cancel() {
  if (!busy_) {
    reject();
    return;
  }
  // Agreeing sets just the flag and leaves the dialog open. It closes in Start, once the importer
  // has ended with ECancelException.
  if (controls::AskYesNo(ExternalCancelQuestion, this))
    progress_->Cancelled = true;
}

} // namespace import
