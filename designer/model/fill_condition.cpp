/*
 * Compiles a sheet's fill condition against the information sheet and accepts it only if the
 * result is logical.
 */
#include "designer/model/fill_condition.h"

#include <string>

#include "calc/compiler/formula_rewrite.h"
#include "designer/model/model_formula_service.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"

namespace designer::model {

bool CheckFillCondition(TRPForm &sheet, IFormulaService &formulas) {
  TRpProject *task = sheet.Project();
  if (!task || task->Header.TableFormat != 0 || sheet.SheetKind() == skInfoTable)
    return true;
  const std::string text = calc::StripFormulaCellIds(sheet.Report().dispcondition);
  // A blank condition passes without being compiled.
  if (rtl::Trim(text).empty())
    return true;
  TRPForm *info = task->InfoSheet();
  std::string code;
  {
    // The quiet scope ends before the message below, so a failure is reported once, by this
    // function.
    const TQuietFormulas quiet(formulas);
    try {
      code = formulas.CompileFormula((info ? *info : sheet).Report(),
                                     "报表" + sheet.SheetCode() + "的填报条件", text);
    } catch (const rtl::ECancelException &) {
      // A cancel has to reach the caller; the general handler would turn it into an empty code and
      // report the condition as invalid.
      throw;
    } catch (const rtl::Exception &) {
      code.clear();
    }
  }
  // The first letter of the code gives the result type, and "L" is the logical one.
  if (!code.empty() && code[0] == 'L')
    return true;
  ShowErrorTopmost(sheet.SheetCode() + FillConditionInvalidText);
  return false;
}

} // namespace designer::model
