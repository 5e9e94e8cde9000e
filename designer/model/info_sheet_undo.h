// Undo of "设为信息表": the kinds of the sheets it changed and the task's
// information-sheet code. Only those are kept, not the sheets' contents,
// so undoing it leaves every other edit of the sheets in place.
#pragma once

namespace designer::model {

inline constexpr const char *InfoSheetUndoText = "设为信息表";

// Registers the item with the undo factory (once; the model's sheet item
// registration calls it).
void RegisterInfoSheetUndo();

} // namespace designer::model
