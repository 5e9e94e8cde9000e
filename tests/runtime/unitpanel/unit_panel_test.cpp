// The main window's unit panel and unit commands on real task folders: the
// list and the tree of the chosen period, moving between units and what
// the workbook then shows, locating by code, a ring of parent codes, and
// deleting and re-coding units through their commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QComboBox>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidgetItem>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/system/settings_files.h"
#include "controls/codes/pick_edit.h"
#include "controls/progress/long_run_wait.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "platform/win/settings_store.h"
#include "runtime/session/missing_parts.h"
#include "runtime/unitpanel/unit_commands.h"
#include "runtime/unitpanel/unit_panel_menus.h"
#include "runtime/window/main_form.h"
#include "samples/builder/task_builder.h"
#include "sheet/model/book/book_model.h"
#include "sheet/model/book/book_seams.h"
#include "sheet/model/sheet/sheet_model.h"
#include "sheet/windows/task_book.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_record_adds.h"
#include "taskmodel/units/unit_records.h"
#include "taskmodel/units/unit_tax_deletes.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"
#include "units/codes/unit_code_edit.h"
#include "units/forms/codes/modify_user_info_form.h"
#include "units/forms/list/add_unit_dialog.h"
#include "units/forms/list/rp_tree.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace runtime {
namespace {

void PressUnitPanelButton(QDialog &dialog, QMessageBox::StandardButton button) {
  static_cast<QMessageBox &>(dialog).button(button)->click();
}

std::string UnitPanelText(const QString &text) {
  return gbk::FromQString(text);
}

// "确定" on the new-period dialog, at the period it proposes.
void AcceptProposedPeriod(QDialog &dialog) {
  for (QPushButton *button : dialog.findChildren<QPushButton *>())
    if (button->text() == gbk::ToQString("确定")) {
      button->click();
      return;
    }
  ADD_FAILURE() << "no OK button";
}

// The own unit R over a summary unit A with two enterprises, and a ring:
// summary units L1 and L2 that name each other, an enterprise X below L1.
samples::builder::BuiltTask RingTask() {
  using samples::builder::BuiltReport;
  samples::builder::BuiltTask task;
  task.name = "RING";
  task.caption = "环";
  task.reports = {
      BuiltReport{"UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 40, 0}}, {}}};
  task.units = {{"R", "总局", "", "9"},     {"A", "一分局", "R", "9"}, {"A1", "企业(甲)", "A", "0"},
                {"A2", "企业乙", "A", "0"}, {"L1", "环一", "L2", "9"}, {"L2", "环二", "L1", "9"},
                {"X", "环下", "L1", "0"}};
  task.periods = {"202401--"};
  task.values = [](const BuiltReport &, const samples::builder::BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> { return {unit.name}; };
  return task;
}

TEST(UnitPanelTitle, TellsTheDataSetAndTheProtection) {
  struct Case {
    const char *set, *linked;
    bool sameUnit, protect;
    const char *title;
  } cases[] = {
      {"Main", "", false, false, "程序——任务"},
      {"main_ph", "", false, false, "程序——任务 [舍位平衡数据集]"},
      {"Main_SS", "", false, true, "程序——任务 [选择汇总数据集] [保护中]"},
      {"同户", "Main", true, false, "程序——任务 [同户数据集:同户 关联数据集=主数据集]"},
      {"同户", "其他", true, false, "程序——任务 [同户数据集:同户 关联数据集=其他]"},
      {"其他", "", false, false, "程序——任务 [数据集:其他]"},
  };
  for (const Case &c : cases) {
    TTitleFacts facts{"程序", "任务", c.set, c.linked, c.sameUnit, c.protect};
    EXPECT_EQ(MainWindowTitle(facts), c.title) << c.set;
  }
}

class UnitPanel : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("runtime_tests"); }
  void SetUp() override {
    win::SetSettingsFolder(dir.file("settings"));
    units::FreeTaskRegMgr();
    form.resize(1200, 800);
  }
  void TearDown() override {
    taskmodel::Messenger().OnUnitSelected = nullptr;
    units::FreeTaskRegMgr();
    win::SetSettingsFolder("");
  }
  void OpenTask(const samples::builder::BuiltTask &task) {
    const std::filesystem::path folder = samples::builder::BuildTask(dir.path(), task);
    samples::builder::RegisterOwnUnit(folder, task.units.front());
    form.show();
    form.OpenTask(fs::FromNative(folder.string()));
    ASSERT_TRUE(form.IsTaskOpen());
  }
  QAction &Act(const char *name) { return *form.Action(name); }
  const taskmodel::TTaskContext &Context() { return form.Session().Task().Context(); }
  std::vector<std::string> ListedCodes() {
    std::vector<std::string> codes;
    for (const TUnitListEntry &row : form.Units().Model().Rows())
      codes.push_back(row.UnitId);
    return codes;
  }
  // A click on the list's row, as the user makes it.
  void ClickRow(int row) {
    QTableView &grid = form.Units().Grid();
    grid.selectionModel()->setCurrentIndex(grid.model()->index(row, TUnitListModel::ColUnitId),
                                           QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
  }
  QToolButton &ViewButton(const char *name) {
    return *form.findChild<QToolButton *>(QString::fromLatin1(name));
  }

  testsupport::TempDir dir;
  samples::builder::BuiltTask demo = samples::builder::DemoTask();
  TMainForm form;
};

TEST_F(UnitPanel, TheListShowsThePeriodsUnitsAndMovingInItShowsTheirReturns) {
  OpenTask(demo);
  // The latest month's units in code order, summary units marked.
  std::vector<std::string> expected;
  for (const samples::builder::BuiltUnit &unit : demo.units)
    expected.push_back(unit.code);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListedCodes(), expected);
  const TUnitListModel &model = form.Units().Model();
  EXPECT_EQ(UnitPanelText(
                model.data(model.index(0, TUnitListModel::ColUnitId), Qt::DisplayRole).toString()),
            "*" + expected[0]);
  EXPECT_EQ(UnitPanelText(
                model.data(model.index(1, TUnitListModel::ColUnitId), Qt::DisplayRole).toString()),
            expected[1]);
  EXPECT_TRUE(form.Units().Grid().isColumnHidden(TUnitListModel::ColUpid));
  // A suspect unit is drawn red.
  form.Session().Task().Context().SuspectUnits.Add(expected[2]);
  EXPECT_EQ(model.data(model.index(2, TUnitListModel::ColUnitName), Qt::ForegroundRole)
                .value<QBrush>()
                .color(),
            QColor(Qt::red));
  EXPECT_FALSE(
      model.data(model.index(1, TUnitListModel::ColUnitName), Qt::ForegroundRole).isValid());
  EXPECT_EQ(Context().CurrentUnitId, expected[0]);

  // A click moves the workbook and tells the hub's listener.
  std::vector<std::string> told;
  taskmodel::Messenger().OnUnitSelected =
      [&told](void *, const std::string &bbq, const std::string &unit, const std::string &,
              const std::string &upid, const std::string &name) {
        told = {bbq, unit, upid, name};
      };
  ClickRow(3);
  EXPECT_EQ(Context().CurrentUnitId, expected[3]);
  EXPECT_EQ(Context().CurrentUpid, expected[0]);
  ASSERT_EQ(told.size(), 4u);
  EXPECT_EQ(told[0], demo.periods.back());
  EXPECT_EQ(told[1], expected[3]);
  EXPECT_EQ(told[3], form.Session().Book().CurrentUnitName());
  EXPECT_FALSE(told[3].empty());

  // Prior and next walk the list and stop at its ends.
  Act("aNextUser").trigger();
  EXPECT_EQ(Context().CurrentUnitId, expected[4]);
  ClickRow(0);
  Act("aPriorUser").trigger();
  EXPECT_EQ(Context().CurrentUnitId, expected[0]);
  ClickRow(static_cast<int>(expected.size()) - 1);
  Act("aNextUser").trigger();
  EXPECT_EQ(Context().CurrentUnitId, expected.back());

  // Another month keeps the unit current and lists that month's units.
  QComboBox &periods = *form.PeriodCombo();
  periods.setCurrentIndex(1);
  emit periods.activated(1);
  EXPECT_EQ(Context().CurrentBbq, demo.periods.front());
  EXPECT_EQ(form.Units().Period(), demo.periods.front());
  EXPECT_EQ(Context().CurrentUnitId, expected.back());
  EXPECT_EQ(form.Units().CurrentIndex(), static_cast<int>(expected.size()) - 1);
  EXPECT_TRUE(testsupport::SavePicture(form, "main_window_unit_list"));

  // The window's filter result leaves the list with the units it passes.
  for (const TUnitListEntry &row : form.Units().Model().Rows())
    if (row.Btype == "9")
      form.FilterRecords.push_back(row.RecNo);
  form.RefreshUnitList();
  EXPECT_EQ(ListedCodes().size(), 3u);
  form.FilterRecords.clear();
  form.RefreshUnitList();
  EXPECT_EQ(ListedCodes(), expected);
}

TEST_F(UnitPanel, TheTreeFollowsTheCurrentUnitAndWalksAcrossLevels) {
  OpenTask(demo);
  const std::string own = demo.units[0].code;
  // The list stands on the first firm of the own unit.
  ClickRow(1);
  const std::string firm = Context().CurrentUnitId;
  ViewButton("BtnTreeView").click();
  ASSERT_TRUE(form.Units().IsTreeShown());
  units::forms::TRpTree &tree = form.Units().Tree();
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  EXPECT_EQ(units::forms::TRpTree::NodeCode(tree.topLevelItem(0)), own);
  ASSERT_NE(tree.currentItem(), nullptr);
  EXPECT_EQ(units::forms::TRpTree::NodeCode(tree.currentItem()), firm);
  EXPECT_EQ(Context().CurrentUnitId, firm);

  // Next goes to the next sibling; prior of the first child is the root.
  Act("aNextUser").trigger();
  EXPECT_EQ(Context().CurrentUnitId, demo.units[2].code);
  Act("aPriorUser").trigger();
  Act("aPriorUser").trigger();
  EXPECT_EQ(Context().CurrentUnitId, own);
  EXPECT_EQ(Context().CurrentBtype, "9");
  // Next of the root is its first child; the last child has no next.
  Act("aNextUser").trigger();
  EXPECT_EQ(Context().CurrentUnitId, firm);
  tree.setCurrentItem(tree.topLevelItem(0)->child(tree.topLevelItem(0)->childCount() - 1));
  const std::string last = Context().CurrentUnitId;
  EXPECT_EQ(last, demo.units[10].code);
  Act("aNextUser").trigger();
  EXPECT_EQ(Context().CurrentUnitId, last);
  // A suspect unit's node is drawn red.
  form.Session().Task().Context().SuspectUnits.Add(demo.units[3].code);
  EXPECT_TRUE(testsupport::SavePicture(form, "main_window_unit_tree"));
  // Ticked units are what commands over several units act on.
  tree.SetNodeSelected(tree.topLevelItem(0)->child(0), true);
  tree.SetNodeSelected(tree.topLevelItem(0)->child(1), true);
  EXPECT_EQ(form.Session().Book().SelectedUnitRecords(false, false).size(), 2u);
  QCoreApplication::processEvents();
  EXPECT_EQ(UnitPanelText(form.StatusPanel(0)->text()), "选择户数：2");
  // Refreshing the root reads its children again, without their ticks.
  tree.setCurrentItem(tree.topLevelItem(0));
  Act("aRefreshCurNode").trigger();
  EXPECT_EQ(tree.topLevelItem(0)->childCount(), 10);
  EXPECT_TRUE(tree.SelectedRecNos.empty());
  tree.setCurrentItem(tree.topLevelItem(0)->child(9));

  // Back in the list, the row of the tree's unit is current.
  ViewButton("BtnListView").click();
  EXPECT_FALSE(form.Units().IsTreeShown());
  EXPECT_EQ(form.Units().CurrentRow().UnitId, last);
  EXPECT_EQ(Context().CurrentUnitId, last);

  // In the tree, a deleted unit's node goes and the unit now current is
  // selected; copying a node's data runs the data-set copy.
  ViewButton("BtnTreeView").click();
  tree.setCurrentItem(tree.topLevelItem(0)->child(4));
  const std::string gone = Context().CurrentUnitId;
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { PressUnitPanelButton(d, QMessageBox::Yes); });
    Act("aDelete").trigger();
  }
  EXPECT_EQ(Context().CurrentUnitId, demo.units[6].code);
  ASSERT_NE(tree.currentItem(), nullptr);
  EXPECT_EQ(units::forms::TRpTree::NodeCode(tree.currentItem()), Context().CurrentUnitId);
  EXPECT_EQ(tree.FindNode(nullptr, true, gone, "0"), nullptr);
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) { PressUnitPanelButton(d, QMessageBox::Ok); });
  Act("aCopyNodeData").trigger();
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(UnitPanelText(dialogs.texts[0]), MissingPartText("复制数据集", ToolsPart));
}

TEST_F(UnitPanel, LocatingByCodeMovesToTheUnitAndARingOfParentsGivesAMessage) {
  OpenTask(RingTask());
  // The program gives the unit commands their dialogs; the test puts
  // scripted ones in their place.
  EXPECT_TRUE(form.FindUnitCode && form.UnitCodeCheckDialog && form.AddUnitDialog);
  int checks = 0;
  form.UnitCodeCheckDialog = [&checks](QWidget *, const std::string &code) {
    EXPECT_EQ(code, "");
    ++checks;
    return std::string("12345678X");
  };
  Act("aIdcTool").trigger();
  EXPECT_EQ(checks, 1);
  std::string asked = "NOPE";
  form.FindUnitCode = [&asked](QWidget *) { return asked; };
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { PressUnitPanelButton(d, QMessageBox::Ok); });
    Act("aLocateUser").trigger();
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(UnitPanelText(dialogs.texts[0]), UnitNotFoundText);
    EXPECT_EQ(UnitPanelText(dialogs.captions[0]), ConfirmCaption);
  }
  asked = "X";
  Act("aLocateUser").trigger();
  EXPECT_EQ(Context().CurrentUnitId, "X");
  EXPECT_EQ(form.Units().CurrentRow().UnitId, "X");

  // The tree cannot reach X through its parents: the ring is told, the
  // tree stays usable.
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { PressUnitPanelButton(d, QMessageBox::Ok); });
    ViewButton("BtnTreeView").click();
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(UnitPanelText(dialogs.texts[0]), "报表户:L1 (环一)发生上下级关系循环!");
  }
  units::forms::TRpTree &tree = form.Units().Tree();
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  // Located in the tree: selecting the node moves the workbook.
  asked = "A1";
  Act("aLocateUser").trigger();
  EXPECT_EQ(Context().CurrentUnitId, "A1");
  ASSERT_NE(tree.currentItem(), nullptr);
  EXPECT_EQ(units::forms::TRpTree::NodeName(tree.currentItem()), "企业(甲)");
  // Walking the whole tree ends, whatever the ring.
  for (int i = 0; i < 10; ++i)
    Act("aNextUser").trigger();
  EXPECT_EQ(Context().CurrentUnitId, "A2");
}

TEST_F(UnitPanel, ChangesToUnitsAreRefusedWhereTheTaskForbidsThem) {
  OpenTask(demo);
  taskmodel::TTask &task = form.Session().Task();
  struct Case {
    TUnitChange change;
    bool protect, query;
    const char *text;
  } cases[] = {{TUnitChange::Add, true, false, AddUnitProtectedText},
               {TUnitChange::Delete, true, false, DeleteProtectedText},
               {TUnitChange::Recode, true, false, RecodeProtectedText},
               {TUnitChange::Delete, false, true, DeleteQueryModeText},
               {TUnitChange::Recode, false, true, nullptr},
               {TUnitChange::Add, false, false, nullptr}};
  for (const Case &c : cases) {
    task.Options().InProtect = c.protect;
    task.Context().InputMode = c.query ? 1 : 0;
    std::string text;
    try {
      CheckUnitChangeAllowed(task, c.change);
    } catch (const rtl::Exception &e) {
      text = e.Message;
    }
    EXPECT_EQ(text, c.text ? c.text : "") << static_cast<int>(c.change);
  }
  task.Context().InputMode = 0;
  // Through the commands: a refusal is shown and nothing goes.
  task.Options().InProtect = true;
  const std::size_t count = ListedCodes().size();
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { PressUnitPanelButton(d, QMessageBox::Ok); });
    Act("aDelete").trigger();
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(UnitPanelText(dialogs.texts[0]), DeleteProtectedText);
  }
  EXPECT_EQ(ListedCodes().size(), count);
  task.Options().InProtect = false;
  // Adding opens the add-unit dialog, and cancelling it adds nothing;
  // without a period it asks for one first.
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) {
    EXPECT_NE(dynamic_cast<units::forms::TAddUnitDialog *>(&d), nullptr);
    d.reject();
  });
  Act("aAddUser").trigger();
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(ListedCodes().size(), count);
  task.Context().CurrentBbq.clear();
  dialogs.Then([](QDialog &d) { PressUnitPanelButton(d, QMessageBox::Ok); });
  Act("aAddUser").trigger();
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(UnitPanelText(dialogs.texts[1]), AddUnitNoPeriodText);
}

TEST_F(UnitPanel, DeletingAndRecodingAUnitShowTheListAfresh) {
  OpenTask(demo);
  ClickRow(2);
  const std::string gone = Context().CurrentUnitId;
  const std::string next = ListedCodes()[3];
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { PressUnitPanelButton(d, QMessageBox::Yes); });
    Act("aDelete").trigger();
    ASSERT_EQ(dialogs.texts.size(), 1u);
  }
  const std::vector<std::string> after = ListedCodes();
  EXPECT_EQ(std::count(after.begin(), after.end(), gone), 0);
  EXPECT_EQ(after.size(), demo.units.size() - 1);
  // The workbook stands on the unit that followed.
  EXPECT_EQ(Context().CurrentUnitId, next);
  EXPECT_EQ(form.Units().CurrentRow().UnitId, next);

  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &d) {
        auto &edit = static_cast<units::forms::TFormModifyUserInfo &>(d);
        edit.NewTaxpayer->setText("NEWCODE7");
        edit.OKBtn->click();
      })
      .Then([](QDialog &box) { PressUnitPanelButton(box, QMessageBox::Yes); });
  Act("aModifyUserInfo").trigger();
  EXPECT_EQ(Context().CurrentUnitId, "NEWCODE7");
  const std::vector<std::string> recoded = ListedCodes();
  EXPECT_EQ(std::count(recoded.begin(), recoded.end(), next), 0);
  EXPECT_EQ(form.Units().CurrentRow().UnitId, "NEWCODE7");
}

// The top unit of a survey task deletes its units' returns from the tax
// offices' sets too, each step shown in the wait window.
TEST_F(UnitPanel, DeletingUnitsOfASurveyTopUnitClearsTheTaxOfficeSetsUnderTheWaitWindow) {
  using samples::builder::BuiltReport;
  using samples::builder::BuiltUnit;
  // The unit report carries the tax-office flags: every unit is with the
  // national and the local office ("011"). The installation names the cell
  // by its field (the built cells have no titles of their own).
  demo.reports[0].rows.push_back(
      {taskmodel::DefaultTaxOfficeCellTitle, taskmodel::dtChar, 3, 0, {}, {}});
  const std::string flagsCell = samples::builder::BuiltCellName(5);
  struct ConfigScope {
    explicit ConfigScope(const std::string &title)
        : before(common::system::GetSystemConfig().ValueOf(taskmodel::TaxOfficeCellTitleKey,
                                                           taskmodel::DefaultTaxOfficeCellTitle)) {
      common::system::GetSystemConfig().SetValue(taskmodel::TaxOfficeCellTitleKey, title);
    }
    ~ConfigScope() {
      common::system::GetSystemConfig().SetValue(taskmodel::TaxOfficeCellTitleKey, before);
    }
    std::string before;
  } config(flagsCell);
  const samples::builder::BuiltValues values = demo.values;
  demo.values = [values](const BuiltReport &report, const BuiltUnit &unit, const std::string &bbq) {
    std::vector<std::string> texts = values(report, unit, bbq);
    if (report.name == "FMB")
      texts.push_back("011");
    return texts;
  };
  OpenTask(demo);
  taskmodel::TTask &task = form.Session().Task();
  task.Options().TaskTag = "SDMS";
  task.RegInfo.UserId = "000000";
  ASSERT_TRUE(task.Context().IsSdmsTopUnit());
  const std::vector<std::string> firms = {ListedCodes()[1], ListedCodes()[2]};
  auto *balance = dynamic_cast<taskmodel::TFileTaskReport *>(task.Reports().ReportByName("ZCFZB"));
  ASSERT_NE(balance, nullptr);
  std::vector<taskmodel::TRpDataset *> offices;
  for (const char *office : {"国税", "地税"}) {
    taskmodel::TRpDataset *table = balance->DatasetOf(office, true);
    ASSERT_NE(table, nullptr);
    for (const std::string &firm : firms) {
      table->BeginAppend();
      table->SetFieldText(taskmodel::BbqField, Context().CurrentBbq);
      table->SetFieldText(taskmodel::UnitIdField, firm);
      table->SetFieldText(taskmodel::BtypeField, "0");
      table->Post();
    }
    offices.push_back(table);
  }
  QTableView &grid = form.Units().Grid();
  for (int row : {1, 2})
    grid.selectionModel()->select(
        grid.model()->index(row, TUnitListModel::ColUnitId),
        (row == 1 ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select) |
            QItemSelectionModel::Rows);

  // What the wait window's message line shows as it is painted.
  struct MessageWatch : QObject {
    std::vector<std::string> shown;
    bool eventFilter(QObject *object, QEvent *event) override {
      if (event->type() == QEvent::Paint) {
        const std::string text = gbk::FromQString(static_cast<QLabel *>(object)->text());
        if (!text.empty() && (shown.empty() || shown.back() != text))
          shown.push_back(text);
      }
      return false;
    }
  } watch;
  QLabel *message = controls::HZWaitObj().GetForm()->Label5;
  message->installEventFilter(&watch);
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { PressUnitPanelButton(d, QMessageBox::Yes); });
    Act("aDelete").trigger();
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(UnitPanelText(dialogs.texts[0]), "确定要删除选择的2个报表户的全套报表吗？");
  }
  message->removeEventFilter(&watch);
  EXPECT_EQ(watch.shown, (std::vector<std::string>{taskmodel::DeletingTaxRecordsText,
                                                   sheet::model::DeletingUnitsText}));
  for (taskmodel::TRpDataset *table : offices)
    for (table->First(); !table->Eof(); table->Next())
      EXPECT_EQ(std::count(firms.begin(), firms.end(), table->GetFieldText(taskmodel::UnitIdField)),
                0);
  const std::vector<std::string> after = ListedCodes();
  EXPECT_EQ(after.size(), demo.units.size() - 2);
}

TEST_F(UnitPanel, AddedPeriodsShowAndTakeTheUnitListsUnitsWhenTheTaskSaysSo) {
  demo.userList = true;
  OpenTask(demo);
  QComboBox &periods = *form.PeriodCombo();
  // Cancelled: the period and the list stay.
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { d.reject(); });
    periods.setCurrentIndex(0);
    emit periods.activated(0);
  }
  EXPECT_EQ(periods.count(), 3);
  EXPECT_EQ(periods.currentIndex(), 2);
  EXPECT_EQ(ListedCodes().size(), demo.units.size());

  // Added after the last month, without units: the list is empty and the
  // workbook stands on no unit.
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(AcceptProposedPeriod);
    Act("aAddBBQ").trigger();
  }
  ASSERT_EQ(periods.count(), 4);
  EXPECT_EQ(periods.currentIndex(), 3);
  EXPECT_EQ(Context().CurrentBbq, "202501--");
  EXPECT_TRUE(ListedCodes().empty());
  EXPECT_EQ(Context().CurrentUnitId, "");
  // In the tree, the own unit has no record of the month: it cannot
  // become current.
  ViewButton("BtnTreeView").click();
  units::forms::TRpTree &tree = form.Units().Tree();
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  tree.setCurrentItem(tree.topLevelItem(0));
  EXPECT_EQ(tree.currentItem(), nullptr);
  EXPECT_EQ(Context().CurrentUnitId, "");
  ViewButton("BtnListView").click();

  // With the option, the unit list's units come after the question; No
  // leaves the period empty.
  form.Session().Task().Options().Option.CopyBBHFromPriorBBQ = true;
  for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(AcceptProposedPeriod).Then([answer](QDialog &box) {
      PressUnitPanelButton(box, answer);
    });
    Act("aAddBBQ").trigger();
    ASSERT_EQ(dialogs.texts.size(), 2u);
    EXPECT_EQ(UnitPanelText(dialogs.texts[1]), taskmodel::AddAllUnitsQuestion);
    EXPECT_EQ(ListedCodes().size(), answer == QMessageBox::Yes ? demo.units.size() : 0u);
  }
  EXPECT_EQ(Context().CurrentBbq, "202503--");
  EXPECT_EQ(periods.count(), 6);
  EXPECT_FALSE(Context().CurrentUnitId.empty());
}

TEST_F(UnitPanel, AddedUnitsAreCreatedShownAndCurrent) {
  // Every enterprise lists two products.
  demo.planarRows = [](const samples::builder::BuiltReport &,
                       const samples::builder::BuiltUnit &unit,
                       const std::string &) -> std::vector<std::vector<std::string>> {
    if (unit.btype == "9")
      return {};
    return {{"甲", "1", "2"}, {"乙", "3", "4"}};
  };
  OpenTask(demo);
  const std::string parent = demo.units[0].code;
  std::string answer = "userid=330119999\r\nusername=新企业\r\nupid=" + parent;
  form.AddUnitDialog = [&answer](QWidget *, const std::string &type) {
    EXPECT_EQ(type, "0");
    return answer;
  };
  Act("aAddUser").trigger();
  EXPECT_EQ(Context().CurrentUnitId, "330119999");
  EXPECT_EQ(Context().CurrentUpid, parent);
  EXPECT_EQ(form.Units().CurrentRow().UnitId, "330119999");
  EXPECT_EQ(form.Session().Book().CurrentUnitName(), "新企业");
  const std::vector<std::string> codes = ListedCodes();
  EXPECT_EQ(codes.size(), demo.units.size() + 1);
  // A credit code given stands for the code.
  answer = "userid=330119998\r\nusername=信用企业\r\nupid=" + parent +
           "\r\nTYSHXYDM=91330100MA2XXXXX0Q\r\nbtype=9";
  Act("aAddUser").trigger();
  EXPECT_EQ(Context().CurrentUnitId, "91330100MA2XXXXX0Q");
  EXPECT_EQ(Context().CurrentBtype, "9");
  EXPECT_EQ(form.Units().CurrentRow().UnitId, "91330100MA2XXXXX0Q");
  // A unit of the month before takes its rows into a new month where the
  // table carries them over.
  taskmodel::TReport *products = taskmodel::FileReportOf(form.Session().Task(), "CPMX");
  ASSERT_NE(products, nullptr);
  products->AutoCopyPrior = true;
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(AcceptProposedPeriod);
    Act("aAddBBQ").trigger();
  }
  const std::string firm = demo.units[1].code;
  answer = "userid=" + firm + "\r\nupid=" + parent;
  Act("aAddUser").trigger();
  EXPECT_EQ(Context().CurrentUnitId, firm);
  taskmodel::TReportTable *rows = form.Session().Book().TableOf(*products);
  ASSERT_NE(rows, nullptr);
  const int width = form.Session().Task().Options().Option.UnitCodeWidth();
  const std::size_t before =
      taskmodel::UnitRecordNumbers(rows->Table(), demo.periods.back(), firm, "0", width).size();
  EXPECT_EQ(before, 2u);
  EXPECT_EQ(taskmodel::UnitRecordNumbers(rows->Table(), "202501--", firm, "0", width).size(),
            before);
  // The unit report's record comes from the month before.
  EXPECT_EQ(form.Session().Book().CurrentUnitName(), demo.units[1].name);
  // Initialisation plans of a variable-length table run for an added
  // unit, told which unit it is.
  struct UnitPanelPlans : sheet::model::IInitPlanSource {
    std::vector<std::string> calls;
    bool HasPlans(taskmodel::TReport &report) override { return report.Name == "CPMX"; }
    std::vector<sheet::model::TInitPlan> Plans(taskmodel::TReport &, int occasion) override {
      sheet::model::TInitPlan plan;
      plan.Occasion = occasion;
      plan.Run = [this](taskmodel::TReport &, const sheet::model::TInitPlanCall &call) {
        calls.push_back(call.Period + "/" + call.UnitId + "/" + call.UnitName);
        return 0;
      };
      return {plan};
    }
  } plans;
  sheet::model::SetInitPlanSource(&plans);
  answer = "userid=330119997\r\nusername=计划企业\r\nupid=" + parent;
  Act("aAddUser").trigger();
  sheet::model::SetInitPlanSource(nullptr);
  ASSERT_FALSE(plans.calls.empty());
  EXPECT_EQ(plans.calls.front(), "202501--/330119997/计划企业");
  // Cancelled: nothing is added.
  answer.clear();
  Act("aAddUser").trigger();
  EXPECT_EQ(ListedCodes().size(), 2u);
}

// The unit list and tree are snapshots: a name typed into the unit report
// of a unit added without one shows in both once the report is posted.
TEST_F(UnitPanel, ANameTypedIntoTheUnitReportShowsInTheListAndTheTree) {
  OpenTask(demo);
  const std::string parent = demo.units[0].code;
  form.AddUnitDialog = [&parent](QWidget *, const std::string &) {
    return "userid=330119999\r\nupid=" + parent;
  };
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  testsupport::TScriptedDialogs dialogs;
  Act("aAddUser").trigger();
  ASSERT_EQ(form.Units().CurrentRow().UnitId, "330119999");
  auto listedName = [this] {
    const int row = form.Units().CurrentIndex();
    return row < 0 ? std::string("?") : form.Units().Model().Rows()[row].UnitName;
  };
  ASSERT_EQ(listedName(), "");
  auto type = [this](const char *cell, const char *text) {
    sheet::model::TBookModel &book = form.Session().Book();
    taskmodel::TReport *units = taskmodel::FileReportOf(form.Session().Task(), "FMB");
    if (book.CurrentReport() != units)
      book.ShowReport(units);
    book.CurrentSheet()->Model->SetCurrentCellByName(cell);
    QWidget *view = form.Session().Window().CurrentView();
    view->setFocus();
    // Key events carrying the characters, as an input method hands them.
    QWidget *target = view;
    for (const QChar ch : gbk::ToQString(text)) {
      QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
      target = QApplication::focusWidget();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  };
  auto typeName = [this, &type](const char *name) {
    type("B2", name);
    Act("aPost").trigger();
  };
  // The unit report asks for every one of its cells ("法定代表人(B3)不能为
  // 空！" and so on otherwise).
  for (const auto &[cell, text] :
       {std::pair{"B3", "张伟"}, {"B4", "C13"}, {"B5", "110"}, {"B6", "5"}})
    type(cell, text);
  typeName("新企业");
  EXPECT_EQ(form.Units().CurrentRow().UnitId, "330119999");
  EXPECT_EQ(listedName(), "新企业");

  ViewButton("BtnTreeView").click();
  ASSERT_TRUE(form.Units().IsTreeShown());
  typeName("改名企业");
  QTreeWidgetItem *node = form.Units().Tree().currentItem();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(units::forms::TRpTree::NodeCode(node), "330119999");
  EXPECT_EQ(units::forms::TRpTree::NodeName(node), "改名企业");
  EXPECT_EQ(listedName(), "改名企业");
  EXPECT_TRUE(testsupport::SavePicture(form, "main_window_unit_named_in_its_report"));

  // Moving to another unit posts the name; the list reads it once the
  // move is over.
  ViewButton("BtnListView").click();
  type("B2", "三名企业");
  ClickRow(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(Context().CurrentUnitId, ListedCodes()[0]);
  std::string named;
  for (const TUnitListEntry &row : form.Units().Model().Rows())
    if (row.UnitId == "330119999")
      named = row.UnitName;
  EXPECT_EQ(named, "三名企业");
  EXPECT_TRUE(dialogs.captions.empty());
}

// What the add-unit dialog answers becomes the unit's records in every
// fixed report once posted; a code the period holds is refused there.
TEST_F(UnitPanel, TheAddUnitDialogsUnitGetsItsRecordsInEveryFixedReport) {
  OpenTask(demo);
  taskmodel::TTask &task = form.Session().Task();
  const std::string bbq = Context().CurrentBbq;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) {
    auto &add = static_cast<units::forms::TAddUnitDialog &>(d);
    add.UnitCodeEditor->SetText("330110777");
    add.OKBtn->click();
  });
  Act("aAddUser").trigger();
  ASSERT_EQ(Context().CurrentUnitId, "330110777");
  form.PostChanges();
  int fixed = 0;
  for (const samples::builder::BuiltReport &built : demo.reports) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task, built.name);
    taskmodel::TReportTable *table = report ? form.Session().Book().TableOf(*report) : nullptr;
    if (!table || taskmodel::IsVariableLengthKind(report->Kind))
      continue;
    ++fixed;
    taskmodel::TRpDataset &t = table->Table();
    taskmodel::TRpPositionScope keep(t, taskmodel::MainIndexTag);
    EXPECT_TRUE(
        taskmodel::SeekUnitKeyInTable(t, bbq, "330110777", "0", t.FieldByName("USERID")->len))
        << built.name;
  }
  EXPECT_GT(fixed, 1);
  const std::size_t listed = ListedCodes().size();
  dialogs
      .Then([](QDialog &d) {
        auto &add = static_cast<units::forms::TAddUnitDialog &>(d);
        add.UnitCodeEditor->SetText("330110777");
        add.OKBtn->click();
        add.CancelBtn->click();
      })
      .Then([](QDialog &box) { PressUnitPanelButton(box, QMessageBox::Ok); });
  Act("aAddUser").trigger();
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(UnitPanelText(dialogs.texts[2]), units::AddUnitExistsText);
  EXPECT_EQ(ListedCodes().size(), listed);
}

// The menu's entries as shown: texts, "-" for a separator.
std::vector<std::string> MenuTexts(QMenu &menu) {
  std::vector<std::string> texts;
  for (QAction *item : menu.actions())
    if (item->isVisible())
      texts.push_back(item->isSeparator() ? "-" : gbk::FromQString(item->text()));
  return texts;
}

QAction *MenuEntry(QMenu &menu, const std::string &text) {
  for (QAction *item : menu.actions())
    if (gbk::FromQString(item->text()) == text)
      return item;
  return nullptr;
}

TEST_F(UnitPanel, TheListsMenuCopiesThePeriodsUnitsIntoAnotherSetAndShowsIt) {
  OpenTask(demo);
  taskmodel::TTask &task = form.Session().Task();
  for (const char *set : {"main_PH", "备份", "同户"})
    fs::ForceDirectories(task.Paths().DataRootPath() + set + "\\");
  rtl::TStringList ini;
  ini.Add("SameBBH=true");
  ini.SaveToFile(task.Paths().UserInfoPath("同户"));
  auto *list = form.Units().Grid().findChild<QMenu *>(QStringLiteral("PopupMenu3"));
  ASSERT_NE(list, nullptr);
  auto *copy = list->findChild<QMenu *>(QStringLiteral("menuCopyDataTo"));
  ASSERT_NE(copy, nullptr);
  // On the own summary unit: the plain sets, then a new one.
  list->popup(form.mapToGlobal(QPoint(40, 40)));
  EXPECT_TRUE(copy->menuAction()->isVisible());
  const std::vector<std::string> entries = MenuTexts(*copy);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "同户"), 0);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "main_PH"), 0);
  ASSERT_GE(entries.size(), 3u);
  EXPECT_EQ(entries[entries.size() - 2], "-");
  EXPECT_EQ(entries.back(), NewDataSetEntryText);
  EXPECT_EQ(MenuEntry(*copy, NewDataSetEntryText)->data().toInt(), 0);
  QAction *backup = MenuEntry(*copy, "备份");
  ASSERT_NE(backup, nullptr);
  EXPECT_EQ(backup->data().toInt(), 1);
  EXPECT_TRUE(testsupport::SavePicture(*list, "unit_list_menu"));
  list->hide();

  // One base unit to act on: no copying.
  ClickRow(1);
  ASSERT_EQ(Context().CurrentBtype, "0");
  list->popup(form.mapToGlobal(QPoint(40, 40)));
  EXPECT_FALSE(copy->menuAction()->isVisible());
  list->hide();

  // Copying shows the target set with the period's units.
  const std::vector<std::string> units = ListedCodes();
  ClickRow(0);
  list->popup(form.mapToGlobal(QPoint(40, 40)));
  MenuEntry(*copy, "备份")->trigger();
  list->hide();
  EXPECT_TRUE(gbk::SameText(task.DataSetName, "备份"));
  EXPECT_EQ(ListedCodes(), units);
}

TEST_F(UnitPanel, TheTreesMenuAddsAUnitUnderTheCurrentSummaryUnit) {
  OpenTask(demo);
  ViewButton("BtnTreeView").click();
  ASSERT_TRUE(form.Units().IsTreeShown());
  ASSERT_EQ(Context().CurrentBtype, "9");
  const std::string parent = Context().CurrentUnitId;
  auto *tree = form.Units().Tree().findChild<QMenu *>(QStringLiteral("PopupMenu4"));
  ASSERT_NE(tree, nullptr);
  auto *add = tree->findChild<QMenu *>(QStringLiteral("aAdd"));
  ASSERT_NE(add, nullptr);
  tree->popup(form.mapToGlobal(QPoint(40, 40)));
  ASSERT_TRUE(add->menuAction()->isVisible());
  const std::vector<std::string> entries = MenuTexts(*add);
  const std::string unit = parent + "（" + form.Session().Book().CurrentUnitName() + "）";
  EXPECT_EQ(entries, (std::vector<std::string>{"增加“" + unit + "“的下级汇总报表",
                                               "增加“" + unit + "”的下级报表"}));
  EXPECT_TRUE(testsupport::SavePicture(*tree, "unit_tree_menu"));
  tree->hide();
  std::string askedType;
  form.AddUnitDialog = [&askedType](QWidget *, const std::string &btype) {
    askedType = btype;
    return std::string("userid=91330100MA2AAAAA1X\r\nusername=新户\r\nbtype=9\r\nTYSHXYDM=");
  };
  add->actions().at(1)->trigger();
  EXPECT_EQ(askedType, "0");
  EXPECT_EQ(Context().CurrentUnitId, "91330100MA2AAAAA1X");
  EXPECT_EQ(Context().CurrentBtype, "0"); // the entry's type, not the dialog's
  EXPECT_EQ(Context().CurrentUpid, parent);
  // On a base unit the entry and its separator go.
  tree->popup(form.mapToGlobal(QPoint(40, 40)));
  EXPECT_FALSE(add->menuAction()->isVisible());
  EXPECT_NE(MenuTexts(*tree).front(), "-");
  tree->hide();
}

TEST_F(UnitPanel, ListingLowerUnitsRowsIsForSummaryUnitsOtherThanTheOwnOne) {
  OpenTask(demo);
  sheet::model::TBookModel &book = form.Session().Book();
  const std::vector<std::string> tabs = book.TabCaptions();
  const auto planar = std::find(tabs.begin(), tabs.end(), "CPMX");
  ASSERT_NE(planar, tabs.end());
  book.SelectTab(static_cast<int>(planar - tabs.begin()));
  form.UpdateActionStates();
  QAction &collect = Act("aCollectRecords");
  EXPECT_TRUE(collect.isEnabled());
  // The own summary unit: nothing to say.
  ASSERT_EQ(Context().CurrentUnitId, demo.units[0].code);
  {
    testsupport::TScriptedDialogs dialogs;
    collect.trigger();
  }
  ClickRow(1);
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) { PressUnitPanelButton(d, QMessageBox::Ok); });
  collect.trigger();
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(UnitPanelText(dialogs.texts[0]), CollectSummaryOnlyText);
}

TEST_F(UnitPanel, ARefusedPostingOrAShownQueryKeepsThePanelWhereItIs) {
  OpenTask(demo);
  taskmodel::TTaskContext &c = form.Session().Task().Context();
  const std::string own = c.CurrentUnitId;
  // A summary unit named as its own parent cannot be posted.
  c.CurrentUpid = own;
  form.Session().Book().CurrentReport()->RecordChanged = true;
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { PressUnitPanelButton(d, QMessageBox::Ok); });
    ClickRow(3);
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(UnitPanelText(dialogs.texts[0]), sheet::model::UnitLoopText);
  }
  EXPECT_EQ(form.Units().CurrentIndex(), 0);
  EXPECT_EQ(c.CurrentUnitId, own);
  form.Session().Book().CurrentReport()->RecordChanged = false;
  c.CurrentUpid.clear();
  // In query input the tree is not offered.
  c.InputMode = 1;
  ViewButton("BtnTreeView").click();
  EXPECT_FALSE(form.Units().IsTreeShown());
  EXPECT_TRUE(ViewButton("BtnListView").isChecked());
  c.InputMode = 0;
}

TEST_F(UnitPanel, ABaseInstallationAddsItsOwnUnitInANewPeriod) {
  OpenTask(demo);
  taskmodel::TTask &task = form.Session().Task();
  task.RegInfo.RegisterType = 1;
  const std::string own = task.RegInfo.UserId;
  // Cancelling the period adds nothing.
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { d.reject(); });
    Act("aAddUser").trigger();
  }
  EXPECT_EQ(form.PeriodCombo()->count(), 3);
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(AcceptProposedPeriod);
    Act("aAddUser").trigger();
  }
  EXPECT_EQ(form.PeriodCombo()->count(), 4);
  EXPECT_EQ(Context().CurrentBbq, "202501--");
  EXPECT_EQ(Context().CurrentUnitId, own);
  EXPECT_EQ(ListedCodes(), std::vector<std::string>{own});
  // Prior and next do nothing in a base installation.
  Act("aPriorUser").trigger();
  EXPECT_EQ(Context().CurrentUnitId, own);
}

} // namespace
} // namespace runtime
