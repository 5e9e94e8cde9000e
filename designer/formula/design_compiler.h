// The design program's formula compiler: the runtime's compiler
// (calc::TFormulaCompiler) with the designer's rules on, over the
// runtime's reports of one open task, and the state the designer's checks
// share with it: the message switches, the last message, the cells whose
// formulas read another sheet (the cycle search's list) and the references
// lost when tags were followed.
//
// One compiler serves one open task; compiles do not nest except through
// the runtime compiler's own nested compiles (clauses, PC texts). The lists
// live as long as the compiler; callers empty them before a run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_eval_context.h"

namespace taskmodel {
class TReport;
class TTask;
class TTaskHeader;
} // namespace taskmodel

namespace designer::formula {

// The sheets a compiler works over: the reports of a task the runtime's
// loader read (TTaskSheets), or the design program's open task
// (project_formulas.h).
class IDesignSheets {
public:
  virtual ~IDesignSheets() = default;
  // The sheet of that code, compared without regard to case; nullptr.
  virtual taskmodel::TReport *SheetByName(std::string_view name) const = 0;
  virtual std::string UnitSheetName() const = 0;
  // The task file's items: the calculated indicators among them.
  virtual const taskmodel::TTaskHeader &Header() const = 0;
  virtual int SheetCount() const = 0;
};

// A runtime task's reports as the compiler's sheets.
class TTaskSheets : public IDesignSheets {
public:
  explicit TTaskSheets(taskmodel::TTask &task) : task_(task) {}
  taskmodel::TReport *SheetByName(std::string_view name) const override;
  std::string UnitSheetName() const override;
  const taskmodel::TTaskHeader &Header() const override;
  int SheetCount() const override;

private:
  taskmodel::TTask &task_;
};

class TDesignCompiler : public calc::IFormulaReferenceLog, private calc::IFormulaErrorSink {
public:
  // Messages go to `sink` (a box captioned "公式检查" in the program).
  TDesignCompiler(taskmodel::TTask &task, calc::IFormulaErrorSink *sink);
  // Over other sheets, which outlive the compiler.
  TDesignCompiler(const IDesignSheets &sheets, calc::IFormulaErrorSink *sink);
  ~TDesignCompiler() override;

  const IDesignSheets &Sheets() const { return *sheets_; }

  // The compiled code of a formula of the sheet; empty or byte 3 on
  // failure (calc::IsFailedCompile), the message reported.
  std::string CompileFormula(taskmodel::TReport &sheet, std::string_view title,
                             std::string_view text);
  // Messages off for the call and on afterwards; an exception gives byte 3.
  std::string CompileFormulaQuiet(taskmodel::TReport &sheet, std::string_view title,
                                  std::string_view text);
  // Tokens of a formula of the sheet: folded (unary minus, "@-n cell" and
  // arrays joined) or raw; nothing after a reported error.
  std::optional<std::vector<std::string>> TokenizeFormula(taskmodel::TReport &sheet,
                                                          std::string_view title,
                                                          std::string_view text, bool folded);
  // The text with the calculation items of the task expanded; nothing when
  // one is missing (reported).
  std::optional<std::string> ExpandCalcItems(taskmodel::TReport &sheet, std::string_view title,
                                             std::string_view text);
  // Whether the folded tokens read a cell or an array of the sheet itself,
  // or hold a conditional clause (whose rows are read at calculation).
  bool ReadsOwnCells(taskmodel::TReport &sheet, const std::vector<std::string> &tokens) const;

  // Reports an error as the compiler does: under the switches, framed with
  // the formula's title and sheet.
  void ReportFormulaError(taskmodel::TReport *sheet, std::string_view title,
                          const std::string &message);

  // An error box of the design program's dialogs ("错误"), whatever the
  // compiler's switches.
  void ShowError(const std::string &text);

  // Off: nothing is reported. Off for message boxes: the first message is
  // raised as rtl::Exception instead.
  bool &MessagesOn() { return compiler_.MessagesOn; }
  bool MessageBoxes() const { return !compiler_.RaiseMode; }
  void SetMessageBoxes(bool on) { compiler_.RaiseMode = !on; }
  const std::string &LastMessage() const { return lastMessage_; }

  calc::TFormulaCompiler &Compiler() { return compiler_; }
  calc::TTaskFormulaReport &Adapter(taskmodel::TReport &sheet) { return formulaTask_->Of(sheet); }

  // "SHEET->CELL" of each cell whose formula reads another sheet.
  std::vector<std::string> CrossSheetRefList;
  // Lines of RetagCellRefs: "SHEET->CELL", tab, title, tab, formula.
  std::vector<std::string> LostReferences;

  void OtherReportCellRead(std::string_view formulaName, std::string_view reference) override;

private:
  void ShowFormulaMessage(const std::string &caption, const std::string &text) override;

  std::unique_ptr<IDesignSheets> ownSheets_; // a task's, made here
  const IDesignSheets *sheets_;
  calc::IFormulaErrorSink *sink_;
  std::unique_ptr<taskmodel::TTask> blankTask_; // stands for a task the sheets lack
  std::unique_ptr<calc::TTaskFormulaTask> formulaTask_;
  calc::TFormulaCompiler compiler_;
  taskmodel::TReport *sheet_ = nullptr; // the sheet being compiled
  std::string lastMessage_;
};

// A grid cell's name ("B7"): one or more letters and digits after them.
bool IsGridCellName(std::string_view name);

} // namespace designer::formula
