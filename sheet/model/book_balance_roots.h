// The root cells of rounding balance: data cells that take part in the
// balance and are sums of other cells, but are not themselves a term of
// another such sum (in any report, however deep). Each report keeps its
// roots by short cell name in BalanceRoots.
//
// The descent from a root through its terms visits every cell once, so
// sums that refer to each other in a circle end the search; every cell of
// such a circle is a term of another sum and so is no root.
#pragma once

#include <vector>

namespace taskmodel {
class TReport;
}

namespace calc {
class TTaskFormulaTask;
}

namespace sheet::model {

// Rebuilds the root lists of the reports (they are marked changed).
void FindBalanceRoots(calc::TTaskFormulaTask &task,
                      const std::vector<taskmodel::TReport *> &reports);

} // namespace sheet::model
