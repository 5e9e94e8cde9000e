// The pickers of task folders ("<name>.QRP", network task folders
// "<name>.WRP"), task packages (".QSK", ".WSK") and text files, over Qt's
// own (non-native) file dialogs. A task is a folder, so entering a folder
// with a task extension picks it.
//
// Options are a ";"-separated name=value text: title, hasqrp, haswrp,
// package, overwrite ("true"/"false"). The rules (filters, start folder,
// what entering a folder or confirming a typed name does) need no display
// and are tested alone; the dialogs only show and forward.
#pragma once

#include <string>

class QWidget;

namespace exchange::tasks {

inline constexpr const char *TaskExistsText = "任务已存在！不能覆盖";

// The open picker's filter ("description|patterns"): neither package nor
// haswrp "任务文件(*.QRP)"; haswrp only the .WRP and .QRP one; package only
// "任务文件(*.QRP,*.QSK)"; both the one of all four.
std::string OpenTaskPickerFilter(const std::string &options);
// The save picker's filter option: 1 hasqrp, 2 haswrp, 3 both, 0 neither;
// and its filter (both: the .WRP and the .QRP filter apart).
int SaveTaskFilterOption(const std::string &options);
std::string SaveTaskPickerFilter(int filterOption);

// Where a picker starts: the given folder, else the default task folder;
// a start inside a task folder begins beside it instead.
std::string TaskPickerStartFolder(const std::string &initialFolder,
                                  const std::string &defaultFolder);

// What entering a folder does.
enum class TEnteredFolder { Browse, Pick, Refuse };
// Open picker: a ".QRP" folder is picked, a ".WRP" one only when the
// filter admits network task folders.
TEnteredFolder OpenPickerEnteredFolder(const std::string &folder, const std::string &options);
// Save picker: a folder of the filter option's kinds is an existing task:
// picked with overwrite, else refused.
TEnteredFolder SavePickerEnteredFolder(const std::string &folder, int filterOption, bool overwrite);
// A confirmed typed name that is an existing folder is refused, with
// overwrite or not.
bool SavePickerRefusesTypedName(const std::string &path);

// The dialogs. Paths are system paths; empty when nothing was picked.
std::string AskOpenTextFile(QWidget *owner, const std::string &initialFolder);
std::string AskSaveTextFile(QWidget *owner, const std::string &initialFolder);
std::string AskSaveTaskPackageFile(QWidget *owner, const std::string &proposedName);
std::string PickTaskFile(QWidget *owner, const std::string &initialFolder,
                         const std::string &options);
std::string PickTaskPackageFile(QWidget *owner, const std::string &initialFolder,
                                const std::string &options);
std::string PickSaveTaskFolder(QWidget *owner, const std::string &initialFolder,
                               const std::string &proposedName, const std::string &options);
std::string PickSaveTaskFolderEx(QWidget *owner, const std::string &initialFolder,
                                 const std::string &proposedName, const std::string &title,
                                 bool overwrite, bool admitNetworkTasks, bool admitTasks);
std::string PickTaskFolderOfKind(QWidget *owner, const std::string &initialFolder,
                                 const std::string &proposedName, const std::string &kind);

} // namespace exchange::tasks
