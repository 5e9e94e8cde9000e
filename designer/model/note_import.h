// Fill-in notes read from a text file into the task's data cells: a line
// without a TAB names a sheet by its code, a line "cell TAB note" sets the
// note of that cell of the last named sheet. Lines before any sheet, of a
// code naming no sheet, or naming no main data cell are passed over.
#pragma once

#include <functional>
#include <string_view>

namespace designer::model {

class TRpProject;

inline constexpr const char *ImportNotesCaption = "导入填报说明";
inline constexpr const char *ImportNotesErrorText = "导入填报说明出错！";

// Returns how many notes were set; `step` runs after each one (a progress
// that may raise to stop). Notes set before an error stay set.
int ImportNoteLines(TRpProject &task, std::string_view text, const std::function<void()> &step);

} // namespace designer::model
