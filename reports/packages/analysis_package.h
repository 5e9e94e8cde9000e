// Analysis-table packages (".APK"): some analysis tables of a task carried
// to another installation of the same task.
//
// Form: an archive of common/archive/file_zip.h whose header is a
// name=value text (CR LF lines, a sorted TStringMap) and whose entries are
// "_Reports\<name>.rpf", one report file per table. Header keys: APKID (the
// package id, compared exactly), GUID, Mainversion, SecondVersion,
// TaskCaption and Note (escaped), TimeStamp, RegId, RegName, rpfs (the
// table names joined by ","), Fields ("rptype,group,alias,detailname") and
// one line per table: its name = type word, group, alias, detail name
// joined by ",". A "," inside those three values is written "\u2C" so that
// it never shifts the fields; alias and detail name are escaped besides.
//
// Life cycle: PublishTables checks the tables and writes the whole package
// through a temporary file renamed into place (a failed or stopped run
// leaves the old file). TLoadApk opens a package of the open task (the
// GUID must match), lists its tables, and loads the chosen ones: entries
// go into a private folder of their own, removed at the end, and only
// "_Reports\<plain name>.rpf" of a listed table is taken.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lib/class/progress.h"

namespace taskmodel {
class TTask;
}

namespace reports {

inline constexpr const char *ApkPackageId = "quillmark apk package";

// Kind of a type word (taskmodel::TaskReportTypeName); "RPType_Cal", "xxb" and unknown words give
// 0.
int ApkKindOfWord(const std::string &word);

struct TAPkHeader {
  std::string Id, Guid, MainVersion, SecondVersion, TaskCaption, TimeStamp, RegId, RegName, Note;
  std::string Rpfs; // table names joined by ","
};

struct TApkrpfInfor {
  int Kind = 0;
  std::string Group, Name, DetailName, Alias;
};

// The header text of a package of these tables (in the order of the
// header's rpfs).
std::string BuildApkHeaderText(const TAPkHeader &header, const std::vector<TApkrpfInfor> &tables);
// Reads a header text; raises "不合法的报表包!" unless APKID is the package
// id exactly. The tables are those of rpfs.
TAPkHeader ParseApkHeaderText(const std::string &text, std::vector<TApkrpfInfor> &tables);

// Writes the package of the header's rpfs (Note and Rpfs given; the other
// fields are filled from the task). Raises with the user's message when a
// table cannot be published; nothing is written then.
void PublishTables(taskmodel::TTask &task, TAPkHeader &header, const std::string &path,
                   lib::IProgress *progress);

// Answers of the two conflict questions.
enum TApkAnswer : int { apkOverwrite = 1, apkRename = 2, apkIgnore = 4, apkStop = 8 };

class TLoadApk {
public:
  explicit TLoadApk(taskmodel::TTask &task) : task_(task) {}

  // The question with its buttons (text and answer); sets dontAskAgain when
  // the box's "以后不再询问" is ticked. Closing the box answers apkStop.
  using TAsk = std::function<int(const std::string &text,
                                 const std::vector<std::pair<std::string, int>> &buttons,
                                 bool &dontAskAgain)>;
  TAsk Ask;
  // Lines of the log ("成功装入:...", "...已被忽略!", load errors).
  std::function<void(const std::string &line)> Log;
  // Called before an open analysis table is replaced, and after a table
  // was loaded under its (new) name: the workbook closes or makes its sheet.
  std::function<void(const std::string &name)> BeforeReplace, AfterLoad;
  lib::IProgress *Progress = nullptr;

  // Reads and checks the package's header: "报表包文件(*.APK)不存在!",
  // "不合法的报表包!", and a package of another task is refused.
  void Open(const std::string &path);
  const TAPkHeader &Header() const { return header_; }
  const std::vector<TApkrpfInfor> &Tables() const { return tables_; }
  // Loads the chosen tables (names of the package); the names they were
  // loaded under replace theirs in PackageNames. An apkStop answer ends
  // the load with rtl::ECancelException.
  void LoadTables(const std::vector<std::string> &chosen);
  const std::vector<std::string> &PackageNames() const { return names_; }

private:
  bool LoadTable(const std::string &name, const std::string &file);
  int AskConflict(int question, const std::string &text,
                  const std::vector<std::pair<std::string, int>> &buttons);
  std::string RenamedName(const std::string &name) const;

  taskmodel::TTask &task_;
  std::string path_;
  TAPkHeader header_;
  std::vector<TApkrpfInfor> tables_;
  std::vector<std::string> names_;
  bool askAgain_[2] = {true, true};
  int answer_[2] = {apkStop, apkStop};
};

} // namespace reports
