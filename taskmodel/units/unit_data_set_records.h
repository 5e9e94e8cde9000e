// Unit records across data sets: a report's data cells into a table
// record, a unit's variable-length rows copied under another key, a unit
// stored into every report table of a data set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"

namespace taskmodel {

class TTask;

inline constexpr const char *UnitExistsOverwriteText = "已存在,是否覆盖?";

// Every data field of the table's current record from the report's data
// cells, and the key fields from `unit` (the unit-list report also gets
// UPID and USERNAME). Fields the table lacks are left out.
void FillRecordFromReport(TReport &report, TRpDataset &table, const TReportRecordKey &unit);
// Replaces the target's rows of `unit` by copies of the source's rows of
// `from`, re-keyed to `unit`.
void CopyPlanarRows(TRpDataset &source, TRpDataset &target, const TReportRecordKey &from,
                    const TReportRecordKey &unit, int unitCodeWidth);
// Stores the task's current unit (its data cells, and the rows of its
// variable-length tables) under `unit` in every data report's table of a
// data set, made when missing. When the unit list already holds the key
// and `ask` is set, "<caption>已存在,是否覆盖?" is asked once; No keeps
// every record that exists. Raises BlankUnitKeyText for a blank unit code.
void SaveUnitToDataSet(TTask &task, xbase::Code4 &engine, const std::string &dataSetName,
                       const TReportRecordKey &unit, bool ask, const std::string &unitCaption);
// The main data set's unit table "xxb.dbf" exists and holds a record of a
// summary unit or of another unit than `unitId`.
bool UnitListHasOtherUnits(const TTask &task, xbase::Code4 &engine, std::string_view unitId);
// Sorts record numbers by the unit key (BBQ, USERID, BTYPE; bytes
// compared) of their records; the table's position is kept.
void SortRecordNumbersByUnitKey(TRpDataset &table, std::vector<long> &records);

} // namespace taskmodel
