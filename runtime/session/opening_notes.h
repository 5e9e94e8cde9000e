// Damage that later parts of the program found in a task's side files as
// the task opened (a filter file cut short, say): each part registers a
// reader of its notes at start-up, and the session shows what they give
// once, in one box, after the task has opened. A damaged side file costs
// only its own contents; the clerk is told which.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace taskmodel {
class TTask;
}

namespace runtime {

using TOpeningNotesReader = std::function<std::vector<std::string>(taskmodel::TTask &task)>;

// Adds a reader; once per part and program.
void RegisterOpeningNotes(TOpeningNotesReader reader);
// Every registered reader's notes on the opened task, in registration
// order.
std::vector<std::string> OpeningNotes(taskmodel::TTask &task);

} // namespace runtime
