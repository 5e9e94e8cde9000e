// The registration record's files as the runtime keeps them for the open
// task: the identity completed at opening, and the whole record saved
// with the own unit of the main set and of the current data set.
#pragma once

namespace taskmodel {
class TTask;
}

namespace units {

// Gives an empty GUID, major or minor version a new GUID each and writes
// task.ini's section with them (the password flag from the task's
// protected text); nothing is written when the identity is complete. True
// when it wrote.
bool CompleteRegistration(taskmodel::TTask &task);

// Writes task.ini's section and the main set's Userinfo.ini, then the own
// unit into the current data set's file.
void SaveTaskRegistration(taskmodel::TTask &task);

} // namespace units
