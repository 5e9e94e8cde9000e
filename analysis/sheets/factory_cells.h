// The cells of generated analysis sheets: border presets, the flags a
// generated position carries, and the reset of a generated cell to a data
// or text cell with the defaults of its type.
//
// Position flags as generated sheets set them: 1 bottom, 2 top, 4 right,
// 8 left edge of the covering block (2 and 8 mark a main position); 0x10
// the position draws its own bottom border (no main position below it in
// its column), 0x40 its own right border; 0x20 and 0x80 always set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace taskmodel {
class TCell;
class TMainCell;
class TReport;
struct TLineRecord;
} // namespace taskmodel

namespace analysis {

inline constexpr std::uint8_t pfOwnBottom = 0x10;
inline constexpr std::uint8_t pfOwnRight = 0x40;
inline constexpr std::uint8_t pfGenerated = 0xA0;

// Border presets: 0 a one-pixel line, 5 no line (the neighbour draws it),
// 6 the two-pixel outer frame; above 9 reads 0.
inline constexpr int bpThin = 0;
inline constexpr int bpNone = 5;
inline constexpr int bpFrame = 6;
void SetBorderPreset(taskmodel::TLineRecord &border, int preset);
// All four borders without a line.
void ResetPresetPairs(taskmodel::TMainCell &cell);
// Each flagged side the frame, each other side a thin line.
void SetCellFrame(taskmodel::TMainCell &cell, bool top, bool left, bool right, bool bottom);

// Adds 0xA0 to the flags, 0x10 when no main position lies below in the
// column and 0x40 when none lies to the right in the row, and stores them.
void SetOwnedBorderFlags(taskmodel::TReport &report, int row, int col, std::uint8_t flags);

// A new grid position of the report at (row, col) with the flags, made in
// the report's cell store; the caller puts it in the grid.
std::unique_ptr<taskmodel::TCell> NewGridPosition(taskmodel::TReport &report, int row, int col,
                                                  std::uint8_t flags);
// "T" at index i + 1 hides line i: a line inserted at `line` moves the
// marks after it along.
void InsertHiddenMark(std::vector<std::string> &marks, int line);

// Position of the letter in I N L C D M G; 0 for any other.
int TypeIndex(char letter);

// On a main position: unless it already is a data cell of the type, makes
// it one with the type's default width and decimals (D date, E memo, G
// graphic, I integer, L logical, N numeric, any other character).
void MakeDataCell(taskmodel::TCell &cell, char letter);
// On a main position: a cell that is not a text cell becomes one holding
// the text; a text cell keeps its text.
void MakeTextCell(taskmodel::TCell &cell, const std::string &text);
// Resets a generated cell: with `block` a covered position becomes a
// single cell; the main cell takes the default font and centred layout; a
// text cell the text; a data cell the generated defaults of its type.
void InitFactoryCell(taskmodel::TCell &cell, const std::string &text, bool block);

} // namespace analysis
