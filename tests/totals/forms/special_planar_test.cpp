// The indicator pivot's rules: the unit columns it adds and the write-back
// of edited values into the returns of the current period.
#include "totals/indicators/special_planar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMessageBox>
#include <QTest>

#include "analysis/analysis_install.h"
#include "analysis/forms/query_list_wizard_form.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "sheet/windows/row_grid_view.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report_cell_rules.h"
#include "tests/support/pictures.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "tests/totals/forms/totals_command_fixture.h"
#include "tests/totals/tempzb_list.h"
#include "totals/forms/indicators/special_planar_form.h"

namespace {

std::vector<std::string> PivotNames(const std::vector<analysis::TQueryListColumn> &columns) {
  std::vector<std::string> names;
  for (const auto &column : columns)
    names.push_back(column.Name);
  return names;
}

TEST(SpecialPlanarColumns, UnitColumnsGoInFrontWhereMissing) {
  using Names = std::vector<std::string>;
  const struct {
    Names given, want;
  } cases[] = {
      {{"FIX->B2"}, {"ID()", "Name()", "FIX->B2"}},
      {{"FIX->B2", "id()"}, {"Name()", "FIX->B2", "id()"}},
      {{"NAME()", "FIX->B2"}, {"ID()", "NAME()", "FIX->B2"}},
      {{"ID()", "Name()"}, {"ID()", "Name()"}},
  };
  for (const auto &c : cases) {
    std::vector<analysis::TQueryListColumn> columns;
    for (const std::string &name : c.given)
      columns.push_back({name, name, 0});
    EXPECT_EQ(PivotNames(totals::PivotColumns(columns)), c.want) << c.given.front();
  }
  EXPECT_EQ(totals::PivotColumns({{"FIX->B2", "收入", 0}})[1].Caption, "单位名称");
}

class SpecialPlanarTest : public totalstest::TListTaskTest {
protected:
  std::string Name(const std::string &code) {
    for (auto &f : testsupport::DbfPeerRecords("dbf", fs::ToNative(host->Table("UL").FileName())))
      if (f.size() > 6 && f[0] == listtest::kListPeriod && f[1] == code)
        return f.back();
    return {};
  }
};

TEST_F(SpecialPlanarTest, EditedValuesReachTheCurrentPeriodsReturns) {
  // Income and head count with the unit columns, as the pivot shows them.
  calc::TCalcReport &pivot = totalstest::MakeTempzbUnitList(
      *host, totals::PivotColumns({{"FIX->B2", "收入", 0}, {"FIX->B3", "人数", 0}}));
  pivot.IsPivotReport = true;
  taskmodel::TRpDataset &rows = host->calc->Tables().TableOf(pivot)->Table();
  const std::string name = Name("E1");
  for (rows.First(); !rows.Eof(); rows.Next())
    if (rows.GetFieldText("A2") == "E1")
      taskmodel::RewriteCurrentRecord(rows, [&] {
        rows.SetFieldText("B2", "不写回");
        rows.SetFieldText("C2", "777.5");
        rows.SetFieldText("D2", "9");
      });
  // A row of a unit the period lacks is passed over.
  rows.AppendStart(true);
  rows.SetFieldText("BBQ", taskmodel::TemplateBbq);
  rows.SetFieldText("USERID", taskmodel::TemplateUnitId);
  rows.SetFieldText("A2", "X9");
  rows.SetFieldText("C2", "1");
  rows.Post();
  const std::vector<std::string> other = Fix("E2");

  host->task->Options().InProtect = true;
  EXPECT_THROW(totals::WritePivotBack(*host->calc, pivot, rows), rtl::Exception);
  EXPECT_EQ(Fix("E1"), (std::vector<std::string>{"10.5000", "6.0000"}));
  host->task->Options().InProtect = false;

  totals::WritePivotBack(*host->calc, pivot, rows);
  EXPECT_EQ(Fix("E1"), (std::vector<std::string>{"777.5000", "9.0000"}));
  EXPECT_EQ(Fix("E2"), other);
  EXPECT_TRUE(Fix("X9").empty());
  // The name column resolves to no cell of the returns.
  EXPECT_EQ(Name("E1"), name);
}

// --- The window through the main window ------------------------------------

class SpecialPlanarWindow : public totalstest::TTotalsCommandFixture {
protected:
  static void SetUpTestSuite() {
    totalstest::TTotalsCommandFixture::SetUpTestSuite();
    analysis::InstallAnalysis();
  }
  void TearDown() override {
    taskmodel::Messenger().OnGetSelectedUnits = nullptr;
    totalstest::TTotalsCommandFixture::TearDown();
  }
  // The unit-table records of the demo's first two firms.
  void SelectFirms() {
    taskmodel::TReportTable *table = form.Session().Calc().Tables().TableOf(
        *taskmodel::FileReportOf(Task(), Task().UnitReportName));
    taskmodel::TRpDataset &units = table->Table();
    const int width = form.Session().Calc().Tables().Options().UnitCodeWidth;
    taskmodel::TRpPositionScope keep(units, taskmodel::MainIndexTag);
    for (int i : {1, 2}) {
      ASSERT_TRUE(taskmodel::SeekUnitKeyInTable(units, Task().Context().CurrentBbq,
                                                demo.units[i].code, "0", width));
      firms.push_back(static_cast<int>(units.RecordNumber()));
    }
    taskmodel::Messenger().OnGetSelectedUnits = [this](std::vector<int> &chosen) {
      chosen = firms;
    };
  }
  // Sets the pivot's indicator of the firm's row as a typed value would.
  static void Type(totals::TfrmSpecialPlanar &pivot, const std::string &code,
                   const std::string &value) {
    calc::TCalcReport &report = pivot.Pivot().Report();
    std::string codeField, valueField;
    for (const taskmodel::TDataCell *cell : report.DataCells)
      if (const auto *zb = dynamic_cast<const taskmodel::TZb *>(cell->LinkedObject.get())) {
        if (zb->Name == "ID()")
          codeField = cell->FieldName();
        if (zb->Name == "LRB->B2")
          valueField = cell->FieldName();
      }
    ASSERT_FALSE(valueField.empty());
    taskmodel::TRpDataset &rows = pivot.Pivot().Table().Table();
    bool found = false;
    for (rows.First(); !rows.Eof(); rows.Next())
      if (rtl::Trim(rows.GetFieldText(codeField)) == code) {
        taskmodel::RewriteCurrentRecord(rows, [&] { rows.SetFieldText(valueField, value); });
        found = true;
      }
    ASSERT_TRUE(found) << code;
    report.RecordChanged = true;
  }
  std::vector<int> firms;
};

TEST_F(SpecialPlanarWindow, EditedValuesAreWrittenBackOnlyWhenTheClerkSaysSo) {
  using runtime::testing::Press;
  GoToFirm();
  Show("LRB", "B2");
  SelectFirms();
  const std::string firm = demo.units[1].code;
  const std::string before = Value("LRB", "B2");
  std::string tablePath;
  auto wizard = [](QDialog &dialog) {
    dynamic_cast<analysis::forms::TQueryListWizardForm &>(dialog).OkButton->click();
  };
  testsupport::TScriptedDialogs dialogs;
  // Closed with "No": nothing reaches the returns.
  dialogs.Then(wizard).Then([&](QDialog &dialog) {
    auto &pivot = dynamic_cast<totals::TfrmSpecialPlanar &>(dialog);
    EXPECT_EQ(totals::SpecialPlanarForm(), &pivot);
    EXPECT_EQ(gbk::FromQString(pivot.windowTitle()), totals::PivotToolCaption);
    tablePath = pivot.Pivot().TablePath();
    EXPECT_TRUE(std::filesystem::exists(fs::ToNative(tablePath)));
    // Listed nowhere in the task.
    EXPECT_EQ(taskmodel::FileReportOf(Task(), pivot.Pivot().Report().Name), nullptr);
    // The two firms chosen in the unit list, nothing else.
    EXPECT_EQ(pivot.Pivot().Table().Table().CountRecords(), 2);
    // Docked in the main window's bottom panel; its write-back is offered
    // in the main menu meanwhile.
    EXPECT_EQ(form.BottomPanel()->widget(), &pivot);
    EXPECT_FALSE(form.BottomPanel()->isHidden());
    EXPECT_TRUE(Act("aWriteBack").isEnabled());
    Type(pivot, firm, "4321");
    pivot.resize(640, 240);
    EXPECT_TRUE(testsupport::SavePicture(pivot, "TfrmSpecialPlanar"));
    form.resize(900, 600);
    EXPECT_TRUE(testsupport::SavePicture(form, "TMainForm_BottomPanel"));
    // The panel's close button closes the tool, asking first.
    form.BottomPanel()->close();
  });
  dialogs.Then(Press(QMessageBox::No));
  Act("aZbModifyTool").trigger();
  EXPECT_EQ(Value("LRB", "B2"), before);
  EXPECT_EQ(totals::SpecialPlanarForm(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(fs::ToNative(tablePath)));
  EXPECT_TRUE(form.BottomPanel()->isHidden());
  EXPECT_FALSE(Act("aWriteBack").isEnabled());

  // A protected task refuses; "Cancel" keeps the tool; "Yes" writes the
  // current period's returns and the sheets show it.
  dialogs.Then(wizard).Then([&](QDialog &dialog) {
    auto &pivot = dynamic_cast<totals::TfrmSpecialPlanar &>(dialog);
    Type(pivot, firm, "4321");
    Task().Options().InProtect = true;
    pivot.aWriteBack->trigger();
    Task().Options().InProtect = false;
    EXPECT_EQ(Value("LRB", "B2"), before);
    // "Cancel" keeps the tool docked.
    form.BottomPanel()->close();
    EXPECT_EQ(totals::SpecialPlanarForm(), &pivot);
    EXPECT_FALSE(form.BottomPanel()->isHidden());
    pivot.reject();
  });
  dialogs.Then(Press(QMessageBox::Ok))
      .Then(Press(QMessageBox::Cancel))
      .Then(Press(QMessageBox::Yes));
  Act("aZbModifyTool").trigger();
  EXPECT_EQ(rtl::Trim(Value("LRB", "B2")).substr(0, 4), "4321");
  // Wizard, tool, question; wizard, tool, refusal, question twice.
  ASSERT_EQ(dialogs.texts.size(), 8u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]), totals::PivotWriteBackQuestion);
  EXPECT_FALSE(dialogs.texts[5].isEmpty());
  EXPECT_EQ(gbk::FromQString(dialogs.texts[7]), totals::PivotWriteBackQuestion);

  // The main window's command writes back while the tool is open; a click
  // on the other firm's income moves the main window to that firm and
  // shows the income's sheet.
  Show("ZCFZB");
  dialogs.Then(wizard).Then([&](QDialog &dialog) {
    auto &pivot = dynamic_cast<totals::TfrmSpecialPlanar &>(dialog);
    Type(pivot, firm, "55");
    (*form.Commands().Find("aWriteBack"))();
    EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), totals::PivotWrittenBackText);
    EXPECT_EQ(rtl::Trim(Value("LRB", "B2")).substr(0, 2), "55");
    // The panel made taller, so that the second firm's row shows.
    form.resize(900, 700);
    form.show();
    form.resizeDocks({form.BottomPanel()}, {360}, Qt::Vertical);
    QCoreApplication::processEvents();
    auto *view = pivot.findChild<sheet::TRowGridView *>();
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view, Qt::LeftButton, {}, view->CellRect(1, 2).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(Task().Context().CurrentUnitId, demo.units[2].code);
    EXPECT_EQ(Book().CurrentReport(), taskmodel::FileReportOf(Task(), "LRB"));
    // The keys stay with the pivot's rows.
    EXPECT_TRUE(pivot.isAncestorOf(QApplication::focusWidget()));
    pivot.reject(); // unchanged since: no question
  });
  dialogs.Then(Press(QMessageBox::Ok));
  Act("aZbModifyTool").trigger();
  EXPECT_EQ(dialogs.texts.size(), 11u);

  // No unit chosen in the list: the current unit's row alone.
  EXPECT_EQ(Task().Context().CurrentUnitId, demo.units[2].code);
  firms.clear();
  dialogs.Then(wizard).Then([&](QDialog &dialog) {
    auto &pivot = dynamic_cast<totals::TfrmSpecialPlanar &>(dialog);
    taskmodel::TRpDataset &rows = pivot.Pivot().Table().Table();
    EXPECT_EQ(rows.CountRecords(), 1);
    rows.First();
    EXPECT_NE(rows.GetFieldText(taskmodel::FindUserIdCell(pivot.Pivot().Report())->FieldName())
                  .find(demo.units[2].code),
              std::string::npos);
    pivot.reject();
  });
  Act("aZbModifyTool").trigger();
}

} // namespace
