// The compilations of a sheet's check before saving beside its cell
// formulas (sheet_checks.h): default values, calculation conditions,
// header and footer display conditions and check-formula conditions, each
// code stored beside its text. The compiler reports what fails, with its
// own message, and the first failure ends the step.
#pragma once

#include "designer/formula/design_compiler.h"

namespace designer::formula {

// Every data cell's non-blank default value ("<name>的缺省值").
bool CompileDefaultValues(TDesignCompiler &compiler, taskmodel::TReport &sheet);
// A calculated cell's non-blank condition ("<name>的计算条件"); every
// other cell's condition, text and code, is cleared.
bool CompileCalcConditions(TDesignCompiler &compiler, taskmodel::TReport &sheet);
// Every header and footer item's non-blank display condition
// ("<name>的显示条件").
bool CompileDisplayConditions(TDesignCompiler &compiler, taskmodel::TReport &sheet);
// On a floating statistics sheet: every calculated cell of a floating row
// (or column, as the first area runs) gets its formula written for that
// line (calc::MarkFloatingRefs of its untagged formula), which the runtime
// copies to the lines it adds; kept in the cell's property text
// "FloatCellExp".
void BuildFloatFormulas(TDesignCompiler &compiler, taskmodel::TReport &sheet);
// The three compilations above, then the check formulas
// (CheckSheetAuditFormulas); when all pass, the floating formulas.
bool CompileSheetConditions(TDesignCompiler &compiler, taskmodel::TReport &sheet);

} // namespace designer::formula
