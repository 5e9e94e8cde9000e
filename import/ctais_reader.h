// CTAIS returns: a pair of xBase tables whose names differ only in the
// second character, "Z" for the main table (one record per report
// instance: R_SJ_XH, R_ID, R_TJRQ_Z or R_TJRQ_Q) and "F" for the detail
// table (the rows of the instances, R_SJ_XH and N1, N2, ...). The CTAIS
// report table ("ctaisRptTable.txt": a CTAIS report code, a TAB and task
// report names joined by "+") maps report codes to the task's reports.
//
// A pair is read whole before anything of it is written; a pair that
// fails is named in a message and both files are listed as invalid, and
// the run goes on with the next pair. The user's "中止" ends the run.
// Every table opened for a pair is closed when the pair is done.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "import/import_engine.h"
#include "platform/xbase/code4.h"

namespace taskmodel {
class TRpDataset;
}

namespace import {

inline constexpr const char *CtaisReportTableName = "ctaisRptTable.txt";
inline constexpr const char *ErrorCaption = "错误";
inline constexpr const char *BadPeriodText = "数据库中报表期不正确";

// The user's CTAIS report table: the copy in the settings folder, which
// the mapping editor writes, else the one beside the program.
std::string CtaisReportTablePath();
// Where the mapping editor keeps the user's copy.
std::string UserCtaisReportTablePath();

// Keys with a value each; keys compare without regard to ASCII case.
class TSearchTable {
public:
  // Each line cut at its first TAB: key before, value after.
  void LoadFromFile(const std::string &path);
  std::string Lookup(const std::string &key) const;
  bool Contains(const std::string &key) const;
  void Add(const std::string &key, const std::string &value);
  void Clear() { entries_.clear(); }

private:
  std::map<std::string, std::string> entries_;
};

// A CTAIS pair of the older monthly packages: the unit from characters 4
// to 10 of the file name, the period from the main table's date.
class TImportYBPkgCtaisZF : public TImportData {
public:
  TImportYBPkgCtaisZF(taskmodel::TTask &task, calc::TTaskReportTables &tables, IImportHost &host);
  ~TImportYBPkgCtaisZF() override;

  // The main table of the pair a file belongs to, and its detail table.
  static std::string MainTableFile(const std::string &file);
  static std::string DetailTableFile(const std::string &file);
  // "YYYYMMDD…" to "YYYYMM--"; raises BadPeriodText outside 1900..2999 and
  // months 1..12.
  static std::string PeriodOfDate(const std::string &date);

protected:
  // A line is the path of a pair's file: it names no reports.
  void CheckMappingLines() override {}
  void LoadTargetUnits() override;
  void ImportSource(const std::string &line) override;

private:
  void ImportPair(const std::string &mainFile, const std::string &detailFile);
  void LoadMainTable(const std::string &file);
  void ImportSequence(const std::string &sequence);
  bool NextDetailRow(const taskmodel::TReport &report);
  void SkipSequence();
  void ImportReportRows(taskmodel::TReport &report, TPlannedRecord &record);
  std::string CurrentSequence();
  // The question box "继续 / 中止": "中止" ends the run; a ticked box
  // stops asking.
  void AskContinue(bool &ask, const std::string &text);

  TSearchTable reportTable_;
  TSearchTable sequences_;
  xbase::Code4 sourceEngine_;
  std::unique_ptr<taskmodel::TRpDataset> detail_;
  std::string sequence_;
  std::string mapped_;
  bool askMissing_ = true;
  bool askFormat_ = true;
};

} // namespace import
