// Under a user locale that writes "1,50", every number text the system
// stores or reads keeps the point: table fields, index keys, the engine's
// expressions and the workbook's values.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/fs/path.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/i4api.h"
#include "tests/sheet/model/book_fixture.h"
#include "tests/support/comma_locale.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace xbase;

// Closes the table when the pointer goes, also when a failed ASSERT leaves the test early.
struct CommaLocaleCloser {
  void operator()(Data4 *d) const { d4close(d); }
};

class CommaLocaleTables : public ::testing::Test {
protected:
  // Being a fixture member, the locale is in force before the test body starts and until after the
  // body's table is closed.
  testsupport::CommaDecimalLocale locale;
};

TEST_F(CommaLocaleTables, FieldsKeysAndExpressionsKeepThePoint) {
  // Without a comma locale in effect the checks below would pass and prove nothing.
  ASSERT_TRUE(locale.Active());
  testsupport::TempDir dir;
  // Declared between the folder and the table, so that on leaving the table closes first, then the
  // engine goes, then the folder.
  Code4 code;
  std::unique_ptr<Data4, CommaLocaleCloser> d(
      d4createIndexed(&code, fs::FromNative(dir.file("t.dbf")),
                      {{"AMT", 'N', 12, 2}, {"RATE", 'F', 20, 10}, {"NOTE", 'C', 24, 0}},
                      {{"AMTTAG", "AMT", "", 0, false}}));
  ASSERT_TRUE(d) << code.errorText;
  for (double amt : {1.5, 2.25}) {
    ASSERT_EQ(d4appendStart(d.get(), 0), 0);
    d4blank(d.get());
    f4assignDouble(d4field(d.get(), "AMT"), amt);
    // Past 15 digits the reader cannot take the exact shortcut.
    f4assign(d4field(d.get(), "RATE"), "0.12345678901234567");
    // A double put into a character field: 1.5 / 8 = 0.1875 stands at the left, padded with blanks
    // to 24.
    f4assignDouble(d4field(d.get(), "NOTE"), amt / 8);
    ASSERT_EQ(d4append(d.get()), 0);
  }

  d4go(d.get(), 1);
  EXPECT_EQ(f4str(d4field(d.get(), "AMT")), "        1.50");
  EXPECT_EQ(f4str(d4field(d.get(), "NOTE")), "0.1875                  ");
  EXPECT_DOUBLE_EQ(f4double(d4field(d.get(), "RATE")), 0.12345678901234567);

  d4tagSelect(d.get(), d4tag(d.get(), "AMTTAG"));
  EXPECT_EQ(d4seekDouble(d.get(), 2.25), 0);
  EXPECT_EQ(d4recNo(d.get()), 2);
  // The text has to become a numeric key. A reader that stops at the point would look for 1, which
  // the last seek shows is no key.
  EXPECT_EQ(d4seek(d.get(), "1.5"), 0);
  EXPECT_EQ(d4recNo(d.get()), 1);
  EXPECT_NE(d4seek(d.get(), "1"), 0);

  // Expressions read the current record, so the seeks must be followed by a return to record 1,
  // where AMT is 1.5.
  d4go(d.get(), 1);
  const struct {
    const char *source;
    // An empty text means that the case compares the number instead.
    std::string text;
    double number;
  } cases[] = {
      {"STR(AMT,8,2)", "    1.50", 0},
      {"STR(AMT*1.1,8,3)", "   1.650", 0},
      {"VAL(\"3.75\")", "", 3.75},
      {"AMT+0.25", "", 1.75},
  };
  for (const auto &c : cases) {
    Expr4 *e = expr4parse(d.get(), c.source);
    ASSERT_NE(e, nullptr) << c.source << ": " << code.errorText;
    if (!c.text.empty())
      EXPECT_EQ(expr4text(e), c.text) << c.source;
    else
      EXPECT_DOUBLE_EQ(expr4double(e), c.number) << c.source;
    expr4free(e);
  }
  // Bounds cut at the point would both be 1, and 1.5 < 1 would fail.
  Expr4 *filter = expr4parse(d.get(), "AMT > 1.25 .AND. AMT < 1.75");
  ASSERT_NE(filter, nullptr);
  EXPECT_TRUE(expr4true(filter));
  expr4free(filter);
}

// The locale is the first base, so it is set before BookFixture opens the task and builds the
// sheets.
class CommaLocaleBook : public testsupport::CommaDecimalLocale, public booktest::BookFixture {};

TEST_F(CommaLocaleBook, TypedDecimalsAreStoredCalculatedAndShownWithAPoint) {
  ASSERT_TRUE(Active());
  book->SelectTab(1);
  Type("ZB1", "B2", "150.25");
  // Unit 0001 has a cost of 40, so the profit is 150.25 - 40.
  EXPECT_EQ(Value("ZB1", "B4"), "110.25");
  book->SelectTab(2);
  const std::string stored = PeerRecord("ZB1", "0001");
  EXPECT_NE(stored.find("150.2500"), std::string::npos) << stored;
  EXPECT_NE(stored.find("110.2500"), std::string::npos) << stored;

  book->GoToUnit(booktest::BookPeriod, "0002", "0", "");
  book->GoToUnit(booktest::BookPeriod, "0001", "0", "");
  // After the visit to unit 0002 the values must come back as they were stored.
  EXPECT_EQ(Value("ZB1", "B2"), "150.25");
  EXPECT_EQ(Value("ZB1", "B4"), "110.25");

  // The editor writes out what the cell cannot take as it stands.
  taskmodel::TDataCell &cell = *Report("ZB1").DataCellByRef("B2");
  cell.ValueText = "1.5E3";
  EXPECT_EQ(SheetOf("ZB1").Model->EditorTextOf(cell), "1500.00");
  cell.IsDateTime = true;
  cell.ValueText = "125.6";
  // 125.6 splits by sixties into 2 and a rest of 5.6, which rounds to 6 and takes two digits after
  // the point.
  EXPECT_EQ(SheetOf("ZB1").Model->EditorTextOf(cell), "2.06");
}

} // namespace
