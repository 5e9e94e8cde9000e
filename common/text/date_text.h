// Date texts of the common library: the many ways users and old files write
// a date reduced to "YYYYMMDD", and the small conversions around it.
#pragma once

#include "platform/rtl/date_time.h"

#include <string>
#include <string_view>

namespace common {

// "2006年1月2日", "06-1-2", "2006/1/2", "2006-01-02 13:04:05", "20060102"
// -> "20060102"; blanks around the text are ignored, and a text of blanks
// gives an empty result. One-digit years get "200" in
// front, two-digit years "19" (30 and above) or "20"; an empty or "00"
// month or day becomes "01".
std::string NormalizeDateText(std::string_view text);
// The date of NormalizeDateText; raises the conversion error for an
// impossible date or unreadable text.
rtl::TDateTime DateTextToDate(std::string_view text);
// "yyyy-MM-dd" optionally followed by a blank and "hh:mm:ss.zzz"; an empty
// text, or one beginning with a control character, gives the current date
// and time. Raises the conversion error for unreadable text.
rtl::TDateTime ParseDateTimeText(std::string_view text);
// Characters 1-4, 5-6 and 7-8 of the text's digits.
void SplitDateDigits(std::string_view text, std::string &year, std::string &month,
                     std::string &day);
// Today's year, month and day, each replaced by the part of SplitDateDigits
// that is a valid number.
void DecodeDateText(std::string_view text, int &year, int &month, int &day);
// year + separator + two-digit month + separator + two-digit day.
std::string EncodeDateText(int year, int month, int day, std::string_view separator);

} // namespace common
