// The source's tag orders as the table's compound index keeps them.
#pragma once

#include "tools/pellow/pellow_core.h"

namespace pellow {

TOrderFactory IndexOrders();

} // namespace pellow
