// "选择汇总" through the main window on the demo task, its choice window and
// the rules behind it, and the window that names a saved result.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>
#include <map>
#include <optional>

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/code4.h"
#include "platform/xbase/d4api.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/units/unit_records.h"
#include "tests/support/held_table.h"
#include "tests/support/pictures.h"
#include "tests/totals/forms/totals_command_fixture.h"
#include "totals/forms/selective_sum_form.h"
#include "totals/selective/selective_store.h"
#include "totals/selective/selective_sum.h"

namespace {

// Window texts are brought back to the encoding of the task's own strings, so they can be compared
// with those and with literals.
std::string Text(const QString &text) {
  return gbk::FromQString(text);
}

// Two periods, three reports with the totals flag; the current unit is a
// summary unit with two units chosen unless a case says otherwise.
totals::TSelectiveSumStart ChoiceStart(bool summary, int selected) {
  // Periods are counted from zero, so CurrentPeriod 1 is the second caption. Names and labels run
  // in parallel. The own code and the default code differ on purpose: the option built from the
  // choice then shows which of the two was used.
  totals::TSelectiveSumStart start;
  start.PeriodCaptions = {"2024年1月", "2024年2月"};
  start.CurrentPeriod = 1;
  start.ReportNames = {"A", "B", "C"};
  start.ReportLabels = {"A(甲)", "B(乙)", "C(丙)"};
  start.CurrentIsSummary = summary;
  start.SelectedCount = selected;
  start.OwnCode = "OWN";
  start.DefaultCode = "CUR";
  start.DefaultName = "分局";
  return start;
}

TEST(SelectiveSumChoice, TheOptionFollowsTheUnitChoice) {
  struct Case {
    const char *name;
    bool summary;
    int selected;
    bool startsOnlySelected, canChange;
  };
  // Two or more chosen units are what turns the option on at the start. Changing it also needs a
  // summary unit: a base unit with two chosen is held to them, and a summary unit with one chosen
  // cannot switch the option on.
  const Case cases[] = {
      {"a summary unit with two chosen", true, 2, true, true},
      {"a base unit with two chosen", false, 2, true, false},
      {"a summary unit with one chosen", true, 1, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    totals::TSelectiveSumChoice choice(ChoiceStart(c.summary, c.selected));
    EXPECT_EQ(choice.OnlySelected, c.startsOnlySelected);
    EXPECT_EQ(choice.OnlySelectedEnabled(), c.canChange);
  }

  totals::TSelectiveSumChoice choice(ChoiceStart(true, 2));
  // The blanks around the filter and the name must be gone from the option. The period range
  // starts at 0 and not at the current period 1, so the two sources of the range can be told apart
  // below.
  choice.Filter = "  B3>1 ";
  choice.StartPeriod = 0;
  choice.EndPeriod = 1;
  choice.Checked = {true, false, true};
  choice.UnitName = " 新名 ";
  // Chosen units: the own unit in the current period, no filter.
  choice.OnlySelected = true;
  EXPECT_EQ(choice.UnitsCaption(), "汇总选择的报表户");
  totals::TSelectiveSumOption option = choice.Option();
  EXPECT_TRUE(option.OnlySelected);
  EXPECT_EQ(option.UnitCode, "OWN");
  EXPECT_EQ(option.StartPeriod, 1);
  EXPECT_EQ(option.EndPeriod, 1);
  EXPECT_EQ(option.Filter, "");
  // The ticks true, false, true pick the first and third names, joined by a semicolon.
  EXPECT_EQ(option.Reports, "A;C");
  EXPECT_EQ(option.UnitName, "新名");
  // The same object is used again with one flag changed, which shows that building the first
  // option left the entered filter and periods in the choice.
  choice.OnlySelected = false;
  EXPECT_EQ(choice.UnitsCaption(), "选择汇总--\"分局\"以下的报表户");
  option = choice.Option();
  EXPECT_EQ(option.UnitCode, "CUR");
  EXPECT_EQ(option.StartPeriod, 0);
  EXPECT_EQ(option.EndPeriod, 1);
  EXPECT_EQ(option.Filter, "B3>1");
}

TEST(SelectiveSumChoice, RefusalsComeInTheirOrder) {
  struct Case {
    const char *name;
    bool onlySelected;
    int start, end;
    std::vector<bool> checked;
    std::string refusal;
  };
  // The first case breaks two rules at once and so fixes their order: periods before reports. An
  // empty tick list gets its own text, apart from a list in which nothing is ticked. Equal
  // periods, as in the last case, are accepted.
  const Case cases[] = {
      {"periods reversed before no report",
       false,
       1,
       0,
       {false, false, false},
       "起始报表期不能大于终止报表期！"},
      {"no report", false, 0, 1, {false, false, false}, "请先选择需要汇总的报表！"},
      // No report is marked for totals: the clerk learns why the list is empty.
      {"no report to choose", false, 0, 1, {}, totals::SelectiveNoSumReportText},
      // The periods do not apply to chosen units.
      {"chosen units ignore the periods", true, 1, 0, {false, true, false}, ""},
      {"accepted", false, 1, 1, {true, false, false}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    totals::TSelectiveSumChoice choice(ChoiceStart(true, 2));
    choice.OnlySelected = c.onlySelected;
    choice.StartPeriod = c.start;
    choice.EndPeriod = c.end;
    choice.Checked = c.checked;
    EXPECT_EQ(choice.Refusal(), c.refusal);
  }
  // The code is checked before the name, so with both empty the code's text comes back. Blanks
  // count as empty.
  EXPECT_EQ(totals::SaveSelectiveRefusal(" ", "x"), "用户代码必须填写！");
  EXPECT_EQ(totals::SaveSelectiveRefusal("", ""), "用户代码必须填写！");
  EXPECT_EQ(totals::SaveSelectiveRefusal("A1", "  "), "用户名称必须填写！");
  EXPECT_EQ(totals::SaveSelectiveRefusal("A1", "甲"), "");
}

class SelectiveSumCommandTest : public totalstest::TTotalsCommandFixture {
protected:
  // The stored text of a field of the current unit's record.
  std::string Stored(const char *report, const char *field) {
    // This reads the table and not the sheet. Comparing it with the value shown tells whether a
    // sum has merely been displayed or has reached the unit's record.
    taskmodel::TReportTable *table =
        form.Session().Calc().Tables().TableOf(*taskmodel::FileReportOf(Task(), report));
    const taskmodel::TTaskContext &c = Task().Context();
    // Period, unit and type together pick the record; the field is then read from the record the
    // table stands on.
    EXPECT_TRUE(table->LocateRecord({c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype, {}, {}}));
    return rtl::Trim(table->Table().GetFieldText(field));
  }
  // "选择汇总" of every report but LRB over the units the filter lets
  // through, shown for the current unit.
  void RunSelective(const char *filter) {
    // The answers have to be queued before the command is triggered, because the windows open and
    // close inside that call.
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([filter](QDialog &dialog) {
      auto &choice = dynamic_cast<totals::TFmSelectiveSumOption &>(dialog);
      choice.Edit1->setText(gbk::ToQString(filter));
      // The report is left alone if the list lacks it.
      if (QListWidgetItem *income = ReportItem(*choice.CheckListBox1, "LRB"))
        income->setCheckState(Qt::Unchecked);
      choice.accept();
    });
    // A disabled action ignores trigger(), so the states are brought up to date with the report
    // and unit now shown.
    form.UpdateActionStates();
    Act("aSelectiveSum").trigger();
    // A failure here ends this helper alone; the calling test goes on.
    ASSERT_TRUE(Task().Context().SelectiveSumMode);
  }
  // "保存选择汇总结果" (or the action given) as `code`; `replace` answers whether an existing unit
  // is replaced. The texts of the messages shown.
  std::vector<std::string> SaveAs(const char *code, const char *name,
                                  std::optional<bool> replace = std::nullopt,
                                  const char *action = "aSaveSeletiveSumResult") {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([&](QDialog &dialog) {
      auto &save = dynamic_cast<totals::TFmSaveSelectiveSum &>(dialog);
      // The window proposes the current unit's code, which is then overwritten.
      EXPECT_EQ(Text(save.Edit1->text()), Task().Context().CurrentUnitId);
      save.Edit1->setText(gbk::ToQString(code));
      save.Edit2->setText(gbk::ToQString(name));
      save.accept();
    });
    // Without an answer no second window is scripted. Callers leave it out when the code is new
    // and no question is expected.
    if (replace)
      dialogs.Then(runtime::testing::Press(*replace ? QMessageBox::Yes : QMessageBox::No));
    form.UpdateActionStates();
    EXPECT_TRUE(Act(action).isEnabled());
    Act(action).trigger();
    std::vector<std::string> texts;
    // Windows without text are dropped, so what remains is the messages, such as the question
    // whether to replace a unit.
    for (const QString &text : dialogs.texts)
      if (!text.isEmpty())
        texts.push_back(Text(text));
    return texts;
  }
  std::string SetTablePath(const char *report) {
    return fs::ToNative(Task().Paths().DataRootPath() + "Main_SS\\" + report + ".Dbf");
  }
  // The named fields of every record of the selective set's table, read
  // through a handle of its own; deleted records left out.
  std::vector<std::map<std::string, std::string>> SetRecords(const char *report,
                                                             std::vector<const char *> fields) {
    std::vector<std::map<std::string, std::string>> out;
    // A separate engine opens the table, so the records come from the file and not from what the
    // form's own engine may hold in memory.
    xbase::Code4 code;
    xbase::Data4 *table = xbase::d4open(&code, SetTablePath(report));
    EXPECT_TRUE(table);
    // EXPECT_TRUE does not stop the function, so a table that failed to open has to be turned away
    // here before it is used.
    if (!table)
      return out;
    // A result other than 0 from d4top or d4skip ends the walk, as does the end of the table.
    for (int on = xbase::d4top(table); on == 0 && !xbase::d4eof(table);
         on = xbase::d4skip(table, 1)) {
      // In a dbf table a deleted record stays in the file with a mark until the table is packed,
      // so it would otherwise be counted.
      if (xbase::d4deleted(table))
        continue;
      std::map<std::string, std::string> record;
      for (const char *field : fields)
        record[field] = rtl::Trim(xbase::f4str(xbase::d4field(table, field)));
      out.push_back(record);
    }
    xbase::d4close(table);
    return out;
  }
  // Sums are compared as numbers because a sheet and a table may write the same value with
  // different decimals. Empty text gives 0, which the check of a report left out of the run relies
  // on.
  static double Number(const std::string &text) { return std::strtod(text.c_str(), nullptr); }
  static QListWidgetItem *ReportItem(QListWidget &list, const std::string &name) {
    for (int i = 0; i < list.count(); ++i)
      if (Text(list.item(i)->text()).rfind(name + "(", 0) == 0)
        return list.item(i);
    return nullptr;
  }
};

// The demo marks no report for totals: 报表 ▸ 选择汇总 ▸ 选择汇总 shows why
// its report list is empty, and 确定 says so again instead of asking for a
// report the clerk cannot tick.
TEST_F(SelectiveSumCommandTest, AnEmptyReportListSaysWhy) {
  Show("ZCFZB");
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &dialog) {
        auto &choice = dynamic_cast<totals::TFmSelectiveSumOption &>(dialog);
        EXPECT_EQ(choice.CheckListBox1->count(), 0);
        const auto *why = choice.findChild<QLabel *>(QStringLiteral("NoSumReportLabel"));
        ASSERT_NE(why, nullptr);
        EXPECT_EQ(Text(why->text()), totals::SelectiveNoSumReportText);
        EXPECT_TRUE(testsupport::SavePicture(choice, "TFmSelectiveSumOption_no_reports"));
        // The message box opens inside this click, so the second scripted answer runs while the
        // first is still at work. When the click returns the box is closed and the choice window
        // must still be open.
        runtime::testing::ClickButtonNamed(choice, "确定");
        EXPECT_NE(choice.result(), QDialog::Accepted);
        runtime::testing::ClickButtonNamed(choice, "取消");
      })
      .Then(runtime::testing::Click(QMessageBox::Ok));
  runtime::testing::ChooseFromMenu(Qt::Key_R, {"选择汇总", "选择汇总"});
  // The first text is the choice window's and the second the message's.
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(Text(dialogs.texts[1]), totals::SelectiveNoSumReportText);
  EXPECT_FALSE(Task().Context().SelectiveSumMode);
}

TEST_F(SelectiveSumCommandTest, FilteredUnitsAreShownForTheOwnUnitAndNeverPosted) {
  MarkMoneyReportsForTotals();
  Show("ZCFZB");
  const std::string storedBefore = Stored("ZCFZB", "B2");
  ASSERT_FALSE(storedBefore.empty());
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &choice = dynamic_cast<totals::TFmSelectiveSumOption &>(dialog);
    // The option is off and locked, as in the choice rules for fewer than two chosen units.
    EXPECT_FALSE(choice.CheckBox1->isChecked());
    EXPECT_FALSE(choice.CheckBox1->isEnabled());
    EXPECT_EQ(Text(choice.UnitsGroup->title()),
              "选择汇总--\"" + demo.units.front().name + "\"以下的报表户");
    QListWidgetItem *lrb = ReportItem(*choice.CheckListBox1, "LRB");
    ASSERT_TRUE(lrb && ReportItem(*choice.CheckListBox1, "ZCFZB"));
    EXPECT_FALSE(ReportItem(*choice.CheckListBox1, "FMB")); // no totals flag
    lrb->setCheckState(Qt::Unchecked);
    // Employees 20 + 7 * firm + district: the tenth firm of each district.
    choice.Edit1->setText(gbk::ToQString("B6>=80"));
    EXPECT_TRUE(testsupport::SavePicture(choice, "TFmSelectiveSumOption"));
    runtime::testing::ClickButtonNamed(choice, "确定");
  });
  runtime::testing::ChooseFromMenu(Qt::Key_R, {"选择汇总", "选择汇总"});
  ASSERT_EQ(dialogs.captions.size(), 1u);

  const int month = Task().BbqList.IndexOf(Task().Context().CurrentBbq);
  // The expected sum is built from the demo's own formula. The tenth firms have the scales 4, 7
  // and 3 (9, 19 and 29 modulo 7, plus 2), so the first month gives 3 * 1400000 = 4200000, and
  // each later month adds 45000.
  long long current = 0;
  for (int district = 0; district < 3; ++district)
    current += 3 * (100000LL * ((district * 10 + 9) % 7 + 2) + 5000LL * month);
  EXPECT_EQ(Value("ZCFZB", "B2"), std::to_string(current));
  EXPECT_EQ(Value("LRB", "B2"), ""); // not chosen
  EXPECT_TRUE(Task().Context().SelectiveSumMode);
  // The sums are a view: posting keeps the unit's own record.
  Book().PostChanges(false, false);
  EXPECT_EQ(Stored("ZCFZB", "B2"), storedBefore);
}

TEST_F(SelectiveSumCommandTest, ASavedTotalBecomesAUnitOfTheSelectiveSet) {
  MarkMoneyReportsForTotals();
  Show("ZCFZB");
  const std::string storedBefore = Stored("ZCFZB", "B2");
  // The stored value was read before the run, so later comparisons are against the unit's own
  // return and not the sum.
  RunSelective("B6>=80");
  const std::string first = Value("ZCFZB", "B2");
  // No unit has this code yet, so no question is asked and the list of messages is empty.
  EXPECT_TRUE(SaveAs("SS01", "选择一").empty());
  // The view ends: the sheets show the unit's own returns again.
  EXPECT_FALSE(Task().Context().SelectiveSumMode);
  EXPECT_EQ(Value("ZCFZB", "B2"), storedBefore);
  const std::string period = Task().Context().CurrentBbq;
  auto balance = SetRecords("ZCFZB", {"BBQ", "USERID", "BTYPE", "B2"});
  // The size is asserted because the lines below index the first record.
  ASSERT_EQ(balance.size(), 1u);
  EXPECT_EQ(balance[0]["BBQ"], period);
  EXPECT_EQ(balance[0]["USERID"], "SS01");
  EXPECT_EQ(balance[0]["BTYPE"], "0");
  EXPECT_EQ(Number(balance[0]["B2"]), Number(first));
  const auto units = SetRecords("FMB", {"USERID", "UPID", "USERNAME"});
  ASSERT_EQ(units.size(), 1u);
  // The saved unit is placed under the unit the task is registered for.
  EXPECT_EQ(units[0].at("UPID"), Task().RegInfo.UserId);
  EXPECT_EQ(units[0].at("USERNAME"), "选择一");
  // Not chosen in the run: stored as shown, empty.
  const auto income = SetRecords("LRB", {"USERID", "B2"});
  ASSERT_EQ(income.size(), 1u);
  EXPECT_EQ(Number(income[0].at("B2")), 0);

  // Saved again under the same code while another program holds the
  // table: "no" keeps the first total, "yes" replaces it.
  RunSelective("B6>=73");
  const std::string second = Value("ZCFZB", "B2");
  // If both sums were equal, the checks below could not tell a kept total from a replaced one.
  ASSERT_NE(Number(second), Number(first));
  EXPECT_EQ(SaveAs("SS01", "选择一", false), (std::vector<std::string>{"选择一已存在,是否覆盖?"}));
  EXPECT_EQ(Number(SetRecords("ZCFZB", {"B2"})[0]["B2"]), Number(first));
  EXPECT_TRUE(Task().Context().SelectiveSumMode); // still shown, not saved
  // The other process opens the table after the "no" has been checked and waits for the second sum
  // in the first record. It is compared as a number, and the expected text is captured by value
  // for use in that process.
  testsupport::THeldTable peer(SetTablePath("ZCFZB"), [second](xbase::Data4 *table) {
    return xbase::d4go(table, 1) == 0 &&
           std::strtod(xbase::f4str(xbase::d4field(table, "B2")).c_str(), nullptr) ==
               std::strtod(second.c_str(), nullptr);
  });
  ASSERT_TRUE(peer.Holding());
  SaveAs("SS01", "选择一", true, "aPost"); // posting a shown total saves it
  EXPECT_TRUE(peer.Finish());
  // One record is left, so the second save replaced the first instead of adding to it.
  EXPECT_EQ(SetRecords("ZCFZB", {"B2"}).size(), 1u);
  EXPECT_EQ(Stored("ZCFZB", "B2"), storedBefore);
}

TEST_F(SelectiveSumCommandTest, StoredRowsReplaceTheUnitsRowsAndAProtectedTaskWritesNothing) {
  // Two rows the run left in the totals table for the shown unit, and an
  // earlier save of the unit with three rows.
  taskmodel::TTask &task = Task();
  const taskmodel::TTaskContext &c = task.Context();
  taskmodel::TReport *products = taskmodel::FileReportOf(task, "CPMX");
  calc::TTaskCalc &calc = form.Session().Calc();
  // The tables are filled through the engine the calculation already uses, so the rows are written
  // within the same set of open tables.
  xbase::Code4 &engine = calc.Tables().TableOf(*products)->Table().Engine();
  // Rows get the values 10, 20, 30 and so on. An existing table is opened and added to, which lets
  // two calls put different units into the same file.
  auto fill = [&](const std::string &path, const std::string &code, const std::string &type,
                  int rows) {
    taskmodel::TRpDataset table(engine);
    taskmodel::OpenOrCreateReportTable(*products, calc.Tables().Options(), table, path, false);
    for (int i = 1; i <= rows; ++i) {
      table.AppendStart(true);
      table.SetFieldText("BBQ", c.CurrentBbq);
      table.SetFieldText("USERID", code);
      table.SetFieldText("BTYPE", type);
      table.SetFieldText(products->DataCells[1]->FieldName(), std::to_string(i * 10));
      table.Post();
    }
  };
  fill(task.Paths().DataSetPath() + "Hz_CPMX.Dbf", c.CurrentUnitId, c.CurrentBtype, 2);
  fill(task.Paths().DataRootPath() + "Main_SS\\CPMX.Dbf", "SS01", "0", 3);
  // A second unit in the same table shows whether the replacement keeps to the rows of the code
  // being saved.
  fill(task.Paths().DataRootPath() + "Main_SS\\CPMX.Dbf", "SS02", "0", 1);
  const std::string field = products->DataCells[1]->FieldName();
  // Values are gathered in table order, so a comparison covers both the rows and their order.
  auto rowsOf = [&](const char *code) {
    std::vector<double> values;
    for (auto &row : SetRecords("CPMX", {"USERID", field.c_str()}))
      if (row["USERID"] == code)
        values.push_back(Number(row[field]));
    return values;
  };

  task.Options().InProtect = true;
  // The refusal must come as an exception, and the count that follows shows that the three earlier
  // rows were not removed before it.
  EXPECT_THROW(totals::StoreSelectiveSumResult(calc, "SS01", "甲", {}), rtl::Exception);
  EXPECT_EQ(rowsOf("SS01").size(), 3u);
  task.Options().InProtect = false;

  std::string asked;
  // The callback would agree to a replacement and note the question. It is not called although
  // SS01 has product rows: rows in a report table do not by themselves make the unit exist.
  EXPECT_TRUE(totals::StoreSelectiveSumResult(calc, "SS01", "甲", [&](const std::string &text) {
    asked = text;
    return true;
  }));
  EXPECT_EQ(asked, ""); // no unit record yet
  // The three rows 10, 20, 30 give way to the two from the totals table; a mere overwrite by
  // position would leave the 30 behind.
  EXPECT_EQ(rowsOf("SS01"), (std::vector<double>{10, 20}));
  EXPECT_EQ(rowsOf("SS02").size(), 1u);
}

TEST_F(SelectiveSumCommandTest, TheChoiceStaysOpenWhileRefused) {
  MarkMoneyReportsForTotals();
  Show("ZCFZB");
  testsupport::TScriptedDialogs dialogs;
  // The flag gathers three attempts, so one accepted attempt is enough to fail the test.
  bool stayed = true;
  dialogs.Then([&](QDialog &dialog) {
    auto &choice = dynamic_cast<totals::TFmSelectiveSumOption &>(dialog);
    // This refusal adds no text to the script's record: the first box recorded is the one about
    // the periods.
    choice.Edit1->setText(gbk::ToQString("B6+1")); // a number, no condition
    choice.accept();
    stayed = stayed && choice.result() != QDialog::Accepted;
    // The fault just tested is put right before the next is made, so each refusal has a single
    // cause.
    choice.Edit1->clear();
    choice.ComboBox1->setCurrentIndex(1);
    choice.ComboBox2->setCurrentIndex(0);
    choice.accept();
    stayed = stayed && choice.result() != QDialog::Accepted;
    // The range is now 0 to 0, which is accepted, and leaves the unticked reports as the reason
    // for the refusal.
    choice.ComboBox1->setCurrentIndex(0);
    for (int i = 0; i < choice.CheckListBox1->count(); ++i)
      choice.CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
    choice.accept();
    stayed = stayed && choice.result() != QDialog::Accepted;
    // The window refuses to be accepted, so it has to be cancelled for the command to return.
    choice.reject();
  });
  // These two answer the boxes that open during the calls to accept() above, while the first
  // answer is still running.
  dialogs.Then([](QDialog &box) { box.accept(); });
  dialogs.Then([](QDialog &box) { box.accept(); });
  const std::string before = Value("ZCFZB", "B2");
  Act("aSelectiveSum").trigger();
  EXPECT_TRUE(stayed);
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(Text(dialogs.captions[1]), "提示");
  EXPECT_EQ(Text(dialogs.texts[1]), "起始报表期不能大于终止报表期！");
  EXPECT_EQ(Text(dialogs.texts[2]), "请先选择需要汇总的报表！");
  EXPECT_EQ(Value("ZCFZB", "B2"), before);
  EXPECT_FALSE(Task().Context().SelectiveSumMode);
}

TEST_F(SelectiveSumCommandTest, AProtectedTaskIsRefusedBeforeTheChoice) {
  MarkMoneyReportsForTotals();
  Show("ZCFZB");
  Task().Options().InProtect = true;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { box.accept(); });
  Act("aSelectiveSum").trigger();
  // One text means that the refusal was the only window: the choice was not offered first.
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_NE(Text(dialogs.texts[0]).find("保护状态"), std::string::npos);
  EXPECT_FALSE(Task().Context().SelectiveSumMode);
}

TEST_F(SelectiveSumCommandTest, ChosenUnitsSwitchOffTheFilterAndThePeriods) {
  // The window is built directly from a prepared choice and not shown, since the demo's current
  // unit does not give the case of two chosen units.
  totals::TFmSelectiveSumOption choice(totals::TSelectiveSumChoice(ChoiceStart(true, 2)),
                                       taskmodel::FileReportOf(Task(), Task().UnitReportName));
  ASSERT_TRUE(choice.CheckBox1->isChecked());
  EXPECT_TRUE(choice.CheckBox1->isEnabled());
  EXPECT_EQ(Text(choice.UnitsGroup->title()), "汇总选择的报表户");
  EXPECT_FALSE(choice.Edit1->isEnabled());
  EXPECT_FALSE(choice.PeriodGroup->isEnabled());
  // The list starts at the current period, index 1, even while the period group is locked.
  EXPECT_EQ(choice.ComboBox1->currentIndex(), 1);
  EXPECT_EQ(Text(choice.Edit2->text()), "分局");
  // Unticking the option must unlock the filter and the periods at once, and the caption must go
  // back to the default unit's name.
  choice.CheckBox1->setChecked(false);
  EXPECT_EQ(Text(choice.UnitsGroup->title()), "选择汇总--\"分局\"以下的报表户");
  EXPECT_TRUE(choice.Edit1->isEnabled());
  EXPECT_TRUE(choice.FilterButton->isEnabled());
  EXPECT_TRUE(choice.PeriodGroup->isEnabled());
}

TEST_F(SelectiveSumCommandTest, TheSaveWindowRefusesAnEmptyCodeOrName) {
  // The blank name is refused first while the code is filled; then the code is emptied and the
  // name filled, so each message is reached on its own.
  totals::TFmSaveSelectiveSum save("A1", " ");
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { box.accept(); });
  dialogs.Then([](QDialog &box) { box.accept(); });
  save.accept();
  EXPECT_NE(save.result(), QDialog::Accepted);
  save.Edit1->clear();
  save.Edit2->setText(gbk::ToQString("甲"));
  save.accept();
  EXPECT_NE(save.result(), QDialog::Accepted);
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(Text(dialogs.texts[0]), "用户名称必须填写！");
  EXPECT_EQ(Text(dialogs.texts[1]), "用户代码必须填写！");
  save.Edit1->setText(gbk::ToQString("A1"));
  EXPECT_TRUE(testsupport::SavePicture(save, "TFmSaveSelectiveSum"));
  // With both fields filled the same window is accepted, so the earlier refusals left it usable.
  save.accept();
  EXPECT_EQ(save.result(), QDialog::Accepted);
}

} // namespace
