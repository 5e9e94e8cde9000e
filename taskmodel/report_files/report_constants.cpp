/*
 * Translates small settings of the report model to and from their stored text, and supplies the
 * default print layout and the row filter of gathered tables. WriteCellEditInfo and
 * ReadCellEditInfo, like InitDataText and ParseInitData, are pairs that must agree on keys and
 * separators. Nothing is remembered between calls: results are returned or written into the
 * caller's arguments.
 */
#include "taskmodel/report_files/report_constants.h"

#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/report_files/stream_blocks.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/text/task_option_texts.h"

namespace taskmodel {
namespace {

// Indexed by the type code, so the order is part of the stored form: code 1 gives "planar".
constexpr std::array<const char *, 9> kReportTypeNames = {
    "basic",      "planar",           "RPType_FormatCal", "RPType_Cal",
    "xxb",        "RpType_QueryList", "RpType_HoriList",  "RpType_FloatFormatCal",
    "RpType_View"};

// The keys ReadCellEditInfo deletes when it takes the settings out; one not listed here would stay
// in the text.
constexpr const char *kEditInfoKeys[] = {"input.mode", "input.box.button.arrange",
                                         "input.onlyshowChecked"};
constexpr const char *kInitDataLineBreak = "#15";

} // namespace

std::string ReportTypeName(int code) {
  return code >= 0 && code < static_cast<int>(kReportTypeNames.size()) ? kReportTypeNames[code]
                                                                       : std::string();
}

std::string ReportTypeText(const TReport &report) {
  // The structure hash names the unit-list report by its code whatever its
  // kind, though a file stores a unit-list report of another kind by its own.
  return ReportTypeName(report.IsUnitReportName() ? UnitListTypeCode : KindCodeToWrite(report));
}

// `high` is inclusive and also bounded by the entries: with three entries, 5 searches 0 to 2 and 1
// searches 0 and 1.
int IndexOfText(std::string_view text, std::span<const char *const> entries, int high) {
  for (int i = 0; i <= high && i < static_cast<int>(entries.size()); ++i)
    if (gbk::SameText(text, entries[static_cast<std::size_t>(i)]))
      return i;
  return -1;
}

void WriteCellEditInfo(std::string &text, const TCellEditInfo &info) {
  rtl::TStringList lines, own;
  lines.SetText(text);
  own.SetText(info.ToText());
  for (int i = 0; i < own.Count(); ++i) {
    const int at = lines.IndexOfName(own.Names(i));
    if (at >= 0)
      lines.SetValueFromIndex(at, own.ValueFromIndex(i));
    else
      lines.Add(own[i]);
  }
  text = lines.Text();
}

void ReadCellEditInfo(std::string &text, std::unique_ptr<TCellEditInfo> &info, bool take) {
  if (!info)
    info = std::make_unique<TCellEditInfo>();
  info->FromText(text);
  if (!take)
    return;
  rtl::TStringList lines;
  lines.SetText(text);
  // A key may occur more than once, and each deletion shifts the lines, so it is looked up afresh
  // until none is left.
  for (const char *key : kEditInfoKeys)
    for (int at = lines.IndexOfName(key); at >= 0; at = lines.IndexOfName(key))
      lines.Delete(at);
  text = lines.Text();
}

void DefaultPrintLayout(TPrintOption &layout, const std::string &defaultPrinter) {
  // Starting from a new TPrintOption leaves nothing of the caller's old layout in the fields not
  // set below.
  layout = TPrintOption{};
  layout.AutoFit = false; // fill screen
  layout.RowsPerPage = 20;
  layout.PrinterName = defaultPrinter;
  layout.InplacePlanarRowCount = 16;
  layout.ZoomHeaderFontByViewRate = layout.ZoomCellFontByViewRate = true;
  layout.NeedPageNum = true;
}

std::vector<std::string> ParseInitData(std::string_view text) {
  // "/" inside single or double quotes belongs to the plan; neither "/"
  // nor a quote is ever a GBK trail byte.
  std::vector<std::string> plans;
  std::string piece;
  char quote = 0;
  // Empty pieces are dropped, so "a//b" gives the two plans "a" and "b".
  const auto flush = [&] {
    if (!piece.empty())
      plans.push_back(common::ReplaceAllText(piece, kInitDataLineBreak, "\r\n"));
    piece.clear();
  };
  // Quotes stay in the plan: 'a/b'/c gives 'a/b' and c. A quote of the other kind inside a quoted
  // part is ordinary text, and an unclosed quote runs to the end.
  for (char c : text) {
    if (quote) {
      if (c == quote)
        quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '/') {
      flush();
      continue;
    }
    piece += c;
  }
  flush();
  return plans;
}

std::string InitDataText(const std::vector<std::string> &plans) {
  std::string joined;
  for (std::size_t i = 0; i < plans.size(); ++i)
    joined += (i ? "/" : "") + plans[i];
  return common::ReplaceAllText(joined, "\r\n", kInitDataLineBreak);
}

// With D2GatherType 1 and hzneedxiaoji off, ISHJ "1" and an OPTION starting with "A" hide the row,
// while an empty OPTION shows it.
bool GatherRowFilter(const TReport &report, std::string_view ishj, std::string_view option) {
  if (report.D2GatherType != 1)
    return true;
  if (ishj == "1")
    return report.hzneedxiaoji;
  return report.hzneedxiaoji || option.empty() || option.front() != 'A';
}

} // namespace taskmodel
