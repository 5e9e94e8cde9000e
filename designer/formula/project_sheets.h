// The design program's open task as its compiler's sheets, and the
// compiler's messages in the program's boxes.
#pragma once

#include <string>
#include <string_view>

#include "calc/compiler/formula_context.h"
#include "designer/formula/design_compiler.h"
#include "designer/model/model_project.h"
#include "designer/model/model_shell_seams.h"

namespace designer::formula {

// The design program's open task as the compiler's sheets.
class TProjectSheets : public IDesignSheets {
public:
  explicit TProjectSheets(model::TRpProject &task) : task_(task) {}
  taskmodel::TReport *SheetByName(std::string_view name) const override {
    return task_.ReportByName(name);
  }
  std::string UnitSheetName() const override { return task_.InfoSheetCode(); }
  const taskmodel::TTaskHeader &Header() const override { return task_.Header; }
  int SheetCount() const override { return task_.SheetCount(); }

private:
  model::TRpProject &task_;
};

// The compiler's messages in the design program's boxes.
class TProjectMessages : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &caption, const std::string &text) override {
    model::ShowErrorBox(text, caption);
  }
};

} // namespace designer::formula
