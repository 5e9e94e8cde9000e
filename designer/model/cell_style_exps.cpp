/*
 * Reads and stores a cell's display expressions, choosing the text and code fields by kind.
 * Storing keeps three things in step: the text, its compiled code and the entry in the report's
 * style sequence that lists the cells it reads.
 */
#include "designer/model/cell_style_exps.h"

#include <vector>

#include "designer/model/model_sheet.h"
#include "taskmodel/reports/report.h"

namespace designer::model {

namespace {

// Pointers to members let one routine serve all the kinds; they are applied to a cell's
// expressions with ".*".
struct TExpFields {
  std::string taskmodel::TCellExpressions::*Text;
  std::string taskmodel::TCellExpressions::*Code;
};

TExpFields FieldsOf(TStyleExp kind) {
  using E = taskmodel::TCellExpressions;
  switch (kind) {
  case TStyleExp::BkColor:
    return {&E::BkColorExp, &E::BkColorHzExp};
  case TStyleExp::FontColor:
    return {&E::FontColorExp, &E::FontColorHzExp};
  case TStyleExp::NonVisible:
    return {&E::NonVisibleExp, &E::NonVisibleHzExp};
  case TStyleExp::NonVisibleText:
  default:
    return {&E::NonVisibleTextExp, &E::NonVisibleTextHzExp};
  }
}

} // namespace

std::string StyleExpText(const TRPCell &cell, TStyleExp kind) {
  const taskmodel::TMainCell *main = cell.Main();
  return main ? main->Expressions().*FieldsOf(kind).Text : std::string();
}

void SetStyleExp(TRPCell &cell, TStyleExp kind, const std::string &text,
                 const TFormulaHooks &hooks) {
  taskmodel::TMainCell *main = cell.Main();
  if (!main)
    return;
  const TExpFields fields = FieldsOf(kind);
  taskmodel::TCellExpressions &exps = main->EditExpressions();
  exps.*fields.Text = text;
  // Without a compile hook the code becomes empty, so code from an earlier text does not stay
  // beside the new one.
  exps.*fields.Code = !text.empty() && hooks.Compile ? hooks.Compile(cell, text) : std::string();
  std::vector<std::string> sources;
  if (!text.empty())
    ExpressionCellRefs(cell, text, sources, hooks);
  // The enum value is the index, so FontColor goes to sequence 1; reordering TStyleExp would file
  // entries under the wrong kind. The call is also made for an empty text, to clear an old entry.
  cell.Sheet().Report().StyleSequences[static_cast<std::size_t>(kind)].SetEntry(cell.FullName(),
                                                                                std::move(sources));
}

} // namespace designer::model
