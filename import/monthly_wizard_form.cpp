/*
 * Runs the monthly import wizard as a dialog: the pages collect choices, wizard_ turns them into
 * lists and an importer, and Run carries out the import. Next reads the current page into wizard_,
 * lets wizard_ work on it and then shows the following page, with page_ as the state that picks
 * the step. One list widget serves periods, units and report lines in turn, so its ticks must be
 * taken back before another list is shown. The answers of the first two pages are restored in the
 * constructor and stored again in done.
 */
#include "import/monthly_wizard_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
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
#include "import/import_engine.h"
#include "import/import_window_host.h"
#include "import/mapping_files.h"
#include "lib/class/progress.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"

namespace import {

namespace {

QString WizardText(const std::string &text) {
  return gbk::ToQString(text);
}

// The layout hands the widgets to the new page, which then owns them.
QWidget *Column(std::initializer_list<QWidget *> widgets) {
  auto *page = new QWidget;
  auto *layout = new QVBoxLayout(page);
  for (QWidget *widget : widgets)
    layout->addWidget(widget);
  layout->addStretch();
  return page;
}

} // namespace

TfrmImportYB::TfrmImportYB(taskmodel::TTask &task, calc::TTaskReportTables &tables, QWidget *owner)
    : QDialog(owner), wizard_(task), tables_(tables), task_(task) {
  setWindowTitle(WizardText(MonthlyWizardCaption));
  rbHistory = new QRadioButton(WizardText("历史数据"));
  rbSubmit = new QRadioButton(WizardText("上报数据"));
  rbHistory->setChecked(true);
  cbIgnoreHidden = new QCheckBox(WizardText("忽略隐藏行列"));
  cbIgnoreHidden->setChecked(true);
  edFolder = new QLineEdit;
  rbRsw = new QRadioButton(WizardText("RSW(CRPG)数据"));
  rbGcrs = new QRadioButton(WizardText("GCRS数据"));
  rbFendry = new QRadioButton(WizardText("FENDRY数据"));
  rbCtais = new QRadioButton(WizardText("CTAIS数据"));
  rbText = new QRadioButton(WizardText("文本数据"));
  rbText->setEnabled(false);
  rbRsw->setChecked(true);
  folderTitle_ = new QLabel;
  listTitle_ = new QLabel;
  list_ = new QTreeWidget;
  list_->setRootIsDecorated(false);
  Progress = new controls::TfrmVclProgress2;
  lblDone = new QLabel(WizardText("正在复制数据..."));

  // ShowPage and ShowList select pages by number, so the order of the addWidget calls is fixed: 0
  // for the kind of data, 1 for folder and format, 2 for the list, 3 for progress. Radio buttons
  // exclude each other within one parent, so history/submit and the formats form separate groups
  // only because they sit on different pages.
  pages_ = new QStackedWidget;
  pages_->addWidget(Column(
      {new QLabel(WizardText("请选择要导入的数据：")), rbHistory, rbSubmit, cbIgnoreHidden}));
  pages_->addWidget(Column({folderTitle_, edFolder, new QLabel(WizardText("数据格式：")), rbRsw,
                            rbGcrs, rbFendry, rbCtais, rbText}));
  auto *listPage = new QWidget;
  auto *listLayout = new QVBoxLayout(listPage);
  listLayout->addWidget(listTitle_);
  listLayout->addWidget(list_);
  pages_->addWidget(listPage);
  pages_->addWidget(Column({lblDone, Progress}));

  btnNext = new QPushButton(WizardText("下一步"));
  btnCancel = new QPushButton(WizardText("取消"));
  connect(btnNext, &QPushButton::clicked, this, &TfrmImportYB::Next);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmImportYB::Cancel);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnNext);
  buttons->addWidget(btnCancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addLayout(buttons);

  // The values of the last session, in the order they are saved.
  const std::vector<std::string> values = ReadWizardValues(task);
  const std::vector<QWidget *> controls = SavedControls();
  // Stops at the shorter of the two lists, so a missing or short set of values leaves the
  // remaining defaults. A radio button is only ever switched on, which clears the others of its
  // group; a stored "false" is ignored.
  for (std::size_t i = 0; i < values.size() && i < controls.size(); ++i) {
    if (auto *edit = qobject_cast<QLineEdit *>(controls[i]))
      edit->setText(gbk::ToQString(values[i]));
    else if (auto *radio = qobject_cast<QRadioButton *>(controls[i]); radio && values[i] == "true")
      radio->setChecked(true);
    else if (auto *box = qobject_cast<QCheckBox *>(controls[i]))
      box->setChecked(values[i] == "true");
  }
  wizard_.LoadReportLines();
  ShowPage(pgIsSave);
}

// This order is the layout of the stored values, which carry no names. Inserting or moving an
// entry would make values saved earlier land on the wrong controls; rbText, which is always
// disabled, is left out.
std::vector<QWidget *> TfrmImportYB::SavedControls() const {
  return {rbHistory, rbSubmit, cbIgnoreHidden, edFolder, rbRsw, rbGcrs, rbFendry, rbCtais};
}

// QDialog's accept and reject both end here, so the values are stored after a cancelled wizard
// too.
void TfrmImportYB::done(int result) {
  std::vector<std::string> values;
  for (QWidget *control : SavedControls()) {
    if (auto *edit = qobject_cast<QLineEdit *>(control))
      values.push_back(gbk::FromQString(edit->text()));
    else if (auto *radio = qobject_cast<QRadioButton *>(control))
      values.push_back(radio->isChecked() ? "true" : "false");
    else if (auto *box = qobject_cast<QCheckBox *>(control))
      values.push_back(box->isChecked() ? "true" : "false");
  }
  // A login that may only read keeps no values.
  try {
    CheckMayWriteImportSettings(task_);
    WriteWizardValues(task_, values);
  } catch (const std::exception &) {
  }
  QDialog::done(result);
}

void TfrmImportYB::ShowPage(TPage page) {
  page_ = page;
  switch (page) {
  case pgIsSave:
    pages_->setCurrentIndex(0);
    break;
  case pgSavePath:
  // Both steps use the same page, and page_ alone tells Next which of them is shown. Fendry is
  // offered for history only and CTAIS for submitted data only.
  case pgPkgPath: {
    const bool history = page == pgSavePath;
    folderTitle_->setText(WizardText(history ? "历史数据所在目录：" : "上报数据包所在目录："));
    rbFendry->setEnabled(history);
    rbCtais->setEnabled(!history);
    // A disabled button can still be checked, from the last session or an earlier choice. Falling
    // back to RSW keeps TakeFolderPage from picking a format that does not belong to this branch.
    if ((history && rbCtais->isChecked()) || (!history && rbFendry->isChecked()))
      rbRsw->setChecked(true);
    pages_->setCurrentIndex(1);
    break;
  }
  case pgChoiceBbq:
    ShowList(wizard_.Periods, "报表期", "请选择要导入的报表期：");
    break;
  case pgChoiceUser:
    ShowList(wizard_.Units, "源用户代码", "请选择要导入的用户：");
    break;
  case pgChoiceFiles:
    ShowList(wizard_.ReportLines, "目的表代号", "请选择要导入的报表：");
    break;
  case pgProgress:
    pages_->setCurrentIndex(3);
    // Nothing in this form enables the button again, so one dialog runs one import.
    btnNext->setEnabled(false);
    break;
  }
}

void TfrmImportYB::ShowList(std::vector<TTickedEntry> &entries, const char *codeTitle,
                            const char *title) {
  listTitle_->setText(WizardText(title));
  list_->clear();
  // The list is recognised by its address, so callers must pass the wizard_ member itself; a copy
  // of ReportLines would get the wrong column title.
  const bool lines = &entries == &wizard_.ReportLines;
  list_->setHeaderLabels({WizardText(codeTitle), WizardText(lines ? "目的表简称" : "说明")});
  for (const TTickedEntry &entry : entries) {
    auto *item =
        new QTreeWidgetItem(list_, {gbk::ToQString(entry.Code), gbk::ToQString(entry.Caption)});
    item->setCheckState(0, entry.Ticked ? Qt::Checked : Qt::Unchecked);
  }
  pages_->setCurrentIndex(2);
}

// Row i belongs to entry i, as ShowList added them. Call it while the list still shows these
// entries and before a wizard_ step that may shorten or reorder them.
void TfrmImportYB::TakeTicks(std::vector<TTickedEntry> &entries) {
  for (int i = 0; i < list_->topLevelItemCount() && i < static_cast<int>(entries.size()); ++i)
    entries[static_cast<std::size_t>(i)].Ticked =
        list_->topLevelItem(i)->checkState(0) == Qt::Checked;
}

// RSW is the default, taken when none of the other three buttons is checked.
void TfrmImportYB::TakeFolderPage() {
  wizard_.Folder = gbk::FromQString(edFolder->text());
  wizard_.Format = rbGcrs->isChecked()     ? TMonthlyFormat::Gcrs
                   : rbFendry->isChecked() ? TMonthlyFormat::Fendry
                   : rbCtais->isChecked()  ? TMonthlyFormat::Ctais
                                           : TMonthlyFormat::Rsw;
}

// The next page is shown only after the wizard_ step has succeeded. If that step raises an
// rtl::Exception, the message appears and the user stays on the same page to correct the input.
void TfrmImportYB::Next() {
  try {
    switch (page_) {
    case pgIsSave:
      wizard_.History = rbHistory->isChecked();
      wizard_.VisibleOnly = cbIgnoreHidden->isChecked();
      ShowPage(wizard_.History ? pgSavePath : pgPkgPath);
      break;
    case pgSavePath:
      TakeFolderPage();
      wizard_.ListHistoryFolder();
      // GCRS history goes on to the units, RSW history to the periods, and Fendry history runs at
      // once.
      if (wizard_.Format == TMonthlyFormat::Gcrs)
        ShowPage(pgChoiceUser);
      else if (wizard_.Format == TMonthlyFormat::Rsw)
        ShowPage(pgChoiceBbq);
      else
        Run();
      break;
    case pgChoiceBbq:
      TakeTicks(wizard_.Periods);
      wizard_.KeepTickedPeriods();
      Run();
      break;
    case pgPkgPath:
      TakeFolderPage();
      wizard_.ListPackageFolder();
      ShowPage(pgChoiceUser);
      break;
    case pgChoiceUser:
      TakeTicks(wizard_.Units);
      wizard_.KeepTickedUnits();
      // In pair mode the page that assigns files to reports is left out.
      if (wizard_.PairMode)
        Run();
      else
        ShowPage(pgChoiceFiles);
      break;
    case pgChoiceFiles:
      TakeTicks(wizard_.ReportLines);
      wizard_.MapFilesToReports();
      Run();
      break;
    case pgProgress:
      break;
    }
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
  }
}

// Errors derived from std::exception end inside this method, so the closing steps below the try
// block still run: busy_ is reset, bad sources are listed and the button text changes.
void TfrmImportYB::Run() {
  ShowPage(pgProgress);
  TImportWindowHost host(this);
  std::vector<std::string> invalid;
  // While this is set, Cancel asks and passes the answer to the progress object instead of closing
  // the dialog under the running import.
  busy_ = true;
  try {
    std::unique_ptr<TImportData> importer =
        wizard_.MakeImporter(tables_, host, Progress->MainProgress());
    // The importer is destroyed when the outer block is left, so its list of bad sources is copied
    // on both paths. If MakeImporter itself raises, the list stays empty.
    try {
      importer->RunImport();
    } catch (...) {
      invalid = importer->InvalidSources;
      throw;
    }
    invalid = importer->InvalidSources;
    lblDone->setText(WizardText("复制完毕！"));
  } catch (const std::exception &e) {
    // A cancelled run shows no error box, but it still gets the "aborted" text.
    if (!lib::IsCancelException(e))
      controls::ShowError(e.what(), this);
    lblDone->setText(WizardText("复制中止！"));
  }
  busy_ = false;
  if (!invalid.empty())
    exchange::wizards::RunBadPackages(invalid, {}, this);
  btnCancel->setText(WizardText("关闭"));
  // Whatever a failed run wrote is shown as well.
  if (AfterRun)
    AfterRun();
}

// Answering "no" stores false and the import goes on; the dialog itself stays open either way.
void TfrmImportYB::Cancel() {
  if (busy_) {
    Progress->Cancelled = controls::AskYesNo("正在复制数据，您确定要退出吗？", this);
    return;
  }
  reject();
}

void RunMonthlyImportWizard(taskmodel::TTask &task, calc::TTaskReportTables &tables, QWidget *owner,
                            std::function<void()> afterRun) {
  // The constructor reads stored values and report lines, so it can raise. In that case the
  // message is shown over the owner, no dialog opens and afterRun is not called.
  std::unique_ptr<TfrmImportYB> form;
  try {
    form = std::make_unique<TfrmImportYB>(task, tables, owner);
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, owner);
    return;
  }
  form->AfterRun = std::move(afterRun);
  common::widgets::RunDialog(*form);
}

} // namespace import
