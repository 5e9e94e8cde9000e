// The service the design program's model calls for its formulas
// (designer/model/model_formula_service.h): compiling, the cell-id tags, a
// sheet's checks and calculation order, the cycle search across sheets.
// The model declares it, as it comes first; this library gives it over a
// runtime task's reports (tests, tools) or over the model's open task, and
// the program's start-up registers the latter (InstallFormulaService).
#pragma once

#include <memory>

#include "calc/compiler/formula_context.h"
#include "designer/model/model_formula_service.h"

namespace taskmodel {
class TTask;
}

namespace designer::formula {

using IFormulaService = model::IFormulaService;

std::unique_ptr<IFormulaService> MakeFormulaService(taskmodel::TTask &task,
                                                    calc::IFormulaErrorSink *sink);
// Over the design program's task; messages go to its boxes ("公式检查").
std::unique_ptr<IFormulaService> MakeProjectFormulaService(model::TRpProject &task);
// Registers MakeProjectFormulaService as the model's service.
void InstallFormulaService();

} // namespace designer::formula
