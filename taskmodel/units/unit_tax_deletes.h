// TDeleteTax: removes deleted units' records from the tax-office data sets
// ("外税", "国税", "地税") and from the same-unit comparison sets that belong
// to "main" and to those offices.
//
// A unit's tax-office flags text (three characters, padded on the left with
// "0": 外税, 国税, 地税, "1" for yes) says where it has records. The tables
// to clean for one flags text, and the periods each same-unit table holds,
// are gathered once per flags text and kept for the run (a table listed by
// two flags texts is scanned once).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "taskmodel/tables/rp_dataset.h"

namespace lib {
class IProgress;
}

namespace taskmodel {

class TTask;

inline constexpr const char *DeletingTaxRecordsText = "正在删除分库,同户...";

// Where TDeleteTax finds the tables of the task.
class ITaxRecordTables {
public:
  virtual ~ITaxRecordTables() = default;
  // The tax-office flags text of the unit table's current record.
  virtual std::string TaxOfficeFlags(TRpDataset &unitTable) = 0;
  // The open unit-list tables of the same-unit sets that belong to the
  // data set (the task's same-unit cache).
  virtual std::vector<TRpDataset *> SameUnitTables(const std::string &dataSet) = 0;
  // The open tables of the tax-office set of every data report that is no
  // analysis report.
  virtual std::vector<TRpDataset *> TaxOfficeTables(const std::string &office) = 0;
};

// The flags text trimmed and padded on the left with "0" to 3 characters.
std::string PadTaxOfficeFlags(std::string flags);
// The offices a flags text names, in flag order ("1" is "001": 地税).
std::vector<std::string> TaxOfficesOfFlags(const std::string &flags);

class TDeleteTax {
public:
  TDeleteTax(TRpDataset &unitTable, ITaxRecordTables &tables, int unitCodeWidth, int bbqKind)
      : unitTable_(unitTable), tables_(tables), width_(unitCodeWidth), bbqKind_(bbqKind) {}

  // Called once per record of a run of more than one, with the record's
  // index and the count (the wait window's step); may raise
  // rtl::ECancelException to stop the run.
  std::function<void(int index, int count)> OnStep;

  // Deletes, for each unit-table record number, the unit's records (its
  // code and type) from every period of its same-unit tables and from the
  // record's period of its tax-office tables. Numbers that are no record of
  // the unit table are skipped; the unit table's position is kept.
  void Run(const std::vector<long> &records);

private:
  struct TSameBBHinfo {
    TRpDataset *Table;
    std::vector<std::string> Periods;
  };
  struct TDelinfo {
    std::string Flags;
    std::vector<TSameBBHinfo> SameSets;
    std::vector<TRpDataset *> Tables;
  };

  TDelinfo &PlanFor(const std::string &flags);

  TRpDataset &unitTable_;
  ITaxRecordTables &tables_;
  int width_;
  int bbqKind_;
  std::vector<std::unique_ptr<TDelinfo>> plans_;
};

// For a survey task whose registered unit is the top unit: TDeleteTax over
// the unit-table records, on the task's tables (the unit-list report's main
// table, the same-unit cache, the data reports' open tax-office tables).
// Otherwise nothing. With several records the progress shows
// DeletingTaxRecordsText and steps once per record.
void DeleteTaxRecords(TTask &task, const std::vector<long> &records,
                      lib::IProgress *progress = nullptr);

} // namespace taskmodel
