/*
 * Runs a caption search over the task's report sheets and builds the lines that show the hits. The
 * flag byte steers everything: it picks the report kinds, the case handling and whether the whole
 * caption must match. SearchIndicators walks the sheets SearchedReports gathered, lets the
 * callback hear each main cell and may be stopped by it, returning what was found so far.
 */
#include "totals/indicators/indicator_search.h"

#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace totals {

// The cast to unsigned keeps bytes of Chinese characters, which may be negative as char, from
// counting as blanks.
std::string SearchTextRefusal(const std::string &text) {
  // Blanks and control characters alone are nothing to look for.
  for (char c : text)
    if (static_cast<unsigned char>(c) > ' ')
      return {};
  return SearchTextMissingText;
}

// Switching off the last kind puts it back: 4 with bit 4 gives 0, so 4 returns, while 12 with bit
// 4 gives 8.
std::uint8_t ToggleSearchKind(std::uint8_t flags, std::uint8_t bit) {
  flags ^= bit;
  if ((flags & (soDataReports | soAnalysisReports)) == 0)
    flags |= bit;
  return flags;
}

std::string IndicatorNotFoundText(const std::string &text) {
  return "找不到\"" + text + "\"";
}

namespace {

std::vector<taskmodel::TReport *> SearchedReports(taskmodel::TTask &task, std::uint8_t flags) {
  std::vector<taskmodel::TReport *> reports;
  if (flags & soDataReports)
    for (int i = 0; i < task.DataReports.Count(); ++i)
      if (taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i)))
        reports.push_back(report);
  // Other reports that are not analysis reports are left out here.
  if (flags & soAnalysisReports)
    for (int i = 0; i < task.OtherReports.Count(); ++i)
      if (taskmodel::TReport *report = taskmodel::FileReportOf(task, task.OtherReports.Name(i));
          report && report->IsAnalysisReport())
        reports.push_back(report);
  return reports;
}

} // namespace

std::vector<TIndicatorHit> SearchIndicators(taskmodel::TTask &task, const std::string &text,
                                            std::uint8_t flags,
                                            const std::function<bool(const std::string &)> &place) {
  std::vector<TIndicatorHit> hits;
  const bool matchCase = flags & soMatchCase;
  const std::string wanted = matchCase ? text : gbk::UpperCase(text);
  for (taskmodel::TReport *report : SearchedReports(task, flags)) {
    const std::string title = report->TitleByMode(2);
    const std::string label = report->Name + (title.empty() ? "" : "(" + title + ")");
    for (int row = 0; row < report->RowCount; ++row)
      for (int col = 0; col < report->ColCount; ++col) {
        // A merged area is visited once, at its main cell.
        if (!report->IsMainCellAt(row, col))
          continue;
        taskmodel::TCell *cell = report->CellAt(row, col);
        taskmodel::TMainCell *main = cell ? cell->LinkedMaincell() : nullptr;
        if (!main)
          continue;
        // Called before the data check, so label cells are announced too.
        if (place && !place(label + main->FullName()))
          return hits;
        taskmodel::TDataCell *data = main->Kind == taskmodel::ckData ? main->DataCell() : nullptr;
        if (!data || data->DetailName.empty())
          continue;
        const std::string caption = matchCase ? data->DetailName : gbk::UpperCase(data->DetailName);
        const std::size_t at = gbk::Find(caption, wanted);
        if ((flags & soWholeWord) ? caption != wanted : at == std::string::npos)
          continue;
        const std::string head = main->FullName() + IndicatorLineText;
        // The offset is found in the possibly upper-cased caption but applied to the original,
        // which relies on UpperCase keeping byte lengths.
        hits.push_back({report->Name, main->CellName(), head + data->DetailName, head.size() + at,
                        text.size()});
      }
  }
  return hits;
}

} // namespace totals
