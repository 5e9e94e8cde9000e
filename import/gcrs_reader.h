// GCRS data files: fixed-width records described by an index file of the
// same name with the extension ".idx". The index is text; its tokens are
// separated by blanks (line ends count as blanks):
//
//   token      | meaning
//   1          | not used
//   2          | number of records (integer)
//   3          | not used
//   4          | number of fields (integer)
//   then each  | type letter, ",", width in bytes
//
// The data file holds the records one after another without separators,
// each the fields in index order; only fields of type "N" carry values.
// The counts are checked against what the index and the data hold before
// anything is read: an index declaring more fields than it lists, or more
// bytes than the data holds, is refused with a message naming the file.
#pragma once

#include <string>
#include <vector>

#include "import/import_engine.h"

namespace import {

inline constexpr const char *GcrsIndexExtension = ".idx";
// No index lists more fields than this.
inline constexpr int MaxGcrsFields = 10000;

// The values of every "N" field of every record, trimmed, each followed by
// the separator: one source record for the whole file.
std::string ReadGcrsRecord(const std::string &dataPath, char separator);

// A GCRS file's values go to the mapping line's reports in order.
class TGcrsToTask : public TImportData {
public:
  using TImportData::TImportData;

protected:
  std::vector<std::string> ReadSourceRecords(const std::string &file) override;
};

} // namespace import
