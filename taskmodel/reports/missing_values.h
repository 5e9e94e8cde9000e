// The data cells of a report that may not stay empty and are, all of them,
// so that one message can name every one.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace taskmodel {

class TDataCell;
class TReport;

// Cell name and detail name of each cell that does not allow an empty
// value and holds none, in the report's order of data cells. A document
// cell counts as empty when `isEmptyDocument` says so, and is passed over
// without one.
std::vector<std::pair<std::string, std::string>>
MissingValues(const TReport &report,
              const std::function<bool(TDataCell &)> &isEmptyDocument = nullptr);

} // namespace taskmodel
