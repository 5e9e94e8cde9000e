/*
 * Runs a wizard that loads a returned-data package into the task given by the host struct.
 * TLoadWizard supplies the progress page, log, cancelling and error handling; TFrmLoadBackData
 * adds the page that picks the file and drives the load host. Next checks the path and calls
 * LoadBackFile, whose exceptions end in Failed. During the load the load host calls back into
 * FilterCell for the cells, and busy_ tells CancelClicked whether a step is still running.
 * Messages, questions and file opening go through the callbacks in host_, so they must be set
 * before the wizard is used.
 */
#include "exchange/maintenance/returned_data_form.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "common/files/file_info.h"
#include "common/files/file_paths.h"
#include "common/files/file_texts.h"
#include "common/files/temp_folders.h"
#include "common/system/settings_files.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/wizard_progress.h"
#include "exchange/access/task_access.h"
#include "exchange/maintenance/backup_form.h"
#include "lib/class/message_box_kinds.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"

namespace exchange::maintenance {

namespace {

// Texts are handled as GBK bytes here while Qt works with QString; gbk::FromQString is the way
// back.
QString WizQ(std::string_view text) {
  return gbk::ToQString(text);
}

// A question of the load host in a box with its buttons and check box.
int AskLoadQuestion(QWidget *owner, const load::TLoadQuestion &question, bool &dontAskAgain) {
  QMessageBox box(QMessageBox::Question, WizQ("请确定"), WizQ(question.Text), QMessageBox::NoButton,
                  owner);
  // Kept in the order of the captions, as the position of the clicked button becomes the answer.
  std::vector<QAbstractButton *> buttons;
  for (const std::string &caption : question.Buttons)
    buttons.push_back(box.addButton(WizQ(caption), QMessageBox::ActionRole));
  QCheckBox *check = nullptr;
  if (!question.CheckText.empty()) {
    check = new QCheckBox(WizQ(question.CheckText), &box);
    box.setCheckBox(check);
  }
  common::widgets::RunDialog(box);
  dontAskAgain = check && check->isChecked();
  // The answer counts from 1: the second of three buttons gives 2. Closing the box without one of
  // these buttons gives 0.
  const auto at = std::find(buttons.begin(), buttons.end(), box.clickedButton());
  return at == buttons.end() ? 0 : static_cast<int>(at - buttons.begin()) + 1;
}

} // namespace

// Takes the first cell that matches by field name or by DBFieldName, but returns the cell's
// FieldName in both cases, since that is what FilterCell compares with. The comparison is exact.
std::string UnitReportFieldOfTitle(ITask &task, const std::string &title) {
  IRpReport *units = task.GetUnitReport();
  if (!units)
    return {};
  for (int i = 0; i < units->GetDataCellCount(); ++i) {
    TRpDataCellInfo info;
    if (!units->GetDataCellInfo(i, info))
      continue;
    if (info.FieldName == title || (info.DataCell && info.DataCell->Extras().DBFieldName == title))
      return info.FieldName;
  }
  return {};
}

// Leaves host.task as it is. The callbacks keep the plain owner pointer, so the window must
// outlive their use.
void UseLoadWizardBoxes(TLoadWizardHost &host, QWidget *owner) {
  host.ask = QuestionBox(owner);
  host.inform = InformationBox(owner);
  host.error = ErrorBox(owner);
  host.openFile = [](const std::string &file) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromUtf8(fs::ToNative(file).c_str())));
  };
  host.loadAsk = [owner](const load::TLoadQuestion &question, bool &dontAskAgain) {
    return AskLoadQuestion(owner, question, dontAskAgain);
  };
}

TLoadWizard::TLoadWizard(TLoadWizardHost host, QWidget *parent)
    : QDialog(parent), host_(std::move(host)) {
  Notebook = new QStackedWidget(this);
  // Has no parent yet: the derived wizard places it among its pages with AddPage, and the notebook
  // owns it from then on.
  progressPage_ = new QWidget;
  auto *page = new QVBoxLayout(progressPage_);
  progressTitle_ = new QLabel(progressPage_);
  Label14 = new QLabel(progressPage_);
  auto *panel8 = new QWidget(progressPage_);
  auto *panelLayout = new QVBoxLayout(panel8);
  panelLayout->setContentsMargins(10, 10, 10, 10);
  progress_ = new controls::TfrmVclProgress2(panel8);
  panelLayout->addWidget(progress_);
  page->addWidget(progressTitle_);
  page->addWidget(Label14);
  page->addWidget(panel8, 1);
  auto *progressButtons = new QHBoxLayout;
  BtnShowLog = new QPushButton(WizQ("详细信息(&D)"), progressPage_);
  Btn_Progress_Complete = new QPushButton(WizQ(" 完成(&O) "), progressPage_);
  progressButtons->addWidget(BtnShowLog);
  progressButtons->addStretch();
  progressButtons->addWidget(Btn_Progress_Complete);
  page->addLayout(progressButtons);

  Btn_Cancel = new QPushButton(WizQ("取消(&C)"), this);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Notebook, 1);
  auto *bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(Btn_Cancel);
  layout->addLayout(bottom);
  resize(520, 380);

  connect(Btn_Cancel, &QPushButton::clicked, this, [this] { CancelClicked(); });
  connect(Btn_Progress_Complete, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnShowLog, &QPushButton::clicked, this, [this] { ShowLog(); });
  // The .TXT ending lets the desktop open the log as a text. The name is fixed for the life of the
  // wizard, so each ShowLog overwrites the same file and the destructor removes it.
  logFile_ = common::ChangeFileExt(common::NewTempFileName(".tmp"), ".TXT");
}

TLoadWizard::~TLoadWizard() {
  if (!logFile_.empty())
    fs::DeleteFile(logFile_);
}

// Pages must be added through here: ShowPage relies on a name having the same position in
// pageNames_ as its page has in the notebook.
int TLoadWizard::AddPage(QWidget *page, const char *name) {
  pageNames_.push_back(name);
  return Notebook->addWidget(page);
}

// An unknown name leaves the current page showing.
void TLoadWizard::ShowPage(const char *name) {
  const auto at = std::find(pageNames_.begin(), pageNames_.end(), name);
  if (at != pageNames_.end())
    Notebook->setCurrentIndex(static_cast<int>(at - pageNames_.begin()));
}

void TLoadWizard::CancelClicked() {
  // A click that arrives while busy_ is set comes in the middle of a running step. Answering No
  // lets it go on; Yes marks the progress window as cancelled and calls StopRunning before the
  // dialog closes.
  if (busy_) {
    if (!host_.ask("是否取消正在进行的操作？"))
      return;
    progress_->Cancelled = true;
    StopRunning();
  }
  reject();
}

void TLoadWizard::ShowLog() {
  try {
    common::SaveFileText(gbk::FromQString(progress_->Memo1->toPlainText()), logFile_);
  } catch (const rtl::Exception &e) {
    host_.error(e.Message);
    return;
  }
  // This callback may be left empty; the log is then saved but not opened.
  if (host_.openFile)
    host_.openFile(logFile_);
}

// busy_ is cleared first, so that a later click on cancel closes the wizard without asking about a
// step that has already ended.
void TLoadWizard::Failed(const std::exception &e) {
  busy_ = false;
  if (lib::IsCancelException(e)) {
    reject();
    return;
  }
  host_.error(e.what());
}

// The host argument is moved into the base class, so the body has to read host_ instead.
TFrmLoadBackData::TFrmLoadBackData(TLoadWizardHost host, QWidget *parent)
    : TLoadWizard(std::move(host), parent),
      loadHost_(std::make_unique<load::TBackDataCustomLoadData>()) {
  setWindowTitle(WizQ("装入退回清单"));
  auto *filepath = new QWidget;
  auto *page = new QVBoxLayout(filepath);
  page->addWidget(new QLabel(WizQ("退回数据包的存放路径："), filepath));
  auto *row = new QHBoxLayout;
  FilePath_Edit = new QLineEdit(filepath);
  auto *browse = new QPushButton(WizQ("浏览..."), filepath);
  row->addWidget(FilePath_Edit, 1);
  row->addWidget(browse);
  page->addLayout(row);
  ckIncludeData = new QCheckBox(WizQ("读入退回清单中包含的数据"), filepath);
  page->addWidget(ckIncludeData);
  page->addStretch();
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  filePath_Btn_Next = new QPushButton(WizQ("下一步(&N) >"), filepath);
  buttons->addWidget(filePath_Btn_Next);
  page->addLayout(buttons);
  AddPage(filepath, "filepath");
  AddPage(progressPage_, "progress");
  progressTitle_->setText(WizQ("读入退回清单"));
  Label14->setText(WizQ("正在读入退回数据，请等待..."));
  ShowPage("filepath");

  connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
  connect(filePath_Btn_Next, &QPushButton::clicked, this, [this] { Next(); });

  loadHost_->Ask = host_.loadAsk;
  loadHost_->Inform = host_.inform;
  // Each cell offered by the load is judged by its report and cell name; the remaining arguments
  // do not affect the choice.
  loadHost_->SetCellCallback([this](const load::TLoadUnit &, const std::string &report,
                                    const std::string &cellName, int, std::string &,
                                    bool &skip) { FilterCell(report, cellName, skip); });
  int way = load::kWayFolder;
  bool skip = false;
  loadHost_->QueryWay(way, skip);
  loadHost_->SetTask(host_.task);
  // Without a task or unit report the three names stay empty, and FilterCell then lets through
  // nothing but "BACKNOTE" unless the check box is set.
  if (host_.task)
    if (IRpReport *units = host_.task->GetUnitReport()) {
      unitReport_ = units->GetName();
      backUserField_ = UnitReportFieldOfTitle(*host_.task, "BACKUSER");
      backDateField_ = UnitReportFieldOfTitle(*host_.task, "BACKUPDATE");
    }
}

TFrmLoadBackData::~TFrmLoadBackData() = default;

void TFrmLoadBackData::FilterCell(const std::string &report, const std::string &cellName,
                                  bool &skip) const {
  // Returning leaves skip as the caller set it. The check box is read for each cell, not once at
  // the start.
  if (ckIncludeData->isChecked() || gbk::SameText(report, "BACKNOTE"))
    return;
  // The test for an empty cell name is needed because a field that was not found is stored as
  // empty, and an empty cell name would match it.
  if (!unitReport_.empty() && gbk::SameText(report, unitReport_) && !cellName.empty() &&
      (cellName == backUserField_ || cellName == backDateField_))
    return;
  skip = true;
}

// The chooser starts from the "DataPackageDir" setting. When it is cancelled the path already
// typed stays.
void TFrmLoadBackData::Browse() {
  std::string file;
  if (controls::AskOpenFileName(this, common::system::ReadSystemSetting("DataPackageDir"),
                                "数据退回文件(*.PAB)|*.PAB", file, ""))
    FilePath_Edit->setText(WizQ(file));
}

// Both checks return with the first page still showing and the focus in the path field, so the
// user can correct it. Blanks around the path are dropped before either check.
void TFrmLoadBackData::Next() {
  const std::string file = gbk::FromQString(FilePath_Edit->text().trimmed());
  if (file.empty()) {
    host_.inform("请选择需要载入的数据退回清单!");
    FilePath_Edit->setFocus();
    return;
  }
  if (!fs::FileExists(file)) {
    host_.inform("您选择的文件:" + fs::ShownPath(file) + "不存在!");
    FilePath_Edit->setFocus();
    return;
  }
  try {
    // The load reports failure by raising, and Failed tells a cancel from an error.
    LoadBackFile(file);
  } catch (const std::exception &e) {
    Failed(e);
  }
}

// Expects an existing file, which Next has checked. It handles no exception itself: one that
// leaves here skips the closing steps, so the finish button stays disabled and busy_ stays set
// until Failed clears it.
void TFrmLoadBackData::LoadBackFile(const std::string &file) {
  ShowPage("progress");
  Btn_Progress_Complete->setEnabled(false);
  loadHost_->ReleaseTasks();
  controls::ShowSecondBar(progress_, true);
  lib::IProgress *bar = progress_->MainProgress();
  bar->SetRange(0, 1, 1, 0);
  bar->SetPosition(0, 0);
  // Set before the first step that can raise or be cancelled, so that a click on cancel asks
  // first.
  busy_ = true;
  loadHost_->SetWay(load::kWayFolder);
  // A file that is not a package ends here; through Next its message is shown and the wizard stays
  // on the progress page.
  if (!loadHost_->IsPackageFile(file))
    throw rtl::Exception("不合法的数据包!");
  // The name the texts speak of is the list's file name.
  const std::string name = common::ExtractFileName(file);
  bar->SetMessage("正在装入 " + name + " 的数据...");
  // The list's file time stands for the date the units were submitted.
  if (loadHost_->LoadPackageFile(progress_->SecondProgress(), file, false,
                                 common::FileCreationSeconds(file)))
    bar->SetDetail("成功装入 " + name + " 的数据");
  // Reached also when the load returned false; in that case just the success line is missing.
  Btn_Progress_Complete->setEnabled(true);
  // Cleared before the events are processed, so a cancel click still waiting there closes the
  // wizard without the question.
  busy_ = false;
  bar->Step(0);
  QCoreApplication::processEvents();
  // Disabled after the waiting events were handled; from here the finish button is the one to
  // close with, as the load is over.
  Btn_Cancel->setEnabled(false);
}

// The form lives on the stack, so its load host and its temporary log file go when this function
// returns. Whether the user finished or cancelled is not passed on.
void RunLoadBackData(TLoadWizardHost host, QWidget *owner) {
  TFrmLoadBackData form(std::move(host), owner);
  common::widgets::RunDialog(form);
}

} // namespace exchange::maintenance
