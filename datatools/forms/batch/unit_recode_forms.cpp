/*
 * Changes unit codes across the task's data sets through two dialogs. The list window runs pairs
 * of old and new codes, loaded from a text file or collected from the current period's unit table.
 * The wizard leads from periods and formulas to a table of candidates, copies the ticks back into
 * its model and applies them while logging. Both keep their TEverySetRecode in a short block,
 * close the extra data sets after it, and report through Changed() whether codes were changed.
 */
#include "datatools/forms/batch/unit_recode_forms.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "calc/task/task_calc.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "datatools/batch/unit_recode_sets.h"
#include "lib/class/progress.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_reports.h"
#include "taskmodel/text/period_codes.h"

namespace datatools {

using gbk::FromQString;
using gbk::ToQString;

namespace {

constexpr const char *kRecodeListFilter = "文本文件(*.txt)|*.txt";

// Shows a refusal or failure of a window's step; a stop shows nothing.
void RecodeFormGuarded(QWidget *owner, const std::function<void()> &work) {
  // Button slots run their work through this, since Qt does not support exceptions leaving a slot.
  // An rtl::Exception without a message is dropped silently, like a stop.
  try {
    work();
  } catch (const rtl::Exception &e) {
    if (!lib::IsCancelException(e) && !e.Message.empty())
      controls::ShowError(e.Message, owner);
  }
}

QPushButton *RecodeFormButton(const char *text, QWidget *owner) {
  return new QPushButton(ToQString(text), owner);
}

} // namespace

// `fromFile` affects just the title and the import button. The list starts empty either way and is
// filled by the import or by the caller before the window is shown.
TfrmEverySetRecode::TfrmEverySetRecode(calc::TTaskCalc &calc, bool fromFile, QWidget *parent)
    : QDialog(parent), calc_(calc) {
  setWindowTitle(ToQString(fromFile ? "根据清单更新报表户代码" : CreditCodeUpdateCaption));
  const std::string caption = calc.Task().Options().Option.UserIdTitle;
  auto *layout = new QVBoxLayout(this);
  Rows = new QTreeWidget(this);
  Rows->setRootIsDecorated(false);
  Rows->setHeaderLabels({ToQString("序号"), ToQString(caption + "(旧):"),
                         ToQString(caption + "(新):"), ToQString("状态")});
  Rows->setColumnWidth(3, 150);
  layout->addWidget(Rows, 3);
  auto *buttons = new QHBoxLayout;
  ImportButton = RecodeFormButton("导入清单", this);
  // Hidden instead of left out, so the pointer and its connection are valid in both modes.
  ImportButton->setVisible(fromFile);
  StartButton = RecodeFormButton("开始修改数据", this);
  buttons->addWidget(ImportButton);
  buttons->addStretch();
  buttons->addWidget(StartButton);
  layout->addLayout(buttons);
  Log = new QTextEdit(this);
  Log->setReadOnly(true);
  layout->addWidget(Log, 2);
  resize(640, 480);
  connect(ImportButton, &QPushButton::clicked, this, [this] {
    RecodeFormGuarded(this, [this] {
      const std::string file = AskImportFile ? AskImportFile() : std::string();
      if (file.empty())
        return;
      // If loading raises, the refresh is skipped and the guard shows the message.
      List.LoadFromFile(file);
      RefreshRows();
    });
  });
  connect(StartButton, &QPushButton::clicked, this,
          [this] { RecodeFormGuarded(this, [this] { StartChanges(); }); });
}

// Rebuilds the whole tree from List, also on each progress call of a run, which is how new states
// become visible. Entry 0 is shown as number 1.
void TfrmEverySetRecode::RefreshRows() {
  Rows->clear();
  for (int i = 0; i < List.Count(); ++i) {
    const units::TUpdateUserinfo &change = List.At(i);
    Rows->addTopLevelItem(new QTreeWidgetItem({QString::number(i + 1), ToQString(change.srcid),
                                               ToQString(change.dstid),
                                               ToQString(units::UpdateStateText(change.state))}));
  }
}

void TfrmEverySetRecode::AddLog(const std::string &line, bool failure) {
  // The colour applies to text appended from now on, so it is set for each line; otherwise lines
  // after a failure would stay red. The Active group is named because the window is disabled
  // during a run and its current colours would be the greyed ones.
  Log->setTextColor(failure ? QColor(Qt::red)
                            : palette().color(QPalette::Active, QPalette::WindowText));
  Log->append(ToQString(line));
}

// The empty list, the write check and the question come before anything is changed. True means
// that the run went ahead, even if no code changed; Changed() answers that.
bool TfrmEverySetRecode::StartChanges() {
  if (List.Count() == 0)
    throw rtl::Exception(units::NoChangesText);
  CheckUnitCodeWriteAllowed(calc_.Task());
  if (!controls::AskYesNo(RecodeEverySetQuestion, this))
    return false;
  setEnabled(false);
  Log->setEnabled(true);
  Log->clear();
  // Enables the window again on every way out of the function, including an exception from the
  // run.
  struct TEnableAgain {
    QWidget *window;
    ~TEnableAgain() { window->setEnabled(true); }
  } again{this};
  {
    // The block destroys `recode` before CloseExtraDatasets is called.
    TEverySetRecode recode(calc_);
    RunListRecode(
        List, recode, [this](const std::string &line, bool failure) { AddLog(line, failure); },
        [this](int) { RefreshRows(); });
  }
  // Accumulates over runs: if the first run changed two codes and a second none, changed_ stays
  // true.
  for (int i = 0; i < List.Count(); ++i)
    changed_ = changed_ || List.At(i).state == units::usDone;
  calc_.Task().Reports().CloseExtraDatasets();
  controls::ShowInfoBox("完成", "完成", this);
  if (OnRunDone)
    OnRunDone();
  return true;
}

TfrmUpdateBbhIds::TfrmUpdateBbhIds(calc::TTaskCalc &calc, QWidget *parent)
    : QDialog(parent), calc_(calc), model_(calc) {
  setWindowTitle(ToQString(RecodeWizardCaption));
  auto *layout = new QVBoxLayout(this);
  Pages = new QStackedWidget(this);
  layout->addWidget(Pages, 1);
  // Appends a page to the stack and returns its layout. The calls below must follow the order of
  // TPage, because ShowPage uses the enum value as the stack index: First is 0, Progress is 4.
  auto page = [this](const char *heading, const char *text) {
    auto *widget = new QWidget(Pages);
    auto *box = new QVBoxLayout(widget);
    auto *title = new QLabel(ToQString(heading), widget);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    box->addWidget(title);
    box->addWidget(new QLabel(ToQString(text), widget));
    Pages->addWidget(widget);
    return box;
  };
  QVBoxLayout *first = page("选项", "请选择成批修改报表户代码的策略");
  ManualWay = new QRadioButton(ToQString("手工拾取方式"), this);
  FormulaWay = new QRadioButton(ToQString("定义公式成批修改"), this);
  FormulaWay->setChecked(true);
  first->addWidget(ManualWay);
  first->addWidget(FormulaWay);
  first->addStretch();

  QVBoxLayout *periods = page("选项", "请选择修改哪些期的报表户代码");
  PeriodList = new QListWidget(this);
  taskmodel::TTask &task = calc.Task();
  // Walks the list backwards, so its last period comes out on top: with three periods i takes 2,
  // 1, 0. The test precedes the decrement, so an empty list adds nothing.
  for (int i = task.BbqList.Count(); i-- > 0;) {
    auto *item =
        new QListWidgetItem(ToQString(taskmodel::BbqCaption(task.BbqList[i], task.BbqKind)));
    // The caption is for reading; Next takes the period code back from this role.
    item->setData(Qt::UserRole, ToQString(task.BbqList[i]));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    PeriodList->addItem(item);
  }
  periods->addWidget(PeriodList);
  auto *tickRow = new QHBoxLayout;
  // One loop makes both buttons; `on` is captured by value, so each handler keeps its own setting.
  for (const bool on : {true, false}) {
    QPushButton *button = RecodeFormButton(on ? "全选" : "全不选", this);
    connect(button, &QPushButton::clicked, this, [this, on] {
      for (int i = 0; i < PeriodList->count(); ++i)
        PeriodList->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    });
    tickRow->addWidget(button);
  }
  tickRow->addStretch();
  periods->addLayout(tickRow);

  QVBoxLayout *formulas = page("选项", "请选择修改的策略,点击下一步开始检索修改的报表户代码");
  formulas->addWidget(new QLabel(ToQString("满足条件的报表户:"), this));
  Condition = new QLineEdit(this);
  formulas->addWidget(Condition);
  formulas->addWidget(new QLabel(ToQString("修改后的报表户:"), this));
  NewCode = new QLineEdit(this);
  formulas->addWidget(NewCode);
  auto *note = new QLabel(
      ToQString("示例一.将以1101开头全部改为1102开头\n满足条件的报表户为left(id(),4)=\"1101\"\n"
                "修改后的报表户为\"1102\"^MID(id(),4,15)\n\n示例二.将全部报表户前面都加上企业所"
                "在地6位代码(例如为xxb-\n>C16)\n满足条件的报表户为true(或者为空)\n修改后的报表户"
                "为xxb->c16^id()\n\n"),
      this);
  QFont bold = note->font();
  bold.setBold(true);
  note->setFont(bold);
  formulas->addWidget(note);
  formulas->addStretch();

  QVBoxLayout *confirm = page("选项", "请确认修改的报表户代码,点击\"开始按钮则开始执行修改操作\"");
  Candidates = new QTableWidget(0, 5, this);
  Candidates->setHorizontalHeaderLabels({ToQString("是否修改"), ToQString("报表期"),
                                         ToQString("原代码"), ToQString("修改后代码"),
                                         ToQString("名称")});
  Candidates->verticalHeader()->hide();
  confirm->addWidget(Candidates);
  // Keeps the word in column 0 in step with the tick. setText emits itemChanged again, and the
  // comparison ends that: after unticking, "是" becomes "否", and the second call finds the texts
  // equal.
  connect(Candidates, &QTableWidget::itemChanged, this, [](QTableWidgetItem *item) {
    const QString text = ToQString(item->checkState() == Qt::Checked ? "是" : "否");
    if (item->column() == 0 && item->text() != text)
      item->setText(text);
  });
  ProblemsLabel = new QLabel(this);
  ProblemsLabel->setWordWrap(true);
  confirm->addWidget(ProblemsLabel);
  auto *confirmRow = new QHBoxLayout;
  for (const bool on : {true, false}) {
    QPushButton *button = RecodeFormButton(on ? "全选" : "全不选", this);
    connect(button, &QPushButton::clicked, this, [this, on] {
      for (int i = 0; i < Candidates->rowCount(); ++i)
        Candidates->item(i, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    });
    confirmRow->addWidget(button);
  }
  confirmRow->addStretch();
  confirm->addLayout(confirmRow);

  QVBoxLayout *progress = page("进度", "等待修改结束后点击\"完成\"按钮.");
  Log = new QTextEdit(this);
  Log->setReadOnly(true);
  progress->addWidget(Log);

  auto *buttons = new QHBoxLayout;
  BackButton = RecodeFormButton("< 上一步(&B)", this);
  NextButton = RecodeFormButton("下一步(&N) >", this);
  StartButton = RecodeFormButton("开始", this);
  DoneButton = RecodeFormButton("完成", this);
  CancelButton = RecodeFormButton("取消(&C)", this);
  buttons->addStretch();
  for (QPushButton *button : {BackButton, NextButton, StartButton, DoneButton, CancelButton})
    buttons->addWidget(button);
  layout->addLayout(buttons);
  connect(BackButton, &QPushButton::clicked, this, [this] { Back(); });
  connect(NextButton, &QPushButton::clicked, this,
          [this] { RecodeFormGuarded(this, [this] { Next(); }); });
  connect(StartButton, &QPushButton::clicked, this,
          [this] { RecodeFormGuarded(this, [this] { Start(); }); });
  connect(DoneButton, &QPushButton::clicked, this, &QDialog::accept);
  // The dialog's result code is not used by RunUpdateBbhIds, so leaving through reject() loses no
  // information about changes.
  connect(CancelButton, &QPushButton::clicked, this, [this] {
    if (controls::AskYesNo("确定要退出吗?", this))
      reject();
  });
  resize(560, 440);
  ShowPage(First);
}

// Moves to a page and sets the buttons that belong to it; changing the stack index directly would
// leave the old ones showing. Confirm, for example, has back, start and cancel.
void TfrmUpdateBbhIds::ShowPage(TPage page) {
  Pages->setCurrentIndex(page);
  BackButton->setVisible(page == Periods || page == Formulas || page == Confirm);
  NextButton->setVisible(page == First || page == Periods || page == Formulas);
  StartButton->setVisible(page == Confirm);
  DoneButton->setVisible(page == Progress);
  // Depends on changed_ as well as on the page, so ShowPage has to be called again after changed_
  // is set.
  CancelButton->setVisible(!(page == Progress && changed_));
}

// Steps back one page, such as Confirm (3) to Formulas (2), but never out of Progress, so an
// applied run cannot be started again.
void TfrmUpdateBbhIds::Back() {
  const int page = Pages->currentIndex();
  if (page > First && page < Progress)
    ShowPage(static_cast<TPage>(page - 1));
}

// Each case does its checks and work before ShowPage, so an exception leaves the wizard where it
// was.
void TfrmUpdateBbhIds::Next() {
  switch (Pages->currentIndex()) {
  case First:
    if (ManualWay->isChecked()) {
      // The manual way runs while the wizard is still open; the wizard closes when it returns.
      if (RunManual)
        RunManual();
      reject();
      return;
    }
    ShowPage(Periods);
    return;
  case Periods:
    // One ticked period is enough to go on; reaching the end of the loop means none is ticked.
    for (int i = 0; i < PeriodList->count(); ++i)
      if (PeriodList->item(i)->checkState() == Qt::Checked) {
        ShowPage(Formulas);
        return;
      }
    throw rtl::Exception(NoPeriodChosenText);
  case Formulas: {
    // The formulas have to be in the model before the candidates are built. Going back does not
    // save the table's ticks, so passing here again fills the table from the model anew.
    model_.SetFormulas(FromQString(Condition->text()), FromQString(NewCode->text()));
    std::vector<std::string> periods;
    for (int i = 0; i < PeriodList->count(); ++i)
      if (PeriodList->item(i)->checkState() == Qt::Checked)
        periods.push_back(FromQString(PeriodList->item(i)->data(Qt::UserRole).toString()));
    model_.BuildCandidates(periods);
    FillCandidates();
    ShowPage(Confirm);
    return;
  }
  default:
    return;
  }
}

// Row r shows model_.Candidates[r], and TakeTicks writes back by the same index, so the table must
// not be sorted or filtered.
void TfrmUpdateBbhIds::FillCandidates() {
  const taskmodel::TTask &task = calc_.Task();
  Candidates->setRowCount(static_cast<int>(model_.Candidates.size()));
  for (int row = 0; row < Candidates->rowCount(); ++row) {
    const TRecodeCandidate &c = model_.Candidates[static_cast<std::size_t>(row)];
    // Word and tick are set from the same value, so the itemChanged handler finds nothing to
    // correct.
    auto *tick = new QTableWidgetItem(ToQString(c.Checked ? "是" : "否"));
    tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    tick->setCheckState(c.Checked ? Qt::Checked : Qt::Unchecked);
    Candidates->setItem(row, 0, tick);
    const std::string texts[] = {taskmodel::BbqCaption(c.Bbq, task.BbqKind), c.OldId, c.NewId,
                                 c.Name};
    // Column 0 is the tick, hence the shift by one: column 1 takes texts[0], the period, and
    // column 4 takes texts[3], the name.
    for (int column = 1; column < 5; ++column) {
      auto *item = new QTableWidgetItem(ToQString(texts[column - 1]));
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      Candidates->setItem(row, column, item);
    }
  }
  std::string problems;
  // The line break goes in front of each line but the first; without problems the label becomes
  // empty.
  for (const std::string &line : model_.Problems)
    problems += (problems.empty() ? "" : "\n") + line;
  ProblemsLabel->setText(ToQString(problems));
  ProblemsLabel->setStyleSheet("color: red");
}

// Until this runs, ticks set by the user exist just in the table. Start calls it before Apply,
// which works on the model.
void TfrmUpdateBbhIds::TakeTicks() {
  for (int row = 0; row < Candidates->rowCount(); ++row)
    model_.Candidates[static_cast<std::size_t>(row)].Checked =
        Candidates->item(row, 0)->checkState() == Qt::Checked;
}

void TfrmUpdateBbhIds::Start() {
  TakeTicks();
  // Shown before the work begins, so that the log's page is the visible one during the run.
  ShowPage(Progress);
  Log->clear();
  {
    TEverySetRecode recode(calc_);
    // A plain assignment is enough here, as neither Back nor a visible start button leads to a
    // second run.
    changed_ = model_.Apply(recode, nullptr,
                            [this](const std::string &line) { Log->append(ToQString(line)); }) > 0;
  }
  calc_.Task().Reports().CloseExtraDatasets();
  // Same page again, now with changed_ known: the cancel button disappears if codes were changed.
  ShowPage(Progress);
}

bool RunEverySetRecode(calc::TTaskCalc &calc, bool fromFile, QWidget *owner,
                       const std::function<void()> &refresh) {
  TfrmEverySetRecode window(calc, fromFile, owner);
  if (!fromFile) {
    // Stays 0 when there is no current unit table, which leads to the same message as a table
    // without base units.
    int baseUnits = 0;
    {
      TEverySetRecode recode(calc);
      if (recode.CurrentUnitTable())
        baseUnits = CollectCreditCodeChanges(calc.Task(), *recode.CurrentUnitTable(),
                                             calc.Task().Context().CurrentBbq, window.List);
    }
    // Tests the returned number and not the list, so the window can open with an empty list;
    // StartChanges then refuses to run.
    if (baseUnits == 0) {
      controls::ShowInfoBox(NoBaseUnitsText, NoBaseUnitsText, owner);
      return false;
    }
  }
  window.AskImportFile = [&window] {
    std::string file;
    controls::AskOpenFileName(&window, "", kRecodeListFilter, file, "从文本文件导入");
    return file;
  };
  window.OnRunDone = refresh;
  // The collected changes went into List alone; this brings them into the tree before the window
  // appears.
  window.RefreshRows();
  common::widgets::RunDialog(window);
  return window.Changed();
}

// Returns what the wizard itself changed. If the user takes the manual way, the result is false
// whatever `manual` did, because changed_ is set in Start.
bool RunUpdateBbhIds(calc::TTaskCalc &calc, QWidget *owner, const std::function<void()> &manual) {
  TfrmUpdateBbhIds wizard(calc, owner);
  wizard.RunManual = manual;
  common::widgets::RunDialog(wizard);
  return wizard.Changed();
}

} // namespace datatools
