/*
 * Asks for a new parent code, the units and the periods, and then sets that parent on the chosen
 * base units. The dialog only checks and collects the input into Info; RunBatchSetUpIdCommand
 * supplies its choices, turns Info into lists of periods and unit codes, warns about periods where
 * the parent is no summary unit, and starts the change. One TEverySetRecode stays alive throughout
 * because the unit table it hands out is used both before and after the dialog.
 */
#include "datatools/forms/batch/batch_up_id_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "calc/task/task_calc.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/long_run_wait.h"
#include "datatools/batch/unit_recode_sets.h"
#include "platform/gbk/qstring_codec.h"
#include "runtime/session/ostrel_session.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/text/period_codes.h"

namespace datatools {

using gbk::FromQString;
using gbk::ToQString;

// Periods and captions must run in parallel: the boxes show captions, and accept uses the chosen
// index to look up the period code.
TFormBatchSetUpIdInfo::TFormBatchSetUpIdInfo(const std::vector<std::string> &choices,
                                             const std::vector<std::string> &periods,
                                             const std::vector<std::string> &captions,
                                             QWidget *parent)
    : QDialog(parent), periods_(periods) {
  setWindowTitle(ToQString(BatchSetUpIdCaption));
  auto *layout = new QVBoxLayout(this);
  auto *upIdGroup = new QGroupBox(ToQString("新的UpId"), this);
  auto *upIdLayout = new QVBoxLayout(upIdGroup);
  UpIdBox = new QComboBox(upIdGroup);
  UpIdBox->setEditable(true);
  for (const std::string &choice : choices)
    UpIdBox->addItem(ToQString(choice));
  // No parent is preselected, and since the box is editable a code can also be typed that is not
  // among the choices.
  UpIdBox->setCurrentIndex(-1);
  upIdLayout->addWidget(UpIdBox);
  layout->addWidget(upIdGroup);

  auto *unitGroup = new QGroupBox(ToQString("批量设置选项"), this);
  auto *unitLayout = new QVBoxLayout(unitGroup);
  AllUnits = new QRadioButton(ToQString("批量设置所有基础户"), unitGroup);
  SelectedUnits = new QRadioButton(ToQString("批量设置选择的基础户"), unitGroup);
  SelectedUnits->setChecked(true);
  unitLayout->addWidget(AllUnits);
  unitLayout->addWidget(SelectedUnits);
  layout->addWidget(unitGroup);

  auto *periodGroup = new QGroupBox(ToQString("报表期选项"), this);
  auto *periodLayout = new QVBoxLayout(periodGroup);
  auto *range = new QHBoxLayout;
  FromBox = new QComboBox(periodGroup);
  ToBox = new QComboBox(periodGroup);
  for (QComboBox *box : {FromBox, ToBox}) {
    for (const std::string &caption : captions)
      box->addItem(ToQString(caption));
    // An empty list gives index -1, which accept refuses when a range is wanted.
    box->setCurrentIndex(captions.empty() ? -1 : 0);
  }
  range->addWidget(FromBox);
  range->addWidget(new QLabel(ToQString("至"), periodGroup));
  range->addWidget(ToBox);
  periodLayout->addLayout(range);
  OnlyCurrent = new QCheckBox(ToQString("仅设置当前报表期"), periodGroup);
  periodLayout->addWidget(OnlyCurrent);
  layout->addWidget(periodGroup);
  // The range boxes matter only while the current-period box is off, so they are enabled exactly
  // then.
  connect(OnlyCurrent, &QCheckBox::toggled, this, [this](bool on) {
    FromBox->setEnabled(!on);
    ToBox->setEnabled(!on);
  });
  OnlyCurrent->setChecked(true);
  FromBox->setEnabled(false);
  ToBox->setEnabled(false);

  auto *buttons = new QDialogButtonBox(this);
  buttons->addButton(ToQString("确定"), QDialogButtonBox::AcceptRole);
  buttons->addButton(ToQString("取消"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &TFormBatchSetUpIdInfo::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// Fills a local record first and hands it to Info only when every check has passed; each early
// return keeps the dialog open with the input intact.
void TFormBatchSetUpIdInfo::accept() {
  TBatchSetUpIdInfo info;
  info.UpId = UpIdOfChoice(FromQString(UpIdBox->currentText()));
  if (const std::string refusal = UpIdRefusal(info.UpId); !refusal.empty()) {
    controls::ShowInfo(refusal, this);
    return;
  }
  info.SelectedOnly = !AllUnits->isChecked();
  info.OnlyCurrentPeriod = OnlyCurrent->isChecked();
  if (!info.OnlyCurrentPeriod) {
    const int from = FromBox->currentIndex(), to = ToBox->currentIndex();
    if (from < 0 || to < 0)
      return;
    // The ends may be picked in either order. With indexes 1 and 4, PeriodFrom becomes entry 4 and
    // PeriodTo entry 1, and picking 4 and 1 gives the same result.
    info.PeriodFrom = periods_[static_cast<std::size_t>(std::max(from, to))];
    info.PeriodTo = periods_[static_cast<std::size_t>(std::min(from, to))];
  }
  Info = info;
  QDialog::accept();
}

void RunBatchSetUpIdCommand(runtime::TOstrelSession &session, QWidget *owner) {
  taskmodel::TTask &task = session.Task();
  TEverySetRecode tables(session.Calc());
  taskmodel::TRpDataset *units = tables.CurrentUnitTable();
  if (!units)
    return;
  const std::string current = task.Context().CurrentBbq;
  std::vector<std::string> periods, captions;
  // Both lists are filled in the same pass, which keeps code and caption at the same index as the
  // dialog expects.
  for (int i = 0; i < task.BbqList.Count(); ++i) {
    periods.push_back(task.BbqList[i]);
    captions.push_back(taskmodel::BbqCaption(task.BbqList[i], task.BbqKind));
  }
  TFormBatchSetUpIdInfo form(SummaryUnitChoices(*units, current, UnitNameFieldOf(task, *units)),
                             periods, captions, owner);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return;
  const TBatchSetUpIdInfo &info = form.Info;
  const std::vector<std::string> chosen = UpIdPeriods(info, task.BbqList, current);
  // The choice of all units is passed on as the negated SelectedOnly; the records found are then
  // reduced to the codes of base units.
  const std::vector<std::string> codes =
      BaseUnitCodesOf(*units, session.Book().SelectedUnitRecords(!info.SelectedOnly, false));
  // Nothing to change ends the command without a message, before the parent is checked.
  if (chosen.empty() || codes.empty())
    return;
  // A parent that is no summary unit takes the units out of the tree.
  const std::vector<std::string> missing =
      PeriodsWithoutParent(*units, info.UpId, chosen, task.Options().Option.UnitCodeWidth());
  if (!missing.empty()) {
    // Periods are joined by commas with none in front: two captions X and Y read \"X,Y\". The user
    // sees every affected period in one question, and anything but yes leaves the data unchanged.
    std::string list;
    for (const std::string &bbq : missing)
      list += (list.empty() ? "" : ",") + taskmodel::BbqCaption(bbq, task.BbqKind);
    if (!controls::AskYesNo(info.UpId + "在报表期" + list +
                                "中不是汇总户,设置后这些报表户将不在报表户树中,是否继续?",
                            owner))
      return;
  }
  // The wait object appears only after the last question, so it never stands over a dialog of this
  // command, and it is handed to the run below.
  controls::THZWaitObj wait;
  controls::THZWaitScope scope(wait, "");
  RunBatchSetUpIdOn(task, *units, info.UpId, chosen, codes, &wait);
}

} // namespace datatools
