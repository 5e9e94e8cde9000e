// The source's tag orders as the table's production index keeps them.
#pragma once

#include "tools/pellow/pellow_core.h"

namespace pellow {

// Walks over the tags of the source's production index; selecting a tag the
// index lacks (or a source without an index) raises rtl::Exception.
TOrderFactory IndexOrders();

} // namespace pellow
