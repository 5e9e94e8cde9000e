// Multi-dimensional definitions: intervals and the filter texts of
// dimension values, the definition file, and the task's list of dynamic
// analyses read from its "_OLAP" folder.
#include "analysis/olap/olap_definition.h"

#include <gtest/gtest.h>

#include <utility>

#include "analysis/analysis_install.h"
#include "analysis/filters/filter_option.h"
#include "common/files/file_texts.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

using analysis::TOLAP;
using analysis::TOlapAnalyseObj;

// Checks the model of a multi-dimensional analysis without any window: the tests build a
// TOlapAnalyseObj on a small generated task and compare the filter texts, derived formulas and
// files it produces. SetUp installs the analysis part first, then builds the task in a temporary
// directory and hands it to a calculating host, which supplies both Task() and the calculator. The
// task's one table holds a text, a number, a date and a logical value, addressed as UL->B2 to
// UL->B5, so that quoting can be checked by cell type. Where a dimension is cut into intervals,
// Fields is set first and ParseBlocks turns it into blocks before values are placed.
class OlapDefinitionTest : public ::testing::Test {
protected:
  void SetUp() override {
    analysis::InstallAnalysis();
    samples::builder::BuiltTask built;
    built.name = "OLAP";
    built.reports = {samples::builder::BuiltReport{"UL",
                                                   "单位",
                                                   taskmodel::rkFixed,
                                                   {{"名称", taskmodel::dtChar, 20, 0},
                                                    {"收入", taskmodel::dtNumeric, 12, 2},
                                                    {"开业日期", taskmodel::dtDate, 8, 0},
                                                    {"一般纳税人", taskmodel::dtLogical, 1, 0}},
                                                   {}}};
    built.units = {{"R", "总局", "", "9"}};
    built.periods = {"202401--"};
    host = std::make_unique<testsupport::CalcTaskHost>(
        samples::builder::BuildTask(dir.path(), built), nullptr);
  }
  taskmodel::TTask &Task() { return *host->task; }

  // Must stay declared before host: members are destroyed in reverse order, so the host lets go of
  // its task before the directory with the task's files goes.
  testsupport::TempDir dir;
  std::unique_ptr<testsupport::CalcTaskHost> host;
};

TEST_F(OlapDefinitionTest, IntervalsPlaceValuesWhereTheirFiltersAdmitThem) {
  TOlapAnalyseObj olap(Task());
  TOLAP &dim = olap.AddDimension("A1", "甲");
  // The blanks at both ends and the tab between the intervals must not produce blocks of their
  // own, hence exactly two. A "~" stands for a side without a bound.
  dim.Fields = " (0,100]\t(100,~) ";
  dim.ParseBlocks();
  ASSERT_EQ(dim.Blocks().size(), 2u);
  // The brackets decide the edges: 100 is closed in the first interval and open in the second, so
  // it lands in block 0; 100.5 lands in block 1; 0 is shut out by the first "(" and gives -1.
  EXPECT_EQ(dim.BlockIndexOf(100), 0);
  EXPECT_EQ(dim.BlockIndexOf(100.5), 1);
  EXPECT_EQ(dim.BlockIndexOf(0), -1);
  EXPECT_EQ(dim.BlockFilterText(dim.Blocks()[0]), "(((A1)>0)&((A1)<=100))");
  // The unbounded side adds no condition, so one bare comparison is left instead of a joined pair.
  EXPECT_EQ(dim.BlockFilterText(dim.Blocks()[1]), "(A1)>100");

  // Bounds keep every digit they have (five decimals would let 0.0000005
  // through a filter whose interval refuses it), and comparisons inside
  // the expression stay as written.
  TOLAP &fine = olap.AddDimension("IIF(A1>0,A1,0)", "乙");
  // Two special shapes: "[5]" is a single point and becomes >=5 and <=5, while "(-~,~)" has no
  // bound at all and becomes the constant "true". Blocks keep the order of the text.
  fine.Fields = "[5](0.000001,1)(-~,~)";
  fine.ParseBlocks();
  EXPECT_EQ(fine.BlockFilterText(fine.Blocks()[0]),
            "(((IIF(A1>0,A1,0))>=5)&((IIF(A1>0,A1,0))<=5))");
  EXPECT_EQ(fine.BlockFilterText(fine.Blocks()[1]),
            "(((IIF(A1>0,A1,0))>0.000001)&((IIF(A1>0,A1,0))<1))");
  EXPECT_EQ(fine.BlockFilterText(fine.Blocks()[2]), "true");

  TOLAP &open = olap.AddDimension("A1", "丙");
  open.Fields = "(0,100";
  try {
    open.ParseBlocks();
    ADD_FAILURE() << "an open bracket was taken";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, std::string("(") + analysis::UnmatchedBracketText);
  }
}

TEST_F(OlapDefinitionTest, ValuesAreFoundOrAddedOncePerTextOrInterval) {
  TOlapAnalyseObj olap(Task());
  TOLAP &plain = olap.AddDimension("UL->B2", "名称");
  analysis::TolapValue *first = plain.FindOrAddValue("甲", false);
  plain.FindOrAddValue("乙", true);
  // Looking up a held text gives back the same object, and its address has survived the insertion
  // of another value. The value added with true stands in front: "乙" came second but is at index
  // 0.
  EXPECT_EQ(plain.FindOrAddValue("甲", false), first);
  ASSERT_EQ(plain.ValueCount(), 2);
  EXPECT_EQ(plain.ValueAt(0)->Value, "乙");
  EXPECT_EQ(plain.ValueAt(5), nullptr);
  // A text held twice (change lines are added so) is found where it
  // first stands; emptied values are found no more.
  analysis::TolapValue &later = plain.AddValue("丙");
  // AddValue doesn't look for an equal text, so "丙" is now held twice; the lookup below must
  // return the one at index 0.
  analysis::TolapValue &front = plain.AddValue("丙", 0);
  EXPECT_EQ(plain.FindOrAppendValue("丙"), &front);
  EXPECT_NE(&later, &front);
  plain.ClearValues();
  EXPECT_EQ(plain.FindOrAddValue("甲", false)->Value, "甲");
  EXPECT_EQ(plain.ValueCount(), 1);

  TOLAP &cut = olap.AddDimension("UL->B3", "收入");
  cut.Fields = "(0,100](100,~)";
  cut.ParseBlocks();
  // With intervals a value stands for its whole block: 50 falls into (0,100], so Display shows the
  // bounds and Filter the block's condition, not the 50. A second number of the same block, 60,
  // adds nothing.
  analysis::TolapValue *low = cut.FindOrAddValue("50", false);
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->Display, "0,100");
  EXPECT_EQ(low->Filter, "(((UL->B3)>0)&((UL->B3)<=100))");
  EXPECT_EQ(cut.FindOrAddValue("60", false), nullptr); // counted already
  EXPECT_EQ(cut.FindOrAppendValue("60"), low);
  EXPECT_EQ(cut.FindOrAddValue("-5", false), nullptr);  // no interval
  EXPECT_EQ(cut.FindOrAddValue("abc", false), nullptr); // 0: no interval
  cut.ClearValues();
  EXPECT_EQ(cut.ValueCount(), 0);
  // Clearing drops the parsed intervals along with the values, so ParseBlocks has to run again
  // before numbers can be placed.
  EXPECT_TRUE(cut.Blocks().empty());
}

TEST_F(OlapDefinitionTest, ValueFiltersQuoteTextsByTheCellType) {
  TOlapAnalyseObj olap(Task());
  // The left side follows the expression: units compare USERID(), periods BBQ(0), text cells are
  // trimmed. The value follows the cell type: "12.5" goes in bare because it is a number,
  // "1)|(1=1" is not one and stays a quoted literal; both date spellings give 2024-01-05; blanks
  // alone become NULL.
  const struct {
    const char *expression;
    const char *value;
    const char *filter;
  } cases[] = {
      {"[下级单位]", "R01", "USERID()=\"R01\""},
      {"报表期", "202401--", "BBQ(0)=\"202401--\""},
      {"[历年同期]", " 202301--", "BBQ(0)=\"202301--\""},
      {"UL->B2", "甲 乙", "TRIM(UL->B2)=\"甲乙\""},
      {"UL->B3", "12.5", "UL->B3=12.5"},
      {"UL->B3", "1)|(1=1", "UL->B3=\"1)|(1=1\""},
      {"UL->B4", "2024-01-05", "UL->B4=StrToDate(\"2024-01-05\")"},
      {"UL->B4", "20240105", "UL->B4=StrToDate(\"2024-01-05\")"},
      {"UL->B5", "t", "UL->B5=AsBool(\"TRUE\")"},
      {"UL->B2", "  ", "UL->B2=NULL"},
      {"t(1)", "x", "TRIM(t(1))=\"x\""},
      // A literal cannot hold a quote: each one is joined in, never spliced.
      {"UL->B2", "甲\")|(1=1", "TRIM(UL->B2)=\"甲\"^CHAR(34)^\")|(1=1\""},
      {"UL->B2", "\"甲\"\"", "TRIM(UL->B2)=CHAR(34)^\"甲\"^CHAR(34)^CHAR(34)"},
      {"UL->B2", "\"", "TRIM(UL->B2)=CHAR(34)"},
      {"[下级单位]", "R\"1", "USERID()=\"R\"^CHAR(34)^\"1\""},
      {"UL->B3", "1\"", "UL->B3=\"1\"^CHAR(34)"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(olap.AddDimension(c.expression, c.expression).ValueFilterText(c.value), c.filter)
        << c.expression << " " << c.value;
}

TEST_F(OlapDefinitionTest, DerivedIndicatorsCompareWithLastYearOrThePreviousPeriod) {
  TOlapAnalyseObj olap(Task());
  // Cases 0 and 1 set the formula against itself 12 periods back, 2 and 3 against 1 period back;
  // the odd ones divide the difference by the earlier value. The shift goes before the cell
  // reference, B3 to @-12B3. An empty formula leaves the caption alone too.
  const struct {
    const char *text;
    int i;
    const char *derived;
    const char *caption;
  } cases[] = {
      {"B3", 0, "(B3)-(@-12B3)", "收入\r\n增减额"},
      {"B3", 1, "((B3)-(@-12B3))/(@-12B3)", "收入\r\n增幅"},
      {"(B3)*2", 2, "(B3)*2-(@-1B3)*2", "收入\r\n环比增减额"},
      {"B3", 3, "((B3)-(@-1B3))/(@-1B3)", "收入\r\n环比增幅"},
      {"", 1, "", "收入"},
  };
  for (const auto &c : cases) {
    // MakeDerivedIndicator rewrites the indicator in place, so each case needs a fresh one.
    analysis::TolapZb zb;
    zb.zbname = c.text;
    zb.ZbCaption = "收入";
    olap.MakeDerivedIndicator(*host->calc, zb, c.i);
    EXPECT_EQ(zb.zbname, c.derived) << c.text << " " << c.i;
    EXPECT_EQ(zb.ZbCaption, c.caption) << c.text << " " << c.i;
  }
}

TEST_F(OlapDefinitionTest, TheDefinitionFileReadsBackAndIgnoresStaleSections) {
  const std::string file = Task().Paths().OlapPath() + "sub\\Olap7.olap";
  {
    TOlapAnalyseObj olap(Task());
    olap.Title = "收入分析";
    olap.RowIsZb = true;
    olap.Needhj = false;
    olap.TopAxis = {"收入", "[报表期]"};
    dynamic_cast<analysis::TFilterOption &>(*olap.FilterOption()).BBhRange = analysis::brSelected;
    olap.AddIndicator("UL->B3", "收入", 2).Flags = analysis::OLAP_GreateRate_PreBBq;
    olap.AddIndicator("UL->B3*2", "双倍", 0);
    olap.AddSpecialDimension(1).needIncrerate = true;
    TOLAP &cut = olap.AddDimension("UL->B3", "收入段");
    cut.Fields = "(0,100](100,~)";
    cut.Align = 1;
    olap.SaveToFile(file);
    // The second save has one dimension fewer but leaves the old section in the file. Reading must
    // therefore go by the stored count, or the removed dimension would come back.
    olap.Dimensions.pop_back();
    olap.SaveToFile(file); // Olap1 stays in the file
  }
  TOlapAnalyseObj read(Task());
  read.LoadFromFile(file);
  EXPECT_EQ(read.Title, "收入分析");
  EXPECT_TRUE(read.RowIsZb);
  EXPECT_FALSE(read.Needhj);
  EXPECT_EQ(read.TopAxis, (std::vector<std::string>{"收入", "[报表期]"}));
  // LeftAxis was never filled: an empty axis must read back as an empty list, not as a list with
  // one empty name.
  EXPECT_TRUE(read.LeftAxis.empty());
  EXPECT_EQ(read.ZbBiasDispName, "指标");
  EXPECT_EQ(dynamic_cast<analysis::TFilterOption &>(*read.FilterOption()).BBhRange,
            analysis::brSelected);
  ASSERT_EQ(read.Indicators.size(), 2u);
  EXPECT_EQ(read.Indicators[0]->CalcMethod, 2);
  EXPECT_EQ(read.Indicators[0]->Flags, analysis::OLAP_GreateRate_PreBBq);
  EXPECT_EQ(read.Indicators[1]->ZbCaption, "双倍");
  ASSERT_EQ(read.Dimensions.size(), 1u);
  const TOLAP &period = *read.Dimensions[0];
  EXPECT_EQ(period.Name, "报表期");
  EXPECT_EQ(period.Caption, "[报表期]");
  EXPECT_EQ(period.DimensionDisplayName(), "报表期");
  EXPECT_TRUE(period.needIncrerate);
  EXPECT_FALSE(period.needIncrement);
  EXPECT_EQ(read.BiasHeaderText(), "指标\x02报表期");

  // No dimension count: no dimensions; a wild count makes no flood.
  common::SaveFileText("[Option]\r\nTitle=x\r\n[ZbCount]\r\nZbCount=99999999\r\n", file);
  TOlapAnalyseObj bare(Task());
  // Added before loading, to see that LoadFromFile replaces the dimensions already there rather
  // than adding to them.
  bare.AddDimension("A1", "A1");
  bare.LoadFromFile(file);
  EXPECT_TRUE(bare.Dimensions.empty());
  EXPECT_LT(bare.Indicators.size(), 100u);
}

TEST_F(OlapDefinitionTest, TheTaskListsTheDefinitionFilesOfItsFolder) {
  const std::string folder = Task().Paths().OlapPath();
  TOlapAnalyseObj olap(Task());
  olap.Title = "甲";
  olap.SaveToFile(folder + "Olap1.olap");
  olap.Title = "乙";
  olap.SaveToFile(folder + "deep\\x.OLAP");
  common::SaveFileText("[Option]\r\nTitle=no\r\n", folder + "notes.txt");

  analysis::TdynamicAnalyseObjs &list = analysis::TaskDynamicAnalyses(Task());
  // The files were written directly, so the list knows them only after Load. It descends into
  // subfolders, accepts ".OLAP" in capitals and passes over notes.txt.
  list.Load(Task());
  ASSERT_EQ(list.Count(), 2);
  // Names are found regardless of case, and the index is looked up because the order of the files
  // is not relied on.
  const int first = list.IndexOfName("OLAP1");
  ASSERT_GE(first, 0);
  EXPECT_EQ(list.ObjAt(first).Title, "甲");
  EXPECT_EQ(dynamic_cast<TOlapAnalyseObj &>(list.ObjAt(first)).DisplayTitle(), "甲");
  EXPECT_TRUE(list.HasObjectNamed("x"));
  EXPECT_EQ(analysis::AnalyseObjFileName(list.ObjAt(first)), folder + "Olap1.olap");

  // A copy through the file takes the other's settings and name.
  TOlapAnalyseObj copy(Task());
  copy.AssignFrom(list.ObjAt(first));
  EXPECT_EQ(copy.Title, "甲");
  EXPECT_EQ(copy.Name, "Olap1");
  copy.Title.clear();
  // Without a title the analysis named Olap1 shows a made-up one.
  EXPECT_EQ(copy.DisplayTitle(), "多维分析1");

  // Deleting an analysis whose report was never built removes its file and
  // its entry only.
  EXPECT_EQ(analysis::DeleteDynamicAnalyse(list.ObjAt(first), Task()), nullptr);
  EXPECT_FALSE(fs::FileExists(folder + "Olap1.olap"));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.IndexOfName("Olap1"), -1);
  // Editing waits for the definition dialog. The windows put theirs in for
  // the whole process, so an earlier test of the binary may have: it is set
  // aside here and put back.
  analysis::TdynamicAnalyseClass &kind =
      *analysis::DynamicAnalyseClasses().ClassOfKind(analysis::OlapKindWord);
  // Creating the guard empties the editor through the member initializer, which needs kind to be
  // declared first; the destructor puts it back even when a check leaves the test early.
  struct TEditorAside {
    analysis::TdynamicAnalyseClass &kind;
    decltype(kind.EditReport) editor = std::exchange(kind.EditReport, nullptr);
    ~TEditorAside() { kind.EditReport = std::move(editor); }
  } aside{kind};
  EXPECT_THROW(analysis::EditDynamicReport(list.ObjAt(0), Task()), rtl::Exception);
}

} // namespace
