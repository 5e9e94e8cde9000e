// What the design program's model asks of its formulas: compiling one, the
// cell-id tags, a sheet's checks and calculation order before it is saved,
// and the cycle search across the task's sheets. The formulas
// (designer/formula) come after the model: they register a factory at
// start-up (SetFormulaServiceFactory), and the model holds one service per
// save. Tests give a fake.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lib {
class IProgress;
}
namespace taskmodel {
class TReport;
}

namespace designer::model {

class TRpProject;

class IFormulaService {
public:
  virtual ~IFormulaService() = default;
  // The code to store beside the text; failed when it compares below a
  // blank.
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
  // circle (both reported). Cells reading other sheets are gathered for
  // the cycle search, and each sheet read names the compiled one among
  // its dependent reports.
  virtual std::string SheetFormulaOrder(taskmodel::TReport &sheet) = 0;
  // Compiles the sheet's default values, calculation conditions (clearing
  // those of cells that calculate nothing), display conditions and check
  // formulas, storing each code; false at the first that fails (reported).
  // A floating statistics sheet's floating formulas are built then.
  virtual bool CompileSheetConditions(taskmodel::TReport &sheet) = 0;
  // Forgets the gathered cells (before the sheets of a save are checked).
  virtual void ClearCrossSheetRefs() = 0;
  // True when a circle was found (reported with its cells).
  virtual bool FindCrossSheetCycles(lib::IProgress *progress) = 0;
  virtual void SetMessagesOn(bool on) = 0;
  virtual void SetMessageBoxes(bool on) = 0;
};

// The service's messages off for the scope's lifetime, on again however
// it ends.
class TQuietFormulas {
public:
  explicit TQuietFormulas(IFormulaService &service) : service_(service) {
    service_.SetMessagesOn(false);
  }
  ~TQuietFormulas() { service_.SetMessagesOn(true); }
  TQuietFormulas(const TQuietFormulas &) = delete;
  TQuietFormulas &operator=(const TQuietFormulas &) = delete;

private:
  IFormulaService &service_;
};

using TFormulaServiceFactory = std::function<std::unique_ptr<IFormulaService>(TRpProject &task)>;
void SetFormulaServiceFactory(TFormulaServiceFactory factory);
// The service over the task; nullptr while none is registered.
std::unique_ptr<IFormulaService> MakeFormulaService(TRpProject &task);

} // namespace designer::model
