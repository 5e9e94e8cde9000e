// Series of values that the fill dialogs write into cells: the eight
// built-in kinds and the custom series (one text file each, one value a
// line), the sequence fill of a one-row or one-column block of a sheet, and
// the marked text of the formula fill (each marked run enclosed between
// two bytes of code 1).
//
// Custom series live in the user's data folder ("txttemplate\"), which the
// program may write; the installation's folder is read as well. Each series
// keeps its real path, so a file named "a.b.txt" or "txt.TXT" is read,
// saved and deleted as itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace designer::model {
class TRPForm;
}

namespace designer::surface {

inline constexpr int BuiltInSeriesCount = 8;
// The kind list's texts of the built-in kinds, in kind order.
const std::array<const char *, BuiltInSeriesCount> &BuiltInSeriesTexts();

// The largest index of a kind; a custom kind's is its line count less 1.
int SeriesLastIndex(int kind, const std::vector<std::string> &customLines);
// The value of index n; empty below 0 and past the kind's largest index
// (kinds 0 and 5 go on past it). Kind 0 writes at least `digits` digits (0
// for none). Kind 5 is the Chinese numeral of n + 1 in the sequence fill
// (`sequence`), of n itself in the formula fill.
std::string SeriesValue(int kind, std::int64_t n, int digits, bool sequence,
                        const std::vector<std::string> &customLines);

// --- Custom series ---
inline constexpr const char *SeriesTooLargeText = "文件太大,无法导入!";
inline constexpr std::int64_t SeriesImportLimit = 1048576;

struct TCustomSeries {
  std::string Path;
  std::vector<std::string> Lines;
};

// The folder new series go to: "txttemplate\" in the user's data folder,
// created when missing.
std::string CustomSeriesFolder();
// The ".txt" files (any letter case) of the user's folder, then those of
// the installation's folder that the user's folder does not hold by name.
std::vector<TCustomSeries> ListCustomSeries();
// A file's lines (CR LF or LF); raises rtl::Exception when it cannot be read.
std::vector<std::string> ReadSeriesLines(const std::string &path);
// The first three lines joined by ",".
std::string SeriesCaption(const std::vector<std::string> &lines);
// The box's text as lines; a blank last line of several is dropped.
std::vector<std::string> SeriesLinesOfText(std::string_view text);
// Writes the lines to the first free "txt.TXT", "txt1.TXT", ... of the
// folder; the new file's path. Raises rtl::Exception when it cannot.
std::string AddCustomSeries(const std::vector<std::string> &lines);
// Copies a file of at most SeriesImportLimit bytes as a new series (never
// over another); raises rtl::Exception(SeriesTooLargeText) for a larger one.
std::string ImportCustomSeries(const std::string &source);
void SaveCustomSeries(const std::string &path, const std::vector<std::string> &lines);

// --- Sequence fill of a sheet block ---
inline constexpr const char *SequenceFillUndoText = "序列填充";
inline constexpr const char *NotLineBlockText = "只有单行或单列表元块才可以进行序列填充！";
inline constexpr const char *FillDatabaseRefusedText = "发现有破坏数据库结构的操作，已被忽略！";
inline constexpr const char *FillParentRefusedText = "发现有破坏父表元的操作，已被忽略！";
inline constexpr const char *FillFloatingRefusedText = "浮动表元不能设为固定表元，已被忽略！";

enum TFillOption : int { foIncrease = 0, foDecrease = 1, foEqual = 2 };

struct TSequenceFill {
  int Kind = 0;
  std::int64_t Start = 1;
  int Digits = 0;
  int Option = foIncrease;
  // Bottom to top, or right to left.
  bool Reverse = false;
  std::string Prefix;
  std::string Suffix;
  // The start field's text under foEqual.
  std::string EqualText;
  std::vector<std::string> CustomLines;
};

struct TFillOutcome {
  int Filled = 0;
  // The message of the first refusal kind met, empty when none.
  std::string Refusal;
};

// The block kind the fill takes: 1 one column, 2 one row, 0 none.
int SequenceBlockKind(const model::TRPForm &sheet);
// Fills the selected block as one undo step "序列填充" (committed when a
// cell changed, the refusals notwithstanding); refused cells stay as they
// were. The caller shows the refusal.
TFillOutcome FillSequence(model::TRPForm &sheet, const TSequenceFill &fill);

// --- Marked text of the formula fill ---
inline constexpr char TextMarker = '\x01';
inline constexpr const char *SegmentsDifferText = "你选择的文字必须每段相同!";
inline constexpr const char *NoSegmentText = "请先选择要被填充的文字!";
inline constexpr const char *BadSeriesStartText = "非法序列起始值:";

// The positions of the first marker at or after `from` and of the next one.
bool FindMarkedSegment(std::string_view text, std::size_t &first, std::size_t &second,
                       std::size_t from = 0);
std::vector<std::string> ListMarkedSegments(std::string_view text);
std::string ReplaceMarkedSegments(std::string_view text, std::string_view value);
// The text without its markers.
std::string PlainOfMarked(std::string_view text);

struct TFormulaFill {
  int Kind = 0;
  int Option = foIncrease;
  std::vector<std::string> CustomLines;
};
// Checks the marked text and finds the start index and digit count from
// its segment (`rows` the rows to fill); the error text on a failure.
bool FormulaFillStart(const TFormulaFill &fill, std::string_view marked, int rows,
                      std::int64_t &start, int &digits, std::string &error);
// The texts of `rows` rows from the start.
std::vector<std::string> FormulaFillTexts(const TFormulaFill &fill, std::string_view marked,
                                          int rows, std::int64_t start, int digits);

} // namespace designer::surface
