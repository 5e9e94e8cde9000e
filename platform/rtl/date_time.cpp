/*
 * Converts between date values, civil fields and text. A value is a double: its whole part counts
 * days from 1899-12-30, and its fraction is the time of day, counted forward from midnight even
 * when the value is negative. Decoding goes through SplitDateTime, which refuses values out of
 * range, and encoding through TryEncodeDate and TryEncodeTime, which check each field.
 * FormatDateTime decodes once and lets FormatInto walk the format, while the text readers scan a
 * trimmed copy and must consume all of it.
 */
#include "platform/rtl/date_time.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <sys/time.h>

#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"

namespace rtl {

namespace {

const char *const kShortDateFormat = "yyyy-mm-dd";
// The quotes make FormatInto copy the characters between them as they stand.
const char *const kLongDateFormat = "yyyy'年'm'月'd'日'";
const char *const kShortTimeFormat = "hh:nn";
const char *const kLongTimeFormat = "hh:nn:ss";
const char kDateSeparator = '-';
const char kTimeSeparator = ':';
const char *const kMonthNames[12] = {"一月", "二月", "三月", "四月", "五月",   "六月",
                                     "七月", "八月", "九月", "十月", "十一月", "十二月"};
// Sunday comes first because DayOfWeek returns 1 for Sunday and the index is that number less one.
const char *const kDayNames[7] = {"星期日", "星期一", "星期二", "星期三",
                                  "星期四", "星期五", "星期六"};
const char *const kTimeAMString = "上午";
const char *const kTimePMString = "下午";

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long DaysFromCivil(long y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls at the very end. For 1970-01-01 this gives year 1969, day 306 of that year and a
  // final result of 0.
  y -= m <= 2;
  // Subtracting 399 first makes the division round down for negative years, which keeps yoe within
  // 0 to 399.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 Gregorian years hold 146097 days; 719468 is the distance from 0000-03-01 to 1970-01-01.
  return era * 146097 + static_cast<long>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years and 400-year eras.
void CivilFromDays(long z, int &year, int &month, int &day) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The divisions take out the leap days gathered so far, so that dividing by 365 gives the year
  // of the era, 0 to 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long y = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March as 0, so 10 and 11 are January and February, which the next line
  // moves into the following civil year.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

constexpr long kUnixDayOfZero = -25569; // 1899-12-30 counted from 1970-01-01

// The day number (whole part toward zero) and the milliseconds of the day
// (always counted forward from midnight).
void SplitDateTime(TDateTime value, long &dayNumber, long &msOfDay) {
  // Only 0001-01-01 .. 9999-12-31 are dates; anything else (a corrupt
  // value, NaN) gives a message rather than nonsense.
  if (!(value > -693594.0 && value < 2958466.0))
    throw EConvertError("无效的日期时间值");
  // Truncation rather than rounding down matters for negative values: -1.25 is day -1 with a
  // fraction of 0.25, that is 1899-12-29 06:00.
  double whole = std::trunc(value);
  dayNumber = static_cast<long>(whole);
  msOfDay = std::lround(std::fabs(value - whole) * MSecsPerDay);
  // A fraction just under one day can round up to a full day of milliseconds; it then becomes
  // midnight of the next day, so msOfDay stays below a day.
  if (msOfDay >= static_cast<long>(MSecsPerDay)) {
    msOfDay -= static_cast<long>(MSecsPerDay);
    ++dayNumber;
  }
}

} // namespace

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Returns 0 for a month outside 1 to 12, so that no day number fits it.
int DaysInAMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12)
    return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int DaysInMonth(TDateTime date) {
  int y, m, d;
  DecodeDate(date, y, m, d);
  return DaysInAMonth(y, m);
}

// On failure date is left untouched. Year 1 to 9999 matches the range SplitDateTime accepts.
bool TryEncodeDate(int year, int month, int day, TDateTime &date) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInAMonth(year, month))
    return false;
  // Subtracting the negative constant moves the origin to 1899-12-30: 1970-01-01 becomes 25569.
  date = static_cast<double>(
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
      kUnixDayOfZero);
  return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &time) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
    return false;
  // The result is a fraction of a day below 1; 06:00 gives 0.25.
  time = (((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime d;
  if (!TryEncodeDate(year, month, day, d))
    throw EConvertError("无效的日期参数");
  return d;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime t;
  if (!TryEncodeTime(hour, min, sec, msec, t))
    throw EConvertError("无效的时间参数");
  return t;
}

// Raises EConvertError if either half is invalid. 1899-12-29 06:00 is -1 less 0.25, or -1.25,
// which SplitDateTime takes apart again.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
  TDateTime d = EncodeDate(year, month, day);
  TDateTime t = EncodeTime(hour, min, sec, msec);
  // Before 1899-12-30 the time still counts forward from midnight.
  return d >= 0 ? d + t : d - t;
}

// Raises EConvertError for a value out of range, before any of the outputs is set.
void DecodeDate(TDateTime date, int &year, int &month, int &day) {
  long dayNumber, ms;
  SplitDateTime(date, dayNumber, ms);
  CivilFromDays(dayNumber + kUnixDayOfZero, year, month, day);
}

void DecodeTime(TDateTime time, int &hour, int &min, int &sec, int &msec) {
  long dayNumber, ms;
  SplitDateTime(time, dayNumber, ms);
  msec = static_cast<int>(ms % 1000);
  ms /= 1000;
  sec = static_cast<int>(ms % 60);
  ms /= 60;
  min = static_cast<int>(ms % 60);
  hour = static_cast<int>(ms / 60);
}

// Both calls round the same value in SplitDateTime, so a time that rounds up to midnight gives the
// next day with 00:00:00.000, not the old day.
void DecodeDateTime(TDateTime value, int &year, int &month, int &day, int &hour, int &min, int &sec,
                    int &msec) {
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, min, sec, msec);
}

TDateTime Now() {
  struct timeval tv {};
  ::gettimeofday(&tv, nullptr);
  std::time_t secs = tv.tv_sec;
  struct tm lt {};
  ::localtime_r(&secs, &lt);
  // Local time. A leap second, reported as 60, is held at 59 because EncodeTime would refuse it.
  return EncodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min,
                        lt.tm_sec > 59 ? 59 : lt.tm_sec, static_cast<int>(tv.tv_usec / 1000));
}

TDateTime Date() {
  return std::trunc(Now());
}

TDateTime Time() {
  TDateTime n = Now();
  return n - std::trunc(n);
}

int DayOfWeek(TDateTime date) {
  long dayNumber, ms;
  SplitDateTime(date, dayNumber, ms);
  // 1970-01-01 was a Thursday (5).
  long unixDay = dayNumber + kUnixDayOfZero;
  // The remainder of a negative number is negative in C++, hence the added 7 and second remainder.
  // 1899-12-30 is day -25569: -25565 % 7 is -1, which becomes 6, Saturday.
  long w = ((unixDay + 4) % 7 + 7) % 7; // 0 = Sunday
  return static_cast<int>(w) + 1;
}

TDateTime IncMonth(TDateTime date, int months) {
  int y, m, d;
  DecodeDate(date, y, m, d);
  // Counts months from year 0 so that year carries come out of one division. 2024-01-31 plus one
  // month gives 24289: year 2024, month 2, and the day is cut to 29.
  long total = static_cast<long>(y) * 12 + (m - 1) + months;
  int ny = static_cast<int>(total >= 0 ? total / 12 : (total - 11) / 12);
  int nm = static_cast<int>(total - static_cast<long>(ny) * 12) + 1;
  int nd = d > DaysInAMonth(ny, nm) ? DaysInAMonth(ny, nm) : d;
  // Raises EConvertError when the shifted year leaves 1 to 9999.
  TDateTime result = EncodeDate(ny, nm, nd);
  int hh, nn, ss, zz;
  DecodeTime(date, hh, nn, ss, zz);
  TDateTime t = EncodeTime(hh, nn, ss, zz);
  return result >= 0 ? result + t : result - t;
}

// --- FormatDateTime -------------------------------------------------------------

namespace {

// The decoded value that nested FormatInto calls share; dayOfWeek is 1 for Sunday, and hasTime is
// false at exact midnight.
struct DateParts {
  int year, month, day, hour, min, sec, msec, dayOfWeek;
  bool hasTime;
};

// digits is a minimum width: 5 with two digits gives "05", while a longer number is written in
// full.
void AppendNumber(std::string &out, int value, int digits) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < digits)
    s.insert(0, static_cast<std::size_t>(digits - static_cast<int>(s.size())), '0');
  out += s;
}

// pos must not exceed s.size(), since the unsigned subtraction would wrap.
bool StartsWithNoCase(std::string_view s, std::size_t pos, std::string_view what) {
  return s.size() - pos >= what.size() && gbk::SameText(s.substr(pos, what.size()), what);
}

// Whether an am/pm marker follows an hour token (before the next hour
// token), which switches the hour to a 12-hour clock.
bool UsesTwelveHourClock(std::string_view f, std::size_t pos) {
  // Steps by whole GBK characters, as the second byte of one can have the value of an ASCII
  // letter. Quoted text is passed over, and the first unquoted "a" or "h" decides the answer.
  bool inQuotes = false;
  char quote = 0;
  for (std::size_t i = pos; i < f.size(); i += gbk::CharLen(f, i)) {
    char c = f[i];
    if (inQuotes) {
      if (c == quote)
        inQuotes = false;
      continue;
    }
    if (c == '\'' || c == '"') {
      inQuotes = true;
      quote = c;
    } else if (c == 'a' || c == 'A') {
      return StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") ||
             StartsWithNoCase(f, i, "ampm");
    } else if (c == 'h' || c == 'H') {
      return false;
    }
  }
  return false;
}

// Each pass takes one token and appends its text. depth is 0 for the caller's format and grows
// with each format that "c", "t" or a long "d" run expands to; the limit of 2 bounds the recursion
// even if one of those constants came to contain such a token.
void FormatInto(std::string &out, std::string_view f, const DateParts &p, int depth) {
  char lastToken = ' ';
  std::size_t i = 0;
  while (i < f.size()) {
    const char start = f[i];
    std::size_t n = gbk::CharLen(f, i);
    // A double-byte character is copied whole, so its second byte is not taken for a token.
    if (n == 2) {
      out.append(f.substr(i, 2));
      i += 2;
      continue;
    }
    ++i;
    char token = gbk::AsciiUpper(start);
    if (token >= 'A' && token <= 'Z') {
      // In "hh:mm" the "mm" means minutes. Only letters update lastToken, so the colon between
      // them does not break the link, but another letter token does.
      if (token == 'M' && lastToken == 'H')
        token = 'N';
      lastToken = token;
    }
    // Runs of the same letter, as written.
    auto countRun = [&] {
      // The first letter is already consumed, so counting starts at 1. The comparison is
      // case-sensitive: "yyYY" is two runs.
      int count = 1;
      while (i < f.size() && f[i] == start) {
        ++i;
        ++count;
      }
      return count;
    };
    switch (token) {
    case 'Y': {
      int count = countRun();
      // 2005 gives "05" for one or two letters and "2005" for three or more.
      if (count <= 2)
        AppendNumber(out, p.year % 100, 2);
      else
        AppendNumber(out, p.year, 4);
      break;
    }
    case 'M': {
      int count = countRun();
      // March gives "3" for "m", "03" for "mm" and the month's name for longer runs.
      if (count <= 2)
        AppendNumber(out, p.month, count);
      else
        out += kMonthNames[p.month - 1];
      break;
    }
    case 'D': {
      int count = countRun();
      // One or two letters give the day number, three or four the weekday name, five the short
      // date format and six or more the long one.
      if (count <= 2)
        AppendNumber(out, p.day, count);
      else if (count <= 4)
        out += kDayNames[p.dayOfWeek - 1];
      else if (depth < 2)
        FormatInto(out, count == 5 ? kShortDateFormat : kLongDateFormat, p, depth + 1);
      break;
    }
    case 'H': {
      int count = countRun();
      int h = p.hour;
      // i is already past this hour run; starting on it would meet its own "h" and answer false.
      // On the 12-hour clock 0 becomes 12 and 13 becomes 1.
      if (UsesTwelveHourClock(f, i)) {
        if (h == 0)
          h = 12;
        else if (h > 12)
          h -= 12;
      }
      AppendNumber(out, h, count > 2 ? 2 : count);
      break;
    }
    case 'N': {
      int count = countRun();
      AppendNumber(out, p.min, count > 2 ? 2 : count);
      break;
    }
    case 'S': {
      int count = countRun();
      AppendNumber(out, p.sec, count > 2 ? 2 : count);
      break;
    }
    case 'Z': {
      int count = countRun();
      // The count is the minimum width: 7 ms is "7" for "z" and "007" for "zzz".
      AppendNumber(out, p.msec, count > 3 ? 3 : count);
      break;
    }
    case 'T': {
      int count = countRun();
      if (depth < 2)
        FormatInto(out, count == 1 ? kShortTimeFormat : kLongTimeFormat, p, depth + 1);
      break;
    }
    case 'C': {
      countRun();
      if (depth < 2) {
        FormatInto(out, kShortDateFormat, p, depth + 1);
        // The time is added only when it is not exactly midnight, so a plain date prints without
        // one.
        if (p.hasTime) {
          out += ' ';
          FormatInto(out, kLongTimeFormat, p, depth + 1);
        }
      }
      break;
    }
    case 'A': {
      // i has moved past the "a", so matching the markers starts one byte back.
      std::size_t at = i - 1;
      bool pm = p.hour >= 12;
      if (StartsWithNoCase(f, at, "am/pm")) {
        // The letters are copied from the format itself, so "AM/PM" gives "PM" and "am/pm" gives
        // "pm".
        out.append(f.substr(pm ? at + 3 : at, 2));
        i = at + 5;
      } else if (StartsWithNoCase(f, at, "a/p")) {
        out += f[pm ? at + 2 : at];
        i = at + 3;
      } else if (StartsWithNoCase(f, at, "ampm")) {
        out += pm ? kTimePMString : kTimeAMString;
        i = at + 4;
      } else {
        out += start;
      }
      break;
    }
    case '/':
      out += kDateSeparator;
      break;
    case ':':
      out += kTimeSeparator;
      break;
    case '\'':
    case '"': {
      // Copies up to the matching quote, or to the end of the format when there is none. A byte
      // search is enough because quote characters lie below the range of GBK second bytes.
      std::size_t close = f.find(start, i);
      std::size_t end = close == std::string_view::npos ? f.size() : close;
      out.append(f.substr(i, end - i));
      i = close == std::string_view::npos ? f.size() : close + 1;
      break;
    }
    default:
      out += start;
      break;
    }
  }
}

} // namespace

// An empty format acts as "c". Raises EConvertError when the value is out of range.
std::string FormatDateTime(std::string_view format, TDateTime value) {
  DateParts p{};
  DecodeDateTime(value, p.year, p.month, p.day, p.hour, p.min, p.sec, p.msec);
  p.dayOfWeek = DayOfWeek(value);
  p.hasTime = p.hour != 0 || p.min != 0 || p.sec != 0 || p.msec != 0;
  std::string out;
  FormatInto(out, format.empty() ? std::string_view("c") : format, p, 0);
  return out;
}

std::string DateToStr(TDateTime date) {
  return FormatDateTime(kShortDateFormat, date);
}

std::string TimeToStr(TDateTime time) {
  return FormatDateTime(kLongTimeFormat, time);
}

std::string DateTimeToStr(TDateTime value) {
  return FormatDateTime("c", value);
}

// --- reading date texts -------------------------------------------------------------

namespace {

// Reads 1..maxDigits decimal digits at pos.
bool ReadNumber(std::string_view s, std::size_t &pos, int maxDigits, int &value, int &digits) {
  value = 0;
  digits = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && digits < maxDigits) {
    value = value * 10 + (s[pos] - '0');
    ++pos;
    ++digits;
  }
  // Fails when no digit was read or when another follows the allowed ones: "123" with a limit of 2
  // is refused rather than split. pos may have moved by then, so the scanners pass their own copy.
  return digits > 0 && !(pos < s.size() && s[pos] >= '0' && s[pos] <= '9');
}

int CurrentYear() {
  int y, m, d;
  DecodeDate(Now(), y, m, d);
  return y;
}

// Accepts eight digits in a row (20240315) or year, month and day with "-" or "/" between them.
// pos moves only on success.
bool ScanDate(std::string_view s, std::size_t &pos, TDateTime &date) {
  std::size_t p = pos;
  std::size_t digitsEnd = p;
  while (digitsEnd < s.size() && s[digitsEnd] >= '0' && s[digitsEnd] <= '9')
    ++digitsEnd;
  int year, month, day, digits;
  if (digitsEnd - p == 8) {
    auto num = [&](std::size_t at, std::size_t len) {
      int v = 0;
      for (std::size_t k = 0; k < len; ++k)
        v = v * 10 + (s[at + k] - '0');
      return v;
    };
    year = num(p, 4);
    month = num(p + 4, 2);
    day = num(p + 6, 2);
    p = digitsEnd;
  } else {
    if (!ReadNumber(s, p, 4, year, digits))
      return false;
    // Kept aside because the month and day reads overwrite digits.
    int yearDigits = digits;
    if (p >= s.size() || (s[p] != '-' && s[p] != '/'))
      return false;
    char sep = s[p++];
    // The second separator must equal the first, so "2024-3/15" is refused.
    if (!ReadNumber(s, p, 2, month, digits) || p >= s.size() || s[p] != sep)
      return false;
    ++p;
    if (!ReadNumber(s, p, 2, day, digits))
      return false;
    if (yearDigits <= 2) {
      // Two-digit years fall within 50 years either side of this year.
      int pivot = CurrentYear() - 50;
      // Puts the year in the pivot's century, then moves it up if it falls before the pivot. In
      // 2024 the pivot is 1974: "80" becomes 1980, while "24" becomes 1924 and then 2024.
      year += pivot / 100 * 100;
      if (year < pivot)
        year += 100;
    }
  }
  if (!TryEncodeDate(year, month, day, date))
    return false;
  pos = p;
  return true;
}

// Takes hours and minutes, then optional seconds and, only after seconds, an optional fraction.
// pos moves only on success.
bool ScanTime(std::string_view s, std::size_t &pos, TDateTime &time) {
  std::size_t p = pos;
  int hour, min, sec = 0, msec = 0, digits;
  if (!ReadNumber(s, p, 2, hour, digits) || p >= s.size() || s[p] != ':')
    return false;
  ++p;
  if (!ReadNumber(s, p, 2, min, digits))
    return false;
  if (p < s.size() && s[p] == ':') {
    ++p;
    if (!ReadNumber(s, p, 2, sec, digits))
      return false;
    if (p < s.size() && s[p] == '.') {
      ++p;
      if (!ReadNumber(s, p, 3, msec, digits))
        return false;
      // The fraction is decimal, so it is scaled to milliseconds: ".5" reads as 5 and becomes 500.
      // More than three digits are refused by ReadNumber.
      for (; digits < 3; ++digits)
        msec *= 10;
    }
  }
  if (!TryEncodeTime(hour, min, sec, msec, time))
    return false;
  pos = p;
  return true;
}

} // namespace

bool TryStrToDate(std::string_view text, TDateTime &date) {
  std::string s = Trim(text);
  std::size_t pos = 0;
  TDateTime d;
  // Anything left after the date makes the text invalid, and date then keeps its former value.
  if (!ScanDate(s, pos, d) || pos != s.size())
    return false;
  date = d;
  return true;
}

bool TryStrToTime(std::string_view text, TDateTime &time) {
  std::string s = Trim(text);
  std::size_t pos = 0;
  TDateTime t;
  if (!ScanTime(s, pos, t) || pos != s.size())
    return false;
  time = t;
  return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime &value) {
  std::string s = Trim(text);
  std::size_t pos = 0;
  TDateTime d, t = 0;
  // A text that does not start with a date is tried as a time alone, which gives a value on day
  // zero, 1899-12-30.
  if (!ScanDate(s, pos, d))
    return TryStrToTime(s, value);
  if (pos < s.size()) {
    std::size_t blanks = pos;
    while (blanks < s.size() && static_cast<unsigned char>(s[blanks]) <= ' ')
      ++blanks;
    // At least one blank or control character must part date and time; a "T" between them is
    // refused. A date with nothing after it keeps t at 0.
    if (blanks == pos)
      return false;
    pos = blanks;
    if (!ScanTime(s, pos, t) || pos != s.size())
      return false;
  }
  // Subtracts the time for days before 1899-12-30, as EncodeDateTime does.
  value = d >= 0 ? d + t : d - t;
  return true;
}

TDateTime StrToDate(std::string_view text) {
  TDateTime d;
  if (!TryStrToDate(text, d))
    throw EConvertError("\"" + std::string(text) + "\"不是有效的日期");
  return d;
}

TDateTime StrToDateDef(std::string_view text, TDateTime def) {
  TDateTime d;
  return TryStrToDate(text, d) ? d : def;
}

TDateTime StrToTime(std::string_view text) {
  TDateTime t;
  if (!TryStrToTime(text, t))
    throw EConvertError("\"" + std::string(text) + "\"不是有效的时间");
  return t;
}

TDateTime StrToDateTime(std::string_view text) {
  TDateTime v;
  if (!TryStrToDateTime(text, v))
    throw EConvertError("\"" + std::string(text) + "\"不是有效的日期时间");
  return v;
}

TDateTime StrToDateTimeDef(std::string_view text, TDateTime def) {
  TDateTime v;
  return TryStrToDateTime(text, v) ? v : def;
}

std::string DurationText(std::int64_t milliseconds, DurationParts parts) {
  const bool all = parts == DurationParts::AllParts;
  // Less than a full second gives an empty text unless all parts are wanted; then a negative
  // duration counts as 0 and every part shows zero.
  if (milliseconds < 1000 && !all)
    return std::string();
  const std::int64_t seconds = std::max<std::int64_t>(milliseconds, 0) / 1000;
  // Hours are not wrapped: a run of 61 hours says so.
  const std::int64_t hours = seconds / 3600;
  // 3661000 ms is 3661 seconds: 1 hour, 1 minute and 1 second. Without AllParts, parts that are
  // zero are left out, so 3600000 ms names only the hour.
  const std::int64_t minutes = seconds / 60 % 60;
  const std::int64_t secs = seconds % 60;
  std::string out;
  if (hours > 0 || all)
    out += std::to_string(hours) + "小时";
  if (minutes > 0 || all)
    out += std::to_string(minutes) + "分";
  if (secs > 0 || all)
    out += std::to_string(secs) + "秒";
  return out;
}

} // namespace rtl
