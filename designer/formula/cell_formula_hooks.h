// The formula work the model's cell services ask for (storing a formula,
// filling one along a row or column of blocks, a cell's formula as the
// clerk reads it), done by the design program's compiler over the task's
// sheets. The commands that store and show formulas pass these hooks.
#pragma once

#include <memory>

#include "designer/model/model_cell_services.h"

namespace designer::model {
class TRpProject;
}

namespace designer::formula {

class TDesignCompiler;

// The compiler outlives the hooks; `monthlyTask` words a twelve-period
// reference as "去年".
model::TFormulaHooks CellFormulaHooks(TDesignCompiler &compiler, bool monthlyTask);

// The hooks over a compiler of the open task's own sheets, its messages in
// the program's boxes; the task outlives this object.
class TProjectCellFormulas {
public:
  explicit TProjectCellFormulas(model::TRpProject &task);
  ~TProjectCellFormulas();
  const model::TFormulaHooks &Hooks() const { return hooks_; }
  TDesignCompiler &Compiler() const;

private:
  struct TParts;
  std::unique_ptr<TParts> parts_;
  model::TFormulaHooks hooks_;
};

} // namespace designer::formula
