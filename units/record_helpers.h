// The record-level routines every subsystem uses on a report table: the
// key of one unit, seeking and deleting by key, appending a unit's record,
// copying records between tables and the fixed columns of the current
// record. They hold no state.
//
// Seeks use the table's selected tag; callers select "MainIndex", whose key
// begins with BBQ + USERID + BTYPE and whose filter drops deleted records,
// so a deleted record leaves the tag and the next seek finds the next one.
// A seek with a shorter key matches the records whose key begins with it.
// Keys are cut and padded in bytes, never inside a double-byte character.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/units/unit_records.h"

namespace units {

using taskmodel::TRpDataset;

// Cut to n bytes (a double-byte character that does not fit is left out)
// or blank-padded to exactly n.
std::string PadToWidth(std::string_view text, int n);
inline std::string PadBbqKey(std::string_view period) {
  return PadToWidth(period, 8);
}
inline std::string PadUserIdKey(std::string_view code, int width) {
  return PadToWidth(code, width);
}
inline std::string PadUnitCodeKey(std::string_view code, int width) {
  return PadToWidth(code, width);
}
inline std::string PadBtypeKey(std::string_view type) {
  return PadToWidth(type, 1);
}
// Period (8) + unit code (width) + unit type (1).
using taskmodel::MakeUnitKey;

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

// --- Appending and copying -------------------------------------------------
// A new record with the key columns, ISHJ "0", the name and the parent code
// (when given) where the columns exist, every other column null; its
// record number, -1 without a table.
long AppendUnitRecord(TRpDataset *table, std::string_view period, std::string_view code,
                      std::string_view type, std::string_view name, std::string_view parentCode);
// The source's current values into the target's same-named columns.
void CopyRecordFields(TRpDataset &target, TRpDataset &source);
// Appends a copy of the source's current record; target columns the source
// lacks keep the values of the target's current record.
void AppendRecordCopy(TRpDataset &target, TRpDataset &source);
// AppendRecordCopy of every source record matching the key.
void CopyKeyRecordsTo(std::string_view key, TRpDataset &target, TRpDataset &source);

// --- Columns of the current record -----------------------------------------
void SetRecordField(TRpDataset &table, std::string_view name, std::string_view text);
std::string GetRecordField(TRpDataset &table, std::string_view name);
void SetRecordBbq(TRpDataset &table, std::string_view text);
std::string GetRecordBbq(TRpDataset &table);
void SetRecordUserId(TRpDataset &table, std::string_view text);
// The raw column text trimmed on both sides.
std::string GetRecordUserId(TRpDataset &table);
void SetRecordBtype(TRpDataset &table, std::string_view text);
std::string GetRecordBtype(TRpDataset &table);
// -1 when not a number (a blank type too).
int GetRecordBtypeNumber(TRpDataset &table);
void SetRecordUpid(TRpDataset &table, std::string_view text);
std::string GetRecordUpid(TRpDataset &table);
void SetRecordUserName(TRpDataset &table, std::string_view text);
std::string GetRecordUserName(TRpDataset &table);
void SetRecordOption(TRpDataset &table, std::string_view text);
std::string GetRecordOption(TRpDataset &table);
void SetRecordIshj(TRpDataset &table, std::string_view text);
std::string GetRecordIshj(TRpDataset &table);
int GetRecordIshjNumber(TRpDataset &table);
void SetRecordAddtion(TRpDataset &table, std::string_view text);
std::string GetRecordAddtion(TRpDataset &table);
void SetRecordAddtionTag(TRpDataset &table, std::string_view text);
void SetRecordShtag(TRpDataset &table, std::string_view text);
void SetRecordCodeTag(TRpDataset &table, std::string_view text);
void SetRecordColorIndex(TRpDataset &table, int n);

bool IsSummaryUnitRecord(TRpDataset &table);
bool IsTotalRow(TRpDataset &table);
// OPTION's first character is "1" / "A".
bool IsRecordOptionOn(TRpDataset &table);
bool IsRecordOptionA(TRpDataset &table);
inline bool IsRowOptionA(TRpDataset &table, int) {
  return IsRecordOptionA(table);
}

} // namespace units
