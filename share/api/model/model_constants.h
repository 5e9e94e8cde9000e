// Names and word lists shared by the task model and the programs, so that
// stored texts, combo boxes and property sheets use the same words.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace taskmodel {

// File and settings names. They hold the values below from program start;
// InitFileNameConstants writes those values again (callers that open
// another task for a moment call it before and after).
extern std::string TaskFileName;    // "TASK.PRJ"
extern std::string TaskFolderExt;   // ".QRP"
extern std::string ReportFileExt;   // ".RPF"
extern bool UseTextTaskFormat;      // false: task files are binary
extern std::string ProductRegKey;   // "Software\Corvane\Quillmark\"
extern std::string TaskListRegKey;  // "SOFTWARE\Corvane\Qorv\TaskLists"
extern std::string TaskIniName;     // "task.ini"
extern std::string UnitInfoIniName; // "Userinfo.ini"
void InitFileNameConstants();

// Special query-by-example conditions.
inline constexpr std::array<const char *, 6> QbeSpecialWords = {
    "CHECKQBE", "CheckTag", "UPIDEXIST", "BTYPE=0", "USERLIST", "WCheckTag"};
// Sub-unit, period and same-period-of-past-years dimensions of analyses.
inline constexpr std::array<const char *, 6> OlapSpecialWords = {
    "[下级单位]", "[报表期]", "下级单位", "报表期", "[历年同期]", "历年同期"};
// Boolean values in key=value texts and stored cell properties.
inline constexpr std::array<const char *, 2> BooleanWords = {"false", "true"};
inline constexpr std::array<const char *, 2> YesNoWords = {"否", "是"};
inline constexpr std::array<const char *, 2> ZeroOneWords = {"0", "1"};
// Display forms of logical cells: true text, false text.
inline constexpr std::array<const char *, 5> LogicalDisplayPairs = {"是,否", "真,假", "正确,错误",
                                                                    "√,×", "yes,no"};
// Display forms of date cells, filled by FormatBbqDate.
inline constexpr std::array<const char *, 7> DateDisplayFormats = {
    "YYYY年MM月DD日", "YYYY年MM月", "MM月DD日",  "YYYY-MM-DD",
    "YYYY.MM.DD",     "MM-DD-YYYY", "MM/DD/YYYY"};
// How an embedded document or picture is fitted into its cell.
inline constexpr std::array<const char *, 4> DocumentFitModes = {
    "保持文档原样", "中线对齐", "按文档比例缩放", "按表元大小缩放"};
// How a cell bound to a code group shows its value.
inline constexpr std::array<const char *, 6> CodeDisplayModes = {
    "代码", "文字", "代码文字", "文字代码", "代码(文字)", "文字(代码)"};
// Aggregates of list queries and cell pickers.
inline constexpr std::array<const char *, 9> AggregateNames = {
    "求和", "平均值", "计数", "最大值", "最小值", "平均差", "方差", "标准差", "百分比"};
// Picture files looked for beside the program.
inline constexpr std::array<const char *, 5> PictureFileExts = {".jpg", ".jpeg", ".gif", ".bmp",
                                                                ".emf"};

// The position of an aggregate name; 0 (the sum) when it is not listed.
int AggregateIndex(std::string_view name);

} // namespace taskmodel
