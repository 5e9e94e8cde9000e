// Date-time values of the run-time library: a TDateTime is a double
// counting days from 1899-12-30, with the time of day as its fraction
// (for dates before 1899-12-30 the fraction still counts forward from
// midnight: -1.25 is 1899-12-29 06:00).
//
// Texts use the system's one fixed form ("yyyy-mm-dd", "hh:nn:ss", Chinese
// month and day names), never the machine's locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;

bool IsLeapYear(int year);
// Days in a month (1..12) of a year; 0 for a month out of range.
int DaysInAMonth(int year, int month);
int DaysInMonth(TDateTime date);

bool TryEncodeDate(int year, int month, int day, TDateTime &date);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &time);
// Raise EConvertError for values out of range (years 1..9999).
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
// Decoding, DayOfWeek and FormatDateTime raise EConvertError for a value
// outside 0001-01-01 .. 9999-12-31 (or NaN).
void DecodeDate(TDateTime date, int &year, int &month, int &day);
void DecodeTime(TDateTime time, int &hour, int &min, int &sec, int &msec);
void DecodeDateTime(TDateTime value, int &year, int &month, int &day, int &hour, int &min, int &sec,
                    int &msec);

// Local time of the machine.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime date);
// Adds months, keeping the day where the month has it and the last day of
// the month otherwise; the time of day is kept.
TDateTime IncMonth(TDateTime date, int months = 1);

// Patterns (letters in either case): y/yy two-digit year, yyyy four
// digits; m/mm month, mmm/mmmm its name; d/dd day, ddd/dddd day name,
// ddddd/dddddd short/long date; h/hh hour; n/nn minute (m/mm right after an
// h also means minutes); s/ss second; z/zzz milliseconds; t/tt short/long
// time; c date and, when not midnight, time; am/pm, a/p, ampm for a
// 12-hour clock; "/" and ":" the separators "-" and ":"; text in single or
// double quotes as it is.
std::string FormatDateTime(std::string_view format, TDateTime value);
std::string DateToStr(TDateTime date);      // "yyyy-mm-dd"
std::string TimeToStr(TDateTime time);      // "hh:nn:ss"
std::string DateTimeToStr(TDateTime value); // date, and time unless midnight
// "1小时2分3秒": whole seconds as hours, minutes and seconds, parts that are 0
// left out, empty below one second. Hours are not wrapped: 61 hours say so.
// AllParts writes every part, zero included ("0小时3分25秒"), as the running
// clocks of wait windows show it.
enum class DurationParts { NonZero, AllParts };
std::string DurationText(std::int64_t milliseconds, DurationParts parts = DurationParts::NonZero);

// Dates as "yyyy-mm-dd", "yyyy/mm/dd" (month and day may have one digit,
// a two-digit year is taken within 50 years of today) or "yyyymmdd";
// surrounding blanks are ignored.
bool TryStrToDate(std::string_view text, TDateTime &date);
TDateTime StrToDate(std::string_view text); // raises EConvertError
TDateTime StrToDateDef(std::string_view text, TDateTime def);
// Times as "hh:nn", "hh:nn:ss" or "hh:nn:ss.zzz".
bool TryStrToTime(std::string_view text, TDateTime &time);
TDateTime StrToTime(std::string_view text);
// A date, optionally followed by blanks and a time.
bool TryStrToDateTime(std::string_view text, TDateTime &value);
TDateTime StrToDateTime(std::string_view text);
TDateTime StrToDateTimeDef(std::string_view text, TDateTime def);

} // namespace rtl
