// A designer sheet's extended settings beyond what the report file's own
// reader and writer keep (the one pair text of the sheet, "name=value"
// joined by ";"), and what a sheet is given before it is written.
//
// Read after the report: "FxqRowisCondition" ("true" true, any other
// non-empty text false, absent or empty unchanged), "FromDirectSubUser"
// (likewise), "colorplan.LineColor" (black when absent or no number); the
// check-formula levels and hash are computed when the file had none.
//
// Before writing: header and footer items without a name get one; the
// check-formula levels and hash are computed afresh; the pairs a new
// sheet lacks are set in the order "AdjustDatahead", "D2mainindexdef",
// "FxqRowisCondition", "FromDirectSubUser", "colorplan.LineColor",
// "addprops", "initdata", "useColorPlanColor", "auditTagPreSet",
// "auditHash", then the four style-expression sequences; the report
// file's writer then sets its own pairs in place. The designer's own three
// pairs are written once the text has them or they differ from their
// defaults, so a sheet read and written unchanged keeps its bytes. Pairs
// the sheet does not know stay as they were.
#pragma once

#include <cstdint>

namespace designer::model {

class TRPForm;

struct TSheetSettings {
  // Analysis areas made on the sheet hold their conditions in a row.
  bool FxqRowisCondition = true;
  // Data is taken from the direct subordinate units only.
  bool FromDirectSubUser = false;
  // The colour scheme's line colour (a platform colour value).
  std::int32_t LineColor = 0;
};

inline constexpr const char *FxqRowisConditionKey = "FxqRowisCondition";
inline constexpr const char *FromDirectSubUserKey = "FromDirectSubUser";
inline constexpr const char *LineColorKey = "colorplan.LineColor";

// Called once the sheet's report was read.
void ReadSheetSettings(TRPForm &sheet);
// Called before the sheet's report is written.
void PrepareSheetForSave(TRPForm &sheet);

} // namespace designer::model
