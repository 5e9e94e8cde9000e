/*
 * Runs the dialog that edits the code groups of a folder as a grid, plain text or a read-only tree
 * over one set of working lines held by rules_. User edits first live in the widgets and raise
 * gridChanged_ or textChanged_. ApplyEdits or ApplyEditedRow moves them into rules_, SaveCurrent
 * writes them, and the Fill methods redraw the views from rules_. loading_, suppress_ and signal
 * blockers keep those redraws from being taken for user edits. OpenFolder has to follow
 * construction, since the constructor loads no group.
 */
#include "controls/codeedit/code_group_editor_form.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "common/files/file_paths.h"
#include "common/text/text_routines.h"
#include "common/widgets/control_tweaks.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/codeedit/code_editor_dialogs.h"
#include "controls/codeedit/tree_view_target.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/value_boxes.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/codes/code_group_options.h"
#include "taskmodel/codes/code_group_tree.h"

namespace controls::codeedit {

using taskmodel::TCodeEditError;
using taskmodel::TCodeGroupEditorRules;

namespace {

// Indexed by TPage, both for the tab captions and for the first status panel, so the order has to
// match pgGrid, pgText, pgTree.
constexpr const char *kPageNames[] = {"分段显示", "文本显示", "树形显示"};
constexpr const char *kNoGroupText = "请先增加一个代码组！";

// A function-local static is built on first use, so a picker can be registered at start-up
// whatever the order in which other statics are initialised. The reference lets SetCodeTaskPicker
// assign to it.
TCodeTaskPicker &CodeTaskPicker() {
  static TCodeTaskPicker picker;
  return picker;
}

// Yes, No or Cancel (IDYES, IDNO, IDCANCEL) to a top-most question.
int AskYesNoCancel(const std::string &question, QWidget *owner) {
  return common::widgets::ShowMessageBox(
      question, "请确定", lib::MB_YESNOCANCEL | lib::MB_ICONQUESTION | lib::MB_TOPMOST, owner);
}

} // namespace

// Passing an empty function brings back the plain folder question in ImportFromTask, which tests
// the picker before calling it.
void SetCodeTaskPicker(TCodeTaskPicker picker) {
  CodeTaskPicker() = std::move(picker);
}

// Builds the widgets but loads nothing. The task folder is stored with a trailing backslash
// because ImportFromTask compares it with a picked folder brought to the same form.
TFormEditCode::TFormEditCode(const std::string &taskFolder, QWidget *owner)
    : QDialog(owner), taskFolder_(common::IncludeTrailingBackslash(taskFolder)) {
  setWindowTitle(gbk::ToQString("代码组编辑"));
  auto *layout = new QVBoxLayout(this);
  bar_ = new QToolBar(this);
  AddCommand(bar_, "增加代码组", &TFormEditCode::AddGroup);
  AddCommand(bar_, "删除代码组", &TFormEditCode::DeleteGroup);
  AddCommand(bar_, "修改结构", &TFormEditCode::ChangeStructure);
  AddCommand(bar_, "代码定位", &TFormEditCode::LocateCode)->setShortcut(QKeySequence("Ctrl+F"));
  // Connected by hand because Save returns bool and does not fit the void member pointer that
  // AddCommand takes.
  QAction *save = bar_->addAction(gbk::ToQString("保存"));
  save->setShortcut(QKeySequence("Ctrl+S"));
  connect(save, &QAction::triggered, this, [this] { Save(); });
  AddCommand(bar_, "从任务导入", &TFormEditCode::ImportFromTask);
  AddCommand(bar_, "从文本导入", &TFormEditCode::ImportFromText);
  AddCommand(bar_, "导出到文本", &TFormEditCode::ExportToText);
  AddCommand(bar_, "存入代码库", &TFormEditCode::SaveToLibrary);
  AddCommand(bar_, "导出代码库", &TFormEditCode::ImportFromLibrary);
  QAction *exit = bar_->addAction(gbk::ToQString("退出"));
  connect(exit, &QAction::triggered, this, &TFormEditCode::reject);
  layout->addWidget(bar_);

  auto *body = new QHBoxLayout;
  groups_ = new QListWidget(this);
  groups_->setToolTip(gbk::ToQString("代码组"));
  groups_->setMaximumWidth(160);
  body->addWidget(groups_);
  auto *right = new QVBoxLayout;
  gridBar_ = new QToolBar(this);
  AddCommand(gridBar_, "增加", &TFormEditCode::AddRow);
  AddCommand(gridBar_, "删除", &TFormEditCode::DeleteRow);
  AddCommand(gridBar_, "清空", &TFormEditCode::ClearCodes);
  AddCommand(gridBar_, "编辑标题", &TFormEditCode::EditCaptions);
  right->addWidget(gridBar_);
  pages_ = new QTabWidget(this);
  grid_ = new QTableWidget(1, taskmodel::kCodeGridCols, this);
  grid_->verticalHeader()->hide();
  // The form sees key presses of the grid, and of the memo below, before the widgets do;
  // eventFilter uses this for row handling and for noticing typed text.
  grid_->installEventFilter(this);
  memo_ = new QPlainTextEdit(this);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->installEventFilter(this);
  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  // The tabs are added in TPage order, since currentIndex() is compared with pgGrid and pgText
  // throughout.
  pages_->addTab(grid_, gbk::ToQString(kPageNames[pgGrid]));
  pages_->addTab(memo_, gbk::ToQString(kPageNames[pgText]));
  pages_->addTab(tree_, gbk::ToQString(kPageNames[pgTree]));
  right->addWidget(pages_);
  body->addLayout(right);
  layout->addLayout(body);
  auto *statusBar = new QStatusBar(this);
  for (QLabel *&panel : status_) {
    panel = new QLabel(this);
    statusBar->addWidget(panel, 1);
  }
  layout->addWidget(statusBar);

  // The signals are connected after the tabs exist. Adding the first tab already emits
  // currentChanged, which would otherwise run PageChanged on a half-built form.
  connect(groups_, &QListWidget::currentRowChanged, this, [this] { GroupChanged(); });
  connect(pages_, &QTabWidget::currentChanged, this, [this](int page) { PageChanged(page); });
  connect(grid_, &QTableWidget::cellChanged, this,
          [this](int row, int col) { CellChanged(row, col); });
  connect(grid_, &QTableWidget::currentCellChanged, this,
          [this](int row, int col, int oldRow, int oldCol) {
            CurrentCellChanged(row, col, oldRow, oldCol);
          });
  // Catches changes that do not come from plain typing, such as a paste. A change that leaves the
  // text equal to the working lines does not raise the flag, but a flag already raised is not
  // lowered here either.
  connect(memo_, &QPlainTextEdit::textChanged, this, [this] {
    if (suppress_ || loading_)
      return;
    if (MemoLines() != rules_.Lines()) {
      textChanged_ = true;
      ShowStatus(false);
    }
  });
  resize(820, 520);
}

// Writes the working lines of rules_ only; edits still waiting in the grid or the memo are not
// collected here. The catch is needed because an exception leaving a destructor ends the program.
TFormEditCode::~TFormEditCode() {
  try {
    rules_.SaveCurrent();
  } catch (...) {
    // Best effort on the way out: the group was written whenever the user
    // saved or left it; a failure here has no one to tell.
  }
}

// Wraps a command so that an rtl::Exception becomes a message box instead of travelling into Qt's
// event handling. The action is returned so that the caller can add a shortcut.
QAction *TFormEditCode::AddCommand(QToolBar *bar, const char *caption,
                                   void (TFormEditCode::*command)()) {
  QAction *action = bar->addAction(gbk::ToQString(caption));
  connect(action, &QAction::triggered, this, [this, command] {
    try {
      (this->*command)();
    } catch (const rtl::Exception &e) {
      common::widgets::ShowMessageBox(e.Message, "", lib::MB_OK | lib::MB_ICONERROR, this);
    }
  });
  return action;
}

// Looks through the main bar first, then the grid bar, and returns the first match, or null when
// no caption matches. The lookup depends on the exact caption, so renaming a button also affects
// callers such as Save.
QAction *TFormEditCode::Command(const std::string &caption) const {
  const QString text = gbk::ToQString(caption);
  for (QToolBar *bar : {bar_, gridBar_})
    for (QAction *action : bar->actions())
      if (action->text() == text)
        return action;
  return nullptr;
}

void TFormEditCode::ShowInfo(const std::string &message) {
  common::widgets::ShowMessageBox(message, "", lib::MB_OK | lib::MB_ICONINFORMATION, this);
}

// loading_ has to be cleared before Refresh, which returns at once while it is set. Refresh(true)
// leaves the widgets' contents unapplied, since they do not yet show the group just opened.
void TFormEditCode::OpenFolder(const std::string &folder) {
  loading_ = true;
  rules_.OpenFolder(folder);
  FillGroupList();
  loading_ = false;
  Refresh(true);
}

// The blocker stops clear() and setCurrentRow() from reaching GroupChanged. The selected row
// follows rules_.Current(), so rules_ must already have its new current group when this is called.
void TFormEditCode::FillGroupList() {
  const QSignalBlocker quiet(groups_);
  groups_->clear();
  for (int i = 0; i < rules_.GroupCount(); ++i)
    groups_->addItem(gbk::ToQString(rules_.GroupName(i)));
  groups_->setCurrentRow(rules_.IndexOfGroup(rules_.Current()));
}

// --- Showing the current group ------------------------------------------------------

void TFormEditCode::ShowStatus(bool saved) {
  // The saved flag merely chooses the word in the second panel; the caller decides what counts as
  // saved.
  status_[0]->setText(gbk::ToQString(kPageNames[pages_->currentIndex()]));
  status_[1]->setText(gbk::ToQString(saved ? "已保存" : "未保存"));
  status_[2]->setText(gbk::ToQString("当前代码结构：" + rules_.StructureText()));
}

// Rebuilds the grid from rules_ and drops whatever edit state it had. The captions are read from
// the options file again on each call, which is how EditCaptions gets its result on screen.
// suppress_ is false on return, so a caller that still needs it must set it again, as
// ApplyEditedRow does.
void TFormEditCode::FillGrid() {
  const QSignalBlocker quiet(grid_);
  suppress_ = true;
  taskmodel::TCodeOptionsFile options;
  options.LoadFromFile(rules_.OptionsPath());
  QStringList headers;
  for (const std::string &caption : options.Captions())
    headers << gbk::ToQString(caption);
  grid_->setHorizontalHeaderLabels(headers);
  const std::vector<TCodeGroupEditorRules::TRow> rows = rules_.GridRows();
  grid_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    auto *number = new QTableWidgetItem(QString::number(r + 1));
    // Leaving out the editable and selectable flags keeps the row number from being changed by the
    // user.
    number->setFlags(Qt::ItemIsEnabled);
    grid_->setItem(r, 0, number);
    // Entry c of a row goes to column c + 1, because column 0 holds the row number: entry 0 lands
    // in column 1. GridRows does the reverse.
    for (int c = 0; c < static_cast<int>(rows[static_cast<std::size_t>(r)].size()); ++c)
      grid_->setItem(r, c + 1,
                     new QTableWidgetItem(gbk::ToQString(
                         rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])));
  }
  grid_->setCurrentCell(0, taskmodel::kCodeGridCodeCol);
  suppress_ = false;
  gridChanged_ = false;
  // The remembered positions and messages refer to rows that have just been replaced; kept, they
  // could block the cursor or write a row under an old code.
  editedRow_ = editedCol_ = errorRow_ = -1;
  pendingCodeError_.clear();
  pendingRowError_.clear();
}

// setPlainText emits textChanged, hence suppress_. Each line gets a line break, so three lines
// make four text blocks, the last one empty; MemoLines strips it again when reading back.
void TFormEditCode::FillMemo() {
  suppress_ = true;
  std::string text;
  for (const std::string &line : rules_.Lines())
    text += line + "\n";
  memo_->setPlainText(gbk::ToQString(text));
  suppress_ = false;
  textChanged_ = false;
}

// The tree is built from rules_.Scratch(), not from Lines(), which is why Refresh calls
// ReloadScratch before this.
void TFormEditCode::FillTree() {
  TTreeviewLoad target(*tree_);
  taskmodel::FillCodeTree(target, rules_.Scratch(), {}, {}, {}, taskmodel::kAllCodeLevels, 0);
}

// Reads the grid back without the number column. A cell that was never filled has no item, as in a
// row just added by AddRow, and counts as an empty string, so each row has kCodeGridCols - 1
// entries.
std::vector<TCodeGroupEditorRules::TRow> TFormEditCode::GridRows() const {
  std::vector<TCodeGroupEditorRules::TRow> rows;
  for (int r = 0; r < grid_->rowCount(); ++r) {
    TCodeGroupEditorRules::TRow row;
    for (int c = 1; c < taskmodel::kCodeGridCols; ++c) {
      const QTableWidgetItem *item = grid_->item(r, c);
      row.push_back(item ? gbk::FromQString(item->text()) : std::string());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Also serves a row of -1, the current row when no cell is current: the table returns no item and
// the result is an empty string.
std::string TFormEditCode::GridCode(int row) const {
  const QTableWidgetItem *item = grid_->item(row, taskmodel::kCodeGridCodeCol);
  return item ? gbk::FromQString(item->text()) : std::string();
}

// Drops blank lines at the end but keeps those in between, so that index i is still text block i.
// The blocks "a", "", "b", "", "" give three lines, with "b" at index 2 and in block 2. ApplyEdits
// and LocateEntry rely on this when they turn an index into a cursor position.
std::vector<std::string> TFormEditCode::MemoLines() const {
  std::vector<std::string> lines;
  for (QTextBlock block = memo_->document()->begin(); block.isValid(); block = block.next())
    lines.push_back(gbk::FromQString(block.text()));
  while (!lines.empty() && lines.back().empty())
    lines.pop_back();
  return lines;
}

// Goes by lastPage_ and not by the tab index, because PageChanged asks for the code when the tab
// has already switched. The code comes from the current row, the cursor's line or the current tree
// item of the page being left.
std::string TFormEditCode::KeptCode() const {
  switch (lastPage_) {
  case pgGrid:
    return GridCode(grid_->currentRow());
  case pgText:
    return taskmodel::CodeOfCodeLine(gbk::FromQString(memo_->textCursor().block().text()));
  default: {
    const QTreeWidgetItem *item = tree_->currentItem();
    return item ? taskmodel::CodeOfTreeItemText(gbk::FromQString(item->text(0))) : std::string();
  }
  }
}

// Puts the cursor of the visible page on the code remembered from the page before. Grid and text
// take the first entry that starts with it; without the test for an empty code, the first entry
// would match.
void TFormEditCode::SelectKeptCode() {
  if (keptCode_.empty())
    return;
  switch (pages_->currentIndex()) {
  case pgGrid:
    for (int r = 0; r < grid_->rowCount(); ++r)
      if (common::StartsWith(GridCode(r), keptCode_)) {
        grid_->setCurrentCell(r, taskmodel::kCodeGridCodeCol);
        return;
      }
    return;
  case pgText:
    // The search starts at the second line, as codes do in LocateEntry.
    for (QTextBlock block = memo_->document()->begin().next(); block.isValid();
         block = block.next())
      if (common::StartsWith(gbk::FromQString(block.text()), keptCode_)) {
        QTextCursor cursor(block);
        memo_->setTextCursor(cursor);
        return;
      }
    return;
  default: {
    TTreeviewLoad target(*tree_);
    taskmodel::LocateCodeInTree(target, keptCode_, &rules_.Scratch());
  }
  }
}

// Moves pending view edits into rules_ without writing the file. Text goes first, so if both flags
// are set the grid is applied to the lines the text has just produced. On a fault the flag stays
// set and the result is false. With check false a text fault is not reported, while a fault
// returned for the grid still is.
bool TFormEditCode::ApplyEdits(bool check) {
  if (textChanged_) {
    if (const TCodeEditError error = rules_.ApplyText(MemoLines())) {
      if (check) {
        pages_->setCurrentIndex(pgText);
        // error.Row is a zero-based line number: a Row of 2 selects the third line.
        QTextCursor cursor(memo_->document()->findBlockByNumber(error.Row));
        cursor.select(QTextCursor::LineUnderCursor);
        memo_->setTextCursor(cursor);
        ShowInfo(error.Message);
      }
      return false;
    }
    textChanged_ = false;
  }
  if (gridChanged_) {
    if (const TCodeEditError error = rules_.ApplyGrid(GridRows(), check)) {
      pages_->setCurrentIndex(pgGrid);
      grid_->setCurrentCell(error.Row, taskmodel::kCodeGridCodeCol);
      ShowInfo(error.Message);
      return false;
    }
    gridChanged_ = false;
    // The whole grid has been taken over, so ApplyEditedRow must not apply the same row once more.
    editedRow_ = -1;
  }
  return true;
}

// Applies, writes and redraws in that order, so a change of page also saves the group. With
// fromImport true the view edits are passed over and the views are refilled from rules_; use it
// when the widgets still show other lines. If applying fails nothing is written or refilled, and
// the user's input stays on screen.
bool TFormEditCode::Refresh(bool fromImport) {
  if (loading_)
    return false;
  common::widgets::EnableControlTree(this, false, true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool done = true;
  if (!fromImport && !ApplyEdits(true))
    done = false;
  if (done) {
    rules_.SaveCurrent();
    rules_.ReloadScratch();
    FillGrid();
    FillMemo();
    FillTree();
    // Has to come after the fills, because they reset the cursor positions.
    SelectKeptCode();
  }
  QApplication::restoreOverrideCursor();
  common::widgets::EnableControlTree(this, true, true);
  gridBar_->setVisible(pages_->currentIndex() == pgGrid);
  ShowStatus(done);
  return done;
}

// --- Changes of group and page --------------------------------------------------------

bool TFormEditCode::AskKeepEdits() {
  // Yes applies and writes the edits, and a fault counts as a refusal to leave. No reads the group
  // from its file again, which drops them. Any other answer keeps the user where they are. Callers
  // must go no further on false.
  if (!HasUnappliedEdits())
    return true;
  const int answer =
      AskYesNoCancel("代码组 \"" + rules_.Current() + "\" 已经改动，是否保存？", this);
  if (answer == lib::IDYES) {
    if (!ApplyEdits(true))
      return false;
    rules_.SaveCurrent();
  } else if (answer == lib::IDNO) {
    rules_.ReloadFromFile(rules_.Current());
  } else {
    return false;
  }
  // Needed on the No path above all: the edits are still in the widgets, and a raised flag would
  // ask again or apply them later.
  gridChanged_ = textChanged_ = false;
  return true;
}

void TFormEditCode::GroupChanged() {
  if (loading_)
    return;
  const QListWidgetItem *item = groups_->currentItem();
  if (!item)
    return;
  const std::string name = gbk::FromQString(item->text());
  if (name == rules_.Current())
    return;
  // The question must come before SelectGroup, since saving and reloading work on
  // rules_.Current(), which is still the group being left.
  if (!AskKeepEdits()) {
    // The selection goes back to the group with the edits.
    const QSignalBlocker quiet(groups_);
    groups_->setCurrentRow(rules_.IndexOfGroup(rules_.Current()));
    return;
  }
  rules_.SelectGroup(name);
  // The remembered code belongs to the former group. Refresh gets true because the views still
  // hold that group's lines, which must not be applied to the new one.
  keptCode_.clear();
  Refresh(true);
}

void TFormEditCode::PageChanged(int page) {
  if (loading_ || suppress_)
    return;
  // The tab has already switched here, while lastPage_ still names the page being left. Going from
  // grid to tree, left is 0 and page is 2: KeptCode reads the grid, lastPage_ becomes 2, and
  // Refresh then finds the code in the tree. KeptCode must therefore run before lastPage_ changes.
  const int left = lastPage_;
  keptCode_ = KeptCode();
  if (!ApplyEdits(true)) {
    // Going back with signals blocked avoids a second pass through PageChanged.
    const QSignalBlocker quiet(pages_);
    pages_->setCurrentIndex(left);
    return;
  }
  lastPage_ = page;
  Refresh(false);
}

// --- Grid editing ---------------------------------------------------------------------

void TFormEditCode::CellChanged(int row, int col) {
  if (suppress_)
    return;
  if (rules_.Current().empty()) {
    ShowInfo(kNoGroupText);
    // Clearing the cell would emit cellChanged again and repeat the message.
    const QSignalBlocker quiet(grid_);
    grid_->item(row, col)->setText(QString());
    return;
  }
  // The row's code before its first change names its working line.
  if (editedRow_ != row)
    editedOldCode_ = row < rules_.Scratch().CodeCount() ? rules_.Scratch().CodeAt(row) : "";
  editedRow_ = row;
  // ApplyEditedRow uses the column changed last to decide whether the grid has to be rebuilt.
  editedCol_ = col;
  gridChanged_ = true;
  const std::vector<TCodeGroupEditorRules::TRow> rows = GridRows();
  // Faults are stored, not shown, so that the user can finish the row; CurrentCellChanged brings
  // them up when the cursor tries to leave.
  pendingCodeError_ = rules_.CheckCode(rows, row).Message;
  pendingRowError_ = rules_.CheckRow(rows, row, false).Message;
  errorRow_ = pendingRowError_.empty() ? -1 : row;
  ShowStatus(false);
}

void TFormEditCode::CurrentCellChanged(int row, int col, int oldRow, int oldCol) {
  // An old row below 0 means that there was no current cell before, so there is nothing to check
  // or apply.
  if (suppress_ || oldRow < 0)
    return;
  // Two faults hold the cursor at different moments. A code fault refuses any move out of the code
  // cell, even within the row. A row fault waits until the row changes: with a fault in row 3,
  // moving from one of its later cells to the next is allowed, moving to row 4 is not.
  const bool leavesCode = oldCol == taskmodel::kCodeGridCodeCol &&
                          !(row == oldRow && col == taskmodel::kCodeGridCodeCol);
  std::string refusal;
  if (errorRow_ == oldRow && !pendingCodeError_.empty() && leavesCode)
    refusal = pendingCodeError_;
  else if (errorRow_ == oldRow && !pendingRowError_.empty() && row != oldRow)
    refusal = pendingRowError_;
  if (!refusal.empty()) {
    // Without suppress_ the move back would enter this handler again.
    suppress_ = true;
    grid_->setCurrentCell(oldRow, oldCol);
    suppress_ = false;
    ShowInfo(refusal);
    return;
  }
  // The number column takes no input, so the cursor is sent on to the code cell of the same row.
  if (col == 0) {
    suppress_ = true;
    grid_->setCurrentCell(row, taskmodel::kCodeGridCodeCol);
    suppress_ = false;
  }
  if (editedRow_ >= 0 && row != editedRow_)
    ApplyEditedRow();
}

void TFormEditCode::ApplyEditedRow() {
  if (editedRow_ < 0)
    return;
  const std::vector<TCodeGroupEditorRules::TRow> rows = GridRows();
  if (editedRow_ >= static_cast<int>(rows.size()))
    return;
  const bool codeEdited = editedCol_ == taskmodel::kCodeGridCodeCol;
  // The code from before the edit tells rules_ which line the row replaces; the code now in the
  // grid may already be a different one.
  rules_.ApplyRow(editedOldCode_, rows[static_cast<std::size_t>(editedRow_)]);
  editedRow_ = -1;
  gridChanged_ = false;
  // After a change of the code the grid is rebuilt from rules_. FillGrid sends the cursor to the
  // first row, so the position is put back, limited to the rows left: row 5 in a grid of 5 rows
  // becomes min(5, 4) = 4.
  if (codeEdited) {
    const int row = grid_->currentRow();
    const int col = grid_->currentColumn();
    FillGrid();
    suppress_ = true;
    grid_->setCurrentCell(std::min(row, grid_->rowCount() - 1), col);
    suppress_ = false;
  }
  ShowStatus(true);
}

void TFormEditCode::AddRow() {
  // Inserting a row moves the cursor with signals blocked, so CurrentCellChanged will not apply
  // the row being left; it is done here.
  ApplyEditedRow();
  const int last = grid_->rowCount() - 1;
  // Keeps the grid to one blank row at the end, however often the command is given.
  if (last >= 0 && TCodeGroupEditorRules::IsEmptyRow(GridRows().back()))
    return;
  const QSignalBlocker quiet(grid_);
  // With three rows last is 2, so the new row gets index 3 and the number 4.
  grid_->insertRow(last + 1);
  auto *number = new QTableWidgetItem(QString::number(last + 2));
  number->setFlags(Qt::ItemIsEnabled);
  grid_->setItem(last + 1, 0, number);
  grid_->setCurrentCell(last + 1, taskmodel::kCodeGridCodeCol);
}

void TFormEditCode::DeleteRow() {
  const int row = grid_->currentRow();
  if (row < 0)
    return;
  const std::vector<TCodeGroupEditorRules::TRow> rows = GridRows();
  // A blank row goes without a question.
  if (!TCodeGroupEditorRules::IsEmptyRow(rows[static_cast<std::size_t>(row)]) &&
      common::widgets::ShowMessageBox("您是否要删除第" + std::to_string(row + 1) + "个代码？",
                                      "请确定", lib::MB_YESNO | lib::MB_ICONQUESTION,
                                      this) != lib::IDYES)
    return;
  // The code in Scratch() is preferred because the cell may have been retyped since. A row beyond
  // the scratch codes has only its cell text to go by.
  const std::string code =
      row < rules_.Scratch().CodeCount() ? rules_.Scratch().CodeAt(row) : GridCode(row);
  rules_.DeleteCode(code);
  FillGrid();
  ShowStatus(false);
}

void TFormEditCode::ClearCodes() {
  // Without a current group the test ends before the question is shown.
  if (rules_.Current().empty() ||
      common::widgets::ShowMessageBox("您是否要清空代码组\"" + rules_.Current() + "\"的所有代码?",
                                      "请确定", lib::MB_YESNO | lib::MB_ICONQUESTION,
                                      this) != lib::IDYES)
    return;
  rules_.ClearCodes();
  FillGrid();
  FillMemo();
  ShowStatus(false);
}

// Returning true swallows the key, returning false lets the widget handle it as usual.
bool TFormEditCode::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::KeyPress)
    return QDialog::eventFilter(watched, event);
  auto *key = static_cast<QKeyEvent *>(event);
  if (watched == memo_) {
    // Keys that produce text count as an edit at once. Arrow keys carry no text, and Ctrl or Alt
    // combinations are left to the textChanged handler, which sees whether they altered anything.
    if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !key->text().isEmpty()) {
      textChanged_ = true;
      ShowStatus(false);
    }
    return false;
  }
  if (watched != grid_)
    return false;
  const int row = grid_->currentRow();
  const int last = grid_->rowCount() - 1;
  if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
    DeleteRow();
    return true;
  }
  // Leaving a blank last row upwards removes it again. The test last >= 1 keeps at least one row
  // in the grid, and std::max keeps the cursor out of the number column.
  if (key->key() == Qt::Key_Up && row == last && last >= 1 &&
      TCodeGroupEditorRules::IsEmptyRow(GridRows().back())) {
    suppress_ = true;
    grid_->removeRow(last);
    grid_->setCurrentCell(last - 1, std::max(grid_->currentColumn(), 1));
    suppress_ = false;
    // An edit of the removed row has nothing left to apply to.
    editedRow_ = editedRow_ == last ? -1 : editedRow_;
    return true;
  }
  // Down in a filled last row opens a new one, but not before the row passes its check. In a blank
  // last row the key falls through to the grid.
  if (key->key() == Qt::Key_Down && row == last &&
      !TCodeGroupEditorRules::IsEmptyRow(GridRows().back())) {
    if (const TCodeEditError error = rules_.CheckRow(GridRows(), row, false)) {
      ShowInfo(error.Message);
      return true;
    }
    AddRow();
    return true;
  }
  return false;
}

// --- Commands -------------------------------------------------------------------------

bool TFormEditCode::Save() {
  // The button stays disabled while saving, so the command cannot be triggered again in the
  // meantime.
  QAction *save = Command("保存");
  if (save)
    save->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Settles a single edited row first, which also clears gridChanged_; ApplyEdits then handles
  // pending text and any grid change still flagged.
  ApplyEditedRow();
  const bool applied = ApplyEdits(true);
  if (applied) {
    rules_.SaveCurrent();
    gridChanged_ = textChanged_ = false;
  }
  QApplication::restoreOverrideCursor();
  if (save)
    save->setEnabled(true);
  ShowStatus(applied);
  return applied;
}

void TFormEditCode::AddGroup() {
  std::string name;
  std::vector<int> lengths;
  if (!EditStructure(name, "", lengths, this))
    return;
  if (rules_.IndexOfGroup(name) >= 0) {
    ShowInfo(name + " 已存在！");
    return;
  }
  // The edits belong to the group still current, so they are applied and saved before
  // rules_.AddGroup runs.
  ApplyEditedRow();
  if (textChanged_)
    ApplyEdits(false);
  rules_.SaveCurrent();
  // An empty message means success; otherwise the views are left as they are.
  const std::string message = rules_.AddGroup(name, lengths);
  if (!message.empty()) {
    ShowInfo(message);
    return;
  }
  FillGroupList();
  FillGrid();
  FillMemo();
  tree_->clear();
  ShowStatus(false);
}

void TFormEditCode::DeleteGroup() {
  const std::string name = rules_.Current();
  if (name.empty() ||
      common::widgets::ShowMessageBox("您是否要删除代码组 \"" + name + "\" ?", "请确定",
                                      lib::MB_YESNO | lib::MB_ICONQUESTION, this) != lib::IDYES)
    return;
  // Cleared before the deletion so that edits of the deleted group are not taken for edits of the
  // one that becomes current.
  gridChanged_ = textChanged_ = false;
  rules_.DeleteGroup(name);
  FillGroupList();
  // With no group left there is nothing to save or reload, so the views are reset here instead of
  // through Refresh.
  if (rules_.Current().empty()) {
    grid_->setRowCount(1);
    memo_->clear();
    tree_->clear();
    ShowStatus(true);
    return;
  }
  Refresh(true);
}

void TFormEditCode::ChangeStructure() {
  if (rules_.Current().empty())
    return;
  // The dialog starts from the current name and structure and may hand back a different name,
  // which is why the group list is refilled too.
  std::string name = rules_.Current();
  std::vector<int> lengths;
  if (!EditStructure(name, rules_.StructureText(), lengths, this))
    return;
  rules_.RestructureCurrent(name, lengths);
  FillGroupList();
  FillGrid();
  FillMemo();
  FillTree();
  ShowStatus(false);
}

void TFormEditCode::LocateCode() {
  std::string entry;
  // The input box refuses a blank entry and stays open.
  const auto refuseBlank = [](const std::string &text, rtl::TObject *) {
    if (rtl::Trim(text).empty())
      throw rtl::Exception("请输入代码");
  };
  if (!AskInputText("请输入代码", "代码：", "", nullptr, refuseBlank, entry))
    return;
  LocateEntry(entry);
}

bool TFormEditCode::LocateEntry(const std::string &entry) {
  const std::string right = rtl::TrimRight(entry);
  bool found = false;
  switch (pages_->currentIndex()) {
  case pgGrid: {
    std::vector<std::string> codes;
    for (int r = 0; r < grid_->rowCount(); ++r)
      codes.push_back(GridCode(r));
    // Grid codes are collected from row 0, so the index found is the row itself.
    const int index = taskmodel::FindCodeByEntry(codes, right);
    if ((found = index >= 0))
      grid_->setCurrentCell(index, taskmodel::kCodeGridCodeCol);
    break;
  }
  case pgText: {
    const std::vector<std::string> lines = MemoLines();
    std::vector<std::string> codes;
    for (std::size_t i = 1; i < lines.size(); ++i)
      codes.push_back(taskmodel::CodeOfCodeLine(lines[i]));
    const int index = taskmodel::FindCodeByEntry(codes, right);
    if ((found = index >= 0)) {
      QTextCursor cursor(memo_->document()->findBlockByNumber(index + 1));
      cursor.select(QTextCursor::LineUnderCursor);
      memo_->setTextCursor(cursor);
    }
    break;
  }
  default: {
    TTreeviewLoad target(*tree_);
    found = taskmodel::LocateCodeInTree(target, rtl::Trim(right), &rules_.Scratch()) != nullptr;
    tree_->setFocus();
  }
  }
  if (!found)
    ShowInfo(taskmodel::CodeNotFoundText(right));
  return found;
}

void TFormEditCode::ImportFiles(const std::vector<std::string> &paths) {
  std::string last;
  for (const std::string &path : paths) {
    const std::string name = rules_.ImportFile(path, [this](const std::string &question) {
      return common::widgets::ShowMessageBox(
                 question, "请确定", lib::MB_YESNO | lib::MB_ICONQUESTION, this) == lib::IDYES;
    });
    // An empty name means that the file brought in no group. If that holds for all files, the
    // method stops and pending edits stay untouched.
    if (!name.empty())
      last = name;
  }
  if (last.empty())
    return;
  // The views are about to be refilled from rules_, so their old contents no longer count as
  // edits.
  gridChanged_ = textChanged_ = false;
  FillGroupList();
  Refresh(true);
}

void TFormEditCode::ImportFromTask() {
  std::string folder;
  const bool picked = CodeTaskPicker() ? CodeTaskPicker()(this, folder)
                                       : AskFolder(this, "选择任务", "", "", folder);
  if (!picked)
    return;
  folder = common::IncludeTrailingBackslash(folder);
  // Picking the editor's own task ends the import. Both paths end in a backslash and case is
  // ignored, so "D:\A" matches a stored "d:\a\".
  if (rtl::SameText(folder, taskFolder_))
    return;
  std::vector<std::string> paths;
  if (!PickCodeFiles(folder + "_Resource", paths, "选择代码", this))
    return;
  // Files that fail the validity test are skipped without a message. Unlike ImportFile,
  // ImportAsNew is given no question to ask.
  for (const std::string &path : paths)
    if (taskmodel::IsValidCodeFile(path))
      rules_.ImportAsNew(path);
  FillGroupList();
  Refresh(true);
}

void TFormEditCode::ImportFromText() {
  std::string path;
  if (!AskOpenFileName(this, "",
                       "文本文件(*.txt)|*.txt|代码文件(*.COD)|*.COD|代码备份文件(*.$OD)|*.$OD",
                       path, ""))
    return;
  ImportFiles({path});
  // The lines are checked only with the text page in front, where a fault is shown and Save is
  // skipped. On the other pages the default error tests false and Save follows.
  if (const TCodeEditError error = pages_->currentIndex() == pgText
                                       ? TCodeGroupEditorRules::CheckText(rules_.Lines())
                                       : TCodeEditError{}) {
    ShowInfo(error.Message);
    return;
  }
  Save();
}

void TFormEditCode::ExportToText() {
  if (rules_.Current().empty())
    return;
  std::string path;
  if (!AskSaveFileName(this, "", "文本文件(*.TXT)|*.TXT", path, "", rules_.Current(), "TXT"))
    return;
  rules_.ExportText(path);
  if (common::widgets::ShowMessageBox("已成功保存代码组\"" + rules_.Current() + "\"到文件：\r\n" +
                                          path + "\r\n您是否要立即查看？",
                                      "请确定", lib::MB_YESNO | lib::MB_ICONQUESTION,
                                      this) == lib::IDYES)
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromUtf8(fs::ToNative(path).c_str())));
}

void TFormEditCode::SaveToLibrary() {
  // Pending edits go in first so that the library receives what the user sees; a fault stops the
  // command.
  ApplyEditedRow();
  if (!ApplyEdits(true))
    return;
  const std::string library =
      taskmodel::SystemCodeFolder(fs::FromNative(QApplication::applicationDirPath().toStdString()));
  const bool written = rules_.SaveToLibrary(library, [this](const std::string &question) {
    return common::widgets::ShowMessageBox(question, "请确定", lib::MB_YESNO | lib::MB_ICONQUESTION,
                                           this) == lib::IDYES;
  });
  // A false result, for instance after the user declines the question, ends without the success
  // message.
  if (written)
    ShowInfo("代码组\"" + rules_.Current() + "\"保存成功！");
}

void TFormEditCode::ImportFromLibrary() {
  const std::string library =
      taskmodel::SystemCodeFolder(fs::FromNative(QApplication::applicationDirPath().toStdString()));
  std::vector<std::string> paths;
  if (PickCodeFiles(library, paths, "系统代码", this))
    ImportFiles(paths);
}

void TFormEditCode::EditCaptions() {
  if (rules_.Current().empty())
    return;
  taskmodel::TCodeOptionsFile options;
  options.LoadFromFile(rules_.OptionsPath());
  // The qualified name is needed because the member EditCaptions hides the free function of the
  // same name.
  if (!controls::codeedit::EditCaptions(options, this))
    return;
  // The file has to be written before FillGrid, which reads the captions from it. The edited row
  // is applied in between because FillGrid would discard it.
  options.SaveToFile(rules_.OptionsPath());
  ApplyEditedRow();
  FillGrid();
}

void TFormEditCode::reject() {
  // Qt also calls reject for Esc and for closing the window, so these ways out ask about pending
  // edits just as the exit button does. On false the dialog stays open.
  if (!AskKeepEdits())
    return;
  QDialog::reject();
}

void EditCodeGroups(const std::string &codeFolder, const std::string &taskFolder, QWidget *owner) {
  // A missing folder ends the call without a message.
  if (!fs::DirectoryExists(codeFolder))
    return;
  // The form lives on the stack, so its destructor, with the last SaveCurrent, has run by the time
  // this function returns.
  TFormEditCode form(taskFolder, owner);
  form.OpenFolder(codeFolder);
  common::widgets::RunDialog(form);
}

} // namespace controls::codeedit
