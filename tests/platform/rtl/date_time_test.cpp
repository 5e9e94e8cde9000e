#include "platform/rtl/date_time.h"

#include <cmath>
#include <gtest/gtest.h>

#include "platform/rtl/exception.h"

namespace {

using namespace rtl;

TEST(DateTime, DayCountAndCalendar) {
  struct Case {
    int y, m, d;
    double days;
    int dayOfWeek;
  } cases[] = {
      {1899, 12, 30, 0, 7},  {1899, 12, 31, 1, 1},    {1900, 1, 1, 2, 2},
      {1900, 3, 1, 61, 5},   {2000, 2, 29, 36585, 3}, {2024, 1, 15, 45306, 2},
      {1899, 12, 29, -1, 6}, {1, 1, 1, -693593, 2},   {9999, 12, 31, 2958465, 6},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
    int y, m, d;
    DecodeDate(c.days, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.days;
    EXPECT_EQ(DayOfWeek(c.days), c.dayOfWeek) << c.days;
  }
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_EQ(DaysInAMonth(2023, 2), 28);
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(EncodeDate(2024, 4, 10)), 30);

  TDateTime t = 0;
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, t));
  EXPECT_FALSE(TryEncodeDate(2024, 13, 1, t));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, t));
  EXPECT_THROW(EncodeDate(2024, 4, 31), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  // Corrupt values give a message, never an overflow.
  for (double bad : {1e300, -1e9, std::nan("")}) {
    int y, m, d;
    EXPECT_THROW(DecodeDate(bad, y, m, d), EConvertError) << bad;
    EXPECT_THROW(FormatDateTime("yyyy", bad), EConvertError) << bad;
  }
}

TEST(DateTime, TimeOfDay) {
  TDateTime v = EncodeDateTime(2024, 3, 5, 13, 4, 5, 678);
  int y, mo, d, h, n, s, z;
  DecodeDateTime(v, y, mo, d, h, n, s, z);
  EXPECT_EQ(y, 2024);
  EXPECT_EQ(mo, 3);
  EXPECT_EQ(d, 5);
  EXPECT_EQ(h, 13);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(s, 5);
  EXPECT_EQ(z, 678);
  // Before the day zero the fraction still counts forward from midnight.
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  DecodeDateTime(-1.25, y, mo, d, h, n, s, z);
  EXPECT_EQ(d, 29);
  EXPECT_EQ(h, 6);
  // A fraction a hair below midnight rounds to the next day, never 24:00.
  DecodeDateTime(1.0 - 1e-12, y, mo, d, h, n, s, z);
  EXPECT_EQ(d, 31);
  EXPECT_EQ(h, 0);

  TDateTime now = Now();
  EXPECT_GT(now, EncodeDate(2020, 1, 1));
  EXPECT_EQ(Date(), std::trunc(Date()));
  EXPECT_GE(Time(), 0.0);
  EXPECT_LT(Time(), 1.0);
}

TEST(DateTime, IncMonthClampsTheDay) {
  struct Case {
    int y, m, d, months, ry, rm, rd;
  } cases[] = {
      {2024, 1, 31, 1, 2024, 2, 29},    {2023, 1, 31, 1, 2023, 2, 28},
      {2024, 3, 31, -1, 2024, 2, 29},   {2024, 12, 15, 1, 2025, 1, 15},
      {2024, 1, 15, -13, 2022, 12, 15}, {2024, 5, 31, 12, 2025, 5, 31},
  };
  for (const Case &c : cases) {
    TDateTime r = IncMonth(EncodeDate(c.y, c.m, c.d), c.months);
    EXPECT_EQ(r, EncodeDate(c.ry, c.rm, c.rd))
        << c.y << "-" << c.m << "-" << c.d << " " << c.months;
  }
  TDateTime withTime = EncodeDateTime(2024, 1, 31, 10, 30, 0, 0);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", IncMonth(withTime, 1)), "2024-02-29 10:30");
}

TEST(DateTime, FormatDateTimePatterns) {
  TDateTime v = EncodeDateTime(2024, 3, 5, 13, 4, 5, 7);
  struct Case {
    const char *format;
    const char *text;
  } cases[] = {
      {"yyyy-mm-dd", "2024-03-05"},
      {"yy/m/d", "24-3-5"},
      {"y", "24"},
      {"YYYYMMDD", "20240305"},
      {"hh:nn:ss", "13:04:05"},
      {"h:n:s", "13:4:5"},
      {"hh:mm", "13:04"}, // mm right after an hour means minutes
      {"z", "7"},
      {"zzz", "007"},
      {"hh:nn:ss.zzz", "13:04:05.007"},
      {"mmm", "三月"},
      {"dddd", "星期二"},
      {"ddddd", "2024-03-05"},
      {"dddddd", "2024年3月5日"},
      {"yyyy'年'mm'月'dd'日'", "2024年03月05日"},
      {"yyyy年m月d日", "2024年3月5日"},
      {"\"Day\" d", "Day 5"},
      {"h am/pm", "1 pm"},
      {"hh AM/PM", "01 PM"},
      {"h a/p", "1 p"},
      {"h ampm", "1 下午"},
      {"t", "13:04"},
      {"tt", "13:04:05"},
      {"c", "2024-03-05 13:04:05"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FormatDateTime(c.format, v), c.text) << c.format;
  EXPECT_EQ(FormatDateTime("h am/pm", EncodeTime(0, 30, 0, 0)), "12 am");
  EXPECT_EQ(DateToStr(v), "2024-03-05");
  EXPECT_EQ(TimeToStr(v), "13:04:05");
  EXPECT_EQ(DateTimeToStr(v), "2024-03-05 13:04:05");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "2024-03-05");
}

TEST(DateTime, ReadingDateTexts) {
  const TDateTime d = EncodeDate(2024, 3, 5);
  for (const char *text : {"2024-03-05", "2024/03/05", "2024-3-5", "20240305", "  2024-03-05 "}) {
    TDateTime got = 0;
    EXPECT_TRUE(TryStrToDate(text, got)) << text;
    EXPECT_EQ(got, d) << text;
  }
  for (const char *text : {"", "2024-02-30", "2024-03/05", "2024.03.05", "2024-03", "05-03-2024x",
                           "2024030", "202403051", "abc", "2024-003-05"}) {
    TDateTime got = 0;
    EXPECT_FALSE(TryStrToDate(text, got)) << text;
  }
  EXPECT_THROW(StrToDate("2024-13-01"), EConvertError);
  EXPECT_EQ(StrToDateDef("bad", 7), 7);
  // Two-digit years land within fifty years of today.
  int y, m, dd;
  DecodeDate(StrToDate("24-03-05"), y, m, dd);
  EXPECT_EQ(y, 2024);

  EXPECT_DOUBLE_EQ(StrToTime("13:04"), EncodeTime(13, 4, 0, 0));
  EXPECT_DOUBLE_EQ(StrToTime("13:04:05.5"), EncodeTime(13, 4, 5, 500));
  EXPECT_THROW(StrToTime("25:00"), EConvertError);
  EXPECT_DOUBLE_EQ(StrToDateTime("2024-03-05 13:04:05.007"),
                   EncodeDateTime(2024, 3, 5, 13, 4, 5, 7));
  EXPECT_DOUBLE_EQ(StrToDateTime("2024-03-05"), d);
  EXPECT_EQ(StrToDateTimeDef("2024-03-0513:04", -1), -1);
  // What the text forms write reads back.
  TDateTime v = EncodeDateTime(2031, 12, 31, 23, 59, 58, 0);
  EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(v)), v);
}

TEST(DateTime, DurationsKeepWholeHours) {
  EXPECT_EQ(DurationText(3723000), "1小时2分3秒");
  EXPECT_EQ(DurationText(60000), "1分");
  EXPECT_EQ(DurationText(999), "");
  EXPECT_EQ(DurationText(61LL * 3600 * 1000), "61小时");
  // Running clocks write every part.
  EXPECT_EQ(DurationText(205000, DurationParts::AllParts), "0小时3分25秒");
  EXPECT_EQ(DurationText(0, DurationParts::AllParts), "0小时0分0秒");
}

} // namespace
