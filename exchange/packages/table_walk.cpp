#include "exchange/packages/table_walk.h"

#include <algorithm>

#include "common/archive/zlib_stream.h"
#include "platform/rtl/streams.h"
#include "platform/xbase/cb_table.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/rp_dataset.h"

namespace exchange::packages {

TPackageTableWalk::TPackageTableWalk() = default;

TPackageTableWalk::~TPackageTableWalk() {
  End();
}

void TPackageTableWalk::Begin(IRpReportData &units, const std::string &bbq, int unitCount) {
  End();
  units_ = &units;
  bbq_ = bbq;
  unitCount_ = unitCount;
}

void TPackageTableWalk::End() {
  stretches_.clear();
  stretched_.clear();
  unitRecords_.clear();
  nextTable_ = 0;
  EndListedRows();
}

void TPackageTableWalk::EndListedRows() noexcept {
  for (TTableRows &table : unitRows_)
    table.Data->EndListedRows(*table.Rows);
  unitRows_.clear();
}

void TPackageTableWalk::SetUnit(const std::string &userId, const std::string &btype) {
  unitId_ = userId;
  unitType_ = btype;
  unitKey_.clear();
}

void TPackageTableWalk::ReadInStretches(IRpReportData &data) {
  if (std::find(stretched_.begin(), stretched_.end(), &data) != stretched_.end())
    return;
  stretched_.push_back(&data);
  if (taskmodel::TRpDataset *table = data.GetTable())
    stretches_.push_back(std::make_unique<xbase::TStepReadScope>(*table));
}

bool TPackageTableWalk::WorthListing(const taskmodel::TRpDataset *records) const {
  // Seeks in key order pass from leaf to leaf and read the records a
  // stretch at a time: with half the units they cost what a listing does.
  return records && static_cast<long>(unitCount_) * 2 > records->KnownRecordCount();
}

TPackageTableWalk::TListedTable &TPackageTableWalk::ListedTable(IRpReportData &data) {
  const std::size_t count = unitRecords_.size();
  if (nextTable_ == count)
    nextTable_ = 0; // the next unit's first table
  if (nextTable_ < count && unitRecords_[nextTable_].Data == &data)
    return unitRecords_[nextTable_++];
  for (std::size_t i = 0; i < count; ++i)
    if (unitRecords_[i].Data == &data) {
      nextTable_ = i + 1;
      return unitRecords_[i];
    }
  TListedTable &table = unitRecords_.emplace_back();
  table.Data = &data;
  nextTable_ = count + 1;
  // The records themselves are read as the walk reaches them, a stretch
  // at a time: a package does not hold every table in memory.
  if (WorthListing(data.GetTable()))
    data.ListUnitRecords(table.Records, false);
  ReadInStretches(data);
  return table;
}

bool TPackageTableWalk::LocateUnit(IRpReportData &data) {
  const TListedUnitRecords &listed = ListedTable(data).Records;
  // Made once for the unit's tables, sought or listed.
  if (unitKey_.empty())
    unitKey_ = taskmodel::MakeUnitKey(bbq_, unitId_, unitType_, data.GetUserIdLength());
  if (listed.Units() == 0)
    return data.LocateKey(unitKey_, bbq_, unitId_, unitType_);
  return data.LocateListed(listed, listed.Find(unitKey_), bbq_, unitId_, unitType_);
}

const TListedUnitRows &TPackageTableWalk::ListedRows(IRpReportData2 &data, bool withTotals) {
  for (const TTableRows &table : unitRows_)
    if (table.Data == &data)
      return *table.Rows;
  TListedUnitRows &rows =
      *unitRows_.emplace_back(TTableRows{&data, std::make_unique<TListedUnitRows>()}).Rows;
  if (units_ && WorthListing(units_->GetTable()))
    data.ListUnitRows(withTotals, rows);
  ReadInStretches(data);
  return rows;
}

bool TPackageTableWalk::FirstRow(IRpReportData2 &data, bool withTotals) {
  const TListedUnitRows &rows = ListedRows(data, withTotals);
  // Made once for the unit's tables, sought or listed.
  if (unitKey_.empty())
    unitKey_ = taskmodel::MakeUnitKey(bbq_, unitId_, unitType_, data.GetUserIdLength());
  return data.FirstListedRow(rows, unitKey_, bbq_, unitId_, unitType_, withTotals);
}

void TPackageOutput::SetTarget(common::TThreadedCompressionStream &zip) {
  Flush();
  target_ = &zip;
  zip_ = &zip;
}

void TPackageOutput::Flush() {
  if (zip_) {
    zip_->WriteBlock(buffer_);
    return;
  }
  if (!buffer_.empty())
    target_->WriteBuffer(buffer_.data(), static_cast<std::int64_t>(buffer_.size()));
  buffer_.clear();
}

} // namespace exchange::packages
