// What a package's store pass knows of the unit keys a report table holds,
// so that it seeks only where a unit's record or rows may be there already.
// A package usually brings units the tables do not hold yet, in key order
// (a new period sorts after the old ones): for those the answer is known
// from the greatest unit key the table's main tag held when the pass began,
// raised by every record the pass appends itself.
//
// Sound while the store pass holds its tables (store_batch.h): nobody else
// writes them meanwhile. Records appended by other code of this program
// (the version 3.0 reader stores its own) are seen in the record count,
// which makes the greatest key be read again, as does selecting another
// tag. Deleting records keeps the
// bound an upper bound. A table whose main tag is not keyed on the unit key
// first, runs backwards, has a scope or a record filter tells nothing: it
// is always sought.
#pragma once

#include <string>
#include <unordered_map>

namespace exchange {
class IRpReportData;
}

namespace exchange::load {

class TUnitKeyBounds {
public:
  // Forgets every table (a new store pass).
  void Clear() { tables_.clear(); }
  // True when the table cannot hold a record of the unit key (MakeUnitKey
  // of the unit's period, code and type); false when it may.
  bool Lacks(IRpReportData &data, const std::string &unitKey);
  // The store pass appended a record of the unit key to the table.
  void Appended(IRpReportData &data, const std::string &unitKey);

private:
  struct TBound {
    bool known = false;        // false: the table tells nothing
    std::string highest;       // the greatest unit key held ("" none)
    std::size_t width = 0;     // the unit key's length in the table
    long records = -1;         // the record count the bound was taken at
    const void *tag = nullptr; // the tag selected then
  };
  TBound &BoundOf(IRpReportData &data);

  std::unordered_map<IRpReportData *, TBound> tables_;
};

} // namespace exchange::load
