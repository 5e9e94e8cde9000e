// Looking for an indicator by words of its caption ("指标搜索") across the
// task's report sheets, without a window: the options, the refusals of
// the options dialog, and the run that lists every data cell whose
// caption holds (or, with "全字匹配", is) the text.
//
// A line reads "<REPORT->CELL>:指标名称:<caption>"; the match drawn in bold
// is the one in the caption, even when the cell's name holds the text too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace taskmodel {
class TTask;
}

namespace totals {

inline constexpr const char *IndicatorSearchCaption = "指标搜索";
inline constexpr const char *IndicatorResultCaption = "指标查询结果";
inline constexpr const char *SearchTextMissingText = "必须要指定查找文字!";
inline constexpr const char *IndicatorLineText = ":指标名称:";

enum : std::uint8_t {
  soWholeWord = 1,
  soMatchCase = 2,
  soDataReports = 4,
  soAnalysisReports = 8,
};

struct TIndicatorHit {
  std::string ReportName;
  std::string CellName; // of the main cell
  std::string Line;
  std::size_t Position = 0; // of the match within the line, in bytes
  std::size_t Length = 0;
};

// Empty when the text may be searched for.
std::string SearchTextRefusal(const std::string &text);
// The flags after the report kind `bit` was switched: one of the two kinds
// always stays.
std::uint8_t ToggleSearchKind(std::uint8_t flags, std::uint8_t bit);
// The message of a search that found nothing.
std::string IndicatorNotFoundText(const std::string &text);

// The data reports with bit 4, then the analysis reports with bit 8, in
// the task's order, searched row by row. `place` hears the place searched
// before each cell and ends the run when it answers false.
std::vector<TIndicatorHit>
SearchIndicators(taskmodel::TTask &task, const std::string &text, std::uint8_t flags,
                 const std::function<bool(const std::string &place)> &place = {});

} // namespace totals
