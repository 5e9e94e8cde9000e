// The steps of "导入外部数据" without its window: the format note, the
// folder of tax-collection tables (its sub-folders to walk into, the folder
// last used offered again), the folder's .txt and .dbf tables ticked, and
// the import of the ticked ones with its outcome. The window only shows a
// page per step and forwards the buttons.
#pragma once

#include <string>
#include <vector>

namespace lib {
class IProgress;
}
namespace taskmodel {
class TTask;
}
namespace calc {
class TTaskReportTables;
}

namespace import {

class IImportHost;

inline constexpr const char *CsvDataPathKey = "CsvDataPath";
inline constexpr const char *ExternalCancelQuestion = "正在导数据,是否取消?";
inline constexpr const char *ImportNoteFileName = "importzg.txt";

enum class TExternalPage { Note, SltDir, SltFiles, Progress };

struct TExternalFile {
  std::string Name; // without its folder
  bool Ticked = true;
};

class TExternalDataWizard {
public:
  TExternalDataWizard(taskmodel::TTask &task, calc::TTaskReportTables &tables)
      : task_(task), tables_(tables) {}

  // The folder last used (system.cfg's CsvDataPath).
  static std::string KeptFolder();
  // The .txt and .dbf files of the folder sorted by name; raises when the
  // folder is not given, does not exist or holds none.
  static std::vector<std::string> CheckedFiles(const std::string &folder);
  // The format note beside the program; empty when there is none.
  static std::string NoteText();

  TExternalPage Page() const { return page_; }
  // "你想将哪个目录下的数据导入到<the current period>下?"
  std::string DirPrompt() const;
  // The folder box.
  std::string Folder;
  // The box's sub-folders sorted by name, ".." first below a root; empty
  // for a folder that does not exist.
  std::vector<std::string> SubFolders() const;
  // Walks into a sub-folder of the box (".." goes up).
  void EnterFolder(const std::string &name);

  // "下一步": the note leads to the folder page, which takes the kept
  // folder; the folder page checks the box (CheckedFiles raises, the page
  // stays) and lists its tables, all ticked.
  void Next();
  // "上一步".
  void Back();
  const std::string &ListedFolder() const { return listed_; } // with "\"
  std::vector<TExternalFile> Files;
  void TickAll(bool ticked);

  // "开始": keeps the folder, turns to the progress page and imports the
  // ticked tables. A failure's message goes to Log; the user's stop or
  // "否" after a failing table closes the wizard (Closed). Done after.
  void Start(IImportHost &host, lib::IProgress *progress);
  std::vector<std::string> Log;
  bool Running = false, Done = false, Closed = false;
  int Imported = 0, Failed = 0;

private:
  taskmodel::TTask &task_;
  calc::TTaskReportTables &tables_;
  TExternalPage page_ = TExternalPage::Note;
  std::string listed_;
};

} // namespace import
