// Moving data in and out of one temporary indicator table: filling it from
// a list report of the same layout, writing its rows to text files split
// by unit code and reading such files back (tempzb_text.h holds the
// format), and writing the values back into the units' returns of the
// current period.
//
// Rows taken from a table: every data row (ISHJ not "1") whose OPTION does
// not start with "1". Every write refuses a protected task, a read-only
// login or data set before it writes; a value that its field cannot hold
// is refused with a message naming unit, report and cell, and the record
// keeps what it had. A stop asked in the progress ends the run; what was
// written stays written.
#pragma once

#include <string>
#include <vector>

namespace calc {
class TTaskCalc;
}
namespace lib {
class IProgress;
}
namespace xbase {
class Field4;
}
namespace taskmodel {
class TDataCell;
class TReport;
class TRpDataset;
class TTask;
} // namespace taskmodel

namespace totals {

inline constexpr const char *TempzbFillingText = "正在导入%s表的数据...";
inline constexpr const char *TempzbExportingText = "正在导出%s表的数据到文本...";
inline constexpr const char *TempzbImportingText = "正在导入%s的数据...";
inline constexpr const char *TempzbWritingBackText = "正在将%s表的数据写回到基本表中...";
inline constexpr const char *TempzbValueTooWideText =
    "数值超出表元的宽度，没有保存：报表户%s，报表%s，表元%s，值%s";
inline constexpr const char *TempzbNoUnitCellText = "%s不是合法的临时指标表!";
inline constexpr const char *ExportPathEmptyText = "导出路径不能为空!";
inline constexpr const char *ExportPathMissingText = "导出路径：%s不存在!";
inline constexpr const char *ExportPrefixText = "单位代码前n位必须>0小于%s";

// The export options: the first PrefixLength characters of the unit code
// (all of it for 0) name the file, and the value of SuffixField (a
// character field; empty: none) is added to it.
struct TExportInfo {
  int PrefixLength = 6;
  std::string SuffixField;
};

class TtempzbCalcFactory {
public:
  // The temporary table's report and its table; both outlive the factory.
  TtempzbCalcFactory(taskmodel::TTask &task, taskmodel::TReport &report,
                     taskmodel::TRpDataset &table);

  // The report has as many data cells as the table's, and at each place
  // of the table's order a cell of the same field name and type.
  bool SameLayout(const taskmodel::TReport &source) const;
  // The table's data cells by sheet place (rows, then columns): the
  // columns of the text files.
  const std::vector<taskmodel::TDataCell *> &Columns() const { return columns_; }

  // Copies the source's rows into the table (only when SameLayout holds):
  // a unit's row replaced field by field, a new unit appended; rows of
  // units the source lacks stay.
  void FillFromReport(const taskmodel::TReport &source, taskmodel::TRpDataset &rows,
                      lib::IProgress *progress = nullptr);
  // The files written, in the order first made; each is made afresh.
  std::vector<std::string> ExportToText(const std::string &folder, const TExportInfo &info,
                                        lib::IProgress *progress = nullptr);
  // One file's rows into the table: a unit's row overwritten, a new unit
  // appended; a line without a unit code is passed over.
  void ImportFromText(const std::string &file, lib::IProgress *progress = nullptr);
  // Each row's values into the cells their indicators name on fixed data
  // reports, in the unit's record of the current period (type "0"); units
  // without such a record are passed over for that report.
  void WriteBack(calc::TTaskCalc &calc, lib::IProgress *progress = nullptr);

private:
  taskmodel::TTask &task_;
  taskmodel::TReport &report_;
  taskmodel::TRpDataset &table_;
  taskmodel::TDataCell *unitCell_ = nullptr;
  std::vector<taskmodel::TDataCell *> columns_;

  // Stands the table on the unit's row; false when it has none.
  bool SeekUnit(const std::string &code);
};

// The export folder a clerk typed, as the system path of an existing
// folder; raises ExportPathEmptyText, ExportPathMissingText, or
// ExportPrefixText for a prefix length not above 0 or above the unit-code
// cell's width.
std::string CheckExportInfo(const std::string &typedFolder, int prefixLength, int keyWidth);

// The text a field stores for a value typed or read from text; `fits` false
// when the field cannot hold it (no number for a numeric field, a number
// or text too wide).
std::string StoredFieldText(xbase::Field4 &field, const std::string &value, bool &fits);

// The data row of a list or temporary table is taken.
bool IsTakenTempzbRow(taskmodel::TRpDataset &table);

} // namespace totals
