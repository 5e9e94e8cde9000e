// Engines apart from their windows, and the order of the layers that stand
// on them. An engine computes or converts (formulas, sums, imports,
// exports, the designer's model): the first library its folder makes is
// marked NO_WIDGETS, and any later library of the folder (its forms/) sits
// above it. A row of folders must be listed in SYS_SOURCE_FOLDERS in that
// order, so a library that arrives later lands in a place already checked.
#pragma once

#include <string>
#include <vector>

namespace layering {

struct EngineLayers {
  std::vector<std::string> engines;             // folders, as listed
  std::vector<std::vector<std::string>> orders; // each row lowest first
};

// The source tree's engines and orders.
const EngineLayers &EngineLayersOfTree();

} // namespace layering
