/*
 * Filters the sheet kinds and sheets that the dialogs may offer, and converts sizes between typed
 * text and whole pixels. The caller states through mayChangeDb whether the database may still
 * change; false narrows both lists.
 */
#include "designer/model/sheet_management.h"

#include <cmath>
#include <cstdio>

#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace designer::model {

namespace {

constexpr double kPixelsPerCentimetre = 3300.0 / 87.0;

} // namespace

std::vector<TNewSheetKind> OfferedSheetKinds(bool mayChangeDb) {
  std::vector<TNewSheetKind> kinds;
  for (const TNewSheetKind &kind : NewSheetKinds)
    if (mayChangeDb || kind.keepsDb)
      kinds.push_back(kind);
  return kinds;
}

std::optional<int> PresetRows(int kind) {
  if (kind == skVarLength || kind == skListQuery)
    return 3;
  if (kind == skFloatStat)
    return 4;
  return std::nullopt;
}

std::string PixelsToCentimetreText(int pixels) {
  char text[32];
  // 100 pixels give "2.64", and SizeInPixels turns 2.64 centimetres into 100.14, which rounds back
  // to 100.
  std::snprintf(text, sizeof text, "%.2f", pixels / kPixelsPerCentimetre);
  return text;
}

std::optional<int> SizeInPixels(std::string_view text, bool centimetres) {
  double value = 0;
  // The limit of a million keeps the rounded result within an int, in centimetres too, where it
  // comes to about 37.9 million pixels. Negative sizes pass.
  if (!rtl::TryStrToFloat(rtl::Trim(text), value) || !std::isfinite(value) ||
      std::fabs(value) > 1e6)
    return std::nullopt;
  return static_cast<int>(std::lround(centimetres ? value * kPixelsPerCentimetre : value));
}

std::vector<TRPForm *> RemovableSheets(const TRpProject &task, bool mayChangeDb) {
  std::vector<TRPForm *> sheets;
  for (int i = 0; i < task.SheetCount(); ++i) {
    TRPForm *sheet = task.Sheet(i);
    // A sheet of the parent task carries the parent's cells.
    const bool parentSheet = task.IsInherited() && sheet && sheet->InheritedCellIdLimit > 0;
    if (!sheet || sheet->SheetKind() == skInfoTable || parentSheet)
      continue;
    if (mayChangeDb || sheet->IsAnalysisTable())
      sheets.push_back(sheet);
  }
  return sheets;
}

} // namespace designer::model
