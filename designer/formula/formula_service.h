// What the design program's model asks of its formulas: compiling one,
// the cell-id tags around every write and after structure changes, a
// sheet's checks and calculation order before it is saved, and the cycle
// search across the task's sheets. The model holds one service per open
// task (MakeFormulaService) and calls nothing else of this library.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calc/compiler/formula_context.h"

namespace lib {
class IProgress;
}
namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel

namespace designer::formula {

class IFormulaService {
public:
  virtual ~IFormulaService() = default;
  // The code to store beside the text; failed when IsFailedCompile.
  virtual std::string CompileFormula(taskmodel::TReport &sheet, std::string_view title,
                                     std::string_view text) = 0;
  virtual std::string TagCellIds(taskmodel::TReport &sheet, std::string_view title,
                                 std::string_view text) = 0;
  virtual std::string StripCellIdTags(std::string_view text) = 0;
  // Renames the tagged references of a formula; references whose cell
  // vanished are listed (LostReferences) and, unless keepMessages, the
  // compiler's messages stay off until the caller turns them on.
  virtual std::string RetagCellRefs(taskmodel::TReport &sheet, std::string_view text,
                                    std::string_view title, bool keepMessages) = 0;
  virtual std::vector<std::string> &LostReferences() = 0;
  // Compiles the sheet's cell formulas (codes stored) and gives its
  // calculation order; empty on a formula error, ending in byte 3 on a
  // circle. Cells reading other sheets are gathered for the cycle search.
  virtual std::string SheetFormulaOrder(taskmodel::TReport &sheet) = 0;
  // Forgets the gathered cells (before the sheets of a save are checked).
  virtual void ClearCrossSheetRefs() = 0;
  virtual bool FindCrossSheetCycles(lib::IProgress *progress) = 0;
  virtual void SetMessagesOn(bool on) = 0;
  virtual void SetMessageBoxes(bool on) = 0;
};

std::unique_ptr<IFormulaService> MakeFormulaService(taskmodel::TTask &task,
                                                    calc::IFormulaErrorSink *sink);

} // namespace designer::formula
