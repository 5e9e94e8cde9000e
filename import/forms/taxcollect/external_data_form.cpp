/*
 * Runs the import of external data as a dialog in which the wizard_ model owns the page, the
 * folder and the ticked files, and the widgets mirror it. Button handlers first copy what the user
 * typed or ticked into the model, then let the model move, and ShowPage redraws from it. Start is
 * the long step: it stays inside the model's import while the progress panel's Cancelled flag and
 * cancelAsked_ carry a cancel request made meanwhile. When the import returns, the dialog either
 * closes or stays to show the counts.
 */
#include "import/forms/taxcollect/external_data_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/wizard_progress.h"
#include "import/forms/import_window_host.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"

namespace import {

namespace {

// Stacks the widgets from top to bottom; the one at zero-based position stretchAt takes the spare
// height. With 2, the folder page gives it to its third widget, the list.
QWidget *ExternalPage(QWidget *owner, std::initializer_list<QWidget *> widgets, int stretchAt) {
  auto *page = new QWidget(owner);
  auto *layout = new QVBoxLayout(page);
  int at = 0;
  for (QWidget *widget : widgets)
    layout->addWidget(widget, at++ == stretchAt ? 1 : 0);
  return page;
}

} // namespace

TfrmImportData::TfrmImportData(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                               QWidget *owner)
    : QDialog(owner), wizard_(task, tables) {
  setWindowTitle(gbk::ToQString("导入外部数据"));
  auto *layout = new QVBoxLayout(this);
  // Pages must be added in the order of TExternalPage, because ShowPage and Start cast that enum
  // straight to a stack index.
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_, 1);

  // "PAGE_NOTE"
  note_ = new QPlainTextEdit(this);
  note_->setReadOnly(true);
  note_->setPlainText(gbk::ToQString(TExternalDataWizard::NoteText()));
  pages_->addWidget(ExternalPage(
      this,
      {new QLabel(gbk::ToQString("请阅读数据格式导入说明,拖动滚动条浏览下面的内容"), this), note_},
      1));

  // "PAGE_SLTDIR"
  prompt_ = new QLabel(this);
  auto *box = new QWidget(this);
  auto *row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  folder_ = new QLineEdit(box);
  auto *browse = new QPushButton(QStringLiteral("..."), box);
  row->addWidget(folder_, 1);
  row->addWidget(browse);
  folders_ = new QListWidget(this);
  pages_->addWidget(ExternalPage(this, {prompt_, box, folders_}, 2));

  // "PAGE_SLTFILES"
  listed_ = new QLabel(this);
  files_ = new QListWidget(this);
  auto *ticks = new QWidget(this);
  auto *tickRow = new QHBoxLayout(ticks);
  tickRow->setContentsMargins(0, 0, 0, 0);
  all_ = new QPushButton(gbk::ToQString("全选"), ticks);
  none_ = new QPushButton(gbk::ToQString("全不选"), ticks);
  tickRow->addWidget(all_);
  tickRow->addWidget(none_);
  tickRow->addStretch();
  pages_->addWidget(ExternalPage(this, {listed_, files_, ticks}, 1));

  // "PAGE_PROGRESS"
  progress_ = new controls::TfrmVclProgress2(this);
  pages_->addWidget(ExternalPage(this, {progress_}, 0));

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  back_ = new QPushButton(gbk::ToQString("上一步"), this);
  next_ = new QPushButton(gbk::ToQString("下一步"), this);
  start_ = new QPushButton(gbk::ToQString("开始"), this);
  cancel_ = new QPushButton(gbk::ToQString("取消"), this);
  for (QPushButton *button : {back_, next_, start_, cancel_})
    buttons->addWidget(button);
  layout->addLayout(buttons);

  const auto tickAll = [this](bool ticked) {
    for (int i = 0; i < files_->count(); ++i)
      files_->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
  };
  connect(all_, &QPushButton::clicked, this, [tickAll] { tickAll(true); });
  connect(none_, &QPushButton::clicked, this, [tickAll] { tickAll(false); });
  // The typed path is taken first, so the subfolder is entered from what the box shows. The item's
  // text is used before ShowFolders, whose clear deletes the item.
  connect(folders_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
    TakeFolder();
    wizard_.EnterFolder(gbk::FromQString(item->text()));
    ShowFolders();
  });
  connect(folder_, &QLineEdit::editingFinished, this, [this] {
    TakeFolder();
    ShowFolders();
  });
  connect(browse, &QPushButton::clicked, this, [this] {
    // chosen goes in as the current folder and comes back as the pick; a cancelled chooser leaves
    // the model's folder alone.
    std::string chosen = gbk::FromQString(folder_->text());
    if (controls::AskFolder(this, "选择数据包目录", {}, chosen, chosen)) {
      wizard_.Folder = chosen;
      ShowFolders();
    }
  });
  connect(back_, &QPushButton::clicked, this, [this] { Back(); });
  connect(next_, &QPushButton::clicked, this, [this] { Next(); });
  connect(start_, &QPushButton::clicked, this, [this] { Start(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
  resize(560, 440);
  // Comes last, since it touches buttons and labels created above.
  ShowPage();
}

int TfrmImportData::PageIndex() const {
  return pages_->currentIndex();
}

void TfrmImportData::TakeFolder() {
  wizard_.Folder = gbk::FromQString(folder_->text());
}

// Writes the model's folder back to the box, because entering a subfolder or browsing changes it
// there, then lists the subfolders afresh.
void TfrmImportData::ShowFolders() {
  folder_->setText(gbk::ToQString(wizard_.Folder));
  folders_->clear();
  for (const std::string &name : wizard_.SubFolders())
    folders_->addItem(gbk::ToQString(name));
}

void TfrmImportData::ShowPage() {
  const TExternalPage page = wizard_.Page();
  pages_->setCurrentIndex(static_cast<int>(page));
  back_->setVisible(page == TExternalPage::SltDir || page == TExternalPage::SltFiles);
  next_->setVisible(page == TExternalPage::Note || page == TExternalPage::SltDir);
  // One button starts the import on the files page and closes the dialog after it, so it must stay
  // visible whenever Done is set.
  start_->setVisible(page == TExternalPage::SltFiles || wizard_.Done);
  start_->setText(gbk::ToQString(wizard_.Done ? "完成" : "开始"));
  cancel_->setVisible(!wizard_.Done);
  if (page == TExternalPage::SltDir) {
    prompt_->setText(gbk::ToQString(wizard_.DirPrompt()));
    ShowFolders();
  } else if (page == TExternalPage::SltFiles) {
    listed_->setText(gbk::ToQString(wizard_.ListedFolder()));
    files_->clear();
    // Row i of the list stands for Files[i]; Start copies the ticks back by that index, so neither
    // side may be sorted or filtered alone.
    for (const TExternalFile &file : wizard_.Files) {
      auto *item = new QListWidgetItem(gbk::ToQString(file.Name), files_);
      item->setCheckState(file.Ticked ? Qt::Checked : Qt::Unchecked);
    }
  }
}

void TfrmImportData::Next() {
  if (wizard_.Page() == TExternalPage::SltDir)
    TakeFolder();
  // The model refuses a step by throwing; returning before ShowPage leaves the page and the typed
  // text as they were.
  try {
    wizard_.Next();
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
    return;
  }
  ShowPage();
}

void TfrmImportData::Back() {
  if (wizard_.Page() == TExternalPage::SltDir)
    TakeFolder();
  wizard_.Back();
  ShowPage();
}

void TfrmImportData::Start() {
  // After a finished import the same button closes the dialog with an accepted result.
  if (wizard_.Done) {
    accept();
    return;
  }
  if (wizard_.Page() != TExternalPage::SltFiles)
    return;
  for (int i = 0; i < files_->count() && i < static_cast<int>(wizard_.Files.size()); ++i)
    wizard_.Files[static_cast<std::size_t>(i)].Ticked =
        files_->item(i)->checkState() == Qt::Checked;
  // Switched by hand, since the model's import holds this call until it ends and ShowPage comes
  // only afterwards.
  pages_->setCurrentIndex(static_cast<int>(TExternalPage::Progress));
  back_->hide();
  start_->hide();
  progress_->Cancelled = false;
  controls::ShowSecondBar(progress_, true);
  TImportWindowHost questions(this);
  wizard_.Start(questions, progress_->MainProgress());
  for (const std::string &line : wizard_.Log)
    progress_->Memo1->appendPlainText(gbk::ToQString(line));
  // Leaves before the summary and ShowPage, so a cancelled run ends with a rejected result.
  if (wizard_.Closed || cancelAsked_) {
    reject();
    return;
  }
  progress_->lblState->setText(gbk::ToQString("导入完毕:" + std::to_string(wizard_.Imported) +
                                              "条记录导入," + std::to_string(wizard_.Failed) +
                                              "条记录写入失败文件。"));
  ShowPage();
}

void TfrmImportData::Cancel() {
  if (!wizard_.Running) {
    reject();
    return;
  }
  // The dialog closes once the import has returned, whatever the answer.
  cancelAsked_ = true;
  if (controls::AskYesNo(ExternalCancelQuestion, this))
    progress_->Cancelled = true;
}

} // namespace import
