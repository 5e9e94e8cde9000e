#include "datatools/scripts/update_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "datatools/scripts/task_scripts.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace {

using datatools::TUpdateScript;
using samples::builder::BuiltReport;
using samples::builder::BuiltTask;

// The installed-task list lives in a folder of the test's own.
class UpdateScriptTest : public ::testing::Test {
protected:
  void SetUp() override { win::SetSettingsFolder(dir.file("settings")); }
  void TearDown() override {
    units::FreeTaskRegMgr();
    win::SetSettingsFolder("");
  }
  std::string Native(const std::string &name) { return fs::FromNative(dir.file(name)); }

  testsupport::TempDir dir;
};

// A script with one couple of the unit report and the texts of the case.
struct OddCase {
  const char *name;
  std::string caption, source, destCell;
  int periodType, unitType;
  std::string periods, units, filter, codeFormula;
  bool emptySecondSource;
};

void FillOddScript(TUpdateScript &script, const OddCase &c) {
  script.Header.SourceGuid = "{S}";
  script.Header.SourceMajorVersion = "1";
  script.Header.SourceCaption = c.caption;
  script.Header.DestGuid = "{D}";
  script.Header.DestMajorVersion = "2";
  script.Header.DestCaption = "目的";
  script.AddReportPair("UL", "UL", "xxb", "xxb");
  datatools::TReportCouple *fix = script.AddReportPair("FIX", "FIX", "basic", "basic");
  fix->MapCell("FIX", c.source, c.destCell);
  if (c.emptySecondSource)
    script.AddReportPair("FIX2", "FIX", "basic", "basic");
  script.PeriodCopyType = c.periodType;
  script.PeriodPairs = c.periods;
  script.UnitCopyType = c.unitType;
  script.UnitPairs = c.units;
  script.UnitFilter = c.filter;
  script.UnitCodeFormula = c.codeFormula;
}

TEST_F(UpdateScriptTest, ScriptsWrittenReadAndWrittenAgainAreEqualOverOddTexts) {
  const OddCase cases[] = {
      {"plain", "源任务", "B2", "B3", 0, 0, "", "", "", "", false},
      {"semicolon and quote in caption", "源;任务\"甲\"=1", "B2", "B3", 0, 0, "", "", "", "",
       false},
      {"caption opening with a quote", "\"源\"", "B2", "B3", 0, 0, "", "", "", "", false},
      {"formula with comma and arrow", "源", "=IIF(B2>0,B3,\"a>b\")", "B4", 0, 0, "", "", "", "",
       false},
      {"formula with a line break", "源", "=B2+\r\nB3", "B4", 0, 0, "", "", "", "", false},
      {"periods with a final line break", "源", "B2", "B3", 2, 0, "202401--\t202402--\r\n", "", "",
       "", false},
      {"periods without one, blank lines between", "源", "B2", "B3", 2, 0,
       "202401--\t202402--\r\n\r\n202403--\t202404--", "", "", "", false},
      {"unit pairs", "源", "B2", "B3", 1, 2, "", "A01,0\tB01,9\r\nA,2,0\tB02,0\r\n", "", "", false},
      {"unit formulas with separators", "源", "B2", "B3", 0, 1, "", "", "LEFT(USERID(),2)=\"13;\"",
       "\"X\"+USERID()", false},
      {"unit formula with a line break", "源", "B2", "B3", 0, 1, "", "", "B2>0\nAND B3>0", "",
       false},
      {"source without pairs", "源", "B2", "B3", 0, 0, "", "", "", "", true},
  };
  for (const OddCase &c : cases) {
    SCOPED_TRACE(c.name);
    TUpdateScript script;
    FillOddScript(script, c);
    const std::string first = script.SaveToText();
    TUpdateScript read;
    ASSERT_NO_THROW(read.LoadFromText(first)) << first;
    const std::string second = read.SaveToText();
    EXPECT_EQ(second, first);
    TUpdateScript again;
    again.LoadFromText(second);
    EXPECT_EQ(again.SaveToText(), first);

    EXPECT_EQ(read.Header.SourceCaption, c.caption);
    ASSERT_EQ(read.Couples().size(), 2u);
    const datatools::TReportCouple &fix = *read.Couples()[1];
    ASSERT_EQ(fix.Sources().size(), c.emptySecondSource ? 2u : 1u);
    const datatools::TCellCouple *pair = fix.FindPair(c.destCell);
    ASSERT_NE(pair, nullptr);
    if (c.source.find('\n') == std::string::npos) {
      EXPECT_EQ(pair->Source, c.source);
    }
    EXPECT_EQ(read.Couples()[0]->Sources()[0]->Pairs(), script.Couples()[0]->Sources()[0]->Pairs());
    EXPECT_EQ(read.PeriodCopyType, c.periodType);
    EXPECT_EQ(read.UnitCopyType, c.unitType);
    if (c.unitType == datatools::CopyLatestOrFiltered && c.filter.find('\n') == std::string::npos) {
      EXPECT_EQ(read.UnitFilter, c.filter);
      EXPECT_EQ(read.UnitCodeFormula, c.codeFormula);
    }
  }
}

TEST_F(UpdateScriptTest, BrokenScriptsAreRefusedWithTheirMessagesKeepingCouplesReadBefore) {
  TUpdateScript good;
  FillOddScript(good, OddCase{"", "源", "B2", "B3", 0, 0, "", "", "", "", false});
  const std::string text = good.SaveToText();
  const auto cut = [&text](const std::string &from, const std::string &to = "") {
    std::string broken = text;
    broken.replace(broken.find(from), from.size(), to);
    return broken;
  };
  struct Case {
    const char *name;
    std::string text, message;
    std::size_t couplesKept;
  };
  const Case cases[] = {
      {"no end tag", cut("</script>\r\n"), datatools::ScriptEndMissingText, 2},
      {"second couple loses its source line", cut("srcrpt=FIX\r\n", "\r\n"),
       datatools::ScriptDefinitionErrorText, 1},
      {"a pair without an arrow", cut("B2>B3,", "B2B3,"), datatools::ScriptDefinitionErrorText, 1},
      {"copy type not a number", cut("<bbq>\r\ncopytype=0", "<bbq>\r\ncopytype=x"), "", 2},
      {"head form with another id", "<head>\r\nID={X}\r\n</head>\r\n", datatools::IllegalScriptText,
       0},
      {"head form section never closed",
       std::string("<head>\r\nID=") + datatools::ScriptHeadId + "\r\n</head>\r\n<odd>\r\n",
       datatools::ScriptEndMissingText, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TUpdateScript script;
    try {
      script.LoadFromText(c.text);
      ADD_FAILURE() << "read";
    } catch (const rtl::Exception &e) {
      if (!c.message.empty()) {
        EXPECT_EQ(e.what(), c.message);
      }
    }
    EXPECT_EQ(script.Couples().size(), c.couplesKept);
  }
}

TEST_F(UpdateScriptTest, HeadFormIsReadWithItsSectionsAndWrittenInTheWrittenForm) {
  const std::string text = std::string("<head>\r\nID=") + datatools::ScriptHeadId +
                           "\r\nsrc.guid={S}\r\nsrc.majorVersion=3\r\nsrc.caption=源任务\r\n"
                           "dst.guid={D}\r\ndst.majorVersion=4\r\ndst.caption=目的任务\r\n"
                           "</head>\r\n"
                           "\r\n"
                           "<notes kind=\"x\">\r\nanything <script>\r\n</notes>\r\n"
                           "<script>\r\n"
                           "<dst name=\"UL\" type=\"xxb\">\r\n<src name=\"UL0\">\r\n"
                           "USERID\tUSERID\r\nB2\t=B2*2>1\r\n</src>\r\n</dst>\r\n"
                           "<dst name=\"EMPTY\" type=\"basic\">\r\n</dst>\r\n"
                           "</script>\r\n"
                           "<user copytype=1;filterzh=B2>0\\tX;useridzh=\"a;b\">\r\n</user>\r\n"
                           "<bbq copytype=2>\r\n202401--\t202501--\r\n</bbq>\r\n";
  TUpdateScript script;
  script.LoadFromText(text);
  EXPECT_EQ(script.Header.SourceCaption, "源任务");
  EXPECT_EQ(script.Header.DestMajorVersion, "4");
  ASSERT_EQ(script.Couples().size(), 1u); // the couple without a source is dropped
  const datatools::TReportCouple &units = *script.Couples()[0];
  EXPECT_EQ(units.TypeWord(), "xxb");
  ASSERT_EQ(units.Sources().size(), 1u);
  EXPECT_EQ(units.Sources()[0]->SourceReport(), "UL0");
  // No key-field pairs are added when read.
  EXPECT_EQ(units.Sources()[0]->Pairs(),
            (std::vector<datatools::TCellCouple>{{"USERID", "USERID"}, {"B2", "=B2*2>1"}}));
  EXPECT_EQ(script.UnitCopyType, datatools::CopyLatestOrFiltered);
  EXPECT_EQ(script.UnitFilter, "B2>0\tX");
  EXPECT_EQ(script.UnitCodeFormula, "a;b");
  EXPECT_EQ(script.PeriodCopyType, datatools::CopyListed);
  EXPECT_EQ(script.PeriodPairs, "202401--\t202501--\r\n");

  const std::string written = script.SaveToText();
  TUpdateScript read;
  read.LoadFromText(written);
  EXPECT_EQ(read.SaveToText(), written);
  EXPECT_EQ(read.Couples()[0]->Sources()[0]->Pairs(), units.Sources()[0]->Pairs());
}

TEST_F(UpdateScriptTest, ReportPairsCarryKeyFieldsAndCompletenessNeedsTheUnitCode) {
  TUpdateScript script;
  EXPECT_THROW(script.AddReportPair("A", "B", "basic", "planar"), rtl::Exception);
  datatools::TReportCouple *fix = script.AddReportPair("F1", "FIX", "basic", "basic");
  ASSERT_NE(fix, nullptr);
  EXPECT_EQ(script.AddReportPair("F2", "FIX", "basic", "basic"), nullptr);
  try {
    script.AddReportPair("F2", "FIX", "basic", "basic");
    ADD_FAILURE();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.what(), std::string(datatools::SameReportPairText));
  }
  const auto keys = [](const datatools::TReportSource &source) {
    std::string text;
    for (const auto &pair : source.Pairs())
      text += pair.DestCell + "<" + pair.Source + " ";
    return text;
  };
  EXPECT_EQ(keys(*fix->Sources()[0]), "BTYPE<BTYPE OPTION<OPTION SHTAG<SHTAG ");
  EXPECT_EQ(keys(*script.AddReportPair("V", "VAR", "planar", "planar")->Sources()[0]),
            "BTYPE<BTYPE OPTION<OPTION SHTAG<SHTAG ISHJ<ISHJ ");
  datatools::TReportCouple *units = script.AddReportPair("U", "UL", "xxb", "xxb");
  EXPECT_EQ(keys(*units->Sources()[0]),
            "BTYPE<BTYPE OPTION<OPTION SHTAG<SHTAG USERID<USERID UPID<UPID USERNAME<USERNAME ");

  // The second source of FIX has no pair yet; without the unit report's
  // USERID no script is complete.
  EXPECT_FALSE(script.IsComplete());
  fix->MapCell("F2", "B2", "B3");
  EXPECT_TRUE(script.IsComplete());
  fix->MapCell("F1", "B4", "B3"); // moves the destination cell to F1
  EXPECT_TRUE(fix->Sources()[1]->Pairs().empty());
  EXPECT_FALSE(script.IsComplete());
  fix->DeleteSource("F2");
  units->UnmapCell("USERID");
  EXPECT_FALSE(script.IsComplete());
  TUpdateScript noUnits;
  noUnits.AddReportPair("F1", "FIX", "basic", "basic");
  EXPECT_FALSE(noUnits.IsComplete());

  // The editor's mark: a first source needs pairs beyond its key fields.
  EXPECT_FALSE(units->Sources()[0]->IsComplete());
  units->MapCell("U", "USERID", "USERID");
  EXPECT_TRUE(units->Sources()[0]->IsComplete());
  EXPECT_TRUE(script.IsComplete());

  // Cancelling the cell page puts the couple back; clearing a first source
  // leaves its key fields.
  const std::unique_ptr<datatools::TReportCouple> clone = script.CloneCouple("FIX");
  fix->Sources()[0]->Clear();
  EXPECT_EQ(keys(*fix->Sources()[0]), "BTYPE<BTYPE OPTION<OPTION SHTAG<SHTAG ");
  script.RestoreCouple(*clone);
  EXPECT_EQ(script.CoupleByDest("FIX")->FindPair("B3")->Source, "B4");
  fix->DeleteSource("F1");
  EXPECT_TRUE(fix->Sources().empty());
}

// Two tasks whose reports match by name, the cells by title or field name.
BuiltTask ScriptTask(const char *name, bool source) {
  BuiltTask task;
  task.name = name;
  task.caption = source ? "源任务" : "目的任务";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport fix{"FIX", "资产表", taskmodel::rkFixed, {}, {}};
  if (source)
    fix.rows = {{"金额", taskmodel::dtNumeric, 14, 2, "", "", "金额"},
                {"数量", taskmodel::dtInteger, 8, 0, "", "", "数量"},
                {"说明", taskmodel::dtChar, 20, 0, "", "", "说明"}};
  else
    fix.rows = {{"说明", taskmodel::dtChar, 20, 0, "", "", "说明"},
                {"金额", taskmodel::dtNumeric, 14, 2, "", "", "金额"}};
  BuiltReport var{"VAR", "明细表", taskmodel::rkPlanar, {}, {}};
  var.rows = {{"名称", taskmodel::dtChar, 20, 0}};
  task.reports = {units, fix, var};
  task.units = {{"A", "企业A", "", "0"}};
  task.periods = {"202401--"};
  return task;
}

class UpdateScriptTaskTest : public UpdateScriptTest {
protected:
  void SetUp() override {
    UpdateScriptTest::SetUp();
    source = std::make_unique<testsupport::CalcTaskHost>(
        samples::builder::BuildTask(dir.path(), ScriptTask("SRC", true)), nullptr);
    dest = std::make_unique<testsupport::CalcTaskHost>(
        samples::builder::BuildTask(dir.path(), ScriptTask("DST", false)), nullptr);
    Identify(*source->task, "{SRC}", "7");
    Identify(*dest->task, "{DST}", "8");
  }
  void Identify(taskmodel::TTask &task, const char *guid, const char *version) {
    task.RegInfo.Guid = guid;
    task.RegInfo.MainVersion = version;
    units::GetTaskRegMgr().AddTask(guid, version, "1", task.TaskCaption, task.TaskFile);
  }
  void TearDown() override {
    source.reset();
    dest.reset();
    UpdateScriptTest::TearDown();
  }

  std::unique_ptr<testsupport::CalcTaskHost> source, dest;
};

TEST_F(UpdateScriptTaskTest, ReportsAndCellsAreMatchedByNameTitleOrFieldName) {
  TUpdateScript script;
  script.SetTasks(source->task.get(), dest->task.get());
  script.AutoMapReports(0);
  ASSERT_EQ(script.Couples().size(), 3u);
  EXPECT_EQ(script.Couples()[0]->TypeWord(), "xxb");
  EXPECT_EQ(script.Couples()[2]->TypeWord(), "planar");
  // Reports without a short name match nothing by it.
  TUpdateScript byAlias;
  byAlias.SetTasks(source->task.get(), dest->task.get());
  byAlias.AutoMapReports(1);
  EXPECT_TRUE(byAlias.Couples().empty());

  struct Case {
    int mode;
    const char *b2, *b3; // sources of the destination's B2 (说明) and B3 (金额)
  };
  for (const Case c : {Case{1, "B4", "B2"}, Case{2, "", "B3"}}) {
    TUpdateScript cells;
    cells.SetTasks(source->task.get(), dest->task.get());
    datatools::TReportCouple *fix = cells.AddReportPair("FIX", "FIX", "basic", "basic");
    cells.AutoMapCells(c.mode);
    const datatools::TCellCouple *b2 = fix->FindPair("B2"), *b3 = fix->FindPair("B3");
    EXPECT_EQ(b2 ? b2->Source : "", c.b2) << c.mode;
    EXPECT_EQ(b3 ? b3->Source : "", c.b3) << c.mode;
  }

  // A formula counts as a use of each cell it names.
  datatools::TReportCouple *fix = script.CoupleByDest("FIX");
  fix->MapFormula("FIX", "B2+B3*2", "B3");
  fix->MapCell("FIX", "B2", "B2");
  EXPECT_EQ(script.SourceCellUses("FIX", "B2"), 2);
  EXPECT_EQ(script.SourceCellUses("FIX", "B3"), 1);
  EXPECT_EQ(script.SourceCellUses("FIX", "B4"), 0);
}

TEST_F(UpdateScriptTaskTest, SavingDropsPairsOfMissingDestinationCellsAndSaysWhich) {
  TUpdateScript script;
  script.SetTasks(source->task.get(), dest->task.get());
  datatools::TReportCouple *fix = script.AddReportPair("FIX", "FIX", "basic", "basic");
  fix->MapCell("FIX", "B4", "B2");
  fix->MapCell("FIX", "B2", "B9");
  const std::string path = Native("s") + "\\a.script";
  script.SaveToFile(path);
  ASSERT_EQ(script.DroppedPairs().size(), 1u);
  EXPECT_NE(script.DroppedPairs()[0].find("B9"), std::string::npos);
  EXPECT_EQ(fix->FindPair("B9"), nullptr);

  // The folders come from the installed tasks, never from the file.
  TUpdateScript read;
  read.LoadFromFile(path);
  EXPECT_EQ(read.Header.SourceFolder, script.Header.SourceFolder);
  EXPECT_EQ(read.Header.DestFolder, script.Header.DestFolder);

  fix->MapCell("FIX", "B7", "B3");
  try {
    script.SaveToText();
    ADD_FAILURE();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.what(), std::string("FIX表的B3表元对应的源表元B7不存在"));
  }
}

TEST_F(UpdateScriptTaskTest, RelationsAreStoredInBothTasksAndReplacedOrDeletedTogether) {
  TUpdateScript script;
  script.SetTasks(source->task.get(), dest->task.get());
  script.AddReportPair("UL", "UL", "xxb", "xxb");
  const std::string path = Native("new.script");
  script.SaveToFile(path);
  const std::string srcFolder = script.Header.SourceFolder, dstFolder = script.Header.DestFolder;

  // Installing twice leaves one copy on each side.
  datatools::InstallUpdateScript(path);
  datatools::InstallUpdateScript(path);
  EXPECT_TRUE(fs::FileExists(dstFolder + "_Resource\\source\\7.script"));
  EXPECT_TRUE(fs::FileExists(srcFolder + "_Resource\\dest\\8.script"));
  EXPECT_FALSE(fs::FileExists(dstFolder + "_Resource\\source\\70.script"));
  // A file that is no script is not listed.
  fs::ReplaceFile(dstFolder + "_Resource\\source\\9.script", "junk");

  datatools::TTaskScripts inDest = datatools::LoadTaskScripts(dstFolder);
  ASSERT_EQ(inDest.SourceCount(), 1);
  EXPECT_EQ(inDest.SourceHeader(0).SourceCaption, "源任务");
  EXPECT_TRUE(inDest.HasSourceScript("{SRC}", "7"));
  EXPECT_FALSE(inDest.HasSourceScript("{SRC}", "8"));
  EXPECT_EQ(datatools::LoadTaskScripts(srcFolder).DestCount(), 1);

  // A version that is not digits would name a file elsewhere.
  TUpdateScript odd;
  odd.LoadFromFile(path);
  odd.Header.SourceMajorVersion = "..\\..\\x";
  odd.SaveToFile(Native("odd.script"));
  EXPECT_THROW(datatools::InstallUpdateScript(Native("odd.script")), rtl::Exception);

  inDest.DeleteSource(0);
  EXPECT_EQ(inDest.SourceCount(), 0);
  EXPECT_EQ(datatools::LoadTaskScripts(srcFolder).DestCount(), 0);
  EXPECT_FALSE(fs::FileExists(srcFolder + "_Resource\\dest\\8.script"));
}

} // namespace
