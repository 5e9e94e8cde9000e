// The rounding balance's engine on hand-worked cases, and on random sum
// trees whose balanced values an independent script checks.
#include "totals/balance/balance_engine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

using totals::TBalanceEngine;
using totals::TBalanceOption;

// One cell of report R. The source is decimal text, so a value such as 1.005 is handed over
// without a binary rounding error.
struct CellCase {
  const char *name;
  const char *source;
  std::uint8_t sw = 2; // 0 takes no difference
  // False keeps the cell out of the balance and its text unscaled: 6 with factor 10 stays 6.
  bool adjust = true;
};

// Terms are added up and a leading minus subtracts, so the terms B and -C under = mean A = B - C.
struct RelationCase {
  const char *target;
  const char *op;
  std::vector<std::string> terms;
};

// The option holds the factor, the decimals and whether differences are shared in proportion. A
// case may leave cells out of expected; unresolved is the number of entries the engine must report
// after the run.
struct BalanceCase {
  const char *title;
  TBalanceOption option;
  std::vector<CellCase> cells;
  std::vector<RelationCase> relations;
  std::vector<std::pair<const char *, const char *>> expected; // name, text
  std::size_t unresolved = 0;
};

// In the first case the sources round to 19.62, 12.35 and 7.26. The parts make 19.61, so the
// missing 0.01 goes to the larger one, giving 12.36. In the >= case B + C is 4 + 7 = 11, above 10,
// so C drops to 6, while F + G = 9 is left alone.
const std::vector<BalanceCase> &HandWorkedCases() {
  // Where -0.6 faces 0.4 + 0.4, the target rounds to -1 and the terms to 0. The positive terms may
  // not go negative, so A moves to 0; with sw 0 it cannot, and the residual is reported. For
  // proportional shares, 10 - (2 + 5) = 3 is split 2 to 5, about 0.86 and 2.14, giving 3 and 7.
  static const std::vector<BalanceCase> cases = {
      {"total of two parts: the residual moves the larger part one step",
       {10000, 2, false},
       {{"A", "196180"}, {"B", "123540"}, {"C", "72640"}},
       {{"A", "=", {"B", "C"}}},
       {{"A", "19.62"}, {"B", "12.36"}, {"C", "7.26"}}},
      {"factor 10000 and 2 decimals round before balancing",
       {10000, 2, false},
       {{"X", "123456.78"}, {"E", ""}},
       {},
       {{"X", "12.35"}, {"E", ""}}},
      {"halves away from zero as the text has them",
       {1, 2, false},
       {{"X", "1.005"}, {"Y", "-0.285"}, {"Z", "0.284999"}},
       {},
       {{"X", "1.01"}, {"Y", "-0.29"}, {"Z", "0.28"}}},
      {"an upper bound from >= lowers the term only when above it",
       {1, 0, false},
       {{"A", "10", 0}, {"B", "4", 0}, {"C", "6.6"}, {"D", "10", 0}, {"F", "4", 0}, {"G", "5.4"}},
       {{"A", ">=", {"B", "C"}}, {"D", ">=", {"F", "G"}}},
       {{"C", "6"}, {"G", "5"}}},
      {"-3 steps over two added terms: the last two steps, the other one",
       {1, 0, false},
       {{"A", "10", 0}, {"B", "7"}, {"C", "6"}},
       {{"A", "=", {"B", "C"}}},
       {{"B", "5"}, {"C", "5"}}},
      {"terms refused for their sign: the open target absorbs the residual",
       {1, 0, false},
       {{"A", "-0.6"}, {"B", "0.4"}, {"C", "0.4"}},
       {{"A", "=", {"B", "C"}}},
       {{"A", "0"}, {"B", "0"}, {"C", "0"}}},
      {"a cell outside the balance enters the sum unrounded",
       {10, 0, false},
       {{"A", "20"}, {"B", "14"}, {"C", "6", 2, false}},
       {{"A", "=", {"B", "C"}}},
       {{"A", "7"}, {"B", "1"}, {"C", "6"}}},
      {"a subtracted term that is another relation's target",
       {1, 0, false},
       {{"A", "10.4"}, {"B", "15.4"}, {"C", "5.4", 0}, {"D", "3.3"}, {"E", "2.1"}},
       {{"A", "=", {"B", "-C"}}, {"C", "=", {"D", "E"}}},
       {{"A", "10"}, {"B", "15"}, {"C", "5"}, {"D", "3"}, {"E", "2"}}},
      {"proportional shares, the rest equal once the sum is spent",
       {1, 0, true},
       {{"A", "10", 0}, {"B", "2"}, {"C", "5"}},
       {{"A", "=", {"B", "C"}}},
       {{"B", "3"}, {"C", "7"}}},
      {"a residual no cell can take is reported, not left silently",
       {1, 0, false},
       {{"A", "-0.6", 0}, {"B", "0.4"}, {"C", "0.4"}},
       {{"A", "=", {"B", "C"}}},
       {{"A", "-1"}, {"B", "0"}, {"C", "0"}},
       1},
      {"relations between settled cells that do not hold are reported",
       {1, 0, false},
       {{"A", "10.4", 0}, {"B", "4.4", 0}, {"C", "5.4", 0}},
       {{"A", "=", {"B", "C"}}},
       {{"A", "10"}, {"B", "4"}, {"C", "5"}},
       1},
      {"two levels: a subtotal settled by the total's tree",
       {100, 0, false},
       {{"T", "1049"}, {"S1", "449"}, {"S2", "600"}, {"A", "149"}, {"B", "300"}},
       {{"T", "=", {"S1", "S2"}}, {"S1", "=", {"A", "B"}}},
       {{"T", "10"}, {"S2", "6"}, {"B", "3"}}},
  };
  return cases;
}

TEST(BalanceEngine, HandWorkedCases) {
  for (const BalanceCase &c : HandWorkedCases()) {
    SCOPED_TRACE(c.title);
    TBalanceEngine engine(c.option);
    // AddCell takes adjust before sw, the reverse of their order in CellCase; both convert
    // implicitly, so a swap would still compile.
    for (const CellCase &cell : c.cells)
      engine.AddCell(std::string("R->") + cell.name, cell.source, cell.adjust, cell.sw);
    for (const RelationCase &relation : c.relations)
      engine.AddRelation("R", relation.target, relation.op, relation.target, relation.terms);
    engine.Run({"R"});
    // Cells are added under R-> and looked up under r->, so the lookup has to ignore case.
    for (const auto &[name, text] : c.expected) {
      const totals::TBalanceCell *cell = engine.Find(std::string("r->") + name);
      ASSERT_NE(cell, nullptr) << name;
      EXPECT_EQ(cell->Text, text) << name;
    }
    EXPECT_EQ(engine.Unresolved().size(), c.unresolved);
  }
}

// With factor 1000 and one decimal, 1049 becomes 1.049 and then 1, without a trailing zero. B is
// rounded to 0.4 although its adjust is false, unlike in Run, and an empty source stays empty.
TEST(BalanceEngine, RoundOnlyRoundsEveryListedCellAndConsultsNoRelation) {
  TBalanceEngine engine({1000, 1, false});
  engine.AddCell("R->A", "1049");
  engine.AddCell("R->B", "449", false);
  engine.AddCell("R->C", "600");
  engine.AddCell("R->D", "");
  engine.AddRelation("R", "A", "=", "A", {"B", "C"});
  engine.RoundOnly();
  EXPECT_EQ(engine.Find("R->A")->Text, "1");
  EXPECT_EQ(engine.Find("R->B")->Text, "0.4");
  EXPECT_EQ(engine.Find("R->C")->Text, "0.6");
  EXPECT_EQ(engine.Find("R->D")->Text, "");
}

// Random three-level sum trees in two reports, with a check formula
// across them; the script recomputes every relation from the balanced
// texts with exact decimals and the distance of each cell from its own
// rounding.
TEST(BalanceEngine, RandomReportsBalanceAsAnIndependentScriptChecks) {
  testsupport::TempDir dir;
  const std::string data = dir.file("balanced.txt");
  std::ofstream out(data);
  // The fixed seed gives the same amounts on every run with the same standard library.
  std::mt19937 random(20261215);
  int cases = 0;
  for (int round = 0; round < 60; ++round) {
    // The settings cycle at different rates: round 3, for instance, has 0 decimals, factor 1000
    // and proportional shares.
    const int decimals = round % 3;
    const double factor = round % 2 == 0 ? 10000 : 1000;
    TBalanceEngine engine({factor, decimals, round % 4 == 3});
    std::uniform_int_distribution<long> amount(1, 99999999);
    std::vector<std::string> lines;
    // Items I1..In (cents), subtotals S1..Sm over blocks of items, total T.
    const int subtotals = 2 + round % 4;
    std::vector<std::string> subtotalNames;
    // Five subtotals have 2, 3, 4, 5 and 6 items in some order, so a total covers at most 20 items
    // of under 100000000 cents and stays below 2000000000, within a 32-bit long.
    long total = 0;
    int item = 0;
    for (int s = 1; s <= subtotals; ++s) {
      const int items = 2 + (round + s) % 5;
      std::vector<std::string> terms;
      long sum = 0;
      for (int i = 0; i < items; ++i) {
        const long cents = amount(random);
        const std::string name = "I" + std::to_string(++item);
        std::ostringstream text;
        // The text is built from whole cents to stay exact; the extra zero makes 1205 cents 12.05
        // and not 12.5.
        text << cents / 100 << "." << (cents % 100 < 10 ? "0" : "") << cents % 100;
        engine.AddCell("R->" + name, text.str());
        terms.push_back(name);
        sum += cents;
      }
      const std::string name = "S" + std::to_string(s);
      std::ostringstream text;
      text << sum / 100 << "." << (sum % 100 < 10 ? "0" : "") << sum % 100;
      engine.AddCell("R->" + name, text.str());
      engine.AddRelation("R", name, "=", "", terms);
      lines.push_back("= R->" + name);
      for (const std::string &t : terms)
        lines.back() += " R->" + t;
      subtotalNames.push_back(name);
      total += sum;
    }
    std::ostringstream text;
    text << total / 100 << "." << (total % 100 < 10 ? "0" : "") << total % 100;
    engine.AddCell("R->T", text.str());
    engine.AddRelation("R", "T", "=", "", subtotalNames);
    lines.push_back("= R->T");
    for (const std::string &t : subtotalNames)
      lines.back() += " R->" + t;
    // A second report repeats the total, checked to be no more than it.
    engine.AddCell("Q->T", text.str());
    // The term carries its report name because it lies outside Q; the relation asks that Q->T be
    // at least R->T.
    engine.AddRelation("Q", "T", ">=", "", {"R->T"});
    lines.push_back(">= Q->T R->T");
    engine.Run({"R", "Q"});
    // A round with a residual left is neither written nor counted, so the script sees just the
    // balances reported as complete. The minimum of 55 below allows five such rounds out of 60.
    if (!engine.Unresolved().empty())
      continue;
    ++cases;
    out << "case " << factor << " " << decimals << "\n";
    for (const std::string &line : lines)
      out << "rel " << line << "\n";
    auto dump = [&](const std::string &name) {
      const totals::TBalanceCell *cell = engine.Find(name);
      out << "cell " << name << " " << cell->SourceText << " " << cell->Text << "\n";
    };
    for (int i = 1; i <= item; ++i)
      dump("R->I" + std::to_string(i));
    for (const std::string &s : subtotalNames)
      dump("R->" + s);
    dump("R->T");
    dump("Q->T");
  }
  // Closing flushes the file before the script reads it.
  out.close();
  EXPECT_GE(cases, 55) << "balances reported incomplete";
  const std::string output = testsupport::RunCommandOutput(
      testsupport::PythonPath() + " " + SYS_SOURCE_DIR + "/tests/totals/check_balance.py " + data);
  // The count must match too, so a case the script did not read shows up.
  EXPECT_EQ(output, "ok " + std::to_string(cases) + "\n");
}

} // namespace
