#include "units/records/record_search.h"

#include <set>

namespace units {

namespace {

// Deletes the current record so that the tag lets go of it at once.
void DeleteCurrentRecord(TRpDataset &table) {
  table.Delete();
  table.Flush();
}

} // namespace

bool SeekRecordKey(TRpDataset &table, std::string_view key) {
  return table.Seek(std::string(key));
}

bool SeekUnitRecord(TRpDataset &table, std::string_view period, std::string_view code,
                    std::string_view type, int width) {
  return taskmodel::SeekUnitKeyInTable(table, period, code, type, width);
}

bool HasKeyRecord(TRpDataset &table, std::string_view key) {
  taskmodel::TRpPositionScope keep(table);
  return SeekRecordKey(table, key);
}

bool IsTableEmpty(TRpDataset &table) {
  return table.IsEmpty();
}

int GotoRecordOrEof(TRpDataset &table, long n) {
  // The header is read again only for a number past the count last seen.
  if (n >= 1 && (n <= table.KnownRecordCount() || n <= table.RecordCount()))
    return table.GotoBookmark(n) ? 0 : -1;
  table.GoEof();
  return -1;
}

void CollectKeyRecordNumbers(TRpDataset &table, std::string_view key, std::vector<long> &list) {
  const long start = table.RecNo();
  const std::string k(key);
  for (bool found = table.Seek(k); found; found = table.SeekNext(k))
    list.push_back(table.RecNo());
  if (table.RecNo() != start)
    table.GotoBookmark(start);
}

void DeleteAllRecords(TRpDataset &table) {
  for (table.First(); !table.Eof(); table.Next())
    DeleteCurrentRecord(table);
  table.Unlock();
}

void DeleteRecordsByKey(TRpDataset &table, std::string_view key, bool fromSeek) {
  const std::string k(key);
  // A tag that keeps deleted records would find the same record again.
  std::set<long> deleted;
  for (bool found = fromSeek ? table.Seek(k) : table.SeekNext(k);
       found && deleted.insert(table.RecNo()).second; found = table.Seek(k))
    DeleteCurrentRecord(table);
  table.Unlock();
}

} // namespace units
