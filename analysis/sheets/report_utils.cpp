/*
 * Stateless helpers that work on whatever report, cell or string the caller passes in. Text
 * evaluation goes through the calculator in two steps, compile then evaluate, and the condition
 * test is built on top of it. The period stamp takes one text from the report's filter option and
 * writes it into the properties of head cells and grid labels. Missing cells, null reports and
 * empty expressions lead to a neutral result instead of an error.
 */
#include "analysis/sheets/report_utils.h"

#include <array>
#include <fstream>

#include "analysis/filters/filter_option.h"
#include "calc/task/task_calc.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/report_files/stream_blocks.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_labels.h"
#include "taskmodel/text/key_value_text.h"
#include "taskmodel/text/period_codes.h"

namespace analysis {

namespace {

// The index is the result of ReportTypeOfName, so the order of the words must stay as it is. The
// odd mix of cases matters too, because the comparison is exact.
constexpr std::array<const char *, 9> kReportTypeWords = {
    "basic",      "planar",           "RPType_FormatCal", "RPType_Cal",
    "xxb",        "RpType_QueryList", "RpType_HoriList",  "RpType_FloatFormatCal",
    "RpType_View"};

} // namespace

bool IsDataReportKind(int kind) {
  return kind == 0 || kind == 1;
}

bool IsStatReportKind(int kind) {
  return kind >= 2;
}

int ReportTypeOfName(std::string_view word) {
  for (std::size_t i = 0; i < kReportTypeWords.size(); ++i)
    if (word == kReportTypeWords[i])
      return static_cast<int>(i);
  return 0;
}

// `kind` is written only on success, so a caller's preset value survives every false return.
bool PeekRpfKind(const std::string &path, int &kind) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  // A zero-terminated name, a 32-bit integer, then the type byte.
  for (char c = 1; c != 0;)
    if (!in.get(c))
      return false;
  char head[5];
  if (!in.read(head, sizeof head))
    return false;
  // Only the low four bits of the fifth byte select the kind: 0x13 is looked up as 3.
  const int code = taskmodel::ReportKindOfCode(static_cast<std::uint8_t>(head[4]) & 0x0F);
  if (code < 0)
    return false;
  kind = code;
  return true;
}

std::string SafeFileName(std::string_view text) {
  std::string out(text);
  // Stepping by whole characters keeps the second byte of a double-byte character from being
  // tested, since it can equal "\" or "|". Each replacement is one byte for one byte, so the
  // length stays the same: "a:b" becomes "a_b".
  for (std::size_t i = 0; i < out.size(); i += gbk::CharLen(out, i))
    if (std::string_view("/\\ :*?|\"<>").find(out[i]) != std::string_view::npos)
      out[i] = '_';
  return out;
}

bool IsSafeFileName(std::string_view text) {
  return rtl::SameText(SafeFileName(text), text);
}

// Both edges belong to the rectangle, so Left = Right still covers one column.
bool PointInCellRect(int x, int y, const taskmodel::TRect &rect) {
  return rect.Left <= x && x <= rect.Right && rect.Top <= y && y <= rect.Bottom;
}

bool CellInRange(int row, int col, const taskmodel::TRect &rect) {
  return rect.Top <= row && row <= rect.Bottom && rect.Left <= col && col <= rect.Right;
}

std::vector<std::string> SamePeriodEachYear(const TPeriodEnv &env) {
  std::vector<std::string> out;
  // The length test also protects the substr below, which would throw on a code shorter than four
  // characters.
  if (env.Kind == taskmodel::Pro_Type_year || env.Current.size() < 8)
    return out;
  const std::string tail = env.Current.substr(4, 4);
  // With the current period "20230600" the tail is "0600", so "20220600" matches and "20220700"
  // does not. The current period itself is included when the list holds it, and the list's order
  // is kept.
  for (const std::string &code : env.List)
    if (code.size() >= 8 && code.compare(code.size() - 4, 4, tail) == 0)
      out.push_back(code);
  return out;
}

std::string NamedCellCaption(const std::string &reference, const taskmodel::TReport &report) {
  taskmodel::TCell *cell = report.CellByRef(reference);
  taskmodel::TMainCell *main = cell ? cell->LinkedMaincell() : nullptr;
  if (!main)
    return reference;
  if (main->IsLabel()) {
    std::string text;
    // The cast keeps bytes above 127, which a signed char would turn negative and so drop from
    // double-byte text.
    for (char c : main->Text)
      if (static_cast<unsigned char>(c) > 32)
        text += c;
    return text;
  }
  taskmodel::TDataCell *data = main->DataCell();
  return data && !data->DetailName.empty() ? data->DetailName : reference;
}

std::string EvalReportText(calc::TTaskCalc &calc, taskmodel::TReport &report,
                           const std::string &expression) {
  if (rtl::Trim(expression).empty())
    return std::string();
  const std::string compiled = calc.CompileQuiet(report, expression);
  return calc.EvaluateFormula(report, compiled);
}

bool EvalReportCondition(calc::TTaskCalc &calc, taskmodel::TReport &report,
                         const std::string &expression) {
  // Blank has to be caught here: EvalReportText would return an empty string for it, which the
  // comparison below would read as false.
  if (rtl::Trim(expression).empty())
    return true;
  const std::string value = EvalReportText(calc, report, expression);
  return value == "TRUE" || value == "T";
}

void MarkReportsChanged(bool changed, const std::vector<taskmodel::TReport *> &reports) {
  for (taskmodel::TReport *report : reports)
    if (report)
      report->RecordChanged = changed;
}

bool SameFont(const taskmodel::TCellFont &a, const taskmodel::TCellFont &b) {
  return a.Name == b.Name && a.Size == b.Size && a.Style == b.Style;
}

int TextWidthPadded(const taskmodel::ITextMeasure &measure, const taskmodel::TCellFont &font,
                    std::string_view text) {
  return measure.TextWidth(font, text) + 4;
}

int LineCount(const taskmodel::ITextMeasure &measure, const taskmodel::TCellFont &font,
              std::string_view text, int width) {
  if (width < 1)
    return 1;
  // Adding width - 1 rounds the division up: a padded width of 200 at width 100 gives 299 / 100 =
  // 2 lines, and 201 gives 3.
  const int padded = TextWidthPadded(measure, font, text);
  return (padded + width - 1) / width;
}

taskmodel::THeadMainCell *LargestFontCell(taskmodel::TReport &report) {
  taskmodel::THeadMainCell *largest = nullptr;
  taskmodel::TReportLabels &labels = report.Labels();
  for (int i = 0; i < labels.HeadCellCount(); ++i) {
    taskmodel::THeadCell *cell = labels.HeadCellAt(i);
    taskmodel::THeadMainCell *main = cell ? cell->HeadMainCell() : nullptr;
    // The strict comparison keeps the earlier cell when two sizes are equal.
    if (main && !main->Name.empty() && (!largest || main->Font.Size > largest->Font.Size))
      largest = main;
  }
  return largest;
}

void StampPeriodText(taskmodel::TReport &report, const TPeriodEnv &env) {
  const auto *option = report.AnalyseObj
                           ? dynamic_cast<const TFilterOption *>(report.AnalyseObj->FilterOption())
                           : nullptr;
  if (!option)
    return;
  const std::vector<std::string> periods = option->PeriodList(env);
  std::string text;
  if (periods.size() == 1)
    text = taskmodel::BbqCaption(periods.front(), env.Kind);
  else if (periods.empty())
    text = option->BbqOptionText(env);
  else
    text = "从" + taskmodel::BbqCaption(periods.front(), env.Kind) + "到" +
           taskmodel::BbqCaption(periods.back(), env.Kind);
  // The label's text keeps its macro and only the "ABBQ" item changes, so a later call with
  // another period can stamp the same cells again. Upper-casing lets "%abbq%" match as well.
  const auto stamp = [&text](taskmodel::TMainCell &cell) {
    if (rtl::UpperCase(cell.Text).find("%ABBQ%") == std::string::npos)
      return;
    std::string props = cell.Props.str();
    taskmodel::SetKeyValue(props, "ABBQ", text);
    cell.Props = props;
  };
  taskmodel::TReportLabels &labels = report.Labels();
  for (int i = 0; i < labels.HeadCellCount(); ++i)
    if (taskmodel::THeadCell *cell = labels.HeadCellAt(i))
      if (taskmodel::THeadMainCell *main = cell->HeadMainCell())
        stamp(*main);
  for (int r = 0; r < report.RowCount; ++r)
    for (int c = 0; c < report.ColCount; ++c)
      if (taskmodel::TCell *cell = report.CellAt(r, c); cell && cell->OwnMainCell)
        if (cell->OwnMainCell->Kind == taskmodel::ckText)
          stamp(*cell->OwnMainCell);
}

void SetCellHorzAlign(taskmodel::THeadMainCell &cell, int alignment) {
  // The stored option is the alignment plus one, so 0, 1, 2 become 1, 2, 3. It is set before
  // AlignToGrid so that the move follows the new value.
  if (alignment >= 0 && alignment <= 2)
    cell.HoriAlignOption = static_cast<std::uint8_t>(alignment + 1);
  cell.AlignToGrid();
}

} // namespace analysis
