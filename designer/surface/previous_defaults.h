// "缺省值取上期数": every numeric data cell of a sheet takes its own value of
// the previous period ("@-1" and its name) as its default value.
#pragma once

namespace designer::model {
class TRPForm;
struct TFormulaHooks;
} // namespace designer::model

namespace designer::surface {

inline constexpr const char *PreviousDefaultsCommand = "AutoSetDefault";
inline constexpr const char *PreviousDefaultsUndoCaption = "定义缺省值";

// Each main data cell of type I or N whose default value is not that text
// already is recorded for undo and gets it, tagged and compiled through the
// hooks (the text alone where a hook is missing). The number of cells
// changed; the sheet is modified when there are any.
int SetPreviousPeriodDefaults(model::TRPForm &sheet, const model::TFormulaHooks &hooks);

} // namespace designer::surface
