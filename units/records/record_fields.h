// The fixed columns of a report table's current record (period, unit code,
// type, parent, name, option, total-row flag and the marks the unit panel
// keeps) and what they say of the record. They hold no state; the table
// stays where it is.
#pragma once

#include <string>
#include <string_view>

#include "taskmodel/tables/rp_dataset.h"

namespace units {

using taskmodel::TRpDataset;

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
