// The four display expressions of a cell the runtime evaluates: its
// background colour, its font colour, when it is hidden and the text shown
// instead. Each is kept as its text with its compiled code, and the
// sheet's list of that kind names which cells each expression reads, so
// that the runtime repaints a cell when one it reads changes.
#pragma once

#include <cstdint>
#include <string>

#include "designer/model/model_cell_services.h"

namespace designer::model {

// In the order of the report's style sequences.
enum class TStyleExp : std::uint8_t {
  BkColor = 0,
  FontColor = 1,
  NonVisible = 2,
  NonVisibleText = 3
};

// The expression as stored; empty when the cell has none.
std::string StyleExpText(const TRPCell &cell, TStyleExp kind);
// Stores the text and its code (none for an empty text or without the
// compile hook); an empty text takes the cell out of the sheet's list,
// another lists the cells the text reads.
void SetStyleExp(TRPCell &cell, TStyleExp kind, const std::string &text,
                 const TFormulaHooks &hooks);

} // namespace designer::model
