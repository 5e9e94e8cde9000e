/*
 * Lets the user choose which sets, periods and units to copy from a related task into the open
 * one, and runs the copy. RunDataCopyScript loads the script, opens the source and gives the
 * script both tasks before it builds the dialog, whose constructor reads them. Changes in the set
 * tree go straight to rows_, while periods and units stay in their widgets until TakeChoices
 * checks them and writes them to the script. StartCopy copies only after TakeChoices agrees, and
 * the dialog is accepted only when the copy ended without a failure.
 */
#include "datatools/forms/scripts/data_copy_form.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/files/file_paths.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/long_run_wait.h"
#include "datatools/data_set_copy.h"
#include "datatools/forms/scripts/data_copy_commands.h"
#include "datatools/forms/scripts/dest_dataset_form.h"
#include "datatools/forms/scripts/user_couple_form.h"
#include "datatools/forms/shown_failures.h"
#include "datatools/scripts/update_script.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "platform/xbase/code4.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/data_set_switch.h"
#include "runtime/session/ostrel_session.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_data_sets.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/units/unit_records.h"
#include "units/forms/periods/period_dialogs.h"
#include "units/forms/tasks/data_set_dialogs.h"

namespace datatools {

namespace {

// An empty result also means "not a system set"; CopySetRows uses it that way to choose the
// display name and the type.
std::string SystemSetDisplay(const std::string &name) {
  if (gbk::SameText(name, "main"))
    return "主数据集";
  if (gbk::SameText(name, "main_ss"))
    return "选择汇总数据集";
  if (gbk::SameText(name, "main_ph"))
    return "舍位平衡数据集";
  return std::string();
}

// The periods of the source set's unit table.
std::vector<std::string> CopySourcePeriods(const taskmodel::TTask &source, const std::string &set) {
  const std::string path =
      ReportFolderOf(source, set, source.UnitReportName) + source.UnitReportName + ".Dbf";
  std::vector<std::string> periods;
  // A missing unit table gives an empty list instead of a failure, so the dialog can still open,
  // with no periods to pick.
  if (!fs::FileExists(path))
    return periods;
  xbase::Code4 engine;
  taskmodel::TRpDataset units(engine);
  units.OpenFile(path);
  units.SetTag(taskmodel::MainIndexTag);
  rtl::TStringList found;
  taskmodel::CollectTablePeriods(units, source.BbqKind, found);
  for (int i = 0; i < found.Count(); ++i)
    periods.push_back(found[i]);
  return periods;
}

} // namespace

// Lists the source sets that have a unit table; the others are left out. Only "main" starts
// ticked, with its display name as Dest. A set "abc" starts unticked, with "abc" as Display and an
// empty Dest.
std::vector<TCopySetRow> CopySetRows(const taskmodel::TTask &source) {
  std::vector<TCopySetRow> rows;
  for (const std::string &name : units::forms::ListDataSets(source.Paths().DataRootPath())) {
    if (!fs::FileExists(ReportFolderOf(source, name, source.UnitReportName) +
                        source.UnitReportName + ".Dbf"))
      continue;
    TCopySetRow row;
    row.Name = name;
    const std::string system = SystemSetDisplay(name);
    row.Display = system.empty() ? name : system;
    // The order matters: the system names are settled first, so IsSameUnitSetName only decides
    // between the two types of the remaining sets.
    row.Type = gbk::SameText(name, "main")                 ? "主数据集"
               : !system.empty()                           ? system
               : source.DataSets().IsSameUnitSetName(name) ? "同户数据集"
                                                           : "普通数据集";
    row.Ticked = gbk::SameText(name, "main");
    row.Dest = row.Ticked ? row.Display : std::string();
    rows.push_back(row);
  }
  return rows;
}

// Returns the first reason against the ticked rows, in row order, or an empty string when they may
// be copied. Unticked rows are passed over, and having no ticked row at all is a refusal too.
std::string CopySetRefusal(const std::vector<TCopySetRow> &rows, const taskmodel::TTask &dest) {
  bool any = false;
  for (const TCopySetRow &row : rows) {
    if (!row.Ticked)
      continue;
    any = true;
    // Only rows of the ordinary type are held to this; a source set with shared units may go to
    // either kind.
    if (row.Type == "普通数据集" && dest.DataSets().IsSameUnitSetName(row.Dest))
      return "源任务的普通数据集必须拷贝到目的任务的普通数据集中!\r\n" + row.Name +
             "的目的数据集\"" + row.Dest + "\"是同户数据集！";
    // The Dest of a system row is a display text, not a set name, so the name check is left to the
    // other rows.
    if (!IsSystemDataSetName(row.Name)) {
      const std::string refusal = DestDataSetRefusal(row.Dest);
      if (!refusal.empty())
        return refusal;
    }
  }
  return any ? std::string() : NoCopySetText;
}

// System sets go to the set of the same name, whatever Dest shows. With "main" ticked and "abc"
// sent to "xyz" the result is two lines, "main" tab "main" and "abc" tab "xyz", each ended by a
// line break.
std::string CopySetPairs(const std::vector<TCopySetRow> &rows) {
  std::string pairs;
  for (const TCopySetRow &row : rows)
    if (row.Ticked)
      pairs += row.Name + "\t" + (IsSystemDataSetName(row.Name) ? row.Name : row.Dest) + "\r\n";
  return pairs;
}

// The script must already have both tasks set: rows_ is built from the source in the initializer
// list, and the body reads both. The widgets then take their first state from the choices stored
// in the script.
TfrmDataCopy::TfrmDataCopy(TUpdateScript &script, QWidget *parent)
    : QDialog(parent), script_(script), rows_(CopySetRows(*script.SourceTask())) {
  setWindowTitle(gbk::ToQString(DataCopyCaption));
  const taskmodel::TTask &source = *script.SourceTask();
  const taskmodel::TTask &dest = *script.DestTask();
  auto *layout = new QVBoxLayout(this);

  auto *setsBox = new QGroupBox(gbk::ToQString("数据集"));
  auto *setsLayout = new QHBoxLayout(setsBox);
  Sets = new QTreeWidget;
  Sets->setRootIsDecorated(false);
  Sets->setHeaderLabels({gbk::ToQString("源任务中数据集"), gbk::ToQString("类型"),
                         gbk::ToQString("拷贝到目的任务数据集")});
  setsLayout->addWidget(Sets, 1);
  auto *edit = new QPushButton(gbk::ToQString("编辑"));
  setsLayout->addWidget(edit, 0, Qt::AlignTop);
  layout->addWidget(setsBox);

  auto *periodBox = new QGroupBox(gbk::ToQString("报表期"));
  auto *periodLayout = new QVBoxLayout(periodBox);
  LatestPeriod = new QRadioButton(gbk::ToQString("仅复制最新的报表期"));
  AllPeriods = new QRadioButton(gbk::ToQString("复制所有报表期的数据"));
  ListedPeriods = new QRadioButton(gbk::ToQString("复制指定报表期"));
  auto *periodRadios = new QHBoxLayout;
  for (QRadioButton *radio : {LatestPeriod, AllPeriods, ListedPeriods})
    periodRadios->addWidget(radio);
  periodLayout->addLayout(periodRadios);
  Periods = new QTableWidget(0, 2);
  Periods->setHorizontalHeaderLabels({gbk::ToQString("源报表期"), gbk::ToQString("目的报表期")});
  Periods->horizontalHeader()->setStretchLastSection(true);
  auto *periodRow = new QHBoxLayout;
  periodRow->addWidget(Periods, 1);
  AddPeriodButton = new QPushButton(">>");
  periodRow->addWidget(AddPeriodButton, 0, Qt::AlignTop);
  periodLayout->addLayout(periodRow);
  layout->addWidget(periodBox);
  connect(AddPeriodButton, &QPushButton::clicked, this, [this] { AddDestPeriod(); });

  auto *unitBox = new QGroupBox(gbk::ToQString("报表户"));
  auto *unitLayout = new QVBoxLayout(unitBox);
  AllUnits = new QRadioButton(gbk::ToQString("复制所有报表户"));
  FilteredUnits = new QRadioButton(gbk::ToQString("复制满足条件的报表户"));
  ListedUnits = new QRadioButton(gbk::ToQString("自定义报表户代码对应关系"));
  auto *unitRadios = new QHBoxLayout;
  unitRadios->addWidget(AllUnits);
  unitRadios->addWidget(FilteredUnits);
  unitRadios->addWidget(ListedUnits);
  unitLayout->addLayout(unitRadios);
  auto *rules = new QFormLayout;
  UnitFilter = new QLineEdit(gbk::ToQString(script.UnitFilter));
  UnitCode = new QLineEdit(gbk::ToQString(script.UnitCodeFormula));
  rules->addRow(gbk::ToQString("过滤条件："), UnitFilter);
  rules->addRow(gbk::ToQString("目的报表户代码："), UnitCode);
  unitLayout->addLayout(rules);
  auto *unitRow = new QHBoxLayout;
  Units = new QListWidget;
  unitRow->addWidget(Units, 1);
  auto *unitButtons = new QVBoxLayout;
  auto *add = new QPushButton("+"), *remove = new QPushButton("-"), *change = new QPushButton("E");
  for (QPushButton *b : {add, remove, change})
    unitButtons->addWidget(b);
  unitButtons->addStretch();
  unitRow->addLayout(unitButtons);
  unitLayout->addLayout(unitRow);
  layout->addWidget(unitBox);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  StartButton = new QPushButton(gbk::ToQString("开始"));
  auto *close = new QPushButton(gbk::ToQString("取消"));
  buttons->addWidget(StartButton);
  buttons->addWidget(close);
  layout->addLayout(buttons);

  // The periods of the first ticked set, each to itself unless changed.
  for (const std::string &period : CopySourcePeriods(source, "main")) {
    const int row = Periods->rowCount();
    Periods->insertRow(row);
    auto *from = new QTableWidgetItem(gbk::ToQString(source.Context().BbqCaption(period)));
    // The cell shows the caption, and the period itself is kept as item data; AddDestPeriod and
    // TakeChoices read the data, not the text.
    from->setData(Qt::UserRole, gbk::ToQString(period));
    // The editable flag is left out, so the source period cannot be typed over. The destination
    // item below keeps the default flags and can be edited in place.
    from->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    from->setCheckState(Qt::Unchecked);
    Periods->setItem(row, 0, from);
    Periods->setItem(row, 1, new QTableWidgetItem(gbk::ToQString(period)));
  }
  // Latest and all periods are offered only when both tasks have the same period kind. Otherwise
  // the listed mode is chosen, whatever mode the script holds.
  const bool sameKind = source.BbqKind == dest.BbqKind;
  LatestPeriod->setEnabled(sameKind);
  AllPeriods->setEnabled(sameKind);
  const int periodType = sameKind ? script.PeriodCopyType : CopyListed;
  (periodType == CopyLatestOrFiltered ? LatestPeriod
   : periodType == CopyListed         ? ListedPeriods
                                      : AllPeriods)
      ->setChecked(true);
  const auto enablePeriods = [this] {
    Periods->setEnabled(ListedPeriods->isChecked());
    AddPeriodButton->setEnabled(ListedPeriods->isChecked());
  };
  connect(ListedPeriods, &QRadioButton::toggled, this, enablePeriods);
  // The radio button was checked before the signal was connected, so the first state has to be
  // applied by hand.
  enablePeriods();

  rtl::TStringList lines;
  lines.SetText(script.UnitPairs);
  // Empty lines are dropped, so the text after a last line break adds no blank entry to the list.
  for (int i = 0; i < lines.Count(); ++i)
    if (!lines[i].empty())
      Units->addItem(gbk::ToQString(lines[i]));
  (script.UnitCopyType == CopyListed             ? ListedUnits
   : script.UnitCopyType == CopyLatestOrFiltered ? FilteredUnits
                                                 : AllUnits)
      ->setChecked(true);
  // The filter and the code formula can be edited only in the filtered mode, but their texts stay
  // when the mode changes, and TakeChoices stores them in each mode.
  const auto enableRules = [this] {
    UnitFilter->setEnabled(FilteredUnits->isChecked());
    UnitCode->setEnabled(FilteredUnits->isChecked());
  };
  connect(FilteredUnits, &QRadioButton::toggled, this, enableRules);
  enableRules();

  const auto unitLines = [this] {
    rtl::TStringList list;
    for (int i = 0; i < Units->count(); ++i)
      list.Add(gbk::FromQString(Units->item(i)->text()));
    return list;
  };
  const auto setUnitLines = [this](const rtl::TStringList &list) {
    Units->clear();
    for (int i = 0; i < list.Count(); ++i)
      Units->addItem(gbk::ToQString(list[i]));
  };
  // The two helpers are captured by copy because they are locals of the constructor. The edit
  // works on a copy of the list, and the widget is refilled only when EditUnitCoupleLine returns
  // true. The index -1 stands for a new line.
  connect(add, &QPushButton::clicked, this, [=, this] {
    rtl::TStringList list = unitLines();
    if (EditUnitCoupleLine(list, -1, this))
      setUnitLines(list);
  });
  connect(change, &QPushButton::clicked, this, [=, this] {
    rtl::TStringList list = unitLines();
    // With no current row the index would be -1, the value the add button passes, so it is tested
    // first.
    if (Units->currentRow() >= 0 && EditUnitCoupleLine(list, Units->currentRow(), this))
      setUnitLines(list);
  });
  // Deleting the item also takes it out of the list widget, and with no current item this deletes
  // a null pointer, which does nothing.
  connect(remove, &QPushButton::clicked, this, [this] { delete Units->currentItem(); });
  connect(Sets, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
    const int index = Sets->indexOfTopLevelItem(item);
    // Only column 0 carries the check box; changes of the other columns are of no interest here.
    if (column != 0 || index < 0)
      return;
    TCopySetRow &row = rows_[static_cast<std::size_t>(index)];
    row.Ticked = item->checkState(0) == Qt::Checked;
    // Ticking a row sets the destination back to its own display name, so a destination chosen
    // earlier is lost when the row is unticked and ticked again.
    row.Dest = row.Ticked ? row.Display : std::string();
    // Without the blocker, setting the text would send itemChanged again from inside its own
    // handler.
    const QSignalBlocker quiet(Sets);
    item->setText(2, gbk::ToQString(row.Dest));
  });
  connect(edit, &QPushButton::clicked, this, [this] {
    // With no current item the index is -1, and the click does nothing.
    const int index = Sets->indexOfTopLevelItem(Sets->currentItem());
    if (index < 0)
      return;
    TCopySetRow &row = rows_[static_cast<std::size_t>(index)];
    // A system set keeps its fixed destination, and an unticked row has none to change.
    if (!row.Ticked || IsSystemDataSetName(row.Name))
      return;
    std::vector<std::string> offered;
    // The system sets of the destination are not offered, so an ordinary set cannot be pointed at
    // one of them from this list.
    for (const std::string &name :
         units::forms::ListDataSets(script_.DestTask()->Paths().DataRootPath()))
      if (!IsSystemDataSetName(name))
        offered.push_back(name);
    const std::string chosen = AskDestDataset(row.Name, offered, row.Dest, this);
    if (!chosen.empty()) {
      row.Dest = chosen;
      FillSets();
    }
  });
  // A refusal or a failed copy leaves the dialog open with the choices as they were, so the user
  // can correct them and start again.
  connect(StartButton, &QPushButton::clicked, this, [this] {
    if (StartCopy())
      accept();
  });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  resize(560, 620);
  FillSets();
}

// Rebuilds the tree in the order of rows_. The handlers use the position of an item as the index
// into rows_, so the two orders must stay the same.
void TfrmDataCopy::FillSets() {
  // The items are already in the tree when their check state is set. Unblocked, each would reach
  // the itemChanged handler, which puts the display name back into Dest and so wipes a chosen
  // destination.
  const QSignalBlocker quiet(Sets);
  Sets->clear();
  for (const TCopySetRow &row : rows_) {
    auto *item = new QTreeWidgetItem(
        Sets, {gbk::ToQString(row.Display), gbk::ToQString(row.Type), gbk::ToQString(row.Dest)});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, row.Ticked ? Qt::Checked : Qt::Unchecked);
  }
}

// Asks for a new destination period for the current row. No current row, or an empty answer,
// leaves the table as it is.
void TfrmDataCopy::AddDestPeriod() {
  const int row = Periods->currentRow();
  if (row < 0)
    return;
  const taskmodel::TTask &dest = *script_.DestTask();
  const std::string from = gbk::FromQString(Periods->item(row, 0)->data(Qt::UserRole).toString());
  const std::string period = units::forms::InputNewBbq(this, dest, from, dest.BbqKind);
  if (period.empty())
    return;
  // A period the destination holds, or one another row goes to, is no new
  // one.
  bool listed = dest.BbqList.IndexOf(period) >= 0;
  // Unticked rows are passed over because TakeChoices does not copy them, so their default
  // destination blocks nothing. The text is cut to eight characters just as TakeChoices cuts it,
  // so both see the same period.
  for (int r = 0; !listed && r < Periods->rowCount(); ++r)
    listed = r != row && Periods->item(r, 0)->checkState() == Qt::Checked &&
             gbk::FromQString(Periods->item(r, 1)->text()).substr(0, 8) == period;
  if (listed) {
    controls::ShowError(DestPeriodExistsText, this);
    return;
  }
  Periods->item(row, 1)->setText(gbk::ToQString(period));
  // Choosing a destination also ticks the row, as only ticked rows become pairs.
  Periods->item(row, 0)->setCheckState(Qt::Checked);
}

// Checks sets, periods and units in that order and shows only the first refusal. Up to that point
// the script is untouched. The unit rules are compiled last, from the script itself, so a rule
// error returns false with the new choices already written; the next attempt writes them all
// again.
bool TfrmDataCopy::TakeChoices() {
  std::string refusal = CopySetRefusal(rows_, *script_.DestTask());
  std::string periods;
  // Each ticked row gives the source period from the item data, a tab and the first eight
  // characters of the destination cell. A cell reading "20240131x" is therefore stored as
  // "20240131".
  for (int r = 0; refusal.empty() && r < Periods->rowCount(); ++r)
    if (Periods->item(r, 0)->checkState() == Qt::Checked)
      periods += gbk::FromQString(Periods->item(r, 0)->data(Qt::UserRole).toString()) + "\t" +
                 gbk::FromQString(Periods->item(r, 1)->text()).substr(0, 8) + "\r\n";
  // Missing pairs are a refusal only in the listed mode. In the other modes the ticked pairs are
  // still collected and stored, and the copy type tells which choice counts.
  if (refusal.empty() && ListedPeriods->isChecked() && periods.empty())
    refusal = NoPeriodPairText;
  std::string units;
  for (int i = 0; i < Units->count(); ++i)
    units += gbk::FromQString(Units->item(i)->text()) + "\r\n";
  if (refusal.empty() && ListedUnits->isChecked() && units.empty())
    refusal = NoUnitPairText;
  if (!refusal.empty()) {
    controls::ShowError(refusal, this);
    return false;
  }
  script_.DataSetPairs = CopySetPairs(rows_);
  script_.PeriodCopyType = ListedPeriods->isChecked()  ? CopyListed
                           : LatestPeriod->isChecked() ? CopyLatestOrFiltered
                                                       : CopyAll;
  script_.PeriodPairs = periods;
  script_.UnitCopyType = ListedUnits->isChecked()     ? CopyListed
                         : FilteredUnits->isChecked() ? CopyLatestOrFiltered
                                                      : CopyAll;
  script_.UnitPairs = units;
  script_.UnitFilter = gbk::FromQString(UnitFilter->text());
  script_.UnitCodeFormula = gbk::FromQString(UnitCode->text());
  // CompileUnitRules reports a bad filter or formula by an exception; it is shown here, so the
  // user can correct the text before any data is copied.
  try {
    CompileUnitRules(script_);
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.what(), this);
    return false;
  }
  return true;
}

// Returns true only when the copy ran to its end. The flag is set as the last step inside
// ShowFailures, so an exception on the way leaves it false and no result is shown.
bool TfrmDataCopy::StartCopy() {
  if (!TakeChoices())
    return false;
  bool done = false;
  ShowFailures(this, [this, &done] {
    {
      // The wait display lives in its own block, so it is gone before the result message opens.
      controls::THZWaitObj wait;
      controls::THZWaitScope scope(wait, "正在复制数据...");
      TRegisteredUnitCheck check(*script_.DestTask(), CopyQuestionBox(this, RegisteredUnitButtons));
      check.InstallIn(script_);
      result_ = CopyScriptData(script_, &wait, CopyQuestionBox(this, OverwriteButtons));
      script_.UnitVeto = nullptr;
    }
    done = true;
  });
  if (done)
    runtime::ShowOstrelMessage(CopyDoneText(result_));
  return done;
}

// The open task is the destination here, the reverse of CarryForwardData, and the user picks sets,
// periods and units in the dialog instead of having them taken from the selection.
void RunDataCopyScript(runtime::ICommandHost &host, const std::string &scriptPath) {
  if (!host.IsTaskOpen())
    return;
  host.PostChanges();
  taskmodel::TTask &task = host.Session().Task();
  // The menu's enabling says the same; the operation holds to it too.
  if (task.IsReadonlyLogin())
    throw rtl::Exception(ReadonlyCopyTasksText);
  if (task.DataSets().IsSameUnitSetName(task.DataSetName))
    throw rtl::Exception(SameUnitSetCopyText);
  TUpdateScript script;
  script.LoadFromFile(scriptPath);
  if (!script.IsComplete())
    throw rtl::Exception(ScriptNotDefinedText);
  // The captions come from the script header, so the question can be asked before the source task
  // is opened; a "no" ends without opening it.
  if (!controls::AskYesNo(
          ContinueCopyQuestion(script.Header.SourceCaption, script.Header.DestCaption),
          host.Owner()))
    return;
  if (script.Header.SourceFolder.empty())
    throw rtl::Exception("指定的任务不存在！");
  // The loader comes first because the task holds its address, and locals are destroyed in reverse
  // order.
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask source(&loader);
  source.OpenFolder(common::ExcludeTrailingBackslash(script.Header.SourceFolder), true);
  // This has to come before the form, whose constructor dereferences both tasks.
  script.SetTasks(&source, &task);
  TfrmDataCopy form(script, host.Owner());
  // After a cancel nothing was copied to the end, so the shown set is not loaded again.
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return;
  // The open task shows its current set again, with the periods copied.
  host.DataSets().ChangeDataset(task.DataSetName);
}

} // namespace datatools
