// Text tests and conversions of the design program and its constant
// tables: field names and code texts, the pinyin initials a field name is
// proposed from, data type and statistics function names, sheet and period
// kind names. Each routine is a pure function over GBK texts.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace designer::common {

inline constexpr std::array<const char *, 7> SystemFieldNames = {
    "USERID", "USERNAME", "YEAR", "MONTH", "DAY", "JIDU", "WEEK"};
inline constexpr std::array<const char *, 2> BooleanTexts = {"false", "true"};
inline constexpr std::array<const char *, 10> PeriodKindNames = {
    "年报", "月报", "季报", "半年报", "半月报", "旬报", "周报", "日报", "任意时间报", "五日报"};
inline constexpr std::array<const char *, 9> SheetKindNames = {
    "基本表",   "变长表",   "固定统计分析表", "",      "信息表",
    "清单列表", "横向列表", "浮动分析表",     "视图表"};
inline constexpr std::array<const char *, 9> SheetKindIds = {
    "basic",      "planar",           "RPType_FormatCal", "RPType_Cal",
    "xxb",        "RpType_QueryList", "RpType_HoriList",  "RpType_FloatFormatCal",
    "RpType_View"};
inline constexpr std::array<const char *, 2> SheetSubFolders = {"", "xxb\\"};
extern const std::array<const char *, 10> PeriodFormatHelp;

struct TStatFunction {
  const char *code;
  const char *name;
};
inline constexpr std::array<TStatFunction, 8> StatFunctions = {{{"SUM", "求和"},
                                                                {"AVE", "平均值"},
                                                                {"MAX", "最大值"},
                                                                {"MIN", "最小值"},
                                                                {"BFB", "百分比"},
                                                                {"JS", "计数"},
                                                                {"PM1", "升序排名"},
                                                                {"PM2", "降序排名"}}};

// The project tree's image of a sheet kind (3 for a kind above 8).
int SheetKindImage(int kind);

// Not empty, read by the integer conversion, and after an optional "-"
// only the digits 0-9.
bool IsIntegerDigits(std::string_view text);
// Not empty, no "E" or "e", read as a floating-point number.
bool IsPlainNumber(std::string_view text);
bool IsDigitOrDot(char c);
// A-Z, a-z, "_" or a byte above 126.
bool IsNameChar(char c);
bool HasHighBytes(std::string_view text);

// A letter first, then letters, digits and "_"; at most 30 characters.
bool IsValidFieldName(std::string_view text);
// "" for a valid field name, else the message naming it.
std::string FieldNameError(std::string_view text);
// 1 to 20 characters, none of " ' ( ) * + / < = > \ ~, and at least one
// character that is not a digit.
bool IsValidCodeText(std::string_view text);
// A code text of single-byte characters 0-9, A-Z, a-z and "_", not a number
// and not starting with a digit.
bool IsValidIdentifier(std::string_view text);
bool IsSystemFieldName(std::string_view name);
// The system field names of the text's "%name%" pairs, in order, joined by
// the byte 2.
std::string ListPercentSystemFields(std::string_view text);

// The upper-case initials of the readings of GB 2312 level-1 characters,
// letters and digits kept, "(...)" parts and everything else dropped.
std::string PinyinInitials(std::string_view text);
// A proposed field name for a cell title: its initials' name characters in
// upper case, "F" in front of a leading digit or ".", at most 30.
std::string MakeFieldName(std::string_view title);

std::string DataTypeName(char letter);
int DataKindIndex(char letter);
bool IsBasicDataType(char letter);
// The names of the letters L, I, N, C, D present in the set, joined by "、".
std::string DataKindsText(std::string_view letters);
// Horizontal alignment 0 left, 1 centre, 2 right as the cell layout's code.
int AlignmentCode(int horizontal);

// The index of a statistics function name (empty gives 0); -1 when none.
int StatIndexOfName(std::string_view name);
// "Unkown" when no name matches.
std::string StatCodeOfName(std::string_view name);
// Letter case counts; -1 when none.
int StatIndexOfCode(std::string_view code);
// "a", name, "b" joined by the byte 2 as "<code>(a,b)" or "<code>(a)".
std::string FormatStatCall(std::string_view text);

} // namespace designer::common
