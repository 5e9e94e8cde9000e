// A computed number is written into a numeric field straight from its
// digits: the field holds the very bytes (and null state) that writing the
// number's text leaves, for every width, number of places and shape of
// number, including those the text's own road turns away.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "calc/eval/formula_eval.h"
#include "calc/task/task_calc.h"
#include "common/tables/xbase_field_write.h"
#include "platform/xbase/d4api.h"
#include "tests/support/temp_dir.h"

namespace {

struct CellNumberTableCloser {
  void operator()(xbase::Data4 *d) const { xbase::d4close(d); }
};

// Numbers as a cell keeps them: no trailing zero among the places, no
// negative zero; whole and significant digits around the limits of 15, the
// largest digits a number holds, places 0 to 8.
std::vector<calc::TCellNumber> CellNumbers() {
  const std::uint64_t digits[] = {0,
                                  1,
                                  5,
                                  10,
                                  123,
                                  1000000,
                                  99999999,
                                  100000000000000,
                                  123456789012345,
                                  999999999999999,
                                  1000000000000000,
                                  1234567890123456,
                                  1000000000000001,
                                  10000000000000000000u,
                                  18446744073709551615u};
  std::vector<calc::TCellNumber> numbers;
  for (std::uint64_t d : digits)
    for (int places = 0; places <= 8; ++places)
      for (bool negative : {false, true}) {
        if ((d == 0 && (places > 0 || negative)) || (places > 0 && d % 10 == 0))
          continue;
        numbers.push_back({d, places, negative});
      }
  return numbers;
}

TEST(CellNumberWrite, DigitsLeaveTheBytesTheNumbersTextLeaves) {
  testsupport::TempDir dir;
  xbase::Code4 code;
  std::vector<xbase::FieldDef> fields;
  for (int width = 1; width <= 20; ++width)
    for (int places = 0; places <= (width < 3 ? 0 : std::min(width - 2, 10)); ++places)
      fields.push_back(
          {"W" + std::to_string(width) + "D" + std::to_string(places), 'N', width, places});
  for (int places : {0, 2, 5})
    fields.push_back({"F" + std::to_string(places), 'F', 20, places});
  std::unique_ptr<xbase::Data4, CellNumberTableCloser> table(
      xbase::d4create(&code, dir.file("n.dbf"), fields));
  ASSERT_TRUE(table) << code.errorText;
  ASSERT_EQ(xbase::d4appendStart(table.get(), 0), 0);
  xbase::d4blank(table.get());
  ASSERT_EQ(xbase::d4append(table.get()), 0);

  int straight = 0;
  std::string text, scratch;
  for (const xbase::FieldDef &def : fields) {
    xbase::Field4 *field = xbase::d4field(table.get(), def.name);
    ASSERT_NE(field, nullptr) << def.name;
    char fixed[64];
    for (const calc::TCellNumber &n : CellNumbers()) {
      text.clear();
      calc::AppendCellNumber(n, text);
      const std::string what = def.name + " " + text;
      // From a null field and from one holding other digits.
      for (const char *before : {"", "7"}) {
        common::AssignCheckedFieldText(field, before);
        common::AssignCheckedFieldText(field, text);
        const std::string expected(table->Raw(*field));
        const bool expectedNull = table->IsNull(*field);
        common::AssignCheckedFieldText(field, before);
        calc::WriteFieldNumber(*field, n, scratch);
        EXPECT_EQ(std::string(table->Raw(*field)), expected) << what << " after [" << before << "]";
        EXPECT_EQ(table->IsNull(*field), expectedNull) << what;
      }
      straight += calc::CellNumberFixedChars(n, def.dec, fixed) != 0;
    }
  }
  // Most take the straight road.
  EXPECT_GT(straight, 5000);
}

TEST(CellNumberWrite, NumbersTextIsTheCellsText) {
  const struct {
    calc::TCellNumber number;
    const char *text;
  } cases[] = {{{0, 0, false}, "0"},
               {{5, 0, true}, "-5"},
               {{5, 1, false}, "0.5"},
               {{5, 3, true}, "-0.005"},
               {{12345, 2, false}, "123.45"},
               {{1000, 0, false}, "1000"},
               {{18446744073709551615u, 8, false}, "184467440737.09551615"}};
  for (const auto &c : cases) {
    std::string text = "x";
    calc::AppendCellNumber(c.number, text);
    EXPECT_EQ(text, std::string("x") + c.text);
  }
}

} // namespace
