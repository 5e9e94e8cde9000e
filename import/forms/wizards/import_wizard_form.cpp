/*
 * Provides the frame that import wizards share: a stack of pages, the next and cancel buttons, a
 * tick list, a progress page and remembered input values. A derived form builds its own pages,
 * passes them to AddPages, then names the controls to remember in KeepValues. Its Next moves
 * between pages, usually inside Step, and RunImporter finally performs the import and reports how
 * it ended. busy_ is set during that run and changes Cancel from closing the window into asking
 * for a stop.
 */
#include "import/forms/wizards/import_wizard_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/wizard_progress.h"
#include "exchange/wizards/invalid_packages_dialog.h"
#include "import/forms/import_window_host.h"
#include "import/import_engine.h"
#include "import/mapping_files.h"
#include "lib/class/progress.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"

namespace import {

QWidget *WizardColumn(std::initializer_list<QWidget *> widgets) {
  return WizardColumn(std::vector<QWidget *>(widgets));
}

// The layout makes the widgets children of the page, but the page itself has no parent yet, so the
// caller must place it. The stretch keeps the widgets at the top.
QWidget *WizardColumn(const std::vector<QWidget *> &widgets) {
  auto *page = new QWidget;
  auto *layout = new QVBoxLayout(page);
  for (QWidget *widget : widgets)
    layout->addWidget(widget);
  layout->addStretch();
  return page;
}

void ShowWizardRefusal(const std::string &message, QWidget *owner) {
  controls::ShowError(message, owner);
}

void RunWizardDialog(QDialog &dialog) {
  common::widgets::RunDialog(dialog);
}

// The list and progress pages are built here but join the stack only in AddPages, which must run
// before either is shown.
TImportWizardForm::TImportWizardForm(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                                     QWidget *owner)
    : QDialog(owner), task_(task), tables_(tables) {
  listTitle_ = new QLabel;
  list_ = new QTreeWidget;
  list_->setRootIsDecorated(false);
  listPage_ = new QWidget;
  auto *listLayout = new QVBoxLayout(listPage_);
  listLayout->addWidget(listTitle_);
  listLayout->addWidget(list_);
  Progress = new controls::TfrmVclProgress2;
  lblDone = new QLabel(gbk::ToQString("正在复制数据..."));
  progressPage_ = WizardColumn({lblDone, Progress});

  pages_ = new QStackedWidget;
  btnNext = new QPushButton(gbk::ToQString("下一步"));
  btnCancel = new QPushButton(gbk::ToQString("取消"));
  connect(btnNext, &QPushButton::clicked, this, [this] { Next(); });
  connect(btnCancel, &QPushButton::clicked, this, &TImportWizardForm::Cancel);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnNext);
  buttons->addWidget(btnCancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addLayout(buttons);
}

// The form's own pages come first, so their indexes start at 0 whatever shared pages follow.
void TImportWizardForm::AddPages(const std::vector<QWidget *> &pages) {
  for (QWidget *page : pages)
    pages_->addWidget(page);
  pages_->addWidget(listPage_);
  pages_->addWidget(progressPage_);
}

void TImportWizardForm::KeepValues(const std::vector<QWidget *> &controls) {
  kept_ = controls;
  const std::vector<std::string> values = ReadWizardValues(task_);
  // Stops at the shorter of the two lists, so controls without a stored value keep their defaults.
  // A stored "false" does nothing to a radio button: its group changes when another button is
  // checked.
  for (std::size_t i = 0; i < values.size() && i < kept_.size(); ++i) {
    if (auto *edit = qobject_cast<QLineEdit *>(kept_[i]))
      edit->setText(gbk::ToQString(values[i]));
    else if (auto *radio = qobject_cast<QRadioButton *>(kept_[i]); radio && values[i] == "true")
      radio->setChecked(true);
    else if (auto *box = qobject_cast<QCheckBox *>(kept_[i]))
      box->setChecked(values[i] == "true");
  }
}

// Runs however the dialog is closed, so values are remembered after a cancel too. They are written
// in the order of kept_, which is how KeepValues matches them up again.
void TImportWizardForm::done(int result) {
  std::vector<std::string> values;
  for (QWidget *control : kept_) {
    if (auto *edit = qobject_cast<QLineEdit *>(control))
      values.push_back(gbk::FromQString(edit->text()));
    else if (auto *radio = qobject_cast<QRadioButton *>(control))
      values.push_back(radio->isChecked() ? "true" : "false");
    else if (auto *box = qobject_cast<QCheckBox *>(control))
      values.push_back(box->isChecked() ? "true" : "false");
  }
  // A login that may only read keeps no values.
  try {
    // Throws before anything is written; failure to keep the values must not stop the dialog from
    // closing.
    CheckMayWriteImportSettings(task_);
    WriteWizardValues(task_, values);
  } catch (const std::exception &) {
  }
  QDialog::done(result);
}

void TImportWizardForm::ShowPageAt(int index) const {
  pages_->setCurrentIndex(index);
}

// Adds one row per entry in the same order. TakeTicks relies on this, so the entries must not be
// reordered or filtered while the list is shown.
void TImportWizardForm::ShowList(const std::vector<TTickedEntry> &entries, const char *codeTitle,
                                 const char *otherTitle, const char *title) {
  listTitle_->setText(gbk::ToQString(title));
  list_->clear();
  list_->setHeaderLabels({gbk::ToQString(codeTitle), gbk::ToQString(otherTitle)});
  for (const TTickedEntry &entry : entries) {
    auto *item =
        new QTreeWidgetItem(list_, {gbk::ToQString(entry.Code), gbk::ToQString(entry.Caption)});
    item->setCheckState(0, entry.Ticked ? Qt::Checked : Qt::Unchecked);
  }
  pages_->setCurrentWidget(listPage_);
}

void TImportWizardForm::TakeTicks(std::vector<TTickedEntry> &entries) const {
  for (int i = 0; i < list_->topLevelItemCount() && i < static_cast<int>(entries.size()); ++i)
    entries[static_cast<std::size_t>(i)].Ticked =
        list_->topLevelItem(i)->checkState(0) == Qt::Checked;
}

void TImportWizardForm::ShowProgress() {
  pages_->setCurrentWidget(progressPage_);
  btnNext->setEnabled(false);
}

// Only rtl::Exception becomes a message here; other exception types pass through to the caller.
void TImportWizardForm::Step(const std::function<void()> &step) {
  try {
    step();
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
  }
}

// Needs AddPages to have run. The next button stays disabled afterwards, so the window can only be
// closed once the run is over.
void TImportWizardForm::RunImporter(const TImporterMaker &make) {
  ShowProgress();
  TImportWindowHost host(this);
  std::vector<std::string> invalid;
  busy_ = true;
  try {
    std::unique_ptr<TImportData> importer = make(host, Progress->MainProgress());
    try {
      importer->RunImport();
    } catch (...) {
      // The list is copied before the exception leaves this block, because unwinding destroys the
      // importer that owns it.
      invalid = importer->InvalidSources;
      throw;
    }
    invalid = importer->InvalidSources;
    lblDone->setText(gbk::ToQString("复制完毕！"));
  } catch (const std::exception &e) {
    // A stop the user asked for gets no error box, only the aborted label.
    if (!lib::IsCancelException(e))
      controls::ShowError(e.what(), this);
    lblDone->setText(gbk::ToQString("复制中止！"));
  }
  busy_ = false;
  if (!invalid.empty())
    exchange::wizards::RunBadPackages(invalid, {}, this);
  btnCancel->setText(gbk::ToQString("关闭"));
  // Whatever a failed run wrote is shown as well.
  if (AfterRun)
    AfterRun();
}

// The answer is written to the flag directly, so a no also clears an earlier request. The window
// stays open in either case, as RunImporter is still using it.
void TImportWizardForm::Cancel() {
  if (busy_) {
    Progress->Cancelled = controls::AskYesNo("正在复制数据，您确定要退出吗？", this);
    return;
  }
  reject();
}

} // namespace import
