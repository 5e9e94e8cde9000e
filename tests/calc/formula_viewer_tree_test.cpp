/*
 * Checks the tree that lists a task's calculation and check formulas by report, and the texts made
 * from it. Each test puts formulas or audit items into the fixture's reports, takes a source from
 * the task, builds the tree and compares an export or a hint. The whole export and the subtree
 * export differ in layout: the first indents by four spaces a level, the second by one tab, and
 * only the second keeps a calculation line's two leading spaces.
 */
#include "calc/views/formula_viewer_tree.h"

#include <gtest/gtest.h>

#include "taskmodel/report_files/report_audits.h"
#include "tests/calc/calc_task_fixture.h"

namespace {

class FormulaViewerTreeTest : public calctest::CalcTaskFixture {
protected:
  void AddCheck(const std::string &report, const std::string &tag, const std::string &formula,
                const std::string &note, bool reasonable) {
    auto item = std::make_unique<taskmodel::TAuditItem>();
    item->SetTag(tag);
    item->zz = formula;
    item->note = note;
    item->kind = reasonable;
    // The report takes ownership, so the item must be filled in before this move.
    Report(report).AuditItems.Add(std::move(item));
  }
  std::string Export(const calc::TFormulaViewerSource &source) {
    return calc::ExportAllFormulas(calc::BuildFormulaTree(source));
  }
};

TEST_F(FormulaViewerTreeTest, TaskWithoutFormulasExportsOnlyTheRoots) {
  EXPECT_EQ(Export(calc::FormulaViewerSourceOf(*task)), "计算公式\r\n审核公式\r\n");
}

TEST_F(FormulaViewerTreeTest, CalculationAndCheckFormulasUnderTheirReports) {
  // The formulas go in as D2, C2 and are expected as C2, D2, the order of the list in the last
  // argument.
  SetFormulas("LRB", {{"D2", "A2+B2"}, {"C2", "A2*2"}}, "C2,D2");
  AddCheck("LRB", "SH00000001", "D2>=A2", "合计不小于", false);
  // This one is a reasonableness check, so it is listed after the third, which is added later but
  // is of the other kind.
  AddCheck("LRB", "SH00000002", "C2<100", "", true);
  AddCheck("LRB", "SH00000003", "A2>=0", "非负", false);
  AddCheck("MXB", "SH00000004", "B2>0", "正数", true); // only reasonableness checks

  const auto source = calc::FormulaViewerSourceOf(*task);
  EXPECT_EQ(Export(source), "计算公式\r\n"
                            "    LRB(LRB)\r\n"
                            "        C2:=A2*2\r\n"
                            "        D2:=A2+B2\r\n"
                            "审核公式\r\n"
                            "    LRB(LRB)\r\n"
                            "        D2>=A2     提示:合计不小于\r\n"
                            "        A2>=0     提示:非负\r\n"
                            "        C2<100     提示:\r\n"
                            "    MXB(MXB)\r\n"
                            "        B2>0     提示:正数\r\n");

  const auto roots = calc::BuildFormulaTree(source);
  const calc::TFormulaNode &calcLine = roots[0].Children[0].Children[0];
  EXPECT_EQ(calcLine.Text, "  C2:=A2*2");
  EXPECT_EQ(calc::FormulaNodeHint(calcLine), "C2:=A2*2");
  // A hint puts two spaces and a full-width colon around the note's label, where the whole export
  // has five spaces and an ASCII colon. A node that is no formula, such as the root below, has an
  // empty hint.
  EXPECT_EQ(calc::FormulaNodeHint(roots[1].Children[1].Children[0]), "B2>0  提示：正数");
  EXPECT_EQ(calc::FormulaNodeHint(roots[1]), "");
  EXPECT_EQ(calc::ExportFormulaSubtree(roots[0].Children[0]),
            "LRB(LRB)\r\n\t  C2:=A2*2\r\n\t  D2:=A2+B2\r\n");
}

TEST_F(FormulaViewerTreeTest, LevelCodeGroupSplitsChecksByKindAndLevel) {
  AddCheck("LRB", "SH00000001", "A2>0", "a", false);
  AddCheck("LRB", "JB00000002", "B2>0", "b", false);
  // The lower-case tag must still land under the JB level.
  AddCheck("LRB", "jb00000003", "C2>0", "c", true);
  taskmodel::TCode levels;
  rtl::TStringList lines;
  for (const char *line : {"2", "SH\t审核\t\t9", "JB\t基本\t\t1", "QT\t其他\t\t5", "ZZ\t无用\t\t0"})
    lines.Add(line);
  levels.LoadFromLines(lines, taskmodel::AuditLevelCodeGroupName, false);
  auto source = calc::FormulaViewerSourceOf(*task);
  // The source holds a plain pointer, so the code group has to outlive the building of the tree.
  source.LevelGroup = &levels;
  source.AuditTagPre = "QT"; // an empty level node of its own
  const auto roots = calc::BuildFormulaTree(source);
  // Levels come out as JB, QT, SH although the lines were loaded as SH, JB, QT. Both kinds show
  // the same three levels even where one has no checks, and ZZ gets no node.
  EXPECT_EQ(calc::ExportFormulaSubtree(roots[1]), "审核公式\r\n"
                                                  "\tLRB(LRB)\r\n"
                                                  "\t\t逻辑性审核\r\n"
                                                  "\t\t\t基本\r\n"
                                                  "\t\t\t\tB2>0     提示：b\r\n"
                                                  "\t\t\t其他\r\n"
                                                  "\t\t\t审核\r\n"
                                                  "\t\t\t\tA2>0     提示：a\r\n"
                                                  "\t\t合理性审核\r\n"
                                                  "\t\t\t基本\r\n"
                                                  "\t\t\t\tC2>0     提示：c\r\n"
                                                  "\t\t\t其他\r\n"
                                                  "\t\t\t审核\r\n");
}

TEST_F(FormulaViewerTreeTest, LongTextsAreCutAndHintsBroken) {
  const std::string formula = "A2>0+" + std::string(300, '1');
  AddCheck("LRB", "SH00000001", formula, "提示", false);
  const auto roots = calc::BuildFormulaTree(calc::FormulaViewerSourceOf(*task));
  const calc::TFormulaNode &line = roots[1].Children[0].Children[0];
  // The node's text is capped at 254 bytes, but the hint below is built from the full formula.
  EXPECT_EQ(line.Text.size(), 254u);
  const std::string hint = calc::FormulaNodeHint(line);
  EXPECT_EQ(hint.substr(0, 128), formula.substr(0, 128));
  EXPECT_EQ(hint[128], '\n');
  // The formula is 5 + 300 = 305 bytes. With the note the hint passes 256 but stays under 384, so
  // breaking after each 128 bytes adds two line breaks.
  EXPECT_EQ(hint.size(), formula.size() + std::string("  提示：提示").size() + 2);
}

} // namespace
