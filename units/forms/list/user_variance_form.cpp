/*
 * Shows which units differ between the current period and either the unit list or another period,
 * and lets the user carry the differences over. Picking a compare entry builds a fresh
 * TUnitCompare; the refresh button runs it, and its rows go into the grid one for one, so a grid
 * row number is an index into compare_->Rows(). The insert and delete commands hand selected rows,
 * or the request for all of them, back to compare_ and then refresh the lists. RunUnitCompare is
 * the entrance and opens the dialog modally once there is something to compare with.
 */
#include "units/forms/list/user_variance_form.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/progress/window_progress.h"
#include "lib/class/message_box_kinds.h"
#include "lib/class/progress.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/text/period_codes.h"

namespace units::forms {

namespace {

QString CompareQ(std::string_view text) {
  return gbk::ToQString(text);
}

constexpr const char *kInfoCaption = "信息";
constexpr const char *kSureCaption = "请确定";

void ShowCompareInfo(const std::string &text, QWidget *owner) {
  common::widgets::ShowMessageBox(text, kInfoCaption, lib::MB_OK | lib::MB_ICONINFORMATION, owner);
}

} // namespace

// The bar under the list as the comparison's progress; "关闭" stops it.
class TfrmUserVariance::TCompareProgress : public controls::TWindowProgress {
public:
  // The bar is borrowed: the dialog owns it as a child widget, so it is not deleted here.
  TCompareProgress(QProgressBar *bar, QWidget *window) : TWindowProgress(false), bar_(bar) {
    SetWindow(window);
  }
  // Only sets a flag. The running comparison ends by an exception, which RefreshList catches and
  // takes for a stop.
  void Stop() { cancelled_ = true; }
  // Texts are dropped, as the dialog has a bar but no line for messages.
  void SetMessage(const std::string &) override {}
  void SetDetail(const std::string &) override {}
  // A maximum below the minimum is raised to it: (0, -1) becomes 0..0, which Qt draws as a busy
  // bar. The step is kept here because QProgressBar has none.
  void SetRange(int32_t min, int32_t max, int32_t step, int) override {
    bar_->setRange(min, std::max(min, max));
    bar_->setValue(min);
    step_ = step;
  }
  // Clamped at the maximum because QProgressBar ignores a value outside its range. At 8 of 10,
  // advancing by 5 shows 10; unclamped, the bar would stay at 8.
  void Advance(int32_t n, int) override {
    bar_->setValue(std::min(bar_->maximum(), bar_->value() + n));
  }
  void Step(int bar) override { Advance(step_, bar); }
  void SetPosition(int32_t value, int) override { bar_->setValue(value); }
  int32_t GetMax(int) override { return bar_->maximum(); }
  int32_t GetPosition(int) override { return bar_->value(); }

private:
  QProgressBar *bar_;
  int32_t step_ = 1;
};

TfrmUserVariance::TfrmUserVariance(taskmodel::TTask &task, xbase::Code4 &engine,
                                   TUnitCompareHooks hooks, QWidget *parent)
    : QDialog(parent), task_(task), engine_(engine), hooks_(std::move(hooks)) {
  setObjectName("TfrmUserVariance");
  setWindowTitle(CompareQ("当前报表期:" + task.Context().BbqCaption(task.Context().CurrentBbq)));
  auto *layout = new QVBoxLayout(this);
  auto *bar = new QHBoxLayout;
  bar->addWidget(new QLabel(CompareQ("比较对象："), this));
  CompareCombo = new QComboBox(this);
  CompareCombo->setObjectName("compareCombo");
  bar->addWidget(CompareCombo);
  bar->addWidget(new QLabel(CompareQ("显示方式："), this));
  ShowCombo = new QComboBox(this);
  ShowCombo->setObjectName("showCombo");
  ShowCombo->addItems(
      {CompareQ("全部"), CompareQ("仅显示增加的报表户"), CompareQ("仅显示减少的报表户")});
  bar->addWidget(ShowCombo);
  bar->addStretch();
  layout->addLayout(bar);

  auto *stack = new QStackedLayout;
  Grid = new QTableWidget(0, 6, this);
  Grid->setObjectName("grid");
  // Same order as the texts in FillGrid. The first two captions come from the task's options, so
  // they differ between tasks.
  const std::string titles[] = {task.Options().Option.UserIdTitle,
                                task.Options().Option.UserNameTitle,
                                "类型",
                                "上级代码",
                                "上级单位名称",
                                "增减"};
  for (int i = 0; i < 6; ++i)
    Grid->setHorizontalHeaderItem(i, new QTableWidgetItem(CompareQ(titles[i])));
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Grid->verticalHeader()->hide();
  CoverLabel = new QLabel(CompareQ("请点击\"刷新\"按钮以显示结果"), this);
  CoverLabel->setObjectName("coverLabel");
  CoverLabel->setAlignment(Qt::AlignCenter);
  stack->addWidget(Grid);
  stack->addWidget(CoverLabel);
  // The cover hides the grid until a refresh has produced rows for the chosen entry.
  stack->setCurrentWidget(CoverLabel);
  layout->addLayout(stack, 1);

  Bar = new QProgressBar(this);
  Bar->setObjectName("progressBar");
  Bar->hide();
  layout->addWidget(Bar);
  CountLabel = new QLabel(this);
  CountLabel->setObjectName("countLabel");
  layout->addWidget(CountLabel);
  auto *buttons = new QHBoxLayout;
  auto button = [&](const char *name, const char *caption) {
    auto *b = new QPushButton(CompareQ(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    buttons->addWidget(b);
    return b;
  };
  QPushButton *refresh = button("refreshButton", "刷新");
  QPushButton *insert = button("insertButton", "将减少户插入到本期");
  QPushButton *remove = button("deleteButton", "删除本期增加户");
  SaveButton = button("saveButton", "另存为文本");
  PrintButton = button("printButton", "打印文本");
  QPushButton *close = button("closeButton", "关闭");
  layout->addLayout(buttons);
  HintLabel = new QLabel(CompareQ("通过主菜单[" + hooks_.MenuPath + "]可以使各期报表户一致"), this);
  HintLabel->setObjectName("hintLabel");
  HintLabel->setVisible(!hooks_.MenuPath.empty());
  layout->addWidget(HintLabel);
  SaveButton->setEnabled(false);
  PrintButton->setEnabled(false);
  // Needs Bar, so it is made after the widgets; RefreshList lends it to the comparison.
  progress_ = std::make_unique<TCompareProgress>(Bar, this);
  resize(760, 480);

  // The compare entries: the unit list, then every other period.
  CompareCombo->addItem(CompareQ(UnitListCaption));
  // periods_ runs parallel to the combo's entries, and the empty string at index 0 stands for the
  // unit list. With periods P1, P2, P3 and P2 current, the combo has three entries and periods_ is
  // {"", P1, P3}.
  periods_.push_back({});
  for (int i = 0; i < task.BbqList.Count(); ++i)
    if (task.BbqList[i] != task.Context().CurrentBbq) {
      CompareCombo->addItem(
          CompareQ(ComparePeriodPrefix + task.Context().BbqCaption(task.BbqList[i])));
      periods_.push_back(task.BbqList[i]);
    }
  const bool listExists = fs::FileExists(task.Paths().UserListPath());
  // Starts on the unit list when its file exists or no other period can be chosen, else on the
  // first other period. No file and one other period: count is 2, so entry 1.
  const int first = listExists || CompareCombo->count() < 2 ? 0 : 1;
  CompareCombo->setCurrentIndex(first);
  // Called by hand because the signal connected below reacts to the user's choice, not to
  // setCurrentIndex. Without it compare_ would be null until the first choice.
  CompareChanged(first);

  // The activated signal also comes when the same entry is picked again. The grid still holds rows
  // of the replaced comparison then, so it is covered until the next refresh.
  connect(CompareCombo, &QComboBox::activated, this, [this, stack](int index) {
    CompareChanged(index);
    stack->setCurrentWidget(CoverLabel);
  });
  connect(refresh, &QPushButton::clicked, this, [this, stack] {
    RefreshList();
    stack->setCurrentWidget(Grid);
  });
  connect(insert, &QPushButton::clicked, this, [this] { InsertGoneUnits(); });
  connect(remove, &QPushButton::clicked, this, [this] { DeleteNewUnits(); });
  connect(SaveButton, &QPushButton::clicked, this, [this] { SaveAsText(); });
  connect(PrintButton, &QPushButton::clicked, this, [this] { PrintList(); });
  // Stop comes first for the case that a comparison is running: it then ends as cancelled, and
  // RefreshList leaves without filling in counts for a closed window.
  connect(close, &QPushButton::clicked, this, [this] {
    progress_->Stop();
    reject();
  });
}

TfrmUserVariance::~TfrmUserVariance() = default;

// An index outside periods_, such as -1 for no choice, falls back to the empty period, the unit
// list. The old comparison and its rows are dropped.
void TfrmUserVariance::CompareChanged(int index) {
  const std::string period = index >= 0 && index < static_cast<int>(periods_.size())
                                 ? periods_[static_cast<std::size_t>(index)]
                                 : std::string();
  compare_ = std::make_unique<TUnitCompare>(task_, engine_, period);
}

// Grid row r has to stay row r of compare_->Rows(), since SelectedRows maps back by number;
// sorting the grid would break that. setItem takes over the new item and frees the one it
// replaces.
void TfrmUserVariance::FillGrid() {
  const std::vector<TUnitChange> &rows = compare_->Rows();
  Grid->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const TUnitChange &row = rows[static_cast<std::size_t>(r)];
    const std::string texts[] = {row.UserId, row.UserName, row.Btype,
                                 row.Upid,   row.UpName,   row.Added ? "增加" : "减少"};
    for (int c = 0; c < 6; ++c)
      Grid->setItem(r, c, new QTableWidgetItem(CompareQ(texts[c])));
  }
}

// Runs the comparison with the bar and the wait cursor on, then fills the grid whether it
// succeeded or not. A stop rejects the dialog only after cursor and bar are restored.
void TfrmUserVariance::RefreshList() {
  // The combo index is cast straight to the enum, so the order of ShowCombo's entries must follow
  // TUnitCompareShow. No choice (-1) counts as entry 0.
  const auto show = static_cast<TUnitCompareShow>(std::max(0, ShowCombo->currentIndex()));
  Bar->show();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool stopped = false;
  try {
    compare_->Refresh(show, progress_.get());
  } catch (const rtl::Exception &e) {
    // A stop closes the window; any other failure is told and the list
    // stays empty.
    stopped = lib::IsCancelException(e) || progress_->IsCancelled();
    if (!stopped) {
      // Without a unit list the choice is blanked. Setting the index in code does not fire
      // activated, so compare_ stays as it is.
      if (e.Message == NoUnitListText)
        CompareCombo->setCurrentIndex(-1);
      // Override cursors form a stack. The wait cursor is taken off while the box is open and put
      // back so that the restore after the catch finds its partner.
      QApplication::restoreOverrideCursor();
      common::widgets::ShowMessageBox(e.Message, "提示", lib::MB_OK | lib::MB_ICONERROR, this);
      QApplication::setOverrideCursor(Qt::WaitCursor);
    }
  }
  QApplication::restoreOverrideCursor();
  Bar->hide();
  FillGrid();
  if (stopped) {
    reject();
    return;
  }
  const bool any = !compare_->Rows().empty();
  SaveButton->setEnabled(any);
  PrintButton->setEnabled(any);
  const std::string added = "增加户：" + std::to_string(compare_->AddedCount());
  const std::string removed = "减少户：" + std::to_string(compare_->RemovedCount());
  // Shows just the counts that the chosen filter can fill: both for all units, else the added or
  // the removed ones.
  CountLabel->setText(CompareQ(show == ucAll         ? added + "  " + removed
                               : show == ucAddedOnly ? added
                                                     : removed));
}

// Returns copies, so the rows stay valid while compare_ works on its own list. The bounds check
// covers a grid that still shows rows of a comparison already replaced.
std::vector<TUnitChange> TfrmUserVariance::SelectedRows() const {
  std::vector<TUnitChange> rows;
  for (const QModelIndex &index : Grid->selectionModel()->selectedRows())
    if (index.row() < static_cast<int>(compare_->Rows().size()))
      rows.push_back(compare_->Rows()[static_cast<std::size_t>(index.row())]);
  return rows;
}

// With no row selected it asks nothing and returns IDNO, which both callers take as "all rows".
// Otherwise yes means the selected rows, no means all, and cancel means neither.
int TfrmUserVariance::AskWhich(const std::string &question, const char *selectedText,
                               const char *allText) {
  if (SelectedRows().empty())
    return lib::IDNO;
  const std::string text = question + "\r\n\r\n" + "   如果选\"是\":" + selectedText + "\r\n" +
                           "   如果选\"否\":" + allText + "\r\n" + "   如果选\"取消\":取消操作\r\n";
  return common::widgets::ShowMessageBox(text, kSureCaption,
                                         lib::MB_YESNOCANCEL | lib::MB_ICONQUESTION, this);
}

// The main window's lists are refreshed before the comparison is run again, so both show the
// changed period.
void TfrmUserVariance::AfterChange() {
  if (hooks_.RefreshMainLists)
    hooks_.RefreshMainLists();
  RefreshList();
}

void TfrmUserVariance::InsertGoneUnits() {
  const int answer =
      AskWhich("你确定将选择的户插入到本期吗？", "将插入选择户到本期", "将插入所有减少户到本期");
  if (answer == lib::IDCANCEL)
    return;
  if (answer == lib::IDYES) {
    const int n = compare_->InsertRows(SelectedRows());
    ShowCompareInfo("成功增加" + std::to_string(n) + "户", this);
  } else {
    // Inserting all compares with the unit list when the period is empty; with that file missing
    // there is nothing to insert from, and the command ends silently.
    if (compare_->ComparePeriod().empty() && !compare_->UserListExists())
      return;
    const int n = compare_->InsertAll();
    ShowCompareInfo(n > 0 ? "成功插入" + std::to_string(n) + "户" : NoGoneUnitToInsertText, this);
  }
  AfterChange();
}

void TfrmUserVariance::DeleteNewUnits() {
  const int answer =
      AskWhich("你确定将选择的户从本期删除吗？", "将选择户从本期删除", "将本期增加的所有户删除");
  if (answer == lib::IDCANCEL)
    return;
  // The condition covers both sides of the ||: deleting selected rows reports its count even when
  // it is 0, while deleting all with 0 removed shows the text that there was no new unit.
  const int n = answer == lib::IDYES ? compare_->DeleteRows(SelectedRows()) : compare_->DeleteAll();
  ShowCompareInfo(n > 0 || answer == lib::IDYES ? "成功删除" + std::to_string(n) + "户"
                                                : NoNewUnitToDeleteText,
                  this);
  AfterChange();
}

void TfrmUserVariance::SaveAsText() {
  std::string file;
  if (!controls::AskSaveFileName(this, {}, "文本文件(*.txt)|*.txt", file, "另存为文本", {}, "txt"))
    return;
  fs::ReplaceFile(file, compare_->ListText());
  // The question comes after the file is written; the hook is checked last, so a yes without a
  // hook does nothing.
  if (common::widgets::ShowMessageBox("您是否查看导出的文件：" + fs::ShownPath(file), kSureCaption,
                                      lib::MB_YESNO | lib::MB_ICONQUESTION, this) == lib::IDYES &&
      hooks_.OpenFile)
    hooks_.OpenFile(file);
}

void TfrmUserVariance::PrintList() {
  if (hooks_.PrintText)
    hooks_.PrintText(compare_->ListText());
}

// Returns silently for register type 1. With no unit list file and a single period there is
// nothing to compare with, so it throws before a window is built; the caller has to catch it.
void RunUnitCompare(taskmodel::TTask &task, xbase::Code4 &engine, const TUnitCompareHooks &hooks,
                    QWidget *parent) {
  if (task.RegInfo.RegisterType == 1)
    return;
  if (!fs::FileExists(task.Paths().UserListPath()) && task.BbqList.Count() == 1)
    throw rtl::Exception(NoUnitListNoPeriodText);
  TfrmUserVariance form(task, engine, hooks, parent);
  common::widgets::RunDialog(form);
}

} // namespace units::forms
