/*
 * Lists units with repeated codes on three tabs, one per kind of duplicate, and deletes the ticked
 * ones from the current unit table. The command searches first and opens the window when at least
 * one kind has units; the window then owns the lists it was given. Tree k and its item i stand for
 * kinds_[k][i], and that shared order is how ticks find their units at deletion. Once the window
 * closes, the command clears the unit selection and refreshes the unit list, whether or not
 * something was deleted.
 */
#include "datatools/forms/batch/duplicate_units_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "calc/task/task_calc.h"
#include "common/system/settings_files.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "datatools/batch/unit_recode_sets.h"
#include "datatools/forms/indicators/recode_indicators_command.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/ostrel_session.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace datatools {

using gbk::ToQString;

// `calc` is kept by reference and must outlive the window; the lists and the field name are moved
// into members.
TFrmListUniqueQYID2::TFrmListUniqueQYID2(calc::TTaskCalc &calc,
                                         std::array<std::vector<TDupUnit>, 3> kinds,
                                         std::string flagsField, QWidget *parent,
                                         const std::vector<std::string> &extraCaptions)
    : QDialog(parent), calc_(calc), kinds_(std::move(kinds)), flagsField_(std::move(flagsField)) {
  setWindowTitle(ToQString("Qorv重码企业列表"));
  auto *layout = new QVBoxLayout(this);
  TotalLabel = new QLabel(this);
  PageLabel = new QLabel(this);
  layout->addWidget(TotalLabel);
  layout->addWidget(PageLabel);
  Pages = new QTabWidget(this);
  // The tab number k also indexes Lists, kinds_ and DuplicateKindTexts, so tabs must not be
  // reordered or left out on their own.
  for (std::size_t k = 0; k < Lists.size(); ++k) {
    Lists[k] = new QTreeWidget(Pages);
    Lists[k]->setRootIsDecorated(false);
    QStringList heads = {ToQString("代码(名称)")};
    for (const std::string &caption : extraCaptions)
      heads << ToQString(caption);
    Lists[k]->setHeaderLabels(heads);
    Lists[k]->setColumnWidth(0, 300);
    for (int c = 1; c < heads.size(); ++c)
      Lists[k]->setColumnWidth(c, 100);
    Pages->addTab(Lists[k], ToQString(DuplicateKindTexts[k]));
  }
  layout->addWidget(Pages, 1);
  auto *buttons = new QHBoxLayout;
  NoneButton = new QPushButton(ToQString("全不选"), this);
  DeleteButton = new QPushButton(ToQString("删除选择的重户"), this);
  SaveButton = new QPushButton(ToQString("保存到文本文件"), this);
  for (QPushButton *button : {NoneButton, DeleteButton, SaveButton})
    buttons->addWidget(button);
  buttons->addStretch();
  layout->addLayout(buttons);
  // Connected after the tabs are added: adding the first tab already emits currentChanged, and
  // UpdateLabels needs the buttons created above.
  connect(Pages, &QTabWidget::currentChanged, this, [this] { UpdateLabels(); });
  connect(NoneButton, &QPushButton::clicked, this, [this] {
    QTreeWidget *list = Lists[static_cast<std::size_t>(Pages->currentIndex())];
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      list->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
  });
  connect(DeleteButton, &QPushButton::clicked, this, [this] {
    // Qt does not support exceptions leaving a slot, so a failed deletion is turned into a message
    // here.
    try {
      if (controls::AskYesNo("你确定删除勾选的报表户吗?", this))
        DeleteTicked();
    } catch (const rtl::Exception &e) {
      controls::ShowError(e.Message, this);
    }
  });
  connect(SaveButton, &QPushButton::clicked, this, [this] {
    // An unset chooser counts as cancelled, just like an empty file name.
    const std::string file = AskSaveFile ? AskSaveFile() : std::string();
    if (file.empty())
      return;
    rtl::TStringList lines;
    for (const std::string &line : PageLines())
      lines.Add(line);
    lines.SaveToFile(file);
  });
  resize(560, 480);
  Fill();
  // Opens on the first kind that has units: sizes 0, 4 and 2 give page 1.
  for (std::size_t k = 0; k < kinds_.size(); ++k)
    if (!kinds_[k].empty()) {
      Pages->setCurrentIndex(static_cast<int>(k));
      break;
    }
  // Called directly because setCurrentIndex emits no signal when the index stays the same, as when
  // page 0 is the first with units.
  UpdateLabels();
}

// Adds exactly one item per unit, in vector order. Sorting the tree or skipping a unit would make
// DeleteTicked pair ticks with the wrong units.
void TFrmListUniqueQYID2::Fill() {
  for (std::size_t k = 0; k < kinds_.size(); ++k) {
    Lists[k]->clear();
    for (const TDupUnit &unit : kinds_[k]) {
      QStringList texts = {ToQString(unit.Flags + ":" + unit.Code + "(" + unit.Name + ")")};
      for (const std::string &value : unit.Extras)
        texts << ToQString(value);
      auto *item = new QTreeWidgetItem(texts);
      item->setCheckState(0, unit.Kept ? Qt::Unchecked : Qt::Checked);
      // Every other group in blue, so that neighbouring groups stand apart.
      if (unit.Group % 2 == 0)
        item->setForeground(0, QColor(Qt::blue));
      Lists[k]->addTopLevelItem(item);
    }
  }
}

// The total covers the three kinds, the second label the visible page: sizes 0, 4 and 2 on page 1
// show 6 and 4. An empty page disables deleting and saving.
void TFrmListUniqueQYID2::UpdateLabels() {
  std::size_t total = 0;
  for (const auto &kind : kinds_)
    total += kind.size();
  const std::size_t page = kinds_[static_cast<std::size_t>(Pages->currentIndex())].size();
  TotalLabel->setText(ToQString("共有" + std::to_string(total) + "户企业代码出现重码"));
  PageLabel->setText(ToQString("当前有" + std::to_string(page) + "户重码"));
  for (QPushButton *button : {DeleteButton, SaveButton})
    button->setEnabled(page > 0);
}

// Reads kinds_ and not the tree, so ticks have no effect on the text and the extra columns are
// left out.
std::vector<std::string> TFrmListUniqueQYID2::PageLines() const {
  std::vector<std::string> lines;
  const auto &units = kinds_[static_cast<std::size_t>(Pages->currentIndex())];
  for (std::size_t i = 0; i < units.size(); ++i) {
    // Compares neighbours, so it relies on a group's units standing together: groups 1, 1, 2 give
    // two lines, an empty one, then one line.
    if (i > 0 && units[i].Group != units[i - 1].Group)
      lines.emplace_back();
    lines.push_back(units[i].Flags + ":" + units[i].Code + "(" + units[i].Name + ")");
  }
  return lines;
}

// Works on the visible page and asks nothing itself; the button's handler puts the question first.
void TFrmListUniqueQYID2::DeleteTicked() {
  const std::size_t k = static_cast<std::size_t>(Pages->currentIndex());
  std::vector<bool> ticked;
  for (int i = 0; i < Lists[k]->topLevelItemCount(); ++i)
    ticked.push_back(Lists[k]->topLevelItem(i)->checkState(0) == Qt::Checked);
  // Declared outside the block so that the numbers outlive `tables`, which is gone before the page
  // is rebuilt and the message shown.
  std::pair<int, int> counts;
  {
    TEverySetRecode tables(calc_);
    // Without a current unit table the page keeps its units and ticks.
    if (!tables.CurrentUnitTable())
      return;
    counts =
        DeleteTickedDuplicates(calc_, *tables.CurrentUnitTable(), kinds_[k], ticked, flagsField_);
  }
  // Every group of the page is settled: one unit stays, outside the list.
  kinds_[k].clear();
  // Rebuilds the three trees, so ticks changed by hand on the other pages return to their initial
  // state.
  Fill();
  UpdateLabels();
  if (counts.first > 0 || counts.second > 0)
    controls::ShowInfo("共删除" + std::to_string(counts.first) + "户,修改" +
                           std::to_string(counts.second) + "户!",
                       this);
}

void RunDuplicateUnitsCommand(runtime::ICommandHost &host) {
  if (!host.IsTaskOpen())
    return;
  host.PostChanges();
  runtime::TOstrelSession &session = host.Session();
  taskmodel::TTask &task = session.Task();
  // The monitoring cell: the unit list's character cell titled as the
  // system settings say.
  const std::string title = common::system::GetSystemConfig().ValueOf(
      taskmodel::TaxOfficeCellTitleKey, taskmodel::DefaultTaxOfficeCellTitle);
  const taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  const taskmodel::TDataCell *flagsCell = unitReport ? unitReport->DataCellByTitle(title) : nullptr;
  // Without the report, the cell or the type letter 'C', the field name stays empty and is passed
  // on that way to both search and deletion.
  const std::string flagsField =
      flagsCell && flagsCell->TypeLetter() == 'C' ? flagsCell->FieldName() : std::string();
  std::array<std::vector<TDupUnit>, 3> kinds;
  const std::vector<TDupExtraColumn> extras =
      unitReport ? DuplicateExtraColumns(*unitReport, ReadRecodeIndicators(task))
                 : std::vector<TDupExtraColumn>{};
  {
    // This block ends before the window opens; DeleteTicked makes its own TEverySetRecode when it
    // needs the table.
    TEverySetRecode tables(session.Calc());
    if (taskmodel::TRpDataset *units = tables.CurrentUnitTable()) {
      kinds = FindDuplicateUnits(*units, task.Context().CurrentBbq, UnitNameFieldOf(task, *units),
                                 flagsField);
      // Must follow the search, since it fills the extra values into the units just found.
      FillDuplicateExtras(*units, kinds, extras);
    }
  }
  if (kinds[0].empty() && kinds[1].empty() && kinds[2].empty()) {
    controls::ShowInfo(NoDuplicatesText, host.Owner());
    return;
  }
  // Captions keep the order of `extras`; caption 0 heads tree column 1, because column 0 holds the
  // code and name.
  std::vector<std::string> captions;
  for (const TDupExtraColumn &column : extras)
    captions.push_back(column.Caption);
  TFrmListUniqueQYID2 window(session.Calc(), std::move(kinds), flagsField, host.Owner(), captions);
  // Capturing the window by reference holds because the dialog runs and closes inside this
  // function.
  window.AskSaveFile = [&window] {
    std::string file;
    controls::AskSaveFileName(&window, "", "文本文件（*.TXT）|*.TXT", file, "保存到文本文件", "",
                              ".txt");
    return file;
  };
  common::widgets::RunDialog(window);
  host.ClearUnitSelection();
  host.RefreshUnitList();
}

} // namespace datatools
