// Field names made from the data cells' captions, numbered apart when two
// captions give the same name.
#include "designer/surface/sheet_field_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "designer/model/model_cell.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "taskmodel/cells/data_cell.h"

namespace designer::surface {
namespace {

// The digits at the end are raised by one and keep their width, so A099 gives A100, while A999 has
// to grow to A1000. A name without digits, the empty one too, gets 001.
TEST(SheetFieldNames, TrailingNumbersAreIncreased) {
  const std::pair<const char *, const char *> cases[] = {
      {"GYCZ", "GYCZ001"}, {"GYCZ001", "GYCZ002"}, {"F2009", "F2010"},
      {"A099", "A100"},    {"A999", "A1000"},      {"", "001"}};
  for (const auto &[name, next] : cases)
    EXPECT_EQ(IncrementTrailingNumber(name), next) << name;
}

// Each row: a data cell's caption (its indicator name), its field name
// before, and after the naming.
TEST(SheetFieldNames, CaptionsGiveNumberedFieldNames) {
  // The rows build on each other: rows 1 and 2 take GYCZ and GYCZ001, so row 3 gets GYCZ002 and
  // loses its OLD. A name that would start with a digit gets an F in front. The 33 letters are cut
  // to 27, which leaves room for three digits within 30. Text in brackets gives no letters, so the
  // last row keeps its name.
  struct Case {
    const char *caption, *before, *after;
  } cases[] = {
      {"工业产值", "", "GYCZ"},
      {"工业产值(万元)", "", "GYCZ001"},
      {"工业产值", "OLD", "GYCZ002"},
      {"2006年产值", "", "F2006NCZ"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFG", "", "ABCDEFGHIJKLMNOPQRSTUVWXYZA001"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFG", "", "ABCDEFGHIJKLMNOPQRSTUVWXYZA002"},
      {"(万元)", "KEEP", "KEEP"},
  };
  model::TRpProject task;
  const int rows = static_cast<int>(std::size(cases));
  auto sheet = task.NewSheet("B1", model::skBasic, rows, 1);
  for (int r = 1; r <= rows; ++r) {
    taskmodel::TDataCell &def = *sheet->Grid().Cell(r, 1)->Data().Def();
    def.DetailName = cases[r - 1].caption;
    def.SetExtraText(&taskmodel::TDataCellExtras::DBFieldName, cases[r - 1].before);
  }
  GenerateFieldNames(*sheet);
  for (int r = 1; r <= rows; ++r)
    EXPECT_EQ(sheet->Grid().Cell(r, 1)->Data().Def()->Extras().DBFieldName, cases[r - 1].after)
        << cases[r - 1].caption;
  EXPECT_TRUE(sheet->Modified());

  // Clearing also empties KEEP, which the naming had left alone.
  EXPECT_TRUE(ClearFieldNames(*sheet));
  for (int r = 1; r <= rows; ++r)
    EXPECT_EQ(sheet->Grid().Cell(r, 1)->Data().Def()->Extras().DBFieldName, "");
}

} // namespace
} // namespace designer::surface
