// Finding a report table's records by key: seeking, testing, collecting the
// record numbers a key finds and deleting what it finds. They hold no state.
//
// Seeks use the table's selected tag; callers select "MainIndex", whose key
// begins with BBQ + USERID + BTYPE (record_keys.h) and whose filter drops
// deleted records, so a deleted record leaves the tag and the next seek
// finds the next one. A seek with a shorter key matches the records whose
// key begins with it.
#pragma once

#include <string_view>
#include <vector>

#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/units/unit_records.h"

namespace units {

using taskmodel::TRpDataset;

// --- Positioning and searching ---------------------------------------------
// True when a record matches; the table stays on it.
bool SeekRecordKey(TRpDataset &table, std::string_view key);
inline bool SeekKeyText(TRpDataset &table, std::string_view key) {
  return SeekRecordKey(table, key);
}
bool SeekUnitRecord(TRpDataset &table, std::string_view period, std::string_view code,
                    std::string_view type, int width);
// The position is kept in every case.
bool HasKeyRecord(TRpDataset &table, std::string_view key);
bool IsTableEmpty(TRpDataset &table);
// Goes to record n (0 on success) when 1 <= n <= the record count; else to
// the end of the file, -1.
int GotoRecordOrEof(TRpDataset &table, long n);
// Appends the number of every record matching the key; the table returns
// to the record it started on.
void CollectKeyRecordNumbers(TRpDataset &table, std::string_view key, std::vector<long> &list);

// --- Deleting --------------------------------------------------------------
void DeleteAllRecords(TRpDataset &table);
// From a seek (fromSeek) or a seek-next, deletes while the key matches.
void DeleteRecordsByKey(TRpDataset &table, std::string_view key, bool fromSeek);
// Deletes every record of the unit; a callback sees the table on each
// record about to go. The number deleted.
using taskmodel::DeleteUnitRecords;

} // namespace units
