/*
 * Reduces loosely written dates to eight digits and converts between digits, calendar parts and
 * date values. NormalizeDateText turns the marks into dashes, cuts the parts and pads them;
 * DateTextToDate relies on those fixed widths to slice them again. SplitDateDigits and
 * DecodeDateText instead count digits by place, without normalizing.
 */
#include "common/text/date_text.h"

#include "common/text/numeral_text.h"
#include "common/text/text_routines.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace common {

std::string NormalizeDateText(std::string_view text) {
  // Fixed-width fields come padded with blanks; a blank inside the text is a
  // separator, one around it is none.
  std::string s = rtl::Trim(text);
  if (s.empty())
    return std::string();
  // The order matters: 日 becomes a blank, which the later blank entry turns into a dash, as it
  // does the blank before a time.
  static const char *const kMarks[][2] = {{"年", "-"}, {"月", "-"}, {"日", " "}, {"时", ":"},
                                          {"分", ":"}, {"秒", " "}, {".", "-"},  {"\t", "-"},
                                          {" ", "-"},  {"/", "-"}};
  for (const auto &mark : kMarks)
    s = ReplaceAllText(s, mark[0], mark[1]);
  // Lets "20060102日" pass as unseparated; with its last dash kept, all eight digits would be cut
  // as the year.
  s = StripSuffix(s, "-");

  std::string year, month, day;
  if (s.find('-') == std::string::npos) {
    year = s.substr(0, 4);
    month = s.size() > 4 ? s.substr(4, 2) : std::string();
    day = s.size() > 6 ? s.substr(6, 2) : std::string();
  } else {
    year = CutFirstToken(s, "-");
    month = CutFirstToken(s, "-");
    day = CutFirstToken(s, "-"); // a time that follows is ignored
  }
  if (year.size() == 1)
    year = "200" + year;
  else if (year.size() == 2)
    year = (rtl::StrToIntDef(year, 0) >= 30 ? "19" : "20") + year;
  FixWidthRight(year, 4, '0');
  FixWidthRight(month, 2, '0');
  FixWidthRight(day, 2, '0');
  // Tested after padding, so an empty part and "0" both arrive here as "00".
  if (month == "00")
    month = "01";
  if (day == "00")
    day = "01";
  return year + month + day;
}

rtl::TDateTime DateTextToDate(std::string_view text) {
  const std::string digits = NormalizeDateText(text);
  if (!IsDigitsOnly(digits))
    return rtl::StrToDate(text); // raises the date routines' "not a valid date"
  return rtl::EncodeDate(rtl::StrToInt(digits.substr(0, 4)), rtl::StrToInt(digits.substr(4, 2)),
                         rtl::StrToInt(digits.substr(6, 2)));
}

rtl::TDateTime ParseDateTimeText(std::string_view text) {
  // The cast keeps GBK lead bytes, negative where char is signed, from passing for control
  // characters.
  if (text.empty() || static_cast<unsigned char>(text[0]) < ' ')
    return rtl::Now();
  return rtl::StrToDateTime(text);
}

void SplitDateDigits(std::string_view text, std::string &year, std::string &month,
                     std::string &day) {
  std::string digits;
  for (char c : text)
    if (IsDecimalDigit(c))
      digits += c;
  // Places are fixed, so months and days need two digits: "2006-01-02" gives 2006, 01 and 02.
  year = digits.substr(0, 4);
  month = digits.size() > 4 ? digits.substr(4, 2) : std::string();
  day = digits.size() > 6 ? digits.substr(6, 2) : std::string();
}

void DecodeDateText(std::string_view text, int &year, int &month, int &day) {
  rtl::DecodeDate(rtl::Date(), year, month, day);
  std::string y, m, d;
  SplitDateDigits(text, y, m, d);
  // Parts that are no number leave today's: "200603" keeps today's day.
  int v = 0;
  if (rtl::TryStrToInt(y, v))
    year = v;
  if (rtl::TryStrToInt(m, v))
    month = v;
  if (rtl::TryStrToInt(d, v))
    day = v;
}

std::string EncodeDateText(int year, int month, int day, std::string_view separator) {
  std::string m = std::to_string(month);
  std::string d = std::to_string(day);
  FixWidthRight(m, 2, '0');
  FixWidthRight(d, 2, '0');
  return std::to_string(year) + std::string(separator) + m + std::string(separator) + d;
}

} // namespace common
