/*
 * Counts a period's records by jumping ahead in blocks, relying on the selected tag to keep the
 * records of one period together.
 */
#include "units/records/key_record_count.h"

#include "platform/rtl/text_case.h"
#include "units/record_helpers.h"

namespace units {

namespace {
constexpr long kKeyRecordJump = 1000;
}

long CountKeyRecords(taskmodel::TRpDataset &table, const std::string &periodCode) {
  const std::string key = PadBbqKey(periodCode);
  if (!table.Seek(key))
    return 0;
  const std::string period = rtl::TrimRight(key);
  long count = 0;
  for (;;) {
    const long remembered = table.RecNo();
    if (table.SkipBy(kKeyRecordJump) == kKeyRecordJump && !table.AtEnd() &&
        rtl::TrimRight(GetRecordBbq(table)) == period) {
      count += kKeyRecordJump;
      continue;
    }
    // A jump that leaves the period is undone. With 2500 records, two jumps count 2000, the third
    // is taken back to the 2001st, and the walk adds 500.
    table.GotoBookmark(remembered);
    break;
  }
  for (bool found = true; found; found = table.SeekNext(key))
    ++count;
  return count;
}

} // namespace units
