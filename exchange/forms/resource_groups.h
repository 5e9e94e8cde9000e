// The resource manager's document root as the Excel chooser sees its
// groups (runtime::IResourceGroup).
#pragma once

#include "runtime/session/excel_file_rules.h"

namespace exchange::maintenance {
class TGroups;
}

namespace exchange::forms {

// The chooser's view of a group of the tree; one view per group, kept for
// the run. A document added through it is in the tree file at once.
runtime::IResourceGroup *ResourceGroupOf(maintenance::TGroups &group);

} // namespace exchange::forms
