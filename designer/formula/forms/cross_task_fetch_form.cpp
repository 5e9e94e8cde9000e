/*
 * Fills rows of sheet cells with references to another task's cells, picked in a separate process.
 * StartDefining launches that process with a new token and pumps events until the handshake
 * connects; later texts reach TakeChannelText, which fills the current row or ends the session.
 * Disconnect ends it from this side and also runs when the dialog closes. Row numbers in the two
 * lists index tasks_ and rows_ directly, so their orders must stay equal. Edits gather in rows_
 * until accept hands them to ApplyFetchFormulas.
 */
#include "designer/formula/forms/cross_task_fetch_form.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "calc/forms/formula_windows.h"
#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "designer/formula/forms/design_formula_wizard.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/local_channel.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::formula::forms {

namespace {

QString Q(const std::string &text) {
  return gbk::ToQString(text);
}

QTreeWidget *List(const std::vector<const char *> &columns, QWidget *parent) {
  auto *list = new QTreeWidget(parent);
  QStringList headers;
  for (const char *column : columns)
    headers << Q(column);
  list->setHeaderLabels(headers);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  return list;
}

} // namespace

Tselecttaskcell::Tselecttaskcell(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                 std::vector<TFetchTaskRow> tasks, std::vector<TFetchCellRow> rows,
                                 const std::string &ownFolder, const std::string &unitCaption,
                                 QWidget *parent)
    : QDialog(parent), compiler_(compiler), sheet_(sheet), tasks_(std::move(tasks)),
      rows_(std::move(rows)), ownFolder_(ownFolder) {
  setWindowTitle(Q(CrossTaskCaption));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // Only a default: StartPicker reads it at launch, so a caller may set another program before
  // that.
  PickerProgram = QCoreApplication::applicationFilePath().toStdString();
  taskPanel_ = new QWidget(this);
  TaskList = List({"任务名称", "任务别名", "存放路径"}, taskPanel_);
  for (const TFetchTaskRow &task : tasks_)
    TaskList->addTopLevelItem(new QTreeWidgetItem({Q(task.Name), Q(task.Alias), Q(task.Folder)}));
  auto *taskLayout = new QVBoxLayout(taskPanel_);
  taskLayout->setContentsMargins(0, 0, 0, 0);
  taskLayout->addWidget(TaskList);

  CellList = List({"本任务指标", "关联任务指标", "报表期", unitCaption.c_str()}, this);
  CellList->headerItem()->setText(3, Q(unitCaption));
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // The empty item goes in first because RefreshRow finds its item by row number.
    CellList->addTopLevelItem(new QTreeWidgetItem(QStringList{}));
    RefreshRow(static_cast<int>(i));
  }
  if (!rows_.empty())
    CellList->setCurrentItem(CellList->topLevelItem(0));
  connect(CellList, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem *item) { EditRowFormula(CellList->indexOfTopLevelItem(item)); });

  StartButton = new QPushButton(Q("开始定义"), this);
  ReturnButton = new QPushButton(Q("返回"), this);
  ReturnButton->hide();
  PeriodButton = new QPushButton(Q("填充报表期"), this);
  UnitButton = new QPushButton(Q("填充" + unitCaption), this);
  auto *ok = new QPushButton(Q("确定"), this);
  auto *cancel = new QPushButton(Q("取消"), this);
  connect(StartButton, &QPushButton::clicked, this, [this] { StartDefining(); });
  connect(ReturnButton, &QPushButton::clicked, this, [this] { Disconnect(); });
  connect(PeriodButton, &QPushButton::clicked, this, [this] { FillColumn(true); });
  connect(UnitButton, &QPushButton::clicked, this, [this] { FillColumn(false); });
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  auto *buttons = new QHBoxLayout;
  for (QPushButton *button : {StartButton, ReturnButton, PeriodButton, UnitButton})
    buttons->addWidget(button);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(taskPanel_);
  layout->addWidget(CellList);
  layout->addLayout(buttons);
  resize(620, 460);
}

// The receiver given to Listen captures this object, so it is withdrawn before the members go. The
// picker may still be running, since Disconnect only asks it to close; here it is killed and given
// up to 5 seconds to end.
Tselecttaskcell::~Tselecttaskcell() {
  if (Listen)
    Listen(nullptr);
  if (picker_ && picker_->state() != QProcess::NotRunning) {
    picker_->kill();
    picker_->waitForFinished(5000);
  }
}

void Tselecttaskcell::RefreshRow(int row) {
  QTreeWidgetItem *item = CellList->topLevelItem(row);
  const TFetchCellRow &cell = rows_[static_cast<std::size_t>(row)];
  item->setText(0, Q(cell.Title));
  item->setText(1, Q(cell.ReferenceText()));
  item->setText(2, Q(cell.Period));
  item->setText(3, Q(cell.Unit));
}

// With a single task listed no selection is needed. The checks come before any state changes, so a
// missing choice or a "no" to the own-task question leaves the dialog as it was.
void Tselecttaskcell::StartDefining() {
  if (defining_)
    return;
  QTreeWidgetItem *chosen = TaskList->currentItem();
  if (!chosen && TaskList->topLevelItemCount() == 1)
    chosen = TaskList->topLevelItem(0);
  if (!chosen) {
    designer::common::ShowErrorTopmost(ChooseTaskFirstText);
    return;
  }
  const TFetchTaskRow &task =
      tasks_[static_cast<std::size_t>(TaskList->indexOfTopLevelItem(chosen))];
  if (task.Folder == ownFolder_ && !designer::common::AskYesNoTopmost(OwnTaskQuestionText))
    return;
  // Must be set before the picker starts: TakeChannelText drops texts while it is false, so the
  // ready text would be lost and the wait would run out.
  defining_ = true;
  taskPanel_->hide();
  TaskList->setEnabled(false);
  StartButton->setEnabled(false);
  ReturnButton->show();
  if (!StartPicker(task)) {
    // The main window and task list come back before the error box is shown.
    BackToChoosing();
    designer::common::ShowErrorTopmost(OpenTaskFailedText);
  }
}

// The order matters: the token is set, then the receiver, and only then is the process started, so
// its first text finds both in place. False means the program did not start, ended early or did
// not connect within WaitMs; the caller then restores the dialog.
bool Tselecttaskcell::StartPicker(const TFetchTaskRow &task) {
  // Kept for the whole session, because later picks are stored under this alias even though the
  // task list is hidden.
  alias_ = task.Alias;
  handshake_.Reset(designer::common::NewPickToken());
  if (Listen)
    Listen([this](const std::string &text) { TakeChannelText(text); });
  if (MainWindow)
    MainWindow->hide();
  // Replacing the pointer destroys the QProcess of an earlier session, which also ends its process
  // if that is still running.
  picker_ = std::make_unique<QProcess>();
  picker_->setProgram(QString::fromStdString(PickerProgram));
  QStringList arguments;
  // The folder as the command line carries it (native UTF-8); an argument
  // list, so no folder name can change what runs.
  for (const std::string &argument : designer::common::PickerArguments(
           fs::ToNative(task.Folder), QCoreApplication::applicationPid(), handshake_.Token()))
    arguments << QString::fromStdString(argument);
  picker_->setArguments(arguments);
  picker_->start();
  if (!picker_->waitForStarted(10000))
    return false;
  // Events are pumped so that channel texts can be handled while this function waits;
  // TakeChannelText is what makes Connected true. The short sleep keeps the loop from taking a
  // full processor, and a picker that exits ends the wait at once.
  QElapsedTimer waited;
  waited.start();
  while (!handshake_.Connected()) {
    if (waited.elapsed() > WaitMs || picker_->state() == QProcess::NotRunning)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    QThread::msleep(20);
  }
  raise();
  return true;
}

void Tselecttaskcell::TakeChannelText(const std::string &text) {
  if (!defining_)
    return;
  // The handshake judges the text before anything acts on it. Kinds other than Closed and Picked
  // need no work here, since StartPicker's loop watches Connected itself.
  const designer::common::TPickEvent event = handshake_.Take(text);
  switch (event.Kind) {
  case designer::common::TPickEvent::Closed:
    BackToChoosing();
    break;
  case designer::common::TPickEvent::Picked: {
    // A wizard open on a row takes the pick itself.
    if (const TOtherTaskPickTarget &target = OtherTaskPickTarget()) {
      target(event.Param);
      break;
    }
    QTreeWidgetItem *current = CellList->currentItem();
    std::string refused;
    // With no current row -1 is passed. A non-empty `refused` stops here, before the list is
    // redrawn or the current row moves; otherwise `next` is the row to continue on, and a value
    // outside the list leaves the current row where it is.
    const int next = AcceptPicked(rows_, current ? CellList->indexOfTopLevelItem(current) : -1,
                                  alias_, event.Param, refused);
    if (!refused.empty()) {
      designer::common::ShowErrorTopmost(std::string(PickedNameQuoteText) + refused);
      break;
    }
    // AcceptPicked receives the whole vector, so the full list is redrawn and not just the current
    // row.
    for (int i = 0; i < CellList->topLevelItemCount(); ++i)
      RefreshRow(i);
    if (next >= 0 && next < CellList->topLevelItemCount())
      CellList->setCurrentItem(CellList->topLevelItem(next));
    // The click was made in the picker's window, so this dialog asks to come to the front again
    // for the next row.
    raise();
    activateWindow();
    break;
  }
  default:
    break;
  }
}

// Undoes the window and button changes of StartDefining. The handshake is left alone; Disconnect
// resets it itself.
void Tselecttaskcell::BackToChoosing() {
  defining_ = false;
  if (MainWindow)
    MainWindow->show();
  taskPanel_->show();
  TaskList->setEnabled(true);
  StartButton->setEnabled(true);
  ReturnButton->hide();
}

// Works in any state: with no connection nothing is sent, and outside a session only the main
// window is shown and the token dropped.
void Tselecttaskcell::Disconnect() {
  if (MainWindow)
    MainWindow->show();
  // The request needs the picker's process number and the token, so it is sent before Reset
  // discards them.
  if (handshake_.Connected())
    win::SendLocalText(std::string("brannick.") + std::to_string(handshake_.PickerProcess()),
                       designer::common::PickCloseRequest(handshake_.Token()), 2000);
  handshake_.Reset(std::string());
  if (defining_)
    BackToChoosing();
}

// Empties the row's reference through ClearReference and redraws it; the row itself stays in the
// list.
void Tselecttaskcell::ClearCurrentRow() {
  QTreeWidgetItem *current = CellList->currentItem();
  if (!current)
    return;
  const int row = CellList->indexOfTopLevelItem(current);
  rows_[static_cast<std::size_t>(row)].ClearReference();
  RefreshRow(row);
}

// Makes a round trip: the row is built into a formula, edited as text, and parsed back into the
// row if accepted. It works only during a session, and the range check also covers the -1 that an
// item lookup can give.
void Tselecttaskcell::EditRowFormula(int row) {
  if (!defining_ || row < 0 || row >= static_cast<int>(rows_.size()))
    return;
  // A reference into rows_ held while the editor runs its own event loop, so rows_ must not change
  // size during that time.
  TFetchCellRow &cell = rows_[static_cast<std::size_t>(row)];
  calc::forms::TFormulaEditRequest request;
  request.Report = &sheet_;
  request.Caption = cell.Cell ? cell.Cell->GetName() : cell.Title;
  request.WindowText = CrossTaskFormulaCaption;
  request.ResultType = cell.TypeLetter;
  request.ShortNames = true;
  request.CodeCells = true;
  std::string formula = cell.BuildFormula();
  // This dialog stays on top of other windows and would cover the editor, so it is hidden
  // meanwhile.
  bool accepted = false;
  ::common::widgets::RunWithWindowHidden(
      *this, [&] { accepted = calc::forms::ShowFormulaEditor(request, formula); });
  if (accepted) {
    cell.ParseFormula(compiler_, sheet_, formula);
    RefreshRow(row);
  }
}

// True fills Period, false fills Unit. The prompt starts from the first row's value, and the
// answer overwrites the column in each row, filled or not; accepting an empty text therefore
// clears it.
void Tselecttaskcell::FillColumn(bool period) {
  if (rows_.empty())
    return;
  QPushButton *button = period ? PeriodButton : UnitButton;
  QInputDialog ask(this);
  ask.setWindowTitle(button->text());
  ask.setLabelText(button->text());
  ask.setTextValue(Q(period ? rows_.front().Period : rows_.front().Unit));
  if (::common::widgets::RunDialog(ask) != QDialog::Accepted)
    return;
  const QString value = ask.textValue();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    (period ? rows_[i].Period : rows_[i].Unit) = gbk::FromQString(value);
    RefreshRow(static_cast<int>(i));
  }
}

// Delete clears a row only while the cell list has the focus; other keys take the dialog's usual
// path.
void Tselecttaskcell::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Delete && focusWidget() == CellList) {
    ClearCurrentRow();
    return;
  }
  QDialog::keyPressEvent(event);
}

// The formulas are applied while the dialog is still open; the base call then leads to done, which
// disconnects the picker.
void Tselecttaskcell::accept() {
  ApplyFetchFormulas(compiler_, sheet_, rows_);
  QDialog::accept();
}

// QDialog's accept and reject both end here, so the picker is told to close and the main window
// returns on either way out.
void Tselecttaskcell::done(int result) {
  Disconnect();
  QDialog::done(result);
}

// Without a usable cell it returns false and shows no dialog. MainWindow and Listen are set before
// the dialog runs because StartPicker reads them; on return the dialog's destructor calls `listen`
// with nullptr, so the channel must still exist then.
bool ShowCrossTaskFetch(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                        const std::vector<taskmodel::TMainCell *> &cells,
                        std::vector<TFetchTaskRow> tasks, const std::string &ownFolder,
                        const std::string &unitCaption, QWidget *mainWindow,
                        std::function<void(std::function<void(const std::string &)>)> listen) {
  std::vector<TFetchCellRow> rows = FetchCellRows(compiler, sheet, cells);
  if (rows.empty())
    return false;
  Tselecttaskcell dialog(compiler, sheet, std::move(tasks), std::move(rows), ownFolder,
                         unitCaption);
  dialog.MainWindow = mainWindow;
  dialog.Listen = std::move(listen);
  const bool confirmed = ::common::widgets::RunDialog(dialog) == QDialog::Accepted;
  if (mainWindow)
    mainWindow->show();
  return confirmed;
}

} // namespace designer::formula::forms
