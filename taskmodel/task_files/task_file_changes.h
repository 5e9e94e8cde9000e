// What a designer save of a task read unchanged may write otherwise in
// TASK.PRJ (task_prj.h); every other byte stays as read.
#pragma once

#include <array>

namespace taskmodel {

// The option keys (item 25) whose values may change:
//   "useColorPlanColor" - set as read, opening applies the colour plans
//                         to the marked sheets and clears it;
//   "auditTagPreSet"    - the sheets' check levels, gathered at every save.
inline constexpr std::array<const char *, 2> DesignTaskOptionChanges = {"useColorPlanColor",
                                                                        "auditTagPreSet"};

} // namespace taskmodel
