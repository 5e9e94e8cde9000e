/*
 * Puts the formula compiler behind the service interface the model calls. Each service owns one
 * compiler and hands it, or its sheet adapter, its lists or its message switches, to the calls
 * that need them. State therefore carries over from call to call: lost references, cross-sheet
 * references and the message settings last until something changes them. One variant works over a
 * runtime task and a given sink, the other over the design program's project, where it supplies
 * both itself.
 */
#include "designer/formula/formula_service.h"

#include "calc/compiler/formula_rewrite.h"
#include "designer/formula/design_compiler.h"
#include "designer/formula/project_sheets.h"
#include "designer/formula/sheet_checks.h"
#include "designer/formula/sheet_compilations.h"
#include "designer/model/model_project.h"
#include "designer/model/model_shell_seams.h"

namespace designer::formula {

namespace {

class TFormulaService : public IFormulaService {
public:
  TFormulaService(taskmodel::TTask &task, calc::IFormulaErrorSink *sink) : compiler_(task, sink) {}
  TFormulaService(const IDesignSheets &sheets, calc::IFormulaErrorSink *sink)
      : compiler_(sheets, sink) {}

  std::string CompileFormula(taskmodel::TReport &sheet, std::string_view title,
                             std::string_view text) override {
    return compiler_.CompileFormula(sheet, title, text);
  }
  std::string TagCellIds(taskmodel::TReport &sheet, std::string_view title,
                         std::string_view text) override {
    return calc::TagFormulaCellIds(compiler_.Compiler(), compiler_.Adapter(sheet), title, text);
  }
  std::string StripCellIdTags(std::string_view text) override {
    return calc::StripFormulaCellIds(text);
  }
  // The size of the lost-reference list is taken first, because a change in it is the only sign
  // here that this call lost a reference. If it went from 2 to 3 and keepMessages is false,
  // messages go off and stay off until SetMessagesOn or another user of the compiler turns them
  // on.
  std::string RetagCellRefs(taskmodel::TReport &sheet, std::string_view text,
                            std::string_view title, bool keepMessages) override {
    const std::size_t before = compiler_.LostReferences.size();
    std::string out = calc::RetagCellRefs(sheet, text, title, compiler_.LostReferences);
    if (!keepMessages && compiler_.LostReferences.size() != before)
      compiler_.MessagesOn() = false;
    return out;
  }
  // This is the compiler's own list, not a copy, so a caller that clears it also resets what the
  // next retagging starts from.
  std::vector<std::string> &LostReferences() override { return compiler_.LostReferences; }
  std::string SheetFormulaOrder(taskmodel::TReport &sheet) override {
    // The namespace prefix is needed: inside the class the bare name finds this one-argument
    // method, not the free function.
    return formula::SheetFormulaOrder(compiler_, sheet);
  }
  bool CompileSheetConditions(taskmodel::TReport &sheet) override {
    return formula::CompileSheetConditions(compiler_, sheet);
  }
  void ClearCrossSheetRefs() override { compiler_.CrossSheetRefList.clear(); }
  bool FindCrossSheetCycles(lib::IProgress *progress) override {
    return formula::FindCrossSheetCycles(compiler_, progress);
  }
  void SetMessagesOn(bool on) override { compiler_.MessagesOn() = on; }
  void SetMessageBoxes(bool on) override { compiler_.SetMessageBoxes(on); }

private:
  TDesignCompiler compiler_;
};

// The sheets and the sink live as long as the service.
class TProjectFormulaService : private TProjectSheets,
                               private TProjectMessages,
                               public TFormulaService {
public:
  // Bases are built in the order they are declared, so the sheets and the sink exist before the
  // compiler receives them and are destroyed after it. Moving TFormulaService to the front would
  // break that.
  explicit TProjectFormulaService(model::TRpProject &task)
      : TProjectSheets(task), TFormulaService(static_cast<const IDesignSheets &>(*this),
                                              static_cast<calc::IFormulaErrorSink *>(this)) {}
};

} // namespace

std::unique_ptr<IFormulaService> MakeFormulaService(taskmodel::TTask &task,
                                                    calc::IFormulaErrorSink *sink) {
  return std::make_unique<TFormulaService>(task, sink);
}

std::unique_ptr<IFormulaService> MakeProjectFormulaService(model::TRpProject &task) {
  return std::make_unique<TProjectFormulaService>(task);
}

void InstallFormulaService() {
  // Only the factory is handed over; no service is created at this point.
  model::SetFormulaServiceFactory(MakeProjectFormulaService);
}

} // namespace designer::formula
