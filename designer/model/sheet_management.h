// The rules of the dialogs that manage a task's sheets: the kinds a new
// sheet may take (only analysis kinds once the task's database exists),
// its preset rows, its sizes in pixels or centimetres, and the sheets the
// remove dialog offers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace designer::model {

class TRpProject;
class TRPForm;

struct TNewSheetKind {
  const char *caption;
  int kind;
  bool keepsDb; // offered once the database exists
};
inline constexpr TNewSheetKind NewSheetKinds[] = {
    {"基本表", 0, false},  {"变长表", 1, false},  {"固定分析表", 2, true}, {"浮动分析表", 7, true},
    {"清单列表", 5, true}, {"横向列表", 6, true}, {"视图表", 8, true},
};

// The entries offered, in order.
std::vector<TNewSheetKind> OfferedSheetKinds(bool mayChangeDb);
// The rows a kind presets (3 for 变长表 and 清单列表, 4 for 浮动分析表).
std::optional<int> PresetRows(int kind);

// Pixels and centimetres convert by 3300 / 87 pixels to the centimetre.
std::string PixelsToCentimetreText(int pixels);
// nullopt when the text is not a number.
std::optional<int> SizeInPixels(std::string_view text, bool centimetres);

// The sheets the remove dialog offers: not the information sheet, not a
// sheet of the parent task, and once the database exists only analysis
// sheets.
std::vector<TRPForm *> RemovableSheets(const TRpProject &task, bool mayChangeDb);

} // namespace designer::model
