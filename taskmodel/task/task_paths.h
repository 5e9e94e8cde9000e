// The files and folders of an opened task (TTask::Paths()), all found from
// the folder of its TaskFile, which ends in a backslash. Only NoteFile,
// IntroFile and TaxOfficeSetPath touch the disk: they make a missing
// folder.
#pragma once

#include <string>

namespace taskmodel {

class TTask;

// NoteFile and IntroFile of the task folder (ending in a backslash), for
// the design program, which has no TTask.
std::string TaskNoteFile(const std::string &taskFolder);
std::string TaskIntroFile(const std::string &taskFolder);

class TTaskPaths {
public:
  explicit TTaskPaths(const TTask &task) : task_(task) {}
  TTaskPaths(const TTaskPaths &) = delete;
  TTaskPaths &operator=(const TTaskPaths &) = delete;

  std::string TaskFolder() const;
  std::string TaskIniPath() const { return TaskFolder() + "task.ini"; }
  std::string MainUserInfoPath() const { return TaskFolder() + "Userinfo.ini"; }
  std::string LocalIniPath() const { return TaskFolder() + "Local.ini"; }
  std::string UserListPath() const { return TaskFolder() + "userlist\\userlist.dbf"; }
  std::string TaskUserPath() const { return TaskFolder() + "TaskUser.dbf"; }
  std::string LoginLogPath() const { return TaskFolder() + "LoginLog.dbf"; }
  std::string ResourcePath() const { return TaskFolder() + "_Resource"; }
  std::string FilterPath() const { return TaskFolder() + "_Resource\\Filter.sys"; }
  std::string Filter2Path() const { return TaskFolder() + "_Resource\\Filter2.sys"; }
  std::string ChartPath() const { return TaskFolder() + "_Chart\\"; }
  std::string OlapPath() const { return TaskFolder() + "_OLAP\\"; }
  std::string DataRootPath() const { return TaskFolder() + "data\\"; }
  // The folder of the task's current data set.
  std::string DataSetPath() const;
  std::string ReportFilePath(const std::string &name) const;
  std::string BbqListPath() const { return DataRootPath() + "BBqList.LST"; }
  // "<folder>Userinfo.ini" for the main set, else the set's own file.
  std::string UserInfoPath(const std::string &set) const;
  // "<folder>data\国税\" for kind 1, "地税" 2, "外税" 3, created when missing;
  // empty for another kind.
  std::string TaxOfficeSetPath(int kind) const;
  // The filling notes "_resource\Note\填报说明.*" and the survey
  // introduction "_resource\investigation\调查说明.*": the first such file,
  // empty when none (the folder is made when missing).
  std::string NoteFile() const;
  std::string IntroFile() const;
  // "ABC.WSK" for "D:\T\ABC.QRP\".
  std::string ServerPackageName() const;
  // The task file of the related task of that alias (ASCII case ignored),
  // found in the installed-task registry by its GUID; empty when the alias
  // is unknown, the task is not installed or no registry was given.
  std::string RelatedTaskPath(const std::string &alias) const;

private:
  const TTask &task_;
};

} // namespace taskmodel
