#include "calc/compiler/formula_compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/exception.h"
#include "tests/calc/fake_formula_report.h"

using namespace calc;
using namespace calctest;

namespace {

// The runtime's compiler and the design program's, side by side on the
// same reports: CUR and RPT fixed, MX a variable-length table, LQ a list
// query (kind 3), FL a floating table (kind 5), V4 a kind-4 table.
class DesignerRulesTest : public ::testing::Test {
protected:
  DesignerRulesTest() : runtime(&runtimeSink), designer(&designerSink) {
    designer.DesignerRules = true;
    cur = &task.AddReport("CUR", kReportFixed);
    cur->Grid(3, 3, 'N');
    task.AddReport("RPT", kReportFixed).Grid(3, 3, 'N');
    task.AddReport("MX", kReportPlanar).Cell("A2", 'N').Cell("B2", 'N');
    lq = &task.AddReport("LQ", kReportListQuery);
    lq->Grid(2, 2, 'N');
    task.AddReport("FL", 5).Grid(2, 2, 'N');
    task.AddReport("V4", kReportKind4).Grid(2, 2, 'N');
    task.AddItem("code", "\"x\"");
  }

  TCollectingSink runtimeSink, designerSink;
  TFakeTask task;
  TFakeReport *cur;
  TFakeReport *lq;
  TFormulaCompiler runtime;
  TFormulaCompiler designer;
};

struct TRuleCase {
  std::string Report; // "CUR" or "LQ"
  std::string Text;
  bool RuntimeAccepts;
  bool DesignerAccepts;
  std::string DesignerMessage; // its last message, after the frame
};

TEST_F(DesignerRulesTest, EachDifferenceOfTheDesignerShowsInOneFormula) {
  const TRuleCase cases[] = {
      // An array only as an argument.
      {"CUR", "A1:A3", true, false, "公式非法：表元数组非法引用“A1:A3”！"},
      {"CUR", "SUM((A1:A3))", true, false, "公式非法：表元数组非法引用“A1:A3”！"},
      // Other reports' cells only of fixed, kind-4 and kind-8 tables.
      {"CUR", "FL->A1+1", true, false,
       "任务内的二维表、统计分析表表元不能参与其他报表的公式运算！"},
      {"CUR", "V4->A1+RPT->A1", true, true, ""},
      // No other report in list queries either.
      {"LQ", "RPT->A1+1", true, false, "公式非法：统计分析表中不能含外表表元（RPT->A1）！"},
      // Previous periods refused only in variable-length tables.
      {"LQ", "@-1A1+1", false, true, ""},
      // Clauses only over variable-length tables.
      {"CUR", "SUMIF(LQ,A1,A1>0)", true, false, "公式子句 SUMIF(LQ,A1,A1>0) 不正确！"},
      {"CUR", "SUMIF(MX,B2,A2>0)", true, true, ""},
      // The designer's own catalogue names are unknown to the one catalogue.
      {"CUR", "FINDCODE(\"a\",\"b\")", false, false, "公式中出现非法的内容：FINDCODE"},
      {"CUR", "QS(\"a\",\"b\",\"c\",\"d\",\"e\")", false, false, "公式中出现非法的内容：QS"},
      // Tokens the language has no kind for.
      {"CUR", "A1+[2]", false, false, "公式中出现非法的内容：["},
  };
  for (const TRuleCase &c : cases) {
    IFormulaReport *report = c.Report == "LQ" ? lq : cur;
    runtimeSink.Messages.clear();
    designerSink.Messages.clear();
    const std::string r = runtime.CompileFormulaText(report, "", c.Text);
    const std::string d = designer.CompileFormulaText(report, "", c.Text);
    EXPECT_EQ(!IsFailedCompile(r), c.RuntimeAccepts) << c.Text;
    EXPECT_EQ(!IsFailedCompile(d), c.DesignerAccepts) << c.Text;
    if (c.RuntimeAccepts && c.DesignerAccepts) {
      EXPECT_EQ(r, d) << c.Text;
    }
    if (!c.DesignerAccepts) {
      ASSERT_FALSE(designerSink.Messages.empty()) << c.Text;
      EXPECT_EQ(designerSink.Messages.front().first, "公式检查");
      EXPECT_EQ(designerSink.Messages.front().second,
                c.Report + "：中发现错误！\n" + c.DesignerMessage)
          << c.Text;
    }
  }
}

TEST_F(DesignerRulesTest, SingleReportTaskNamesNoOtherReportAndExpandsNoItems) {
  task.SetSingleReportTask(true);
  EXPECT_FALSE(IsFailedCompile(runtime.CompileFormulaText(cur, "", "RPT->A1+1")));
  EXPECT_FALSE(IsFailedCompile(runtime.CompileFormulaText(cur, "", "%code%")));
  EXPECT_TRUE(IsFailedCompile(designer.CompileFormulaText(cur, "B1", "RPT->A1+1")));
  EXPECT_EQ(designerSink.Messages.back().second,
            "报表CUR中B1的公式分析中发现错误！\n"
            "公式非法：单表或单表任务中不能有表间引用（RPT->A1）！");
  EXPECT_TRUE(IsFailedCompile(designer.CompileFormulaText(cur, "B1", "%code%")));
  EXPECT_EQ(designerSink.Messages.back().second,
            "报表CUR中B1的公式分析中发现错误！\n公式中出现非法的内容：%");
}

// The designer's messages quote the formula; a clause's placeholder in the
// text gives the short forms.
TEST_F(DesignerRulesTest, LexerMessagesQuoteTheFormulaText) {
  struct TCase {
    std::string Text;
    std::vector<std::string> Messages;
  };
  const TCase cases[] = {
      {"A1$2", {"公式“A1$2”的第3个字符处有非法字符！", "公式“A1$2”中有非法符号！"}},
      {"SUMIF(MX,B2,A2>0)+A1\\2", {"公式中有非法字符", "公式中有非法符号！"}},
      {"A1+#24-2-3#", {"公式“A1+#24-2-3#”中日期常量的年份请用四位表示！"}},
      {"A1+#2024-2-30#", {"公式中的日期常量非法！"}},
  };
  for (const TCase &c : cases) {
    designerSink.Messages.clear();
    EXPECT_TRUE(IsFailedCompile(designer.CompileFormulaText(cur, "", c.Text))) << c.Text;
    std::vector<std::string> texts;
    for (const auto &m : designerSink.Messages)
      texts.push_back(m.second.substr(m.second.find('\n') + 1));
    EXPECT_EQ(texts, c.Messages) << c.Text;
  }
}

// Bytes above 126 are name characters to the designer, a double-byte
// character taken whole even where its second byte is "[" (0x5B); the
// runtime's lexer refuses them.
TEST_F(DesignerRulesTest, DoubleByteCharactersMakeNames) {
  // Names of cells and header variables end with a digit.
  cur->Named("应纳税额1", "A1");
  const std::string bracketTrail = "\x81\x5B";
  struct TCase {
    std::string Text;
    bool DesignerAccepts;
    std::string DesignerMessage;
  } cases[] = {
      {"应纳税额1+1", true, ""},
      {"应纳税额1-1", true, ""}, // a name before "-": a difference, not a sign
      {"SUM(应纳税额1,A2)", true, ""},
      {"未定义+1", false, "公式中出现非法的内容：未定义"},
      {"A1+" + bracketTrail + "1", false, "公式中出现非法的内容：" + bracketTrail + "1"},
  };
  for (const TCase &c : cases) {
    runtimeSink.Messages.clear();
    designerSink.Messages.clear();
    EXPECT_TRUE(IsFailedCompile(runtime.CompileFormulaText(cur, "", c.Text))) << c.Text;
    ASSERT_FALSE(runtimeSink.Messages.empty()) << c.Text;
    EXPECT_NE(runtimeSink.Messages.front().second.find("非法字符"), std::string::npos) << c.Text;
    const std::string d = designer.CompileFormulaText(cur, "", c.Text);
    EXPECT_EQ(!IsFailedCompile(d), c.DesignerAccepts)
        << c.Text << (designerSink.Messages.empty() ? "" : designerSink.Messages.front().second);
    if (!c.DesignerAccepts) {
      ASSERT_FALSE(designerSink.Messages.empty()) << c.Text;
      EXPECT_EQ(designerSink.Messages.front().second, "CUR：中发现错误！\n" + c.DesignerMessage)
          << c.Text;
    }
  }
}

// Raise mode stops at the first message, framed as shown.
TEST_F(DesignerRulesTest, RaiseModeRaisesTheFramedMessage) {
  TFormulaCompiler::TRaiseModeScope raise(designer);
  try {
    designer.CompileFormulaText(cur, "C2", "A1:A3");
    FAIL() << "no exception";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(std::string(e.what()),
              "报表CUR中C2的公式分析中发现错误！\n公式非法：表元数组非法引用“A1:A3”！");
  }
}

} // namespace
