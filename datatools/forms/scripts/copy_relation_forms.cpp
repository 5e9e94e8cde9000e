/*
 * Defines and deletes the scripts that relate the open task to another installed task.
 * TCopyRelationDefinition holds the rules without widgets: it lists the candidates, opens the
 * chosen one and installs a script. TfrmDefineCopy leads the user through it in two pages, the
 * second relying on OpenOther having succeeded on the first. One flag, whether the open task is
 * the destination, settles the candidate marks, the label and which script is looked up. Scripts
 * are built in a temporary folder and then installed; TfrmunDefineDatacopy lists the stored ones
 * and deletes them.
 */
#include "datatools/forms/scripts/copy_relation_forms.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/files/file_paths.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "datatools/forms/scripts/define_script_form.h"
#include "datatools/forms/shown_failures.h"
#include "datatools/scripts/update_script.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/fs/temp.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/ostrel_session.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace datatools {

namespace {

// The trailing backslash matters: candidate folders get one too, so the SameText comparisons see
// both in one form.
std::string RelationFolderOf(const taskmodel::TTask &task) {
  return common::IncludeTrailingBackslash(task.Paths().TaskFolder());
}

} // namespace

// --- The rules -------------------------------------------------------------------------

TCopyRelationDefinition::TCopyRelationDefinition(taskmodel::TTask &openTask) : open_(openTask) {
  SetOpenTaskIsDest(false);
}

TCopyRelationDefinition::~TCopyRelationDefinition() = default;

// Changes the role and builds the candidate list anew, so an index taken from the old list is void
// and the form must refill its combo box.
void TCopyRelationDefinition::SetOpenTaskIsDest(bool dest) {
  openIsDest_ = dest;
  candidates_.clear();
  const std::string own = RelationFolderOf(open_);
  const TTaskScripts scripts = LoadTaskScripts(own);
  const units::TRpTaskRegMgr &installed = units::GetTaskRegMgr();
  bool ownDropped = false;
  for (int i = 0; i < installed.Count(); ++i) {
    const units::TTaskEntry &entry = installed.GetItem(i);
    TRelationCandidate candidate{
        entry.Caption, common::IncludeTrailingBackslash(common::ExtractFilePath(entry.FileName)),
        entry.Guid, entry.MainVersion, false};
    // Only the first entry in the open task's folder is dropped. A second entry with the same
    // folder stays in the list and is turned away by NextRefusal.
    if (!ownDropped && gbk::SameText(candidate.Folder, own)) {
      ownDropped = true;
      continue;
    }
    // Looks for the other task in its own role: when the open task is the destination, the other
    // is the source.
    candidate.Related = dest ? scripts.HasSourceScript(entry.Guid, entry.MainVersion)
                             : scripts.HasDestScript(entry.Guid, entry.MainVersion);
    candidates_.push_back(std::move(candidate));
  }
}

std::string TCopyRelationDefinition::RoleLabel() const {
  return openIsDest_ ? "　源任务：" : "目的任务：";
}

// An empty string means the choice may be opened. The index is tested first because the combo box
// gives -1 when nothing is chosen, and the folder is read from the vector after that.
std::string TCopyRelationDefinition::NextRefusal(int index) const {
  if (index < 0 || index >= static_cast<int>(candidates_.size()))
    return NoRelationTaskText;
  const std::string &folder = candidates_[static_cast<std::size_t>(index)].Folder;
  if (!fs::DirectoryExists(common::ExcludeTrailingBackslash(folder)))
    return RelationTaskMissingText;
  if (gbk::SameText(folder, RelationFolderOf(open_)))
    return SameRelationTaskText;
  return std::string();
}

void TCopyRelationDefinition::OpenOther(int index) {
  const std::string refusal = NextRefusal(index);
  if (!refusal.empty())
    throw rtl::Exception(refusal);
  // The old task was built on a raw pointer to the old loader, so it must go before the loader is
  // replaced.
  other_.reset();
  loader_ = std::make_unique<taskmodel::TReportFileLoader>();
  auto task = std::make_unique<taskmodel::TTask>(loader_.get());
  task->OpenFolder(
      common::ExcludeTrailingBackslash(candidates_[static_cast<std::size_t>(index)].Folder), true);
  // Kept only once the folder has opened. If OpenFolder throws, other_ stays null, and SourceTask
  // or DestTask returns null for that side.
  other_ = std::move(task);
}

taskmodel::TTask *TCopyRelationDefinition::SourceTask() const {
  return openIsDest_ ? other_.get() : &open_;
}

taskmodel::TTask *TCopyRelationDefinition::DestTask() const {
  return openIsDest_ ? &open_ : other_.get();
}

// Loads the scripts again on each call, so Define gets the one that DefineAutomatically has just
// installed. The result is a file path, or empty when no other task is open.
std::string TCopyRelationDefinition::StoredScript() const {
  if (!other_)
    return std::string();
  const TTaskScripts scripts = LoadTaskScripts(RelationFolderOf(open_));
  return openIsDest_ ? scripts.FindSourceScript(other_->RegInfo.Guid, other_->RegInfo.MainVersion)
                     : scripts.FindDestScript(other_->RegInfo.Guid, other_->RegInfo.MainVersion);
}

// cellMode is the number Define picks: 0 by serial number, 1 by title, 2 by field name. Both tasks
// are set before the mapping that runs between them, and reports are mapped before cells.
void TCopyRelationDefinition::DefineAutomatically(int cellMode) {
  if (!other_)
    throw rtl::Exception(NoRelationTaskText);
  TUpdateScript script;
  script.SetTasks(SourceTask(), DestTask());
  script.AutoMapReports(0);
  script.AutoMapCells(cellMode);
  const std::string folder = fs::MakeTempFolder("relation");
  const std::string path = common::IncludeTrailingBackslash(folder) + "relation.script";
  try {
    script.SaveToFile(path);
    InstallUpdateScript(path);
  } catch (...) {
    // The temporary folder is removed on both ways out, and the failure goes on to the caller.
    fs::DeleteTree(folder);
    throw;
  }
  fs::DeleteTree(folder);
}

// --- "任务对应关系定义" ---------------------------------------------------------------------

TfrmDefineCopy::TfrmDefineCopy(TCopyRelationDefinition &definition, QWidget *parent)
    : QDialog(parent), definition_(definition) {
  setWindowTitle(gbk::ToQString(DefineCopyCaption));
  auto *layout = new QVBoxLayout(this);
  Pages = new QStackedWidget(this);
  layout->addWidget(Pages);

  auto *selectTask = new QWidget;
  auto *taskLayout = new QVBoxLayout(selectTask);
  OpenIsDest = new QRadioButton(gbk::ToQString("当前任务为目的任务"));
  OpenIsSource = new QRadioButton(gbk::ToQString("当前任务为源任务"));
  OpenIsSource->setChecked(true);
  taskLayout->addWidget(OpenIsDest);
  taskLayout->addWidget(OpenIsSource);
  auto *row = new QHBoxLayout;
  RoleLabel = new QLabel;
  Tasks = new QComboBox;
  Tasks->setMinimumWidth(260);
  row->addWidget(RoleLabel);
  row->addWidget(Tasks, 1);
  taskLayout->addLayout(row);
  taskLayout->addStretch();
  auto *taskButtons = new QHBoxLayout;
  taskButtons->addStretch();
  NextButton = new QPushButton(gbk::ToQString("下一步"));
  auto *cancel = new QPushButton(gbk::ToQString("取消"));
  taskButtons->addWidget(NextButton);
  taskButtons->addWidget(cancel);
  taskLayout->addLayout(taskButtons);
  Pages->addWidget(selectTask);

  auto *defineScript = new QWidget;
  auto *defineLayout = new QVBoxLayout(defineScript);
  ByHand = new QRadioButton(gbk::ToQString("人工定义对应关系"));
  Automatic = new QRadioButton(gbk::ToQString("让系统自动对应"));
  ByHand->setChecked(true);
  // Radio buttons with one parent exclude each other by default. Without two groups, picking a
  // rule would untick the choice between 人工定义对应关系 and 让系统自动对应 on the same page.
  auto *ways = new QButtonGroup(defineScript);
  ways->addButton(ByHand);
  ways->addButton(Automatic);
  defineLayout->addWidget(ByHand);
  defineLayout->addWidget(Automatic);
  BySerial = new QRadioButton(gbk::ToQString("按变量表元编号"));
  ByTitle = new QRadioButton(gbk::ToQString("按变量表元名称"));
  ByField = new QRadioButton(gbk::ToQString("按变量表元字段名"));
  BySerial->setChecked(true);
  auto *rules = new QButtonGroup(defineScript);
  for (QRadioButton *rule : {BySerial, ByTitle, ByField}) {
    rules->addButton(rule);
    rule->setEnabled(false);
    defineLayout->addWidget(rule);
  }
  defineLayout->addStretch();
  auto *defineButtons = new QHBoxLayout;
  defineButtons->addStretch();
  BackButton = new QPushButton(gbk::ToQString("上一步"));
  DefineButton = new QPushButton(gbk::ToQString("定义"));
  auto *cancel2 = new QPushButton(gbk::ToQString("取消"));
  defineButtons->addWidget(BackButton);
  defineButtons->addWidget(DefineButton);
  defineButtons->addWidget(cancel2);
  defineLayout->addLayout(defineButtons);
  Pages->addWidget(defineScript);

  // This button toggles whichever of the two is newly picked, so one connection covers both roles;
  // on is false when the open task becomes the source.
  connect(OpenIsDest, &QRadioButton::toggled, this, [this](bool on) {
    definition_.SetOpenTaskIsDest(on);
    FillTasks();
  });
  connect(Automatic, &QRadioButton::toggled, this, [this](bool on) {
    for (QRadioButton *rule : {BySerial, ByTitle, ByField})
      rule->setEnabled(on);
  });
  connect(NextButton, &QPushButton::clicked, this, [this] { Next(); });
  connect(DefineButton, &QPushButton::clicked, this, [this] { Define(); });
  connect(BackButton, &QPushButton::clicked, this, [this] { Pages->setCurrentIndex(0); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cancel2, &QPushButton::clicked, this, &QDialog::reject);
  FillTasks();
}

// Adds the candidates in their own order, so the combo index is the index that NextRefusal and
// OpenOther expect. Candidates already related are shown in bold.
void TfrmDefineCopy::FillTasks() {
  RoleLabel->setText(gbk::ToQString(definition_.RoleLabel()));
  Tasks->clear();
  for (const TRelationCandidate &candidate : definition_.Candidates()) {
    Tasks->addItem(gbk::ToQString(candidate.Caption));
    if (candidate.Related) {
      QFont bold = Tasks->font();
      bold.setBold(true);
      Tasks->setItemData(Tasks->count() - 1, bold, Qt::FontRole);
    }
  }
  // The first addItem makes entry 0 current; -1 undoes that, and the user has to choose.
  Tasks->setCurrentIndex(-1);
}

void TfrmDefineCopy::Next() {
  const std::string refusal = definition_.NextRefusal(Tasks->currentIndex());
  if (!refusal.empty()) {
    controls::ShowError(refusal, this);
    return;
  }
  ShowFailures(this, [this] {
    // The cursor is put back before the exception leaves the lambda, so a failure is not shown
    // under the wait cursor. The page turns only when the task has opened.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
      definition_.OpenOther(Tasks->currentIndex());
    } catch (...) {
      QApplication::restoreOverrideCursor();
      throw;
    }
    QApplication::restoreOverrideCursor();
    Pages->setCurrentIndex(1);
  });
}

void TfrmDefineCopy::Define() {
  // The editor works on a private copy; only a saved script is installed.
  const auto editByHand = [this](const std::string &stored) {
    ShowFailures(this, [&] {
      const std::string folder = fs::MakeTempFolder("relation");
      const std::string path = common::IncludeTrailingBackslash(folder) + "relation.script";
      try {
        // With no stored script nothing is copied, and the editor gets a path where no file exists
        // yet.
        if (!stored.empty() && !fs::CopyFile(stored, path))
          throw rtl::Exception("无法读取文件:" + stored);
        if (EditUpdateScript(*definition_.SourceTask(), *definition_.DestTask(), path, this))
          InstallUpdateScript(path);
      } catch (...) {
        fs::DeleteTree(folder);
        throw;
      }
      fs::DeleteTree(folder);
    });
  };
  if (ByHand->isChecked()) {
    editByHand(definition_.StoredScript());
    accept();
    return;
  }
  const int mode = ByTitle->isChecked() ? 1 : ByField->isChecked() ? 2 : 0;
  // Stays false when the lambda throws and ShowFailures returns; the dialog then stays open on the
  // same page.
  bool defined = false;
  ShowFailures(this, [&] {
    definition_.DefineAutomatically(mode);
    defined = true;
  });
  if (!defined)
    return;
  // The script is already installed here; answering yes opens it for changes, answering no keeps
  // it as mapped.
  if (controls::AskYesNo(RelationDefinedQuestion, this))
    editByHand(definition_.StoredScript());
  accept();
}

// --- "删除对应关系" -----------------------------------------------------------------------

TfrmunDefineDatacopy::TfrmunDefineDatacopy(const std::string &taskFolder, QWidget *parent)
    : QDialog(parent), scripts_(LoadTaskScripts(taskFolder)) {
  setWindowTitle(gbk::ToQString(DeleteRelationCaption));
  auto *layout = new QVBoxLayout(this);
  const auto list = [this, layout](const char *title, const char *path) {
    auto *tree = new QTreeWidget(this);
    tree->setRootIsDecorated(false);
    tree->setHeaderLabels({gbk::ToQString(title), gbk::ToQString(path)});
    tree->header()->resizeSection(0, 180);
    layout->addWidget(tree);
    // One delete button serves two lists, so active_ remembers the one whose selection changed
    // last.
    connect(tree, &QTreeWidget::itemSelectionChanged, this, [this, tree] { active_ = tree; });
    return tree;
  };
  DestList = list("目的任务标题", "目的任务路径");
  SourceList = list("源任务标题", "源任务路径");
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  DeleteButton = new QPushButton(gbk::ToQString("删除"));
  auto *close = new QPushButton(gbk::ToQString("关闭"));
  buttons->addWidget(DeleteButton);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  resize(520, 360);
  Fill();
}

void TfrmunDefineDatacopy::Fill() {
  // clear() could signal a selection change and set active_ again; with signals blocked the refill
  // ends with no active list. Rows follow the order of scripts_, so a row number is also a script
  // index.
  const QSignalBlocker quietDest(DestList), quietSource(SourceList);
  DestList->clear();
  SourceList->clear();
  for (int i = 0; i < scripts_.DestCount(); ++i) {
    const TUpdateScriptHeader &h = scripts_.DestHeader(i);
    new QTreeWidgetItem(DestList, {gbk::ToQString(h.DestCaption), gbk::ToQString(h.DestFolder)});
  }
  for (int i = 0; i < scripts_.SourceCount(); ++i) {
    const TUpdateScriptHeader &h = scripts_.SourceHeader(i);
    new QTreeWidgetItem(SourceList,
                        {gbk::ToQString(h.SourceCaption), gbk::ToQString(h.SourceFolder)});
  }
  active_ = nullptr;
}

void TfrmunDefineDatacopy::DeleteSelected() {
  QTreeWidget *list = active_;
  if (!list || !list->currentItem())
    return;
  // Row 2 of DestList is removed by DeleteDest(2), the same row of SourceList by DeleteSource(2).
  const int index = list->indexOfTopLevelItem(list->currentItem());
  if (index < 0 || !controls::AskYesNo("确实要删除吗？", this))
    return;
  ShowFailures(this, [&] {
    if (list == DestList)
      scripts_.DeleteDest(index);
    else
      scripts_.DeleteSource(index);
  });
  // Runs after a failure as well, so the lists show what scripts_ still holds.
  Fill();
}

// --- Commands ------------------------------------------------------------------------------

void DefineCopyRelation(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  TCopyRelationDefinition definition(host.Session().Task());
  TfrmDefineCopy form(definition, host.Owner());
  common::widgets::RunDialog(form);
}

void DefineCopyRelationFromCurrent(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  TCopyRelationDefinition definition(host.Session().Task());
  // Fixes the open task as the source; with both radio buttons hidden the user cannot change the
  // role.
  definition.SetOpenTaskIsDest(false);
  TfrmDefineCopy form(definition, host.Owner());
  form.OpenIsSource->setChecked(true);
  form.OpenIsDest->hide();
  form.OpenIsSource->hide();
  common::widgets::RunDialog(form);
}

void DeleteCopyRelation(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  // A read-only login is turned away before the scripts are even loaded.
  if (host.Session().Task().IsReadonlyLogin()) {
    controls::ShowError(ReadonlyEditText, host.Owner());
    return;
  }
  TfrmunDefineDatacopy form(RelationFolderOf(host.Session().Task()), host.Owner());
  common::widgets::RunDialog(form);
}

} // namespace datatools
