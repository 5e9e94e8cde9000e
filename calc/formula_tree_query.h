// Query-by-example conditions tested with formula trees: the tests of a
// query item that reach beyond the unit record (the parent-unit and
// unit-list words) and compiled conditions, for the unit list's current
// record. The task model joins the items and tests the words that read the
// unit record itself; this is the part it leaves to the formula engine.
//
// Life cycle: one object serves one query run; each compiled condition is
// parsed once per report into a tree that lives as long as the object.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "calc/trees/formula_tree.h"
#include "calc/trees/exp_value_provider.h"

namespace calc {

// The task's list of the units this installation keeps.
class IQbeUnitList {
public:
  virtual ~IQbeUnitList() = default;
  virtual bool Locate(std::string_view unitCode, std::string_view unitType) = 0;
};

class TQbeConditions {
public:
  // Without a unit list "USERLIST" and "INUSERLIST" accept no unit.
  TQbeConditions(TRpfExpValueProviders &providers, IFormulaEvalContext &context,
                 IQbeUnitList *unitList = nullptr)
      : providers_(providers), context_(context), unitList_(unitList) {}

  // Parses a compiled condition ahead of the run; raises the parser's
  // message for a condition that cannot be parsed.
  void Prepare(IFormulaReport &report, std::string_view condition);
  // "UPIDEXIST": neither the registered own unit nor a unit whose parent is
  // a summary unit; "USERLIST" / "INUSERLIST": outside / inside the unit
  // list; a compiled condition: its value as a logical, true when it gives
  // no tree, false when it gives no value.
  bool Evaluate(IFormulaReport &report, std::string_view condition);

private:
  TNode *TreeOf(IFormulaReport &report, std::string_view condition);

  TRpfExpValueProviders &providers_;
  IFormulaEvalContext &context_;
  IQbeUnitList *unitList_;
  TExpCalculator calculator_;
  std::map<std::pair<const IFormulaReport *, std::string>, std::unique_ptr<TNode>> trees_;
};

} // namespace calc
