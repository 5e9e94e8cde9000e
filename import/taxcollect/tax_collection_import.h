// Tax-collection tables: one file per target, xBase (.dbf) or delimited
// text (.txt, TAB or "," between values), each record one unit's data of
// one period (fields ID, NAME, BBQ, UPID) with data fields named by cell
// references ("B1_D3" for B1->D3). Records that cannot be imported go to
// "Fail\<name>_~.txt" beside the source, every value quoted where it
// holds a separator, so the file reads back as it was sent.
//
// A file is read and its fields bound before anything of it is written;
// a file the run cannot take is named and the user chooses whether the
// run goes on. Values go straight into the report tables. A table named
// after a variable-length report gives its rows: each unit's rows of a
// period are replaced by the file's, then the rows of the unit's previous
// period that the file left out (by the report's code cell) are carried
// into the period each row came with, amounts emptied. Those rows are
// planned while the file is read and written as one step, journaled in
// the task folder (recode_journal.h): a failure puts them back at once, a
// stopped program's at the next opening of the task, so each unit's rows
// switch at once. A new record's fields the file does not send stay
// blank.
#pragma once

#include <string>
#include <vector>

namespace lib {
class IProgress;
}
namespace taskmodel {
class TTask;
class TDataCell;
class TReport;
class TRpDataset;
} // namespace taskmodel
namespace calc {
class TTaskReportTables;
}

namespace import {

class IImportHost;

inline constexpr const char *NoZgdbFilesText = "找不到任何dbf文件或者文本文件!";

// A table read whole: upper-case field names and the records' values.
struct TZgdbTable {
  std::vector<std::string> Fields;
  std::vector<std::vector<std::string>> Records;
};

// Reads a .txt or .dbf table; raises "file not found:" + file, the text
// table's separator and duplicate-field faults, and names a file of
// another kind.
TZgdbTable OpenZgdbTable(const std::string &file);
// One value of a text table's line from `at` (moved past its separator):
// a quoted value keeps separators, "" stands for a quote; \\, \n and \r
// are decoded, any other backslash is kept as it stands.
std::string NextZgdbValue(const std::string &line, std::size_t &at, char separator);
// The fail file's line of the values, as NextZgdbValue reads it back:
// backslashes, line feeds and CRs escaped, quoted where a value holds ","
// or a quote.
std::string FailFileLine(const std::vector<std::string> &values);

// The stored text of a value for its cell ("/" and "-" out of dates,
// logical words as T or F) and why the cell's field cannot hold it as it
// stands (CellTextFault, "的数据…"); empty when it can.
std::string StoredCellValue(const taskmodel::TDataCell &cell, const std::string &value,
                            std::string &stored);

class TZgdbImport {
public:
  TZgdbImport(taskmodel::TTask &task, calc::TTaskReportTables &tables, IImportHost &host)
      : task_(task), tables_(tables), host_(host) {}
  std::vector<std::string> Files;
  lib::IProgress *Progress = nullptr;
  // Refuses a protected task and a read-only login or data set first; the
  // user's "中止", a stop or "no" to going on after a failed file raise
  // rtl::ECancelException.
  void Run();
  // Records written and sent to fail files in the run.
  int Imported = 0;
  int Failed = 0;
  // Why each record that could not be stored went to its fail file:
  // "<file>第<n>条记录：单位<id>" and the fault.
  std::vector<std::string> Refusals;

private:
  // A row of a variable-length target (its values by bound field), or a
  // unit its rows add (name, upper code).
  struct TZgdbRow {
    std::string Period, Id;
    std::vector<std::string> Values;
  };
  void ImportFile(const std::string &file);
  // The planned rows written as one step: the units they add, each unit's
  // older rows of the period deleted, the new rows and the carry-over;
  // journaled in the task folder, so that a stopped program's rows are put
  // back at the next opening and a failure here puts them back at once.
  void WriteZgdbRows(taskmodel::TReport &target, taskmodel::TRpDataset &units,
                     taskmodel::TRpDataset &rows, const std::vector<std::string> &fields,
                     const std::vector<TZgdbRow> &newUnits, const std::vector<TZgdbRow> &planned);
  taskmodel::TTask &task_;
  calc::TTaskReportTables &tables_;
  IImportHost &host_;
  bool ask_ = true;
  bool answer_ = true;
};

// Every .dbf, then every .txt file of the folder (no sub-folders).
std::vector<std::string> ZgdbFolderFiles(const std::string &folder);

} // namespace import
