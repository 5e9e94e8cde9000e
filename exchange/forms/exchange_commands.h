// What the package exchange's windows install into the program, once, after
// the application object exists: the task-package unpacking of the package
// test, the code editor's task picker, the connection manager and its wait
// window, and the main window's exchange commands ("注销任务", the mail and
// proxy settings).
#pragma once

namespace exchange::forms {

// Fills the hooks and wires every main window made from then on; a second
// call changes nothing.
void InstallExchangeCommands();

} // namespace exchange::forms
