/*
 * Checks the copying of units, periods and cells from one task to another by a script of report
 * pairs. Tests on the first fixture start from two small tasks built in a temporary folder, adjust
 * the script or the source records, run CopyScriptData and read the destination back, often
 * through a second DBF reader as well. A test with several cases keeps one script, so what a case
 * sets stays in force until a later case replaces it. The last fixture stops a copy before chosen
 * changes to the files and compares the records left behind with those before and after a whole
 * copy.
 */
#include "datatools/scripts/script_copy.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "datatools/data_set_copy.h"
#include "datatools/scripts/update_script.h"
#include "lib/class/progress.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_data_sets.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/units/unit_records.h"
#include "tests/platform/xbase/crash_support.h"
#include "tests/platform/xbase/held_tables.h"
#include "tests/platform/xbase/whole_tables.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/stop_progress.h"
#include "tests/support/temp_dir.h"
#include "units/list/user_list.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace {

using datatools::TCopyOverwriteReply;
using samples::builder::BuiltReport;
using samples::builder::BuiltTask;
using samples::builder::BuiltUnit;

// Source: FIX holds 金额 (N), 数量 (I), 说明 (C20); the destination's FIX
// holds 说明 (C8) and 金额. VAR has two rows per unit, no key cells.
BuiltTask CopyTask(const char *name, bool source) {
  BuiltTask task;
  task.name = name;
  task.caption = source ? "源任务" : "目的任务";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport fix{"FIX", "资产表", taskmodel::rkFixed, {}, {}};
  // Cells are numbered from row 2, so in the source B2 is 金额, B3 is 数量 and B4 is 说明, while in the
  // destination B2 is 说明 and B3 is 金额. The different order shows that values follow the script's
  // pairs and not the position of the cell.
  if (source)
    fix.rows = {{"金额", taskmodel::dtNumeric, 14, 2},
                {"数量", taskmodel::dtInteger, 8, 0},
                {"说明", taskmodel::dtChar, 20, 0}};
  else
    fix.rows = {{"说明", taskmodel::dtChar, 8, 0}, {"金额", taskmodel::dtNumeric, 14, 2}};
  BuiltReport var{"VAR", "明细表", taskmodel::rkPlanar, {}, {}};
  var.rows = {{"名称", taskmodel::dtChar, 20, 0}};
  task.reports = {units, fix, var};
  if (source) {
    task.units = {{"A", "企业A", "", "0"}, {"B", "企业B", "", "0"}};
    task.periods = {"202401--", "202402--"};
    task.values = [](const BuiltReport &report, const BuiltUnit &unit,
                     const std::string &bbq) -> std::vector<std::string> {
      if (report.name == "UL")
        return {unit.name};
      // The month makes the amounts differ by period: in January "01" gives A 01.50 and B 701, in
      // February 2.50 and 702. B's text is too wide for the destination's text cell, which the
      // refusal tests need; A's fits.
      const std::string month = bbq.substr(4, 2);
      return {unit.code == "A" ? month + ".50" : "7" + month, "3",
              unit.code == "A" ? "甲" : "很长的说明文字"};
    };
    task.planarRows = [](const BuiltReport &, const BuiltUnit &unit,
                         const std::string &) -> std::vector<std::vector<std::string>> {
      // Each row carries its unit's code and its place, so a test can tell whose rows arrived and
      // whether any was doubled.
      return {{unit.code + "1"}, {unit.code + "2"}};
    };
  } else {
    // The destination starts with a unit the source does not have. Its record shows whether a copy
    // touches anything it was not told to write.
    task.units = {{"OLD", "旧企业", "", "0"}};
    task.periods = {"202401--"};
    task.values = [](const BuiltReport &report, const BuiltUnit &unit,
                     const std::string &) -> std::vector<std::string> {
      if (report.name == "UL")
        return {unit.name};
      // The values stand in the order of the destination's rows, text before amount.
      return {"旧", "1.00"};
    };
  }
  return task;
}

// Builds both tasks afresh for each test and gives the script three pairs: the unit list, one
// fixed report and one report with a variable number of rows.
class ScriptCopyTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Settings go to the temporary folder before any task is opened, and TearDown sets the folder
    // back.
    win::SetSettingsFolder(dir.file("settings"));
    destFolder = samples::builder::BuildTask(dir.path(), CopyTask("DST", false));
    source = std::make_unique<testsupport::CalcTaskHost>(
        samples::builder::BuildTask(dir.path(), CopyTask("SRC", true)), nullptr);
    dest = std::make_unique<testsupport::CalcTaskHost>(destFolder, nullptr);
    // The script gets plain pointers, while the two hosts go on owning the tasks. A host must
    // therefore live until the last copy that uses its task.
    script.SetTasks(source->task.get(), dest->task.get());
    script.AddReportPair("UL", "UL", "xxb", "xxb")->MapCell("UL", "USERID", "USERID");
    // The source cell comes first and the destination cell second, so this pair carries 金额 from B2
    // to B3 and leaves 说明 and 数量 unpaired.
    script.AddReportPair("FIX", "FIX", "basic", "basic")->MapCell("FIX", "B2", "B3");
    script.AddReportPair("VAR", "VAR", "planar", "planar")->MapCell("VAR", "A3", "A3");
  }
  void TearDown() override {
    // Both tasks are let go before the task registry shared by the process is freed.
    source.reset();
    dest.reset();
    units::FreeTaskRegMgr();
    win::SetSettingsFolder("");
  }
  // Points into the main set; tests that copy from another source set still write to this one.
  std::string DestTable(const std::string &report) {
    return fs::ToNative(fs::FromNative(destFolder.string()) + "\\data\\main\\" + report + ".dbf");
  }
  // "<period> <unit> <values...>" of each record python3-dbf reads, from
  // the first data field on.
  std::vector<std::string> Rows(const std::string &report) {
    std::vector<std::string> rows;
    for (const auto &fields : testsupport::DbfPeerRecords("dbf", DestTable(report))) {
      // A short record would make the reads below go out of range. The raw output of the reader is
      // reported instead, to show what it saw.
      if (fields.size() < 5) {
        ADD_FAILURE() << testsupport::DbfPeerOutput("dbf", DestTable(report));
        continue;
      }
      std::string row = fields[0] + " " + fields[1];
      // Fields 2 to 4 are left out, so a row shows the period, the unit and the values alone.
      for (std::size_t i = 5; i < fields.size(); ++i)
        row += " " + fields[i];
      rows.push_back(row);
    }
    // Records are compared as a sorted list, because their order in the file depends on the order
    // of writing. Expected lists have to be written in the same sorted order.
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  xbasetest::TaskRecords Tables(const std::string &when) {
    return xbasetest::ExpectWholeTables(destFolder / "data", when);
  }

  // Members are destroyed in reverse order, so the folder declared first outlives the tasks and
  // the script that work in it.
  testsupport::TempDir dir;
  std::filesystem::path destFolder;
  std::unique_ptr<testsupport::CalcTaskHost> source, dest;
  datatools::TUpdateScript script;
};

TEST_F(ScriptCopyTest, CopiesByTheScriptAndASecondRunLeavesTheSameTables) {
  // The holder is set up before the copy and read after it, so what it sees must match the tables
  // as the copy left them.
  xbasetest::TableHolder holder(destFolder / "data");
  ASSERT_TRUE(holder.Ready());
  // Without a function to ask, existing records are overwritten silently; the second run below
  // depends on that.
  const datatools::TScriptCopyResult result = datatools::CopyScriptData(script, nullptr, {});
  // A unit counts once for each period: two units in two periods make 4.
  EXPECT_EQ(result.CopiedUnits, 4);
  EXPECT_EQ(datatools::CopyDoneText(result), "数据复制完毕！成功复制4户！");
  EXPECT_EQ(result.CurrentSetPeriods, (std::vector<std::string>{"202401--", "202402--"}));

  // Unpaired cells of an existing record keep their values.
  const std::vector<std::string> fix = Rows("FIX");
  // Two blanks in a row mean that 说明 is empty: it has no pair, and these records are new. The
  // record of OLD was not copied to and keeps both its values.
  EXPECT_EQ(fix, (std::vector<std::string>{"202401-- A  1.5000", "202401-- B  701.0000",
                                           "202401-- OLD 旧 1.0000", "202402-- A  2.5000",
                                           "202402-- B  702.0000"}));
  // Two units, two periods and two rows each make 8; OLD was built without rows here.
  EXPECT_EQ(Rows("VAR").size(), 8u);
  const xbasetest::TaskRecords first = Tables("first run");
  xbasetest::ExpectPeerAgrees(destFolder / "data", "first run");
  EXPECT_EQ(holder.Read(), xbasetest::HeldText(first));

  // Rows without key cells are replaced, not appended again.
  datatools::CopyScriptData(script, nullptr, {});
  EXPECT_EQ(Tables("second run"), first);
}

// Hand-worked on the built returns: in January A has 1.50 and 3 in FIX
// (2.50 in February), B 701 and 3 (702); A's rows are A1, A2, B's B1, B2.
TEST_F(ScriptCopyTest, FormulasReadEachUnitsOwnReturnAndWriteAsTheDestinationCellStores) {
  xbasetest::TableHolder holder(destFolder / "data");
  ASSERT_TRUE(holder.Ready());
  // A source text that reads like a formula stays a value.
  {
    taskmodel::TRpDataset &fix = source->Table("FIX");
    taskmodel::TRpPositionScope keep(fix, taskmodel::MainIndexTag);
    // The rewrite below changes whatever record is current, so the seek has to succeed first.
    ASSERT_TRUE(taskmodel::SeekUnitKeyInTable(fix, "202401--", "A", "0", 18));
    taskmodel::RewriteCurrentRecord(fix, [&] { fix.SetFieldText("B4", "1\"+B2"); });
  }
  struct Case {
    const char *formula;
    std::vector<std::string> amounts; // "period unit B3" of the destination's FIX
  };
  // Worked for A in January: 1.50*2+3 is 6. For B, 701/3 is 233.666..., stored as 233.67, and in
  // February A's 2.50/3 becomes 0.83. The condition on UL gives 1 for the unit named 企业B and 2 for
  // the other. The last formula reads the period before: January has none and yields 0, February
  // gets January's 1.50 and 701.
  const Case cases[] = {
      {"B2*2+B3",
       {"202401-- A  6.0000", "202401-- B  1405.0000", "202402-- A  8.0000",
        "202402-- B  1407.0000"}},
      // Rounded to the destination cell's two decimals.
      {"B2/3",
       {"202401-- A  0.5000", "202401-- B  233.6700", "202402-- A  0.8300",
        "202402-- B  234.0000"}},
      // Another report of the same return, and the return a period before.
      {"IF(UL->B2=\"企业B\",1,2)",
       {"202401-- A  2.0000", "202401-- B  1.0000", "202402-- A  2.0000", "202402-- B  1.0000"}},
      {"@-1B2*1",
       {"202401-- A  0.0000", "202401-- B  0.0000", "202402-- A  1.5000", "202402-- B  701.0000"}},
  };
  // The record of OLD is dropped, since no case copies to it and its values would only repeat in
  // each list.
  const auto amounts = [this] {
    std::vector<std::string> found;
    for (const std::string &row : Rows("FIX"))
      if (row.find("OLD") == std::string::npos)
        found.push_back(row);
    return found;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.formula);
    // Mapping a formula to a destination cell that already has one replaces it, so each case
    // starts by overwriting the formula of the case before. The four units are again counted
    // although their records exist by then.
    script.CoupleByDest("FIX")->MapFormula("FIX", c.formula, "B3");
    EXPECT_EQ(datatools::CopyScriptData(script, nullptr, {}).CopiedUnits, 4);
    EXPECT_EQ(amounts(), c.amounts);
  }

  // Texts, and each variable-length row's formula on that row.
  script.CoupleByDest("FIX")->MapFormula("FIX", "B4", "B2");
  script.CoupleByDest("VAR")->MapFormula("VAR", "STRCAT(A3,\"行\")", "A3");
  script.UnitCopyType = datatools::CopyListed;
  // Each line pairs "code,type" of the source with that of the destination, separated by a tab.
  // Together with the period pair below, only A in January is written.
  script.UnitPairs = "A,0\tA,0\r\n";
  script.PeriodCopyType = datatools::CopyListed;
  script.PeriodPairs = "202401--\t202401--\r\n";
  datatools::CopyScriptData(script, nullptr, {});
  // The text planted above arrives letter for letter instead of being calculated. The amount is 0
  // because the formula left on B3 reads the period before January.
  EXPECT_EQ(Rows("FIX")[0], "202401-- A 1\"+B2 0.0000");
  std::vector<std::string> rowsOfA;
  for (const std::string &row : Rows("VAR"))
    if (row.starts_with("202401-- A "))
      rowsOfA.push_back(row.substr(row.rfind(' ') + 1));
  EXPECT_EQ(rowsOfA, (std::vector<std::string>{"A1行", "A2行"}));
  const xbasetest::TaskRecords now = Tables("texts");
  xbasetest::ExpectPeerAgrees(destFolder / "data", "texts");
  EXPECT_EQ(holder.Read(), xbasetest::HeldText(now));
}

// Formulas read the source set of the pair: a task the window opened is
// switched to it and back; the open task's calculation stays on its set.
TEST_F(ScriptCopyTest, FormulasReadTheSourceSetOfThePair) {
  // The task is given a pointer to the loader, so the loader is declared first and destroyed after
  // it.
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask opened(&loader);
  // The source folder is opened a second time, as a task separate from the one the host holds.
  opened.OpenFolder(source->task->Paths().TaskFolder(), true);
  // Set old begins as a copy of main. One amount is then changed in it, so the result tells which
  // set the formula read.
  datatools::TDataSetCopyJob job;
  job.Sources = {"main"};
  job.Target = "old";
  job.Mode = datatools::OverwriteExisting;
  datatools::CopyDataSets(opened, job);
  {
    // The table is opened through an engine of its own, which ends with the block, before the copy
    // reads the set.
    xbase::Code4 engine;
    taskmodel::TRpDataset fix(engine);
    fix.OpenFile(opened.Paths().DataRootPath() + "old\\FIX.dbf");
    fix.SetTag(taskmodel::MainIndexTag);
    ASSERT_TRUE(taskmodel::SeekUnitKeyInTable(fix, "202401--", "A", "0", 18));
    taskmodel::RewriteCurrentRecord(fix, [&] { fix.SetFieldText("B2", "9.50"); });
  }
  script.CoupleByDest("FIX")->MapFormula("FIX", "B2*2", "B3");
  // The source set stands before the tab and the destination set after it.
  script.DataSetPairs = "old\tmain\r\n";
  try {
    // The host's task is being calculated on main, so reading old by formula is refused instead of
    // moving that task to another set.
    datatools::CopyScriptData(script, nullptr, {});
    ADD_FAILURE() << "the open task's set was switched";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(std::string(e.what()), "源任务正在使用数据集main，不能按公式复制数据集old的数据！");
  }
  script.SetTasks(&opened, dest->task.get());
  // The separately opened task may be switched for the copy, and the same script now goes through.
  EXPECT_EQ(datatools::CopyScriptData(script, nullptr, {}).CopiedUnits, 4);
  // The switch is undone once the copy ends.
  EXPECT_EQ(opened.DataSetName, "main");
  // 9.50*2 is 19, read from old; main would have given 3.
  EXPECT_EQ(Rows("FIX")[0], "202401-- A  19.0000");
}

// The unit filter chooses units by their own returns; the code formula
// gives each its destination code.
TEST_F(ScriptCopyTest, UnitsPassingTheFilterGoUnderTheCodeTheFormulaGives) {
  script.UnitCopyType = datatools::CopyLatestOrFiltered;
  // A has 1.50 and 2.50 and fails in both periods; B has 701 and 702 and passes in both. That
  // makes two copied units.
  script.UnitFilter = "FIX->B2>100";
  // The formula is worked out for the source unit, so B becomes NB.
  script.UnitCodeFormula = "STRCAT(\"N\",USERID())";
  EXPECT_NO_THROW(datatools::CompileUnitRules(script));
  const datatools::TScriptCopyResult result = datatools::CopyScriptData(script, nullptr, {});
  EXPECT_EQ(result.CopiedUnits, 2);
  EXPECT_EQ(Rows("FIX"),
            (std::vector<std::string>{"202401-- NB  701.0000", "202401-- OLD 旧 1.0000",
                                      "202402-- NB  702.0000"}));
}

// Units the code formula gives one code, and units written out of key
// order into one period, meet the records written before them in the copy:
// the later unit is asked about the earlier one's record and replaces it,
// rows and all.
TEST_F(ScriptCopyTest, AUnitMeetsTheRecordsAnEarlierUnitOfTheCopyWrote) {
  script.UnitCopyType = datatools::CopyLatestOrFiltered;
  struct Case {
    const char *code, *periods;
    std::vector<std::string> fix, var;
  };
  // In the first case A and B both become N, and B, written second, replaces A in each period. In
  // the second, A becomes Z and B becomes M, and both periods go to 202403. February then replaces
  // January, leaving 702 for M and 2.50 for Z. Since A is written before B, Z lands before M,
  // against the order of the keys.
  const Case cases[] = {
      {"\"N\"",
       "",
       {"202401-- N  701.0000", "202401-- OLD 旧 1.0000", "202402-- N  702.0000"},
       {"202401-- N B1", "202401-- N B2", "202402-- N B1", "202402-- N B2"}},
      {"IF(USERID()=\"A\",\"Z\",\"M\")",
       "202401--\t202403--\r\n202402--\t202403--\r\n",
       {"202401-- OLD 旧 1.0000", "202403-- M  702.0000", "202403-- Z  2.5000"},
       {"202403-- M B1", "202403-- M B2", "202403-- Z A1", "202403-- Z A2"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    // Each case needs a destination without the records of the case before, or those would raise
    // questions of their own.
    std::filesystem::remove_all(destFolder);
    samples::builder::BuildTask(dir.path(), CopyTask("DST", false));
    script.UnitCodeFormula = c.code;
    // A case without period pairs copies all periods to themselves.
    script.PeriodCopyType = *c.periods ? datatools::CopyListed : datatools::CopyAll;
    script.PeriodPairs = c.periods;
    int asked = 0;
    const datatools::TScriptCopyResult result =
        datatools::CopyScriptData(script, nullptr, [&](const std::string &) {
          ++asked;
          // The answer is not marked to be kept, so each meeting with an existing record is asked
          // about and counted.
          return TCopyOverwriteReply{TCopyOverwriteReply::Overwrite, false};
        });
    // Units replaced later in the same copy are counted too, so the result stays 4 although fewer
    // units remain in the tables.
    EXPECT_EQ(result.CopiedUnits, 4);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Rows("FIX"), c.fix);
    std::vector<std::string> vars;
    // The period and its blank take nine characters, so the search from position 9 finds the end
    // of the unit code. Joined to the last word, this leaves period, unit and row text.
    for (const std::string &row : Rows("VAR"))
      vars.push_back(row.substr(0, row.find(' ', 9)) + row.substr(row.rfind(' ')));
    EXPECT_EQ(vars, c.var);
  }
}

TEST_F(ScriptCopyTest, ListedPeriodsAndUnitsAndTheOverwriteQuestionDecideWhatIsWritten) {
  script.PeriodCopyType = datatools::CopyListed;
  // The second line names no period of the source, and nothing is written to 202406.
  script.PeriodPairs = "202402--\t202405--\r\n2024\t202406--\r\n";
  script.UnitCopyType = datatools::CopyListed;
  // X is not in the source either, and its line is passed over without an error.
  script.UnitPairs = "A,0\tOLD,0\r\nB,0\tNEW,0\r\nX,0\tY,0\r\n";
  datatools::CopyScriptData(script, nullptr, {});
  EXPECT_EQ(Rows("FIX"),
            (std::vector<std::string>{"202401-- OLD 旧 1.0000", "202405-- NEW  702.0000",
                                      "202405-- OLD  2.5000"}));

  // Existing units: the answer decides, and "以后不再询问" keeps it.
  struct Case {
    TCopyOverwriteReply reply;
    int asked, copied;
    bool stopped;
  };
  // The copy above has left OLD and NEW in 202405, so each of these runs meets two existing
  // records. A kept answer is asked for once, an unkept one twice, and Stop ends the run at the
  // first question.
  for (const Case &c : {Case{{TCopyOverwriteReply::Skip, true}, 1, 0, false},
                        Case{{TCopyOverwriteReply::Skip, false}, 2, 0, false},
                        Case{{TCopyOverwriteReply::Overwrite, true}, 1, 2, false},
                        Case{{TCopyOverwriteReply::Stop, false}, 1, 0, true}}) {
    int asked = 0;
    std::string question;
    const auto ask = [&](const std::string &text) {
      if (++asked == 1)
        question = text;
      return c.reply;
    };
    try {
      EXPECT_EQ(datatools::CopyScriptData(script, nullptr, ask).CopiedUnits, c.copied);
      // Reached only when the copy returned, so a Stop that failed to throw is caught here.
      EXPECT_FALSE(c.stopped);
    } catch (const std::exception &e) {
      // An exception is accepted only in the case that stops, and only if it counts as a cancel.
      EXPECT_TRUE(c.stopped && lib::IsCancelException(e)) << e.what();
    }
    EXPECT_EQ(asked, c.asked);
    // The question names the source unit, 企业A, and not OLD, the code it is written to.
    EXPECT_EQ(question, datatools::CopyOverwriteQuestion("企业A"));
  }
}

// The bar runs over the source units of the periods; a stop comes between
// units and keeps the units written before it, each whole.
TEST_F(ScriptCopyTest, AStoppedCopyKeepsTheUnitsWrittenBeforeTheStop) {
  testsupport::StopProgress progress;
  // The stop falls on the third of four units, which is A in February, so both units of January
  // are already written.
  progress.stopAt = 3;
  EXPECT_THROW(datatools::CopyScriptData(script, &progress, {}), rtl::ECancelException);
  EXPECT_EQ(progress.range, 4);
  EXPECT_EQ(Rows("FIX"), (std::vector<std::string>{"202401-- A  1.5000", "202401-- B  701.0000",
                                                   "202401-- OLD 旧 1.0000"}));
  // Two units with two rows each: neither of them lost its rows to the stop.
  EXPECT_EQ(Rows("VAR").size(), 4u);
  xbasetest::ExpectPeerAgrees(destFolder / "data", "stopped");
}

// Into a task registered as base unit A, another code is copied only when
// the user says so; the ticked box keeps the answer for every later unit,
// the own one too.
TEST_F(ScriptCopyTest, ATaskRegisteredAsABaseUnitAsksBeforeTakingAnotherUnit) {
  taskmodel::TRegisterInfo &reg = dest->task->RegInfo;
  reg.UserId = "A";
  struct Case {
    int registerType;
    TCopyOverwriteReply reply;
    std::vector<std::string> codes;
    std::vector<bool> allowed;
    int asked;
  };
  // Type 0 asks nothing. With type 1 the task's own code and an empty code pass without a
  // question, while B and C are asked about one by one. In the last case the kept refusal from B
  // also turns away C and then A itself.
  const Case cases[] = {
      {0, {TCopyOverwriteReply::Skip, false}, {"B"}, {true}, 0},
      {1, {TCopyOverwriteReply::Skip, false}, {"A", "", "B", "C"}, {true, true, false, false}, 2},
      {1, {TCopyOverwriteReply::Overwrite, false}, {"B"}, {true}, 1},
      {1, {TCopyOverwriteReply::Skip, true}, {"B", "C", "A"}, {false, false, false}, 1},
  };
  for (const Case &c : cases) {
    reg.RegisterType = static_cast<std::uint8_t>(c.registerType);
    int asked = 0;
    std::string question;
    // A new check for each case keeps an answer marked as kept from reaching the next one.
    datatools::TRegisteredUnitCheck check(*dest->task, [&](const std::string &text) {
      ++asked;
      question = text;
      return c.reply;
    });
    std::vector<bool> allowed;
    for (const std::string &code : c.codes)
      allowed.push_back(check.Allows(code));
    EXPECT_EQ(allowed, c.allowed) << c.codes.size();
    EXPECT_EQ(asked, c.asked) << c.codes.size();
  }
  // The loop has left the register type at 1, so this check does ask, and the answer Stop has to
  // end in a cancel.
  datatools::TRegisteredUnitCheck stop(*dest->task, [](const std::string &) {
    return TCopyOverwriteReply{TCopyOverwriteReply::Stop, false};
  });
  EXPECT_THROW(stop.Allows("B"), rtl::ECancelException);

  // Through a copy: B is left out.
  reg.RegisterType = 1;
  std::string question;
  datatools::TRegisteredUnitCheck check(*dest->task, [&](const std::string &text) {
    question = text;
    return TCopyOverwriteReply{TCopyOverwriteReply::Skip, false};
  });
  check.InstallIn(script);
  // Only A is copied, once for each of the two periods.
  EXPECT_EQ(datatools::CopyScriptData(script, nullptr, {}).CopiedUnits, 2);
  EXPECT_EQ(question, datatools::RegisteredUnitQuestion("B", "A"));
  EXPECT_EQ(Rows("FIX"), (std::vector<std::string>{"202401-- A  1.5000", "202401-- OLD 旧 1.0000",
                                                   "202402-- A  2.5000"}));
}

TEST_F(ScriptCopyTest, AUnitTheDestinationListsTakesItsParentFromTheList) {
  // The list works on the table engine of the destination's own data sets and takes the code width
  // of 18.
  units::TUserList list(18, dest->task->DataSets().TableEngine());
  list.Open(dest->task->Paths().UserListPath(), true);
  list.Append();
  list.SetUserId("A");
  list.SetBtype("0");
  list.SetUpid("GRP");
  list.SetUserName("企业A");
  list.Post();
  // The list is posted and closed before the copy, which then has to find the entry in the file.
  list.Close();
  datatools::CopyScriptData(script, nullptr, {});
  std::map<std::string, std::string> parents;
  // Field 5 of a unit list record, the first one after the key part, is the parent code.
  for (const auto &fields : testsupport::DbfPeerRecords("dbf", DestTable("UL")))
    parents[fields.at(0) + " " + fields.at(1)] = fields.at(5);
  // The source gives A no parent, so GRP can only have come from the list.
  EXPECT_EQ(parents["202402-- A"], "GRP");
  EXPECT_EQ(parents["202401-- B"], "") << "a unit the list does not hold keeps the copied value";
}

TEST_F(ScriptCopyTest, RefusedValuesAndLoginsLeaveTheDestinationAsItWas) {
  // Taken once for the whole test: no case may change anything, so all are compared with the same
  // state.
  const xbasetest::TaskRecords before = Tables("before");
  struct Case {
    const char *name;
    std::function<void()> arrange;
    std::string message;
  };
  // The cases build on one another and must stay in this order. A later message also shows which
  // check comes first, because settings refused earlier may still be in the script.
  const Case cases[] = {
      // Unit A fits, B's text is too wide: A's records go back too.
      {"value too wide", [this] { script.CoupleByDest("FIX")->MapCell("FIX", "B4", "B2"); },
       "报表户B(企业B)的FIX表表元B2的值“很长的说明文字”超过目的表元的宽度，不能复制！"},
      {"code too long",
       [this] {
         script.UnitCopyType = datatools::CopyListed;
         // The second destination code has 19 characters. B's text is still mapped to the narrow
         // cell, yet the code is what gets reported.
         script.UnitPairs = "A,0\tA,0\r\nB,0\t1234567890123456789,0\r\n";
       },
       "报表户1234567890123456789(企业B)的代码超过目的任务的代码长度18，不能复制！"},
      {"value of a formula too wide",
       [this] {
         script.UnitCopyType = datatools::CopyAll;
         // The formula takes the place of the cell pair on B2, and its result is measured, not the
         // source text: the message shows the added mark.
         script.CoupleByDest("FIX")->MapFormula("FIX", "STRCAT(B4,\"!\")", "B2");
       },
       "报表户B(企业B)的FIX表表元B2的值“很长的说明文字!”超过目的表元的宽度，不能复制！"},
      {"pair formula that does not compile",
       [this] { script.CoupleByDest("FIX")->MapFormula("FIX", "B2+", "B3"); }, "错误的公式:B2+"},
      {"filter that is no condition",
       [this] {
         // Replaces the formula that did not compile, which would otherwise be reported again. The
         // too wide formula on B2 stays, so the filter must be checked before any value is
         // written.
         script.CoupleByDest("FIX")->MapCell("FIX", "B2", "B3");
         script.UnitCopyType = datatools::CopyLatestOrFiltered;
         script.UnitFilter = "B2";
       },
       std::string(datatools::BadFormulaTypeText) + "B2"},
      {"filter that does not compile", [this] { script.UnitFilter = "B2="; },
       std::string(datatools::BadFormulaText) + "B2="},
      {"empty code",
       [this] {
         script.UnitFilter = "";
         script.UnitCodeFormula = "\"\"";
       },
       "报表户A(企业A)的目的报表户代码为空，不能复制！"},
      {"code formula giving a code too long",
       [this] { script.UnitCodeFormula = "STRCAT(USERID(),\"234567890123456789\")"; },
       "报表户A234567890123456789(企业A)的代码超过目的任务的代码长度18，不能复制！"},
      {"read-only login",
       [this] {
         // The code formula of the case before is still in place and would fail too, so the login
         // must be checked ahead of it.
         dest->task->SetRegUser("clerk");
         dest->task->SetPasswordNeeded(true);
         dest->task->LoginUser.UserRole = 2;
       },
       datatools::ReadonlyCopyTasksText},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    try {
      datatools::CopyScriptData(script, nullptr, {});
      ADD_FAILURE() << "copied";
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.what(), c.message);
    }
    // Compares the tables whole after each refusal, so a record of A written before B failed would
    // show up.
    EXPECT_EQ(Tables(c.name), before);
  }
}

// A formula copy killed at any point: the destination's tables open clean,
// the holder, the engine and python3-dbf agree on them, and each record
// is as it was or as the whole copy leaves it.
class ScriptCopyCrashTest : public ::testing::Test {
protected:
  // The source and an untouched destination are built once. Copies run on target, which the test
  // refills from before and which has the same folder name.
  void SetUp() override {
    win::SetSettingsFolder(dir.file("settings"));
    sourceFolder = samples::builder::BuildTask(dir.path(), CopyTask("SRC", true));
    before = samples::builder::BuildTask(dir.path() / "before", CopyTask("DST", false));
    target = dir.path() / "t" / before.filename();
    old = xbasetest::ExpectWholeTables(before / "data", "as built");
  }
  void TearDown() override {
    units::FreeTaskRegMgr();
    win::SetSettingsFolder("");
  }
  // Opens both tasks itself and closes them on return, so each run works on the files as they are
  // then and carries nothing over from the last one.
  void Copy() {
    testsupport::CalcTaskHost from(sourceFolder, nullptr);
    taskmodel::TReportFileLoader loader;
    taskmodel::TTask to(&loader);
    to.OpenFolder(fs::FromNative(target.string()), true);
    datatools::TUpdateScript script;
    script.SetTasks(from.task.get(), &to);
    script.AddReportPair("UL", "UL", "xxb", "xxb")->MapCell("UL", "USERID", "USERID");
    // Both mappings are formulas, so the copy has to calculate from the source while it writes.
    script.AddReportPair("FIX", "FIX", "basic", "basic")->MapFormula("FIX", "B2*2+B3", "B3");
    script.AddReportPair("VAR", "VAR", "planar", "planar")
        ->MapFormula("VAR", "STRCAT(A3,\"行\")", "A3");
    datatools::CopyScriptData(script, nullptr, {});
  }

  testsupport::TempDir dir;
  std::filesystem::path sourceFolder, before, target;
  xbasetest::TaskRecords old;
};

TEST_F(ScriptCopyCrashTest, AKilledFormulaCopyLeavesEachRecordOldOrNew) {
  xbasetest::CopyTaskFolder(before, target);
  // The counter goes down with each change to a file. Starting from the largest value it never
  // runs out, so this copy finishes, and the difference afterwards is the number of changes it
  // made.
  xbase::io::killBeforeChange = LONG_MAX;
  Copy();
  const long total = LONG_MAX - xbase::io::killBeforeChange;
  // Set back to zero before the tables are checked, so the counter is off for what follows.
  xbase::io::killBeforeChange = 0;
  const xbasetest::TaskRecords landed = xbasetest::ExpectWholeTables(target / "data", "whole copy");
  // If the copy changed nothing or made hardly any changes, the kills below would prove nothing.
  ASSERT_NE(landed, old);
  ASSERT_GT(total, 4);
  for (long n : xbasetest::KillPoints(total, 16)) {
    const std::string when =
        "killed before change " + std::to_string(n) + " of " + std::to_string(total);
    // Each kill starts from the destination as built; otherwise records of the run before would
    // already be in the new state.
    xbasetest::CopyTaskFolder(before, target);
    xbasetest::TableHolder holder(target / "data");
    ASSERT_TRUE(holder.Ready()) << when;
    // The run must really have been killed; a copy that came to its end would not test the
    // recovery.
    ASSERT_TRUE(xbasetest::RunTaskKilled([&] { Copy(); }, n)) << when;
    const xbasetest::TaskRecords now = xbasetest::ExpectWholeTables(target / "data", when);
    for (const auto &[table, texts] : now) {
      // The allowed texts of a table are those it had before together with those of the whole
      // copy. A record may thus be old or new independently of its neighbours, but one with half
      // of its cells written matches neither.
      std::set<std::string> allowed(old.at(table).begin(), old.at(table).end());
      allowed.insert(landed.at(table).begin(), landed.at(table).end());
      for (const std::string &text : texts)
        EXPECT_TRUE(allowed.count(text)) << when << ": " << table << " " << text;
    }
    xbasetest::ExpectPeerAgrees(target / "data", when);
    EXPECT_EQ(holder.Read(), xbasetest::HeldText(now)) << when;
    // Stops at the first kill point that fails, so its messages are not buried under those of the
    // points after it.
    if (HasFailure())
      return;
  }
}

} // namespace
