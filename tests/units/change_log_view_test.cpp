/*
 * Checks reading the log of changed amounts: money unit conversion, the search key, the filter on
 * a record, and queries against a real table. The key narrows the log to a period and optionally a
 * unit or user; the filter then drops records by report and by the size of the change. The last
 * test writes rows with one engine and reads them through a reader while the writing table is
 * still open, so the rows are flushed first.
 */
#include "units/logs/change_log_reader.h"

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/xbase/code4.h"
#include "tests/support/temp_dir.h"
#include "units/logs/unit_logs.h"

#include <gtest/gtest.h>

#include <fstream>

namespace units {
namespace {

TEST(ChangeLogMoney, UnitsAreNormalisedAndConvertedByTheirDigits) {
  // The multiplier comes from the digits of the given text, not from the normalised unit: 千百元
  // becomes 千元 but counts 1000 x 100 = 100000. Normalising also turns 万百元 into 百万元 and cuts off
  // leading text such as 单位:.
  struct Case {
    const char *unit;
    const char *normalised;
    double multiplier;
  } cases[] = {{"元", "元", 1},
               {"万元", "万元", 10000},
               {"百万元", "百万元", 1000000},
               {"千万元", "千万元", 10000000},
               {"万百元", "百万元", 1000000},
               {"单位:十亿元", "十亿元", 1000000000},
               {"千百元", "千元", 100000},
               {"人民币元", "元", 1}};
  for (const Case &c : cases) {
    EXPECT_EQ(NormalizeMoneyUnit(c.unit), c.normalised) << c.unit;
    EXPECT_DOUBLE_EQ(MoneyUnitMultiplier(c.unit), c.multiplier) << c.unit;
  }
  // Normalising falls back to 元 for a text without it, where the multiplier throws.
  EXPECT_EQ(NormalizeMoneyUnit("吨"), "元");
  try {
    MoneyUnitMultiplier("万吨");
    ADD_FAILURE() << "a unit without 元";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, NotMoneyUnitText);
  }
  // 25000 x 1 / 10000 = 2.5; the next one is 2 x 10000000 / 10000 = 2000.
  EXPECT_DOUBLE_EQ(ConvertAmount("元", "万元", 25000), 2.5);
  EXPECT_DOUBLE_EQ(ConvertAmount("单位：千万元", "万元", 2), 2000);
  // Equal texts are not looked at.
  EXPECT_DOUBLE_EQ(ConvertAmount("吨", "吨", 7), 7);
}

TEST(ChangeLogQuery, KeysAndTheThresholdFollowTheCondition) {
  // The period is padded to 8 characters and the code to the given width of 4. A unit search ends
  // with unit type 0, a user search does not. A blank code leaves the period alone, which matches
  // units whatever their code.
  EXPECT_EQ(ChangeLogQueryKey("202301", "A1", clUnitCode, 4), "202301  A1  0");
  EXPECT_EQ(ChangeLogQueryKey("202301--", "A1", clChangingUser, 4), "202301--A1  ");
  EXPECT_EQ(ChangeLogQueryKey("202301--", "  ", clUnitCode, 4), "202301--");

  TChangeLogFilter filter;
  filter.ReportName = "r1";
  filter.LabelUnit = "万元";
  // The limit is 1 in the window's unit 万元, and the change is converted before it is compared. It
  // must be larger than the limit, not equal to it.
  ReadChangeLogThreshold(true, " 1 ", filter);
  EXPECT_TRUE(filter.ThresholdOn);
  struct Case {
    const char *reportUnit;
    const char *oldValue, *newValue, *rpf;
    bool shown;
  } cases[] = {
      {"元", "0", "10001", "R1", true},      // over 10000 元
      {"元", "20000", "10000", "R1", false}, // exactly 1 万元
      {"元", "x", "10001", "R1", true},      // no number counts as 0
      {"元", "0", "10001", "R2", false},     // another report
      {"千万元", "0", "0.2", "R1", true},    // 200 万元
      {"吨", "0", "2", "R1", true},          // the window's unit: 2 万元
      {"吨", "0", "0.5", "R1", false},
  };
  for (const Case &c : cases) {
    filter.ReportUnit = c.reportUnit;
    EXPECT_EQ(ChangeLogRecordShown(filter, c.oldValue, c.newValue, c.rpf), c.shown)
        << c.reportUnit << " " << c.newValue;
  }
  // The unit list is never filtered by amount; a text that is no number
  // switches the threshold off.
  filter.UnitListReport = true;
  filter.ReportUnit = "元";
  EXPECT_TRUE(ChangeLogRecordShown(filter, "0", "1", "r1"));
  filter.UnitListReport = false;
  ReadChangeLogThreshold(true, "1.2.3", filter);
  EXPECT_FALSE(filter.ThresholdOn);
  EXPECT_TRUE(ChangeLogRecordShown(filter, "0", "1", "r1"));
}

// The reader ranges the log by the condition's tag while the task's own
// log table stays open on another engine.
TEST(ChangeLogQuery, TheReaderListsARangeOfTheLogTheTaskKeepsOpen) {
  testsupport::TempDir dir;
  xbase::Code4 engine;
  TUpdatelogTable log(engine);
  log.CodeWidth = 4;
  log.TableName = ChangeLogFileName(fs::FromNative(dir.path().string()));
  log.Open();
  struct Row {
    const char *bbq, *unit, *btype, *reg, *rpf, *value;
  } rows[] = {{"202301--", "A1", "0", "R9", "R1", "1"},
              {"202301--", "A1", "9", "R9", "R1", "2"},
              {"202301--", "B1", "0", "R8", "R1", "3"},
              {"202302--", "A1", "0", "R9", "R1", "4"},
              {"202301--", "A1", "0", "R8", "R2", "5"}};
  for (const Row &r : rows) {
    log.BeginAppend();
    log.SetChangeLogBbq(r.bbq);
    log.SetChangeLogUserId(r.unit);
    log.SetChangeLogBtype(r.btype);
    log.SetChangeLogRegId(r.reg);
    log.SetChangeLogRpf(r.rpf);
    log.SetChangeLogValue(r.value);
    log.SetChangeLogOldValue("0");
    log.SetChangeLogUpdateTime(rtl::EncodeDateTime(2023, 1, 2, 3, 4, 5, 0));
    log.Post();
  }
  log.Flush();

  TChangeLogReader reader;
  reader.Open(log.TableName, 4);
  TChangeLogFilter filter;
  filter.ReportName = "R1";
  // Joins the values of the rows found, so one string shows which rows came back and in which
  // order. For 202301-- the value 4 is in another period and 5 in another report, so neither
  // appears.
  auto values = [&](const char *code, TChangeLogCondition condition) {
    std::string text;
    for (const TChangeLogRow &row : reader.Query("202301--", code, condition, filter))
      text += row.Value;
    return text;
  };
  EXPECT_EQ(values("", clUnitCode), "123");
  EXPECT_EQ(values("A1", clUnitCode), "1"); // unit type "0" only
  EXPECT_EQ(values("R9", clChangingUser), "12");
  const std::vector<TChangeLogRow> one = reader.Query("202302--", "A1", clUnitCode, filter);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].RegId, "R9");
  EXPECT_EQ(one[0].UpdateTime, "2023-01-02 03:04:05");

  // The temporary stream closes at the end of the statement, so the bytes are written before Open
  // reads them. The reader still has the good log open here; the failed call leaves it closed.
  std::ofstream(dir.path() / "bad.dbf") << "not a table";
  try {
    reader.Open(fs::FromNative((dir.path() / "bad.dbf").string()), 4);
    ADD_FAILURE() << "opened a damaged log";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, CannotConnectDatabaseText);
  }
  EXPECT_FALSE(reader.IsOpen());
}

} // namespace
} // namespace units
