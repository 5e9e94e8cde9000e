// Words and codes of the report model shared by the report file, the text
// definitions, the structure hash, the property sheets and the editors, so
// that every stored text and every list a user picks from uses the same
// words; and a few small helpers that live with them.
//
// Word lists kept beside the types they describe stay there: input modes
// and logical and date display forms (data_cell.h, model_constants.h),
// alignment options and colour parsing (sheet_cell.h), data type and
// report kind captions (data_cell.h, report.h), tax-type tags
// (task_context.h), the rounding-balance distribution words
// (task_options.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace taskmodel {

class TReport;
struct TCellEditInfo;
struct TPrintOption;

// --- Report type names ----------------------------------------------------------
// "basic", "planar", ... for the stored type codes 0 to 8
// (stream_blocks.h); empty for any other code.
std::string ReportTypeName(int code);
// The type name of the code the report is stored with ("xxb" for the
// unit-list report), as the structure hash and the text definitions write
// it.
std::string ReportTypeText(const TReport &report);

// --- Cell constants -------------------------------------------------------------
// Sheet tab styles of the workbook and their captions.
inline constexpr std::array<const char *, 4> TabStyleNames = {
    "RptTabStTopGroup", "RptTabStTopLine", "RptTabStBottomLine", "RptTabStBottomGroup"};
inline constexpr std::array<const char *, 4> TabStyleCaptions = {"顶部分组显示", "顶部无分组显示",
                                                                 "底部无分组显示", "底部分组显示"};
// Shapes of the marker of a cell with a note or input help.
inline constexpr std::array<const char *, 3> MarkerShapeNames = {"uword", "button", "triangle"};

// --- Report model constants -----------------------------------------------------
// Statistics of a column: captions and the names stored for them.
inline constexpr std::array<const char *, 6> StatisticCaptions = {"无",     "平均值", "最大值",
                                                                  "最小值", "计数",   "合计"};
inline constexpr std::array<const char *, 6> StatisticNames = {"None", "AVE",   "Max",
                                                               "Min",  "Count", "SUM"};
// Roles of task users by their number (TTaskHeader's login user).
inline constexpr std::array<const char *, 3> UserRoleNames = {"Admin", "Operator", "Readonly"};

// The first index up to `high` whose entry equals the text without regard
// to ASCII case; -1 when none.
int IndexOfText(std::string_view text, std::span<const char *const> entries, int high);

// --- Cell input settings as text ------------------------------------------------
// Sets "input.mode", "input.box.button.arrange" and "input.onlyshowChecked"
// in a CR LF name=value text (in place when present, else appended).
void WriteCellEditInfo(std::string &text, const TCellEditInfo &info);
// Reads the three keys into the settings, made when there are none; with
// `take` the keys are removed from the text.
void ReadCellEditInfo(std::string &text, std::unique_ptr<TCellEditInfo> &info, bool take);

// --- Print layout ---------------------------------------------------------------
// The layout a text report definition writes for a report without its own:
// margins 20, centred, portrait, fill screen, rates 1, 20 rows a page with
// sums and the head on every page, A4 (type 9, 2100 x 2970) on the given
// printer, 16 rows in place of a linked table, font rates 1 zoomed with
// the view, page numbers.
void DefaultPrintLayout(TPrintOption &layout, const std::string &defaultPrinter);

// --- Rows of variable-length tables -------------------------------------------------
// The stored plans of a variable-length table's initialisation: pieces
// separated by "/", "#15" standing for CR LF.
std::vector<std::string> ParseInitData(std::string_view text);
std::string InitDataText(const std::vector<std::string> &plans);
// Whether a row of a gathered table is shown, from the row's ISHJ and
// OPTION fields: with D2GatherType 1 a total row only when the report wants
// subtotals, a row marked "A" only with them; every row otherwise.
bool GatherRowFilter(const TReport &report, std::string_view ishj, std::string_view option);

} // namespace taskmodel
