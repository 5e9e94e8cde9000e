// Value providers of formula trees over an open task: one TExpValueProvider
// per report reads that report's cells through the task's evaluation
// context (the same readings the string-stack evaluator makes, in sheet or
// table mode as the context is), hands out the tree functions, and serves
// the functions that depend on the task: the current unit and period, other
// periods and returns, the rows of variable-length tables. TRpfExpValueProviders
// keeps one provider per report name for one open task.
//
// Life cycle: the collection belongs to the open task's owner and is
// cleared when the task closes; providers live as long as the collection
// and keep plain references to the context and reports, which outlive
// them. Every function that visits another return or the rows of a table
// does so through the context, which puts the tables back on every way
// out.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "calc/compiler/formula_compiler.h"
#include "calc/eval/formula_eval.h"
#include "calc/trees/formula_tree.h"

namespace calc {

class TRpfExpValueProviders;

class TExpValueProvider : public IExpValueProvider {
public:
  TExpValueProvider(IFormulaReport &report, IFormulaEvalContext &context,
                    TRpfExpValueProviders *owner = nullptr);

  std::optional<TTreeCell> CellByName(std::string_view name) override;
  std::vector<std::string> ExpandArray(std::string_view array) override;
  // The task functions first, then the tree functions.
  TTreeMethod GetFunction(int number) override;
  IExpValueProvider *ProviderOfReport(std::string_view name) override;
  IFormulaReport &Report() override { return report_; }
  void GetCellValue(const TTreeCell &cell, TValue &value) override;
  void GetPriorCellValue(const TTreeCell &cell, int offset, TValue &value) override;
  void GetCurrentUnitCellValue(const TTreeCell &cell, TValue &value) override;
  TFormulaEvaluator *StackEvaluator() override { return &evaluator_; }

  IFormulaEvalContext &Context() { return context_; }

private:
  IFormulaReport &report_;
  IFormulaEvalContext &context_;
  TRpfExpValueProviders *owner_;
  TFormulaEvaluator evaluator_;
  TFormulaCompiler compiler_; // quiet: expands cell arrays
};

// The implementation of a task function for trees; nullptr for numbers that
// are no task functions.
TTreeMethod TreeTaskFunction(int number);

class TRpfExpValueProviders {
public:
  explicit TRpfExpValueProviders(IFormulaEvalContext &context) : context_(context) {}
  virtual ~TRpfExpValueProviders() = default;

  // The provider of the report, made on first use and kept under its name.
  TExpValueProvider &GetProvider(IFormulaReport &report);
  void Clear() { providers_.clear(); }

protected:
  // Analysis areas hand out providers of their own.
  virtual std::unique_ptr<TExpValueProvider> NewProvider(IFormulaReport &report) {
    return std::make_unique<TExpValueProvider>(report, context_, this);
  }

private:
  IFormulaEvalContext &context_;
  std::map<std::string, std::unique_ptr<TExpValueProvider>> providers_; // by upper-case name
};

} // namespace calc
