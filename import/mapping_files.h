// The files that steer the imports of monthly, ten-day and electronic
// monthly data, and the rules of their editor:
//
//   file               | place                          | holds
//   usertable.txt      | task "_Resource\"              | unit code map (unit_code_map.h)
//   reportTable.txt    | task "_Resource\"              | line n: the reports of source table n
//   datanum.txt        | task "_Resource\"              | total=, DS=, importAllcols=
//   ctaisRptTable.txt  | the user's settings folder     | CTAIS code, TAB, reports
//
// The program's folder is read-only: the CTAIS table beside the program is
// only read, and the editor writes the user's copy (ctais_reader.h). Every
// file is written whole through a temporary file, and only once its text
// passed its check.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace taskmodel {
class TTask;
}

namespace import {

inline constexpr const char *UnitTableFileName = "usertable.txt";
inline constexpr const char *ReportTableFileName = "reportTable.txt";
inline constexpr const char *CountSettingsFileName = "datanum.txt";
inline constexpr const char *EditorCaption = "其他软件用户代码与Ostrel系统对应关系";
inline constexpr const char *BadNumberText = "请输入正确的数字";
inline constexpr const char *BadLocalPositionsText = "地税指标位置不正确：";
// No local-tax position lies beyond this.
inline constexpr int MaxLocalPosition = 10000;

// The kind letters of the task: its option TaskTag upper-cased, else the
// letters its caption gives ("KT", "XB", "WB", "DB", ...).
std::string TaskKindLetters(const taskmodel::TTask &task);

// A login that may only read changes no import setting: raises the
// read-only user's message.
void CheckMayWriteImportSettings(const taskmodel::TTask &task);

// "_Resource\<name>" of the task.
std::string TaskResourceFile(const taskmodel::TTask &task, const char *name);

// The count settings of datanum.txt.
struct TCountSettings {
  std::string Total;          // an integer, or empty
  std::string LocalPositions; // "DS": positions joined by ","
  bool ImportAllColumns = false;
};
TCountSettings ReadCountSettings(const std::string &path);
// The positions of DS: each a whole number from 1 to MaxLocalPosition,
// none twice. Raises BadLocalPositionsText with the text otherwise.
std::vector<int> LocalPositions(const std::string &text);

// The editor's texts and what it may show, without its window.
class TMappingFiles {
public:
  // Yes/no question of the CTAIS check ("错误！"); true for yes.
  using TAskYesNo = std::function<bool(const std::string &text)>;

  explicit TMappingFiles(taskmodel::TTask &task);

  // Tabs: the unit code map unless the installation is one basic unit;
  // the counts for every kind but "KT"; the report and CTAIS tables for
  // "KT" only.
  bool ShowsUnitMap() const;
  bool ShowsCounts() const { return !monthly_; }
  bool ShowsReportTables() const { return monthly_; }

  // Reads the files that exist.
  void Load();
  // Checks every shown text and writes its file; raises the first fault
  // (nothing of that file or later ones written). False, writing no CTAIS
  // table, when a CTAIS question was answered no; `faultLine` is then the
  // 0-based line it stopped at.
  bool Save(const TAskYesNo &ask);

  // The CTAIS table's check: each line "code TAB reports" with blanks
  // turned into one TAB, codes of the first code's length (asked about
  // otherwise). Rewrites `text` when every line passed.
  static bool CheckCtais(std::string &text, const TAskYesNo &ask, int &faultLine);

  std::string UnitMap;
  std::string ReportTable;
  std::string CtaisTable;
  TCountSettings Counts;
  int FaultLine = -1;

private:
  taskmodel::TTask &task_;
  bool monthly_ = false;
};

} // namespace import
