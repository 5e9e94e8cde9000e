// Counting a period's records on a report table without walking every
// record of a large period.
#pragma once

#include <string>

#include "taskmodel/tables/rp_dataset.h"

namespace units {

// The number of records whose key begins with the period code, on the
// table's selected tag (whose key begins with BBQ); 0 when none. It jumps
// 1000 records at a time while the period holds and walks only the last,
// partial block. The table is left where the count ended.
long CountKeyRecords(taskmodel::TRpDataset &table, const std::string &periodCode);

} // namespace units
