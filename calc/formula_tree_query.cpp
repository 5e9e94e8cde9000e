#include "calc/trees/qbe_conditions.h"

namespace calc {

void TQbeConditions::Prepare(IFormulaReport &report, std::string_view condition) {
  TreeOf(report, condition);
}

TNode *TQbeConditions::TreeOf(IFormulaReport &report, std::string_view condition) {
  auto key = std::make_pair(static_cast<const IFormulaReport *>(&report), std::string(condition));
  auto it = trees_.find(key);
  if (it == trees_.end()) {
    std::unique_ptr<TNode> tree =
        calculator_.ParseExpression(providers_.GetProvider(report), condition);
    it = trees_.emplace(std::move(key), std::move(tree)).first;
  }
  return it->second.get();
}

bool TQbeConditions::Evaluate(IFormulaReport &report, std::string_view condition) {
  if (condition == "UPIDEXIST")
    return !context_.ParentCodeExists();
  if (condition == "USERLIST" || condition == "INUSERLIST") {
    if (!unitList_)
      return false;
    TReturnKey key = context_.CurrentKey();
    return unitList_->Locate(key.UnitCode, key.UnitType) == (condition == "INUSERLIST");
  }
  TNode *tree = TreeOf(report, condition);
  if (!tree)
    return true;
  std::optional<TValue> value = calculator_.CalcNode(providers_.GetProvider(report), tree);
  return value && value->AsBoolean();
}

} // namespace calc
