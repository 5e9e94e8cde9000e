// The runtime's four working folders, kept in the program settings file
// system.cfg: loaded at program start (missing ones get their defaults and
// are made), edited in the settings dialog and written back at the end.
#pragma once

#include <string>

namespace units {

inline constexpr const char *WorkFolderFallbackName = "Quillmark工作目录";

struct TSystemSetting {
  std::string UpsendDir;      // "UpsendDir", 上报目录
  std::string AuditFileDir;   // "AuditFileDir", 审核目录
  std::string DataPackageDir; // "DataPackageDir", 数据包目录
  std::string Taskdir;        // "Taskdir", 任务目录
  // The main tool bar shows captions (the frame toggles it; not stored).
  bool ShowButtonCaptions = true;
};

// The program's one record.
TSystemSetting &SystemSetting();

// The folder the defaults lie in, with a trailing backslash: the user's
// desktop, or the fallback folder in the user's data folder when there is
// none (never beside the program, which every user shares).
std::string WorkFolderBase();

// Reads the four keys (a set value through ReadSystemSetting, an empty one
// becoming base + "上报数据", "审核结果", "数据包", "任务目录") and makes every
// folder that is missing; a folder that cannot be made stays as it is.
void LoadWorkFolders(TSystemSetting &setting);
// Sets each non-empty folder as its key's value in the system.cfg map.
void SaveWorkFolders(const TSystemSetting &setting);

} // namespace units
