// The unit-list editor's bulk commands given their tools: text import and
// export, the import from another registered task, extraction from the
// report data, emptying the list, the tidy-up of every refresh and the
// transfer of the tree into the report data. Each works on the editor's
// one open list and rebuilds the tree when the list changed.
//
// Make the hooks for each window: the overwrite question's "以后不再询问"
// and its last answer live as long as the hooks.
#pragma once

#include <functional>

#include "units/forms/list/usr_list_form.h"

namespace taskmodel {
class TTask;
}

namespace units::forms {

// Every slot filled for the task's editor. `treeTransferred` runs after
// the tree was carried into the report data (the main window's unit tree
// shows it).
TUnitListEditorHooks UnitListEditorToolHooks(taskmodel::TTask &task,
                                             std::function<void()> treeTransferred = {});

} // namespace units::forms
