// What code reads of a task and of its related tasks: a code's text
// column, calculation items, the period kinds of other installed tasks.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace taskmodel {

class TTask;
struct TTaskHeader;

// Text column `index` of a code in a named code group of the task; empty
// when the group, the code or the column is missing.
std::string TaskCodeField(const TTask &task, std::string_view group, std::string_view code,
                          int index);

// Longer than two characters, between "%", naming a calculation item of the
// task.
bool IsCalcItemRef(const TTaskHeader &task, std::string_view text);
// Copies the source's calculation items whose names the target lacks;
// the number copied.
int MergeCalcItems(const TTask &source, TTask &target);

// Period kinds of other installed tasks, read once per task file for as
// long as the object lives.
class TTaskPeriodKinds {
public:
  // The period kind of the task's related task `name` (the task's own for
  // an empty name); false when that task's file is missing or unreadable.
  bool KindOf(const TTask &task, const std::string &name, int &kind);

private:
  std::map<std::string, int> kinds_;
};

} // namespace taskmodel
