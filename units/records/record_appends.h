// Adding records to a report table: a new unit's record with its key
// columns, and copies of records from another table with the same columns.
// They hold no state; each leaves the target on the record it added.
#pragma once

#include <string_view>
#include <vector>

#include "taskmodel/tables/rp_dataset.h"

namespace units {

using taskmodel::TRpDataset;

// The fields a unit record's append writes, found once for an open table
// (a load appends every record of a table this way): the key columns
// (raising IllegalFieldText where one is missing), the total-row flag, the
// name and the parent where the table has them. A new record starts with
// every nullable field null.
struct TUnitRecordFields {
  xbase::Field4 *period = nullptr, *code = nullptr, *type = nullptr;
  xbase::Field4 *total = nullptr, *name = nullptr, *parent = nullptr;
};
TUnitRecordFields FindUnitRecordFields(TRpDataset &table);

// A new record with the key columns, ISHJ "0", the name and the parent code
// (when given) where the columns exist, every other column null; its
// record number, -1 without a table.
long AppendUnitRecord(TRpDataset *table, std::string_view period, std::string_view code,
                      std::string_view type, std::string_view name, std::string_view parentCode);
// The same through fields found before, the record left open: the values
// written next go into it, and it is written once, with its index keys,
// by the table's Post.
void StartUnitRecord(TRpDataset &table, const TUnitRecordFields &fields, std::string_view period,
                     std::string_view code, std::string_view type, std::string_view name,
                     std::string_view parentCode);
// The source's current values into the target's same-named columns.
void CopyRecordFields(TRpDataset &target, TRpDataset &source);
// Appends a copy of the source's current record; target columns the source
// lacks keep the values of the target's current record.
void AppendRecordCopy(TRpDataset &target, TRpDataset &source);
// AppendRecordCopy of every source record matching the key (record_search.h
// on how keys match).
void CopyKeyRecordsTo(std::string_view key, TRpDataset &target, TRpDataset &source);

} // namespace units
