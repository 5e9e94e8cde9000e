/*
 * Shows the sort keys of a table's sort area for editing, and wires the commands that sort by
 * them, change them and delete the area. The dialog keeps no rules of its own: ShowModel copies
 * the model into the controls, StoreModel copies them back, and the model's Confirm decides
 * whether the dialog may close. The commands look up the current report when they run, hand it to
 * the sort area functions and then repaint the grid.
 */
#include "analysis/forms/sort_option_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/ostrel_session.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_cell_rules.h"

namespace analysis::forms {

namespace {

// These two texts fill ComboBox3 in this order, and index 1 is read as "by row" elsewhere, so the
// order must stay.
constexpr const char *ByColumnText = "按列排序";
constexpr const char *ByRowText = "按行排序";

// withEmpty puts a blank entry first, so the secondary key can be left blank. The index travels as
// item data, but StoreModel reads back the text.
void FillPositions(QComboBox &box, const TSortOptionModel &model, bool withEmpty) {
  box.clear();
  if (withEmpty)
    box.addItem(QString());
  for (const auto &[name, index] : model.Positions())
    box.addItem(gbk::ToQString(name), index);
}

// The whole grid painted again after its areas or sort texts changed.
void RepaintSortedReport(taskmodel::TReport &report) {
  taskmodel::InvalidateRange(report, {0, 0, report.RowCount, report.ColCount});
  if (report.Window)
    report.Window->Update();
}

} // namespace

Tfrmsortoption::Tfrmsortoption(TSortOptionModel &model, QWidget *parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(gbk::ToQString(SortKeyCaption));
  auto *grid = new QGridLayout;
  Label1 = new QLabel(this);
  Label2 = new QLabel(this);
  ComboBox1 = new QComboBox(this);
  ComboBox2 = new QComboBox(this);
  ComboBox1->setEditable(true);
  ComboBox2->setEditable(true);
  CheckBox1 = new QCheckBox(gbk::ToQString("降序"), this);
  CheckBox2 = new QCheckBox(gbk::ToQString("降序"), this);
  ComboBox3 = new QComboBox(this);
  ComboBox3->addItems({gbk::ToQString(ByColumnText), gbk::ToQString(ByRowText)});
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(ComboBox1, 0, 1);
  grid->addWidget(CheckBox1, 0, 2);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(ComboBox2, 1, 1);
  grid->addWidget(CheckBox2, 1, 2);
  grid->addWidget(new QLabel(gbk::ToQString("排序方向："), this), 2, 0);
  grid->addWidget(ComboBox3, 2, 1);
  Button1 = new QPushButton(gbk::ToQString("确定"), this);
  Button2 = new QPushButton(gbk::ToQString("取消"), this);
  Button1->setDefault(true);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  connect(Button1, &QPushButton::clicked, this, &Tfrmsortoption::accept);
  connect(Button2, &QPushButton::clicked, this, &Tfrmsortoption::reject);
  // Connected after ComboBox3 is filled: adding the first items moves its index from -1 to 0,
  // which would otherwise call SetByRow(false) on the model before its own direction was shown.
  connect(ComboBox3, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (loading_)
      return;
    model_.SetByRow(index == 1);
    ShowModel();
  });
  ShowModel();
}

// Fills both lists before setting the key texts, because clear() would wipe them. loading_ stays
// true meanwhile, as setting ComboBox3's index can fire the handler that calls SetByRow and
// ShowModel again.
void Tfrmsortoption::ShowModel() {
  loading_ = true;
  Label1->setText(gbk::ToQString(model_.PrimaryCaption()));
  Label2->setText(gbk::ToQString(model_.SecondaryCaption()));
  ComboBox3->setCurrentIndex(model_.ByRow ? 1 : 0);
  FillPositions(*ComboBox1, model_, false);
  FillPositions(*ComboBox2, model_, true);
  ComboBox1->setCurrentText(gbk::ToQString(model_.Primary));
  ComboBox2->setCurrentText(gbk::ToQString(model_.Secondary));
  CheckBox1->setChecked(model_.PrimaryDescending);
  CheckBox2->setChecked(model_.SecondaryDescending);
  loading_ = false;
}

void Tfrmsortoption::StoreModel() {
  model_.Primary = gbk::FromQString(ComboBox1->currentText());
  model_.Secondary = gbk::FromQString(ComboBox2->currentText());
  model_.PrimaryDescending = CheckBox1->isChecked();
  model_.SecondaryDescending = CheckBox2->isChecked();
  model_.ByRow = ComboBox3->currentIndex() == 1;
}

// Stores first, since Confirm judges the model and not the controls. Nothing here puts the old
// values back after a failed check, so a later cancel leaves the stored ones in the model.
void Tfrmsortoption::accept() {
  StoreModel();
  if (const std::string message = model_.Confirm(); !message.empty()) {
    common::widgets::ShowMessageBox(message, SortKeyCaption, lib::MB_OK | lib::MB_ICONWARNING,
                                    this);
    return;
  }
  QDialog::accept();
}

bool ShowSortDialog(TSortOptionModel &model, QWidget *parent) {
  Tfrmsortoption form(model, parent);
  return common::widgets::RunDialog(form) == QDialog::Accepted;
}

// The handlers capture host by reference, so it must outlive them.
void InstallSortAreaCommands(runtime::TCommandRegistry &registry) {
  runtime::ICommandHost &host = registry.Host();
  // Looked up at each run and not at installation, because the open task and its current report
  // change. Null when no task is open.
  auto currentReport = [&host]() -> taskmodel::TReport * {
    return host.IsTaskOpen() ? host.Session().Book().CurrentReport() : nullptr;
  };
  registry.Install("aSortFormatCal", [&host, currentReport] {
    taskmodel::TReport *report = currentReport();
    if (!report)
      return;
    host.Guarded([report] { SortAnalyseTable(*report); });
    RepaintSortedReport(*report);
  });
  // A list query's sort settings belong to the list wizard, which takes
  // this command over for list reports (query_list_wizard_form.h).
  registry.Install("aeditquerylistsortzb", [&host, currentReport] {
    taskmodel::TReport *report = currentReport();
    if (!report || report->Kind != taskmodel::rkFormatCalc)
      return;
    // The dialog is passed in as a callback that returns true on "确定", so EditSortArea itself
    // needs no window.
    EditSortArea(*report,
                 [&host](TSortOptionModel &model) { return ShowSortDialog(model, host.Owner()); });
    RepaintSortedReport(*report);
    host.UpdateActionStates();
  });
  registry.Install("adelsorted", [&host, currentReport] {
    taskmodel::TReport *report = currentReport();
    if (!report || !CanDeleteSortArea(*report))
      return;
    // The && order matters: the area is deleted after a "Yes", and the definition is marked as
    // changed just when DeleteSortArea returns true.
    if (common::widgets::ShowMessageBox(DeleteSortAreaQuestion, "",
                                        lib::MB_YESNO | lib::MB_ICONQUESTION,
                                        host.Owner()) == lib::IDYES &&
        DeleteSortArea(*report))
      report->DefinitionChanged = true;
    RepaintSortedReport(*report);
    host.UpdateActionStates();
  });
}

} // namespace analysis::forms
