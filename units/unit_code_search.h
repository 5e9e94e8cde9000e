// The candidates of the unit-code search: the codes of the unit records of
// one period, read once, then filtered by the typed beginning.
#pragma once

#include <string>
#include <vector>

#include "taskmodel/tables/rp_dataset.h"

namespace units {

// The drop-down list never holds more codes.
inline constexpr int MaxUnitCodeMatches = 2500;
// Blank entries behind a single match.
inline constexpr int SingleMatchPadding = 6;

// USERID of every record of the unit table whose key begins with the
// period, in key order (a code of two types twice). The table's tag and
// record are kept.
std::vector<std::string> LoadUnitCodes(taskmodel::TRpDataset &unitTable, const std::string &bbq);
// The candidates that begin with the text (letter case counts), in their
// order, at most MaxUnitCodeMatches; a single match gets
// SingleMatchPadding blank entries behind it.
std::vector<std::string> MatchUnitCodes(const std::vector<std::string> &codes,
                                        const std::string &text);

} // namespace units
