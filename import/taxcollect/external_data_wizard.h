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
// What the wizard reads, told when no note file stands beside the program.
inline constexpr const char *BuiltInNoteText =
    "导入标准数据的格式\n"
    "\n"
    "一、文件\n"
    "  选择一个目录，导入其中的 .dbf 文件(xBase 表)和 .txt 文件(文本表)，一个文件一张表。\n"
    "  文件名(不含扩展名)是本任务某张变长表的表名时，数据导入该变长表；\n"
    "  否则导入单位信息表(封面表)及其他基本表。\n"
    "\n"
    "二、字段\n"
    "  ID    报表户代码(必须有)\n"
    "  NAME  报表户名称\n"
    "  BBQ   报表期代码(没有时导入当前报表期)\n"
    "  UPID  上级单位代码\n"
    "  其余字段是数据字段：表元引用，用\"_\"代替\"->\"(如 B1_D3 表示表 B1 的 D3 表元)，\n"
    "  或目标表的表元名称。至少要有一个数据字段；变长表的数据必须来自同一张变长表。\n"
    "\n"
    "三、文本文件\n"
    "  第一行是字段名，用 TAB 或逗号分隔(只能用其中一种)；以后每行一条记录，\n"
    "  值的次序与字段名相同，以双引号开头的值按带引号的文字读入。\n"
    "\n"
    "四、导入失败的记录\n"
    "  写在源文件所在目录的 Fail\\<文件名>_~.txt 中。\n";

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
  // The format note beside the program; BuiltInNoteText when there is none.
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
