#include "datatools/scripts/script_formulas.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"

namespace {

using Texts = std::vector<std::string>;

TEST(ScriptFormulasTest, OneFormulaIsSpreadOverTheCellsOwnRowsOrColumns) {
  struct Case {
    const char *formula;
    Texts cells, expected;
  };
  const Case cases[] = {
      {"A$", {"C5", "D5", "E5"}, {"AC", "AD", "AE"}},
      {"C$*2", {"B3", "B4", "B5"}, {"C3*2", "C4*2", "C5*2"}},
      {"C($-1)", {"B3", "B4", "B5"}, {"C2", "C3", "C4"}},
      {"C( $ + 2 )+D$", {"B3", "B4"}, {"C5+D3", "C6+D4"}},
      // Cells apart take their own rows, not their places in the selection.
      {"C$", {"B3", "B5", "B7"}, {"C3", "C5", "C7"}},
      {"($-1)$", {"B2", "D2"}, {"AB", "CD"}},
      // Quoted "$" is text; a group that is no offset keeps its "(".
      {"IIF(C$>0,\"$\",\"x\")", {"B3", "B4"}, {"IIF(C3>0,\"$\",\"x\")", "IIF(C4>0,\"$\",\"x\")"}},
      {"C($+1.5)", {"B3", "B4"}, {"C(3+1.5)", "C(4+1.5)"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(datatools::ExpandCellFormula(c.formula, c.cells), c.expected) << c.formula;

  struct Refused {
    Texts cells;
    std::string message;
  };
  for (const Refused &r :
       {Refused{{"B3", "名称"}, std::string(datatools::IllegalCellText) + "名称"},
        Refused{{"B3"}, datatools::TwoCellsNeededText},
        Refused{{"B3", "C4"}, datatools::ColumnOrRowText}}) {
    try {
      datatools::ExpandCellFormula("C$", r.cells);
      ADD_FAILURE() << r.message;
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.what(), r.message);
    }
  }
}

TEST(ScriptFormulasTest, FormulaTypesMustSuitTheCell) {
  struct Case {
    char cell, formula;
    bool refused;
  };
  for (const Case c :
       {Case{'N', 'I', false}, Case{'N', 'N', false}, Case{'N', 'C', true}, Case{'I', 'N', true},
        Case{'D', 'D', false}, Case{'L', 'N', true}, Case{'C', 'N', false}})
    EXPECT_EQ(datatools::FormulaTypeRefusal(c.cell, c.formula).empty(), !c.refused)
        << c.cell << c.formula;
}

} // namespace
