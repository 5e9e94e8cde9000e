/*
 * Runs a three-page wizard that reorganises the tables of one task folder. NextTask checks the
 * folder, has the task closed if it is open, offers a backup and calls LoadTaskReports, which
 * fills the check tree and task_. NextReport turns the ticked nodes into items and hands them to
 * TTaskReorganiser together with the two progress bars. While that work runs, busy_, stop_ and the
 * progress window's Cancelled flag carry the user's wish to stop from CancelClicked to it. The
 * host's ask, error and inform are called untested and must be set; openTaskFile and backup may be
 * empty.
 */
#include "exchange/maintenance/reorganise_form.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/files/folder_tree.h"
#include "common/system/settings_files.h"
#include "common/widgets/dialog_service.h"
#include "controls/progress/task_wait.h"
#include "controls/progress/wizard_progress.h"
#include "exchange/tasks/task_pickers.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace exchange::maintenance {

namespace {

// Positions in Notebook1; they must follow the order in which the constructor adds the pages.
constexpr int kPageSelectTask = 0;
constexpr int kPageSelectReport = 1;
constexpr int kPageProgress = 2;
// Item data of a report node: its data set and report name; the unit
// list's node has no report name.
constexpr int kItemDataSetRole = Qt::UserRole;
constexpr int kItemReportRole = Qt::UserRole + 1;

QString PackQ(std::string_view text) {
  return gbk::ToQString(text);
}

std::string PackText(const QVariant &value) {
  return gbk::FromQString(value.toString());
}

} // namespace

// The unit report's label wins over any kind. Otherwise kinds 0 to 7 index the table, so 2 gives
// "固定统计分析表", and a kind outside it, such as 8 or -1, gives an empty label.
std::string ReportKindLabel(int kind, bool isUnitReport) {
  static const char *const kKindNames[] = {"基本表",   "变长表",    "固定统计分析表",
                                           "清单列表", "横向列表",  "浮动分析表",
                                           "视图表",   "多维分析表"};
  if (isUnitReport)
    return "信息表";
  return kind >= 0 && kind < 8 ? kKindNames[kind] : std::string();
}

TfrmPackTask::TfrmPackTask(TPackTaskHost host, QWidget *parent)
    : QDialog(parent), host_(std::move(host)) {
  setWindowTitle(PackQ("数据库整理"));
  Notebook1 = new QStackedWidget(this);

  // Page "selectTask".
  auto *selectTask = new QWidget;
  auto *intro = new QLabel(PackQ(PackTaskIntroText), selectTask);
  intro->setWordWrap(true);
  cbbTask = new QComboBox(selectTask);
  // Eliding in the middle keeps both the start and the last folder of a long path readable.
  cbbTask->view()->setTextElideMode(Qt::ElideMiddle);
  cbbTask->setMinimumContentsLength(30);
  edtTask = new QLineEdit(selectTask);
  auto *Button1 = new QPushButton(PackQ("..."), selectTask);
  NoteStaticText = new QLabel(selectTask);
  NoteStaticText->setWordWrap(true);
  Button3 = new QPushButton(PackQ("下一步"), selectTask);
  Button3->setEnabled(false);
  auto *taskRow = new QHBoxLayout;
  taskRow->addWidget(edtTask, 1);
  taskRow->addWidget(Button1);
  auto *taskLayout = new QVBoxLayout(selectTask);
  taskLayout->addWidget(intro);
  taskLayout->addWidget(new QLabel(PackQ("活动任务："), selectTask));
  taskLayout->addWidget(cbbTask);
  taskLayout->addLayout(taskRow);
  taskLayout->addWidget(NoteStaticText);
  taskLayout->addStretch();
  taskLayout->addWidget(Button3, 0, Qt::AlignRight);

  // Page "selectReport".
  auto *selectReport = new QWidget;
  CheckTreeViewRpt = new QTreeWidget(selectReport);
  CheckTreeViewRpt->setHeaderHidden(true);
  auto *Button2 = new QPushButton(PackQ("全选"), selectReport);
  auto *Button6 = new QPushButton(PackQ("全不选"), selectReport);
  auto *Button11 = new QPushButton(PackQ("上一步"), selectReport);
  auto *Button5 = new QPushButton(PackQ("下一步"), selectReport);
  auto *reportButtons = new QHBoxLayout;
  for (QPushButton *button : {Button2, Button6})
    reportButtons->addWidget(button);
  reportButtons->addStretch();
  for (QPushButton *button : {Button11, Button5})
    reportButtons->addWidget(button);
  auto *reportLayout = new QVBoxLayout(selectReport);
  reportLayout->addWidget(CheckTreeViewRpt, 1);
  reportLayout->addLayout(reportButtons);

  // Page "progress": the progress window with its second (overall) bar.
  auto *progressPage = new QWidget;
  Label7 = new QLabel(PackQ("正在整理"), progressPage);
  Label8 = new QLabel(PackQ("正在整理请稍等..."), progressPage);
  auto *PanelProgress = new QWidget(progressPage);
  progress_ = new controls::TfrmVclProgress2(PanelProgress);
  (new QVBoxLayout(PanelProgress))->addWidget(progress_);
  controls::ShowSecondBar(progress_, true);
  progress_->Memo1->setPlainText(PackQ("总进度:"));
  auto *progressLayout = new QVBoxLayout(progressPage);
  progressLayout->addWidget(Label7);
  progressLayout->addWidget(Label8);
  progressLayout->addWidget(PanelProgress, 1);

  for (QWidget *page : {selectTask, selectReport, progressPage})
    Notebook1->addWidget(page);
  Button4 = new QPushButton(PackQ("取消"), this);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Notebook1, 1);
  layout->addWidget(Button4, 0, Qt::AlignRight);
  resize(460, 380);

  // Turns each registered file name into its folder without the closing backslash:
  // "D:\A.QRP\TASK.PRJ" becomes "D:\A.QRP". taskFolders_ is gathered only here, so a task
  // registered while the wizard is open is not recognised by IsRegisteredTask.
  if (host_.registry != nullptr)
    for (int i = 0; i < host_.registry->Count(); ++i) {
      const std::string folder = common::ExcludeTrailingBackslash(
          common::ExtractFilePath(host_.registry->GetItem(i).FileName));
      taskFolders_.push_back(folder);
      cbbTask->addItem(PackQ(folder));
    }
  // Undoes Qt's own selection of the first item added, so that the combo box shows no task while
  // edtTask is still empty.
  cbbTask->setCurrentIndex(-1);

  // The signal activated comes only from a choice by the user. edtTask is the one source the later
  // steps read; the combo box merely fills it.
  connect(cbbTask, &QComboBox::activated, this,
          [this](int index) { edtTask->setText(cbbTask->itemText(index)); });
  // textChanged also fires for setText, so the combo box, BrowseTask and SetTaskFolder all update
  // the button and the note this way. Text of blanks alone leaves the button disabled.
  connect(edtTask, &QLineEdit::textChanged, this, [this] {
    Button3->setEnabled(!edtTask->text().trimmed().isEmpty());
    UpdateDiskSpaceNote();
  });
  connect(Button1, &QPushButton::clicked, this, [this] { BrowseTask(); });
  connect(Button3, &QPushButton::clicked, this, [this] { NextTask(); });
  connect(Button2, &QPushButton::clicked, this, [this] { CheckAll(true); });
  connect(Button6, &QPushButton::clicked, this, [this] { CheckAll(false); });
  connect(Button11, &QPushButton::clicked, this,
          [this] { Notebook1->setCurrentIndex(kPageSelectTask); });
  connect(Button5, &QPushButton::clicked, this, [this] { NextReport(); });
  connect(Button4, &QPushButton::clicked, this, [this] { CancelClicked(); });
}

// Defined here because the header only declares TTask, and destroying the unique_ptr needs the
// complete type.
TfrmPackTask::~TfrmPackTask() = default;

int TfrmPackTask::PageIndex() const {
  return Notebook1->currentIndex();
}

bool TfrmPackTask::IsRegisteredTask(const std::string &folder) const {
  for (const std::string &known : taskFolders_)
    if (common::SamePath(known, folder))
      return true;
  return false;
}

void TfrmPackTask::SetTaskFolder(const std::string &folder) {
  if (folder.empty())
    return;
  if (!IsRegisteredTask(folder)) {
    host_.inform(PackTaskNotRegisteredText);
    return;
  }
  // The edit must be set first, since NextTask reads the folder from it.
  edtTask->setText(PackQ(folder));
  NextTask();
}

void TfrmPackTask::UpdateDiskSpaceNote() {
  const std::string folder = gbk::FromQString(edtTask->text().trimmed());
  const std::string note = DiskSpaceNote(folder, folder);
  if (!note.empty())
    NoteStaticText->setText(PackQ(note));
}

void TfrmPackTask::BrowseTask() {
  const std::string chosen = exchange::tasks::PickTaskFile(
      this, common::system::ReadSystemSetting("Taskdir"), "title=请选择任务");
  // An empty result keeps the folder entered before.
  if (!chosen.empty())
    edtTask->setText(PackQ(chosen));
}

// The button stays disabled while the boxes and the loading run, so that the step cannot be
// started twice, and it is enabled again on the way out. Failures inside end in the handler below,
// which shows them and leaves the page as it is.
void TfrmPackTask::NextTask() {
  Button3->setEnabled(false);
  try {
    const std::string folder = gbk::FromQString(edtTask->text().trimmed());
    if (host_.openTaskFile) {
      const std::string open = host_.openTaskFile();
      // Only the open task lying in the chosen folder matters; any other may stay open. Declining
      // to close it ends the step without a message.
      if (!open.empty() && common::SamePath(common::ExtractFilePath(open), folder)) {
        if (!host_.ask("想要整理的任务已打开！\r\n是否需要关闭任务并继续整理？")) {
          Button3->setEnabled(true);
          return;
        }
        host_.closeOpenTask();
      }
    }
    // The folder's name must end in ".QRP", in any ASCII case, and the folder must exist. Throwing
    // sends this refusal through the same handler as loading errors.
    if (!gbk::UpperCase(folder).ends_with(".QRP") || !fs::DirectoryExists(folder))
      throw rtl::Exception(PackTaskInvalidText);
    // Declining the backup does not stop the wizard; loading follows either way.
    if (host_.ask("整理之前您需要备份任务吗？") && host_.backup)
      host_.backup();
    controls::TfmWait *wait = controls::GetWaitForm();
    wait->show();
    setEnabled(false);
    // The window is enabled and the wait form hidden on both paths, before the rethrown error
    // reaches the outer handler. Otherwise the error box would appear over a wizard still locked.
    try {
      LoadTaskReports();
    } catch (...) {
      setEnabled(true);
      wait->hide();
      throw;
    }
    setEnabled(true);
    wait->hide();
    // Besides ticking everything this makes the check boxes appear, as a tree item shows one only
    // after its check state has been set.
    CheckAll(true);
    Notebook1->setCurrentIndex(kPageSelectReport);
  } catch (const std::exception &e) {
    // A cancellation is the user's own doing and is passed over silently.
    if (!lib::IsCancelException(e))
      host_.error(e.what());
  }
  Button3->setEnabled(!edtTask->text().trimmed().isEmpty());
}

// Drops the former task and tree first and stores the new task only when the tree is complete. If
// opening or filling throws, task_ stays empty and NextReport does nothing.
void TfrmPackTask::LoadTaskReports() {
  task_.reset();
  CheckTreeViewRpt->clear();
  std::string folder =
      common::ExcludeTrailingBackslash(gbk::FromQString(edtTask->text().trimmed()));
  if (gbk::UpperCase(folder).ends_with("\\TASK.PRJ"))
    folder = common::ExcludeTrailingBackslash(common::ExtractFilePath(folder));
  auto task = std::make_unique<taskmodel::TTask>(host_.loader);
  task->OpenFolder(folder, true);
  const std::vector<taskmodel::TTaskReport *> reports = task->Reports().LoadedDataReports();
  // Each data set gets the full set of data reports below it: two data sets and five reports give
  // ten nodes.
  for (const std::string &set : ReorganisableDataSets(folder)) {
    auto *root = new QTreeWidgetItem(CheckTreeViewRpt);
    root->setText(0, PackQ(gbk::SameText(set, "main") ? MainDataSetCaption : set));
    for (taskmodel::TTaskReport *report : reports) {
      if (!report->IsDataReport())
        continue;
      const bool isUnitReport = task->Reports().IsUnitReportName(report->Name());
      auto *node = new QTreeWidgetItem(root);
      // The caption comes from the report's file model when there is one, otherwise from the
      // loaded report. Name, caption and kind then form a text such as "R1(caption):基本表".
      const taskmodel::TReport *model = taskmodel::FileReportOf(*task, report->Name());
      const std::string caption = model != nullptr ? model->DetailName : report->Caption();
      node->setText(0, PackQ(report->Name() + "(" + caption +
                             "):" + ReportKindLabel(report->Kind(), isUnitReport)));
      // The raw names are stored beside the text, because the text is only for display and "main"
      // is shown under another caption.
      node->setData(0, kItemDataSetRole, PackQ(set));
      node->setData(0, kItemReportRole, PackQ(report->Name()));
    }
  }
  if (fs::FileExists(folder + "\\userlist\\" + UnitListFileName)) {
    auto *root = new QTreeWidgetItem(CheckTreeViewRpt);
    root->setText(0, PackQ(UnitListNodeText));
    // Neither role is set on this node, so CheckedItems yields an item with both names empty for
    // it.
    auto *node = new QTreeWidgetItem(root);
    node->setText(0, PackQ(UnitListFileName));
  }
  CheckTreeViewRpt->expandAll();
  task_ = std::move(task);
}

// Sets data set nodes and their children one by one, since the code sets up no link between a
// parent's tick and those below it.
void TfrmPackTask::CheckAll(bool checked) {
  for (int i = 0; i < CheckTreeViewRpt->topLevelItemCount(); ++i) {
    QTreeWidgetItem *root = CheckTreeViewRpt->topLevelItem(i);
    root->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    for (int j = 0; j < root->childCount(); ++j)
      root->child(j)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  }
}

// Collects child nodes only, in tree order; the tick of a top-level node is not read.
std::vector<TReorganiseItem> TfrmPackTask::CheckedItems() const {
  std::vector<TReorganiseItem> items;
  for (int i = 0; i < CheckTreeViewRpt->topLevelItemCount(); ++i) {
    QTreeWidgetItem *root = CheckTreeViewRpt->topLevelItem(i);
    for (int j = 0; j < root->childCount(); ++j) {
      QTreeWidgetItem *node = root->child(j);
      if (node->checkState(0) == Qt::Checked)
        items.push_back(
            {PackText(node->data(0, kItemDataSetRole)), PackText(node->data(0, kItemReportRole))});
    }
  }
  return items;
}

void TfrmPackTask::NextReport() {
  if (!task_)
    return;
  // Tables of this version can only be converted together, so consent replaces the user's
  // selection by a full one. This must come before CheckedItems reads the ticks.
  if (task_->Options().DbVersion == 1 && CheckTreeViewRpt->topLevelItemCount() > 0) {
    if (!host_.ask(PackTaskOldDbText))
      return;
    CheckAll(true);
  }
  const std::vector<TReorganiseItem> items = CheckedItems();
  if (items.empty()) {
    host_.error(PackTaskNoReportText);
    return;
  }
  progress_->SecondProgress()->SetRange(0, static_cast<int32_t>(items.size()), 1, 1);
  Notebook1->setCurrentIndex(kPageProgress);
  // Set before the work starts, because CancelClicked reads busy_ while PackSelected is still
  // running. Clearing stop_ and Cancelled keeps an earlier stop from ending this run.
  busy_ = true;
  stop_ = false;
  progress_->Cancelled = false;
  try {
    TTaskReorganiser(*task_, progress_->MainProgress())
        .PackSelected(items, progress_->SecondProgress());
  } catch (const std::exception &e) {
    // Cleared before anything is shown, so that the button closes the wizard from now on. Once the
    // user has agreed to stop, any exception counts as that stop and is not reported as an error.
    busy_ = false;
    if (lib::IsCancelException(e) || stop_) {
      // The table in progress stayed as it was; the wizard ends here.
      Label8->setText(PackQ("数据库整理中途被终止，正在回滚数据库，请稍后..."));
      reject();
      return;
    }
    // After a real failure the progress page stays, and the button, now labelled for closing,
    // leads to the idle branch of CancelClicked.
    host_.error(e.what());
    Button4->setText(PackQ("关闭"));
    return;
  }
  busy_ = false;
  Label7->setText(PackQ("整理完毕！"));
  Label8->setText(PackQ("点击“关闭”按钮退出"));
  progress_->lblState->clear();
  Button4->setText(PackQ("关闭"));
}

// One button with two roles. When idle it closes the wizard; during the work it only records the
// answer, and NextReport closes the window once the work has ended with an exception. Answering no
// sets both flags to false and the work goes on.
void TfrmPackTask::CancelClicked() {
  if (!busy_) {
    reject();
    return;
  }
  stop_ = host_.ask("正在整理数据库，确实要退出吗？");
  progress_->Cancelled = stop_;
}

// The folder is taken before the dialog runs, so questions and loading come first and the wizard
// can open directly on the report page. With an empty or unregistered folder it opens on the task
// page.
void RunPackTask(const std::string &taskFolder, TPackTaskHost host, QWidget *owner) {
  TfrmPackTask form(std::move(host), owner);
  form.SetTaskFolder(taskFolder);
  common::widgets::RunDialog(form);
}

} // namespace exchange::maintenance
