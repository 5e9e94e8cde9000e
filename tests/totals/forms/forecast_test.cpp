// The indicator forecast on hand-worked units: the profile of 2022 and
// 2023 is the month's number, 2024 is known up to some month.
#include "totals/forms/indicators/forecast_form.h"
#include "totals/indicators/forecast.h"
#include "totals/indicators/forecast_report.h"
#include "totals/indicators/forecast_setup.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "common/system/settings_files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "runtime/commands/small_commands.h"
#include "runtime/session/missing_parts.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/model/model_stream.h"
#include "taskmodel/reports/report_labels.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/stop_progress.h"
#include "tests/support/temp_dir.h"
#include "tests/totals/forms/totals_command_fixture.h"

namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltTask;
using samples::builder::BuiltUnit;

// Checks a yearly forecast of one indicator, from its computation through the report made of it to
// the windows that run it. A generated task gives four units whose monthly values can be worked
// out by hand, and the fixture fills the forecast settings with the matching periods, units and
// growth rates. The computation tests read the table directly; the report tests compute a table
// first and then build the sheet from it. The window tests reuse the same settings, queue the
// answers to message boxes in advance, and move between pages to set off the checks.
std::vector<std::string> ForecastPeriods() {
  std::vector<std::string> periods;
  for (int year : {2022, 2023, 2024})
    for (int month = 1; month <= (year == 2024 ? 6 : 12); ++month)
      periods.push_back(std::to_string(year) + (month < 10 ? "0" : "") + std::to_string(month) +
                        "--");
  return periods;
}

// A: 2024 runs 10 % above the profile to April, May and June blank.
// B: 20 % above it to June. C: nothing in 2024. D: no 2023.
BuiltTask ForecastTask() {
  BuiltTask task;
  task.name = "FORECAST";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  // The values start in row 2 of the sheet, so the name is B2 and the sales figure B3, the
  // indicator the fixture sets.
  units.rows = {{"名称", taskmodel::dtChar, 20, 0}, {"销售", taskmodel::dtNumeric, 14, 2}};
  task.reports = {units};
  task.units = {
      {"A", "甲", "", "0"}, {"B", "乙", "", "0"}, {"C", "丙", "", "0"}, {"D", "丁", "", "0"}};
  task.periods = ForecastPeriods();
  task.values = [](const BuiltReport &, const BuiltUnit &unit,
                   const std::string &bbq) -> std::vector<std::string> {
    const std::string year = bbq.substr(0, 4);
    const int month = std::stoi(bbq.substr(4, 2));
    // An empty vector leaves the unit with nothing at all for the month, unlike the blank value
    // returned below, where the month is there but its figure is unknown. The forecast table tells
    // the two apart.
    if (unit.code == "D" && year == "2023")
      return {};
    if (year != "2024")
      return {unit.name, std::to_string(month)};
    if (unit.code == "C" || (unit.code == "A" && month > 4))
      return {unit.name, ""};
    return {unit.name, rtl::FloatToFixedText((unit.code == "A" ? 1.1 : 1.2) * month, 2)};
  };
  return task;
}

class ForecastTest : public ::testing::Test {
protected:
  void SetUp() override {
    host = std::make_unique<testsupport::CalcTaskHost>(
        samples::builder::BuildTask(dir.path(), ForecastTask()), nullptr);
    info.Periods = ForecastPeriods();
    info.Indicator = "B3";
    for (const char *code : {"A", "B", "C", "D"}) {
      totals::TForeCastItem item;
      // Code and type together identify a unit; type 0 matches the units built above, and the
      // table's rows are keyed by both, as in A|0.
      item.USERID = code;
      item.BTYPE = "0";
      info.Items.push_back(item);
    }
    // B: planned 5 % weighing as much as the actual growth.
    info.Items[1].Rate(totals::PlannedRateName)->Rate = 0.05;
    info.Items[1].Rate(totals::PlannedRateName)->Weight = 1;
  }
  const totals::TForecastYear &Year(totals::TForeCastTable &table, const char *unit) {
    return table.Rows.at(std::string(unit) + "|0").at("2024");
  }

  testsupport::TempDir dir;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  totals::TForeCastinfor info;
};

TEST_F(ForecastTest, RemainingMonthsFollowTheProfileAtTheGrowthFound) {
  totals::TForeCastTable table(*host->calc, info);
  testsupport::StopProgress progress;
  table.Compute(&progress);
  EXPECT_EQ(table.LastYear, 2024);
  EXPECT_EQ(table.LastMonth, 6);
  struct Case {
    const char *unit;
    const char *option;
    int from;      // first forecast month
    double factor; // forecast = factor * month
  };
  // A: G = 0.1 over January to April; B: F = 0.5 * 1.05 + 0.5 * 1.2.
  const Case cases[] = {{"A", "000011111111", 5, 1.1}, {"B", "000000111111", 7, 1.125}};
  // A's four known months sum to 11 against 10 in 2023, so May becomes 5 * 1.1 = 5.50000. B mixes
  // its planned 5 % and actual 20 % half and half, so July becomes 7 * 1.125 = 7.87500.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.unit);
    const totals::TForecastYear &row = Year(table, c.unit);
    for (int m = c.from; m <= 12; ++m)
      EXPECT_EQ(row.Values[static_cast<std::size_t>(m - 1)], rtl::FloatToFixedText(c.factor * m, 5))
          << m;
    // Position m - 1 of Option belongs to month m, and 1 marks a forecast. From May to December A
    // has 13 - 5 = 8 such marks.
    EXPECT_EQ(row.Option.substr(static_cast<std::size_t>(c.from - 1)),
              std::string(static_cast<std::size_t>(13 - c.from), '1'));
  }
  // Months read stay as read; May and June of A were blank.
  EXPECT_EQ(Year(table, "A").Option.substr(0, 4), "0000");
  EXPECT_DOUBLE_EQ(rtl::StrToFloatDef(Year(table, "A").Values[3], 0), 4.4);
  // C knows no month of 2024, D has no 2023: neither is forecast.
  EXPECT_EQ(Year(table, "C").Option, "000000______");
  EXPECT_EQ(Year(table, "D").Option, "000000______");
  EXPECT_FALSE(table.Rows.at("D|0").count("2023"));
}

TEST_F(ForecastTest, PeriodsAndIndicatorsThatDoNotServeAreTold) {
  // The first two cases give a single year and two years with 2023 missing between them; the last
  // names B2, a character cell, and its message carries the indicator.
  const struct {
    std::vector<std::string> periods;
    const char *indicator;
    std::string message;
  } cases[] = {
      {{"202406--"}, "B3", totals::ForecastPeriodsText},
      {{"202201--", "202406--"}, "B3", totals::ForecastPeriodsText},
      {ForecastPeriods(), "B2", std::string(totals::ForecastIndicatorText) + "B2"},
  };
  for (const auto &c : cases) {
    info.Periods = c.periods;
    info.Indicator = c.indicator;
    totals::TForeCastTable table(*host->calc, info);
    try {
      table.Compute(nullptr);
      ADD_FAILURE() << c.indicator;
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.message);
    }
  }
}

// Every byte 6 units wide, every line 14 high.
class ForecastMeasure : public taskmodel::ITextMeasure {
public:
  // Width depends on the byte count alone, so the layout is the same whatever fonts the machine
  // has.
  int TextWidth(const taskmodel::TCellFont &, std::string_view text) const override {
    return 6 * static_cast<int>(text.size());
  }
  int TextHeight(const taskmodel::TCellFont &, std::string_view) const override { return 14; }
};

class ForecastReportTest : public ForecastTest {
protected:
  // Computes the table before the sheet is built from it. Tests change info first and call this
  // afterwards, since both steps work from info.
  void Build() {
    totals::TForeCastTable table(*host->calc, info);
    table.Compute(nullptr);
    report = totals::BuildForecastReport(*host->calc, info, table, measure);
  }
  // The calculator is told to forget the report while both still exist. The check covers a test
  // that ended before Build made a report.
  void TearDown() override {
    if (report)
      host->calc->ForgetReport(*report);
  }
  // Row and column count from 0. A position inside a merged area gives the main cell covering it,
  // so two positions in one merge return the same object.
  taskmodel::TMainCell &At(int row, int col) { return *report->CoveringMainCellAt(row, col); }
  std::string Text(int row, int col) { return At(row, col).Text; }
  // The position must be a data cell. Text that is no number gives -1, a value no test here
  // expects.
  double Number(int row, int col) {
    return rtl::StrToFloatDef(At(row, col).DataCell()->Value(), -1);
  }

  ForecastMeasure measure;
  std::unique_ptr<calc::TCalcReport> report;
};

TEST_F(ForecastReportTest, EveryUnitsYearsAreRowsWithMissingAndForecastMonthsMarked) {
  const char *names[] = {"甲", "乙", "丙", "丁"};
  for (std::size_t i = 0; i < info.Items.size(); ++i)
    info.Items[i].UnitName = names[i];
  info.IndicatorCaption = "销售";
  Build();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->Name, "预测表");
  EXPECT_EQ(report->Kind, taskmodel::rkFormatCalc);
  EXPECT_TRUE(report->IsTemporary);
  // A, B and C over three years, D without 2023.
  ASSERT_EQ(report->ColCount, 15);
  ASSERT_EQ(report->RowCount, 12);
  EXPECT_EQ(Text(0, 0), "单  位");
  EXPECT_EQ(Text(0, 1), "年");
  EXPECT_EQ(Text(0, 2), "合计");
  EXPECT_EQ(Text(0, 3), "1月");
  EXPECT_EQ(Text(0, 14), "12月");
  // A's block: the name merged over its three rows.
  EXPECT_EQ(Text(1, 0), "甲");
  EXPECT_EQ(&At(3, 0), &At(1, 0));
  EXPECT_NE(&At(4, 0), &At(1, 0));
  EXPECT_EQ(Text(1, 1), "2022年");
  EXPECT_EQ(Text(3, 1), "2024年");
  // Months start in column 3, so month m stands in column 3 + (m - 1) and July in 3 + 6.
  EXPECT_DOUBLE_EQ(Number(1, 3 + 6), 7); // July 2022 as read
  // A in 2024: April read, May forecast in bold red.
  EXPECT_DOUBLE_EQ(Number(3, 3 + 3), 4.4);
  EXPECT_EQ(At(3, 3 + 3).Font.Style & taskmodel::fsBold, 0);
  EXPECT_DOUBLE_EQ(Number(3, 3 + 4), 5.5);
  EXPECT_NE(At(3, 3 + 4).Font.Style & taskmodel::fsBold, 0);
  EXPECT_EQ(At(3, 3 + 4).Font.Color, 0x0000FF);
  // C in 2024 (row 9) knows six months: the rest are missing, out of the total.
  EXPECT_EQ(Text(9, 0 + 1), "2024年");
  EXPECT_EQ(Text(9, 3 + 6), "缺");
  EXPECT_NE(At(9, 3 + 6).Kind, taskmodel::ckData);
  // Sheet references count from 1: row 9 here is row 10 there, and columns 3 to 8 are D to I,
  // January to June. The text cells after them stay out of the sum.
  EXPECT_EQ(At(9, 2).DataCell()->FormulaZz, "D10+E10+F10+G10+H10+I10");
  EXPECT_FALSE(At(9, 2).DataCell()->FormulaHz.empty());
  EXPECT_NE(report->CalcOrder.find("C10"), std::string::npos);
  EXPECT_EQ(Text(10, 0), "丁");
  EXPECT_EQ(Text(11, 1), "2024年");
  EXPECT_EQ(report->Labels().HeadCellCount(), 1);
}

TEST_F(ForecastReportTest, OneUnitShowsOnlyTheForecastYearWhenAsked) {
  info.Items = {info.Items[1]};
  info.OnlyForecastYear = true;
  Build();
  // With one unit the unit column goes, leaving year, total and twelve months; with one year a
  // single row follows the heading.
  ASSERT_EQ(report->ColCount, 14);
  ASSERT_EQ(report->RowCount, 2);
  EXPECT_EQ(Text(0, 0), "年");
  EXPECT_EQ(Text(1, 0), "2024年");
  EXPECT_EQ(At(1, 1 + 12).DataCell()->Len, 14); // December in the indicator cell's format
}

TEST_F(ForecastReportTest, TheIndicatorGivesTheValueFormatOrIsRefused) {
  struct Case {
    const char *indicator;
    const char *refusal;
    char letter;
    int width, decimals;
  };
  // A lone cell passes on its own type, width and decimals; expressions get a width by result
  // type, 12 with 2 decimals for B3*2 and 8 for LEN(B2). A lone character cell passes here and is
  // refused by Compute instead.
  const Case cases[] = {
      {"B3", "", 'N', 14, 2},          {"B3*2", "", 'N', 12, 2},
      {"LEN(B2)", "", 'I', 8, 0},      {"B2", "", 'C', 20, 0},
      {" ", "预测指标为空!", 0, 0, 0}, {"B2+\"x\"", "预测指标必须为数值型指标!", 0, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.indicator);
    info.Indicator = c.indicator;
    totals::TForeCastTable table(*host->calc, info);
    totals::TForcastRpfCalcFactory factory(*host->calc, info, table);
    try {
      factory.NewReport();
      EXPECT_EQ(std::string(c.refusal), "");
      EXPECT_EQ(factory.TypeLetter, c.letter);
      EXPECT_EQ(factory.Width, c.width);
      EXPECT_EQ(factory.Decimals, c.decimals);
      EXPECT_TRUE(factory.MultiUnit);
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.refusal);
    }
  }
}

// Turns Qt text into the byte encoding of the program, so it can be compared with the literals and
// message constants.
std::string Shown(const QString &text) {
  return gbk::FromQString(text);
}

TEST_F(ForecastTest, TheGrowthRatioDialogKeepsItsValuesAndRefusesBadBoxes) {
  testsupport::EnsureApplication("totals_tests");
  totals::TForeCastItem &item = info.Items[1];
  item.UnitName = "乙";
  // Rate and weight are shown as percentages: 0.05 and 1 become 5.00 and 100.00. A rate without
  // values reads 未知.
  EXPECT_EQ(totals::GrowthRatioText(*item.Rate(totals::PlannedRateName)), "5.00,100.00");
  EXPECT_EQ(totals::GrowthRatioText(*item.Rate(totals::ExpectedRateName)), "未知,未知");
  EXPECT_EQ(totals::GrowthLineCaption(item), "乙(B)");
  totals::Tfrmedtaccelerate dialog(item);
  EXPECT_EQ(Shown(dialog.windowTitle()), "编辑增长率----乙");
  EXPECT_EQ(Shown(dialog.Boxes[0]->text()), "5.00");
  EXPECT_TRUE(testsupport::SavePicture(dialog, "Tfrmedtaccelerate"));
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { box.accept(); });
  dialogs.Then([](QDialog &box) { box.accept(); });
  dialog.Boxes[2]->setText("1x");
  dialog.accept();
  // The first refused box gets a valid number again so that the check goes on to the next one.
  dialog.Boxes[2]->setText("100");
  dialog.Boxes[4]->setText(" ");
  dialog.accept();
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(Shown(dialogs.texts[0]), "实际增长比权不是合法的浮点数");
  EXPECT_EQ(Shown(dialogs.texts[1]), "预期增长比权不能为空!");
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  // Confirmed without changes: every value as it was.
  dialog.Boxes[4]->setText("0.00");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The texts go back to fractions: 5.00 to 0.05, 100 to a weight of 1 and 0.00 to 0.
  EXPECT_DOUBLE_EQ(item.Rate(totals::PlannedRateName)->Rate, 0.05);
  EXPECT_DOUBLE_EQ(item.Rate(totals::PlannedRateName)->Weight, 1);
  EXPECT_DOUBLE_EQ(item.Rate(totals::ActualRateName)->Weight, 1);
  EXPECT_DOUBLE_EQ(item.Rate(totals::ExpectedRateName)->Weight, 0);
}

TEST_F(ForecastTest, TheWindowChecksItsPagesBeforeItShowsTheForecast) {
  testsupport::EnsureApplication("totals_tests");
  info.Indicator.clear();
  for (totals::TForeCastItem &item : info.Items)
    item.UnitName = item.USERID == "A" ? "甲" : "其他";
  const totals::TForecastPeriodTree tree = totals::ForecastPeriodTreeOf(*host->task);
  // 2022 and 2023 whole, 2024 to June and the months to forecast.
  ASSERT_EQ(tree.Years.size(), 3u);
  ASSERT_EQ(tree.Years[2].Months.size(), 12u);
  EXPECT_EQ(tree.Years[2].Months[6].Text, "07月(待预测)");
  EXPECT_EQ(tree.ForecastPeriods.size(), 6u);
  totals::Tfrmforecast window(*host->calc, info, tree);
  EXPECT_EQ(Shown(window.GrowthList->topLevelItem(0)->text(0)), "甲(A)");
  EXPECT_EQ(Shown(window.GrowthList->topLevelItem(1)->text(1)), "5.00,100.00");
  // A month still to be forecast has no period to read, and an item without check state data is
  // drawn without a box.
  EXPECT_FALSE(window.PeriodTree->topLevelItem(2)->child(6)->data(0, Qt::CheckStateRole).isValid());

  testsupport::TScriptedDialogs dialogs;
  for (int i = 0; i < 3; ++i)
    dialogs.Then([](QDialog &box) { box.accept(); });
  // Jumping to the result page checks the pages before it, and the window stops on the one that
  // fails: 0 for the indicator, 1 for the periods, 2 for the growth weights.
  window.PageControl->setCurrentIndex(3);
  EXPECT_EQ(window.PageControl->currentIndex(), 0);
  window.IndicatorBox->setText("B3");
  window.CaptionBox->setText(gbk::ToQString("销售"));
  window.CheckAllPeriods(false);
  window.PageControl->setCurrentIndex(3);
  EXPECT_EQ(window.PageControl->currentIndex(), 1);
  window.CheckAllPeriods(true);
  // A new window is built for this case because the first, made before the change, must still pass
  // the growth page at the end of the test.
  info.Items[0].Rate(totals::ActualRateName)->Weight = 0;
  totals::Tfrmforecast weightless(*host->calc, info, tree);
  weightless.IndicatorBox->setText("B3");
  weightless.PageControl->setCurrentIndex(3);
  EXPECT_EQ(weightless.PageControl->currentIndex(), 2);
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(Shown(dialogs.texts[0]), "请先选择指标");
  EXPECT_EQ(Shown(dialogs.texts[1]), "至少选择两年报表期");
  EXPECT_EQ(Shown(dialogs.texts[2]), "甲实际增长比权不能为0!");

  // "查  看" opens the document the settings name, when it exists.
  std::vector<std::string> opened;
  // Records the address instead of starting a program. The opener is shared by the process and
  // refers to a local list, so it is removed again below, as is the configured file name.
  runtime::SetDesktopOpener([&opened](const std::string &address, bool) {
    opened.push_back(address);
    return true;
  });
  const std::string document = fs::FromNative(dir.file("forecast.doc"));
  common::system::GetSystemConfig().SetValue("ForcastFile", document + ".missing");
  window.ViewButton->click();
  std::ofstream(dir.file("forecast.doc")) << "doc";
  common::system::GetSystemConfig().SetValue("ForcastFile", document);
  window.ViewButton->click();
  common::system::GetSystemConfig().TakeValue("ForcastFile");
  runtime::SetDesktopOpener({});
  EXPECT_EQ(opened, (std::vector<std::string>{document}));

  // 2024 without 2023: the computation's refusal shows the periods.
  QTreeWidgetItem *year2023 = window.PeriodTree->topLevelItem(1);
  for (int m = 0; m < year2023->childCount(); ++m)
    year2023->child(m)->setCheckState(0, Qt::Unchecked);
  testsupport::TScriptedDialogs refused;
  refused.Then([](QDialog &box) { box.accept(); });
  window.PageControl->setCurrentIndex(3);
  EXPECT_EQ(window.PageControl->currentIndex(), 1);
  ASSERT_EQ(refused.texts.size(), 1u);
  EXPECT_EQ(Shown(refused.texts[0]), totals::ForecastPeriodsText);
  EXPECT_FALSE(window.Result());
  window.CheckAllPeriods(true);

  window.OnlyYearBox->setChecked(true);
  window.PageControl->setCurrentIndex(3);
  EXPECT_EQ(window.PageControl->currentIndex(), 3);
  ASSERT_TRUE(window.Result() && window.ResultSheet);
  EXPECT_EQ(window.Result()->RowCount, 5); // the forecast year of each unit
  // Until the reports part gives its saves, the buttons say it is missing.
  testsupport::TScriptedDialogs saving;
  saving.Then([](QDialog &box) { box.accept(); });
  EXPECT_TRUE(window.SaveExcelButton->isEnabled());
  window.SaveExcelButton->click();
  ASSERT_EQ(saving.texts.size(), 1u);
  EXPECT_EQ(Shown(saving.texts[0]),
            runtime::MissingPartText(totals::ForecastSaveExcelCaption, runtime::ReportsPart));
  window.resize(900, 420);
  EXPECT_TRUE(testsupport::SavePicture(window, "Tfrmforecast"));
}

// The window reached from the main window's action.
class ForecastCommandTest : public totalstest::TTotalsCommandFixture {};

TEST_F(ForecastCommandTest, TwoChosenCellsOrTooFewPeriodsAreRefused) {
  Show("ZCFZB", "B2");
  // Stretches the selection to two cells, which is refused before the periods are looked at.
  // Showing B2 again restores a single cell, so the second attempt reaches the period check.
  Book().CurrentReport()->Selection.RowSpan = 2;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { box.accept(); });
  dialogs.Then([](QDialog &box) { box.accept(); });
  Act("aforecast").trigger();
  Show("ZCFZB", "B2");
  Act("aforecast").trigger();
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(Shown(dialogs.texts[0]), "一次预测只能选取一个指标!");
  EXPECT_EQ(Shown(dialogs.texts[1]), "至少选择两年报表期,无法预测!");
}

} // namespace
