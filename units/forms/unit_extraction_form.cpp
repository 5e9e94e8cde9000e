/*
 * Asks for the options of a unit extraction, runs it and shows its progress in the same dialog.
 * Start turns to the progress page and calls the given function, which calls back before each
 * record; that callback moves the bar, lets pending clicks in and reports whether to go on.
 * Cancelling only sets a flag that the callback reads, so the walk ends between records. The
 * callers then read the started flag and the count rather than the dialog's result.
 */
#include "units/forms/list/zlbbh_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "units/records/key_record_count.h"
#include "units/record_helpers.h"

namespace units::forms {

using gbk::ToQString;

namespace unit_extraction_form_detail {

// Adds the titles in the order of the cells, so that a box index is also an index into the cells;
// ChosenField relies on this.
QComboBox *ContactBox(QWidget *parent, const std::vector<TContactCell> &cells, TContactKind kind) {
  auto *box = new QComboBox(parent);
  for (const TContactCell &cell : cells)
    box->addItem(ToQString(cell.Title));
  box->setCurrentIndex(PresetContactCell(cells, kind));
  return box;
}

// Index 2 gives the third cell's field. A box without a choice has index -1 and gives a blank
// field name.
std::string ChosenField(const QComboBox *box, const std::vector<TContactCell> &cells) {
  const int at = box->currentIndex();
  return at >= 0 && at < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(at)].Field
                                                        : std::string();
}

} // namespace unit_extraction_form_detail

using namespace unit_extraction_form_detail;

TFormzlbbh::TFormzlbbh(const std::vector<TContactCell> &cells, std::string ownCode,
                       long recordCount, TRun run, QWidget *parent)
    : QDialog(parent), cells_(cells), ownCode_(std::move(ownCode)), recordCount_(recordCount),
      run_(std::move(run)) {
  setWindowTitle(ToQString("提取报表户"));
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
  auto *layout = new QVBoxLayout(this);
  Pages = new QStackedWidget(this);
  auto *defaults = new QWidget(Pages);
  defaults->setObjectName("Default");
  auto *grid = new QGridLayout(defaults);
  TelBox = ContactBox(defaults, cells_, TContactKind::Telephone);
  FaxBox = ContactBox(defaults, cells_, TContactKind::Fax);
  MailBox = ContactBox(defaults, cells_, TContactKind::Email);
  const std::pair<const char *, QComboBox *> rows[] = {
      {"电话表元：", TelBox}, {"传真表元：", FaxBox}, {"E-Mail表元：", MailBox}};
  // Counts the grid rows on: the boxes take 0 to 2, the check boxes 3 and 4, the start button 5.
  int r = 0;
  for (const auto &[label, box] : rows) {
    grid->addWidget(new QLabel(ToQString(label), defaults), r, 0);
    grid->addWidget(box, r++, 1);
  }
  OverwriteCheck = new QCheckBox(ToQString("覆盖已存在的报表户"), defaults);
  OverwriteCheck->setChecked(true);
  DirectOnlyCheck = new QCheckBox(ToQString("只提取直接下级单位的信息"), defaults);
  grid->addWidget(OverwriteCheck, r++, 0, 1, 2);
  grid->addWidget(DirectOnlyCheck, r++, 0, 1, 2);
  StartBtn = new QPushButton(ToQString("开始"), defaults);
  grid->addWidget(StartBtn, r, 1, Qt::AlignRight);
  Pages->addWidget(defaults);

  auto *progressPage = new QWidget(Pages);
  progressPage->setObjectName("progress");
  auto *progressLayout = new QVBoxLayout(progressPage);
  auto *group = new QGroupBox(ToQString("进度显示"), progressPage);
  auto *groupLayout = new QVBoxLayout(group);
  Progress = new QProgressBar(group);
  groupLayout->addWidget(Progress);
  progressLayout->addWidget(group);
  progressLayout->addStretch();
  Pages->addWidget(progressPage);
  layout->addWidget(Pages);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  // Belongs to the dialog and not to a page, so it stays within reach while the progress page is
  // shown.
  CancelBtn = new QPushButton(ToQString("取消"), this);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  connect(StartBtn, &QPushButton::clicked, this, [this] { Start(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
  Pages->setCurrentIndex(0);
}

// The extraction runs inside this call, on the GUI thread, and the method returns only when the
// walk has ended or was stopped.
void TFormzlbbh::Start() {
  Pages->setCurrentIndex(1);
  // Set before the run, so a cancelled extraction still counts as started and its units are still
  // tidied and reported.
  started_ = true;
  TExtractOptions options;
  options.Overwrite = OverwriteCheck->isChecked();
  options.OnlyDirectChildren = DirectOnlyCheck->isChecked();
  options.OwnCode = ownCode_;
  options.TelField = ChosenField(TelBox, cells_);
  options.FaxField = ChosenField(FaxBox, cells_);
  options.MailField = ChosenField(MailBox, cells_);
  // At least 1, because a range of 0 to 0 would turn the bar into a busy indicator.
  Progress->setRange(0, static_cast<int>(std::max(recordCount_, 1L)));
  Progress->setValue(0);
  // An empty function counts as 0 units.
  count_ = run_ ? run_(options,
                       [this] {
                         // Held at the maximum should the walk meet more records than were counted
                         // beforehand.
                         Progress->setValue(std::min(Progress->value() + 1, Progress->maximum()));
                         // Must come before the flag is read: a click on cancel is handled here,
                         // and the return below then stops the walk before this record.
                         QCoreApplication::processEvents();
                         return !cancelled_;
                       })
                : 0;
  // Reached after a cancel too, so the dialog's result doesn't tell whether the walk was complete;
  // Cancelled does.
  accept();
}

// Escape comes here as well as the cancel button. The flag matters only during a run; before it,
// the dialog just closes with nothing started.
void TFormzlbbh::reject() {
  cancelled_ = true;
  QDialog::reject();
}

void TFormzlbbh::closeEvent(QCloseEvent *event) {
  cancelled_ = true;
  QDialog::closeEvent(event);
}

bool RunExtractUnitsDialog(QWidget *parent, calc::TTaskCalc *calc, TUserList &list, int &count) {
  // Zeroed before the early returns, so the caller never sees an old count.
  count = 0;
  if (!calc)
    return false;
  taskmodel::TTask &task = calc->Task();
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *table = unitReport ? calc->Tables().TableOf(*unitReport) : nullptr;
  if (!table || !table->IsOpen())
    return false;
  TRpDataset &unitTable = table->Table();
  const std::string bbq = task.Context().CurrentBbq;
  long records = 0;
  {
    // The inner block ends this scope object before the dialog opens, so it is gone when
    // ExtractUnits walks the same table. The count only sizes the progress bar.
    taskmodel::TRpPositionScope keep(unitTable, taskmodel::MainIndexTag);
    records = CountKeyRecords(unitTable, PadBbqKey(bbq));
  }
  // The function holds the list, the table and the period by reference. That works because the
  // dialog is a local declared after them and is destroyed first.
  TFormzlbbh dialog(
      ContactCellChoices(*unitReport), task.RegInfo.UserId, records,
      [&](const TExtractOptions &options, const std::function<bool()> &next) {
        return ExtractUnits(list, unitTable, bbq, options, next);
      },
      parent);
  common::widgets::RunDialog(dialog);
  count = dialog.Count();
  return dialog.Started();
}

// Returns true once an extraction was started, even if it took no unit.
bool RunExtractUnitsCommand(QWidget *parent, calc::TTaskCalc *calc, TUnitListBulk &bulk) {
  int taken = 0;
  if (!RunExtractUnitsDialog(parent, calc, bulk.List, taken))
    return false;
  // Tidying may drop units just taken, so the message subtracts them: 12 taken and 2 pruned are
  // reported as 10.
  const int pruned = TidyUnitList(bulk.List, bulk.RootCode);
  controls::ShowInfo("成功导入" + std::to_string(taken - pruned) + "户", parent);
  return true;
}

} // namespace units::forms
