#include "exchange/load/unit_key_bounds.h"

#include "exchange/access/task_access.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/data4.h"
#include "platform/xbase/index4.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"

namespace exchange::load {

namespace {

// The selected tag of a table when it is keyed on the unit key fields
// first, in order and upwards, over every record not deleted, and the
// unit key's length; none otherwise.
xbase::Tag4 *UnitKeyTag(taskmodel::TRpDataset &table, std::size_t &width) {
  xbase::Data4 *handle = table.Handle();
  xbase::Index4 *index = handle ? handle->Index() : nullptr;
  xbase::Tag4 *tag = index ? index->Selected() : nullptr;
  if (!tag || tag->Descending() || !tag->Error().empty() || tag->KeyType() != 'C' ||
      !table.SkipDeleted || table.OnFilterRecord ||
      !rtl::SameText(tag->Filter(), taskmodel::NotDeletedFilter))
    return nullptr;
  const auto [low, high] = table.Scope();
  if (!low.empty() || !high.empty())
    return nullptr;
  const std::string unitKey =
      std::string(taskmodel::BbqField) + "+" + taskmodel::UnitIdField + "+" + taskmodel::BtypeField;
  const std::string &expression = tag->Expression();
  if (!rtl::SameText(expression.substr(0, unitKey.size()), unitKey) ||
      (expression.size() > unitKey.size() && expression[unitKey.size()] != '+'))
    return nullptr;
  width = 0;
  for (const char *name : {taskmodel::BbqField, taskmodel::UnitIdField, taskmodel::BtypeField}) {
    const xbase::Field4 *field = handle->Field(name);
    if (!field || field->type != 'C')
      return nullptr;
    width += static_cast<std::size_t>(field->len);
  }
  return width <= static_cast<std::size_t>(tag->KeyLen()) ? tag : nullptr;
}

} // namespace

TUnitKeyBounds::TBound &TUnitKeyBounds::BoundOf(IRpReportData &data) {
  TBound &bound = tables_[&data];
  taskmodel::TRpDataset *table = data.GetTable();
  if (!table || !table->Active()) {
    bound = TBound();
    return bound;
  }
  xbase::Index4 *index = table->Handle()->Index();
  const void *selected = index ? index->Selected() : nullptr;
  if (bound.records >= 0 && bound.records == table->KnownRecordCount() && bound.tag == selected)
    return bound;
  bound = TBound();
  bound.tag = selected;
  bound.records = table->KnownRecordCount();
  xbase::Tag4 *tag = UnitKeyTag(*table, bound.width);
  if (!tag)
    return bound;
  {
    // The last entry of the tag, keyed as the tag keys it (a null key
    // field keys as NUL bytes).
    taskmodel::TRpPositionScope keep(*table);
    table->Last();
    if (!table->Eof())
      bound.highest = tag->KeyOf(table->Handle()->Record(), table->RecNo()).substr(0, bound.width);
  }
  bound.known = true;
  return bound;
}

bool TUnitKeyBounds::Lacks(IRpReportData &data, const std::string &unitKey) {
  const TBound &bound = BoundOf(data);
  // Byte order, as the tag compares its character keys.
  return bound.known && unitKey.size() == bound.width && unitKey > bound.highest;
}

void TUnitKeyBounds::Appended(IRpReportData &data, const std::string &unitKey) {
  const auto found = tables_.find(&data);
  taskmodel::TRpDataset *table = data.GetTable();
  if (found == tables_.end() || !found->second.known || !table)
    return;
  TBound &bound = found->second;
  const long count = table->KnownRecordCount();
  // A record appended by anyone else meanwhile: the bound is read again.
  if (unitKey.size() != bound.width || count != bound.records + 1) {
    bound = TBound();
    return;
  }
  if (unitKey > bound.highest)
    bound.highest = unitKey;
  bound.records = count;
}

} // namespace exchange::load
