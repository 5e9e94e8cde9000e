/*
 * Checks the list that says which cells a style expression reads, written as
 * "target=source,source" entries joined by semicolons. SetText parses it, GetText writes it back,
 * and the lookups go from a changed cell to the targets that read it.
 */
#include "taskmodel/reports/report_style_sequence.h"

#include <gtest/gtest.h>

namespace taskmodel {
namespace {

TEST(StyleExpSequence, TextFormRoundTripsAndLeavesOutEmptyEntries) {
  // The count and the written text can differ: "A1=" is kept as an entry, so the count is 2, but
  // is left out when written. "junk" has no equals sign and is dropped at once.
  struct Case {
    std::string text, written;
    int count;
  } cases[] = {
      {"A1=X->B1;junk;C2=X->D4,X->D5", "A1=X->B1;C2=X->D4,X->D5", 2},
      {"A1=;B1=X->A1", "B1=X->A1", 2}, // no sources: not written
      {"A1=,X->B2,", "A1=X->B2", 1},   // empty sources dropped
      {"", "", 0},
  };
  for (const Case &c : cases) {
    TStyleExpSequence sequence;
    sequence.SetText(c.text);
    EXPECT_EQ(sequence.Count(), c.count) << c.text;
    EXPECT_EQ(sequence.GetText(), c.written) << c.text;
  }
}

TEST(StyleExpSequence, ChangedCellsFindTheTargetsThatReadThem) {
  TStyleExpSequence sequence;
  sequence.SetText("C5=RPT->A1,RPT->B2;D7=RPT->A3;E1=OTHER->A1,RPT->A1");
  EXPECT_EQ(sequence.Targets(1), "D7");
  // An index past the end gives an empty text or null, not an error.
  EXPECT_EQ(sequence.Targets(9), "");
  EXPECT_EQ(sequence.Sources(9), nullptr);
  EXPECT_TRUE(sequence.ReadsCell(0, "rpt->b2"));
  EXPECT_FALSE(sequence.ReadsCell(1, "RPT->B2"));
  // Report and cell names are matched without case, and the targets come in the order of the list.
  // D7 reads A3 only, so it is not among them.
  EXPECT_EQ(sequence.TargetsReading("rpt", "a1"), (std::vector<std::string>{"C5", "E1"}));
  // A cell text that already holds a report name is taken as it is, so the X in front does not
  // matter.
  EXPECT_EQ(sequence.TargetsReading("X", "OTHER->A1"), std::vector<std::string>{"E1"});
}

} // namespace
} // namespace taskmodel
