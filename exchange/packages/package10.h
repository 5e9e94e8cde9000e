// Submission packages of version 1.0 (".PAT", and ".PAB" for returned
// data): the plain line "<package>", one head line of name=value pairs
// joined by ";", then one zlib stream holding
//   <structure> reportName=;reportType=;fieldCount=;uniqueIDs=1,2,;
//   fieldNames=A,B, ... </structure>
//   <data> (unit line, "reportName=" blocks, "end of <code>")* </data>
//   [<datalog> <field> names </field> <value> records </value> </datalog>]
//   </package>
// Values use the simple escape ("\\", "\r", "\n") and are quoted when the
// text holds a comma or a double quote; each is followed by ",".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/tables/xbase_number_window.h"
#include "exchange/packages/package30.h"

namespace xbase {
class Field4;
}
namespace taskmodel {
class TRpDataset;
}

namespace exchange::packages {

inline constexpr const char *Package10Id = "quill mark data package version 1.0";

// "upCustom" (0) to "upSelected" (4); empty for another number.
std::string UploadOptionName(int option);

// A value of a data line: escaped, quoted when the text holds a comma or a
// double quote.
std::string EncodePackage10Value(std::string_view text);

// The texts of a head line, for the package lists and the loaders.
struct TDataPackageHeader {
  std::string Id;
  std::string Caption;
  std::string UserId;
  std::string UserName;
  std::string Guid;
  std::string MajorVersion;
  std::string Bbq;
  std::string Format;
  std::string HeadLine;
  std::string BType;
  std::string UpId;
  std::string UpLoadOption;
};

// Fills the first nine texts; raises "this is not a valid package." for a
// file without the line "<package>" or with another id.
void ReadDataPackageHeader(const std::string &fileName, TDataPackageHeader &header);
// Every text of a head line.
void ParseDataPackageHead(const std::string &head, TDataPackageHeader &header);

// Writes the chosen units of the task's current period as one package.
class TPackage10Writer {
public:
  // Whether a unit is packed, given its check flags; it may change what
  // the unit line says.
  using TAdmitEvent = std::function<bool(TPackageUnit &unit, const std::string &checkFlags)>;

  ITask *Task = nullptr;
  lib::IProgress *Progress = nullptr;
  int UploadOption = 0;
  // The submit options (";" name=value): a non-empty OverwriteAll goes
  // into the head line.
  std::string SubmitOptions;
  TAdmitEvent Admit;
  TRpMakeDataPackage::TCellValueEvent OnCellValue;
  // Head values put over the own unit's (name, value): a package made for
  // another unit presents that unit.
  std::vector<std::pair<std::string, std::string>> HeadValues;

  // Units by their record numbers in the unit report. Returns the number
  // of units written; a package that fails is removed.
  int Write(const std::string &fileName, const std::vector<int> &records);

  // The text form of the same units: unit lines, one line per record or
  // row ("<report>:" + values), no compression. A unit that cannot be
  // reached is passed over. Returns the number of units written.
  int WriteText(const std::string &fileName, const std::vector<int> &records);

private:
  // What a data line of a report is read by, found once a package.
  struct TLineCells {
    IRpReport *Report = nullptr;
    std::vector<int> Cells;    // every data cell
    std::vector<char> Numbers; // parallel: number cells, read straight from the record
    // The report goes into the package (its properties, asked once a pack
    // rather than once a unit), with its rows' table and the lines around
    // its data, found once too.
    bool Shown = true;
    bool Planar = false;
    IRpReportData *Data = nullptr;  // a fixed report's
    IRpReportData2 *Rows = nullptr; // a variable-length report's
    std::string NameLine, EndLine;  // "reportName=<name>", "end of <name>"
    // The table's field of each cell (null: a picture cell, which has no
    // value) and, for rows, of the columns written behind the values, found
    // once for the table (told by its serial): a line is then made from
    // the record's bytes. Not Straight where a cell is read otherwise.
    std::uint64_t FieldsSerial = 0;
    bool Straight = false;
    std::vector<xbase::Field4 *> Fields;
    xbase::Field4 *ShTag = nullptr, *Ishj = nullptr, *Option = nullptr;
    std::size_t LineRoom = 0; // the most the values of a line take, commas too
    // How each of Fields (then the three columns) is read from the record's
    // bytes, planned with them: a number in its window, a character
    // field's bytes, or the general way. A record shorter than RecordRoom
    // (the bytes the plan reads) is read the general way.
    struct TStraightRead {
      char Kind = 0;             // 'N' a number in its window, 'C' characters, 0 general
      std::uint8_t NullMask = 0; // the null flag's bit (0: never null)
      std::uint32_t NullAt = 0;  // the record byte holding it
      std::uint32_t Offset = 0, Length = 0;
      common::TNumberWindow Window;
    };
    std::vector<TStraightRead> Reads;
    std::size_t RecordRoom = 0;
  };
  void WriteBody(TPackageOutput &out, const std::vector<int> &records);
  void WriteReport(TPackageOutput &out, TLineCells &line);
  void WriteChangeLog(TPackageOutput &out);
  // The reports a package holds, in its order, with their line cells.
  void TakeReports(std::vector<IRpReport *> reports);
  // The record's values of every cell, each encoded and followed by ","
  // (fixed reports show their balanced values while the task shows them).
  void AppendValues(std::string &line, TLineCells &cells, IRpReportData &data, bool fixed);
  // AppendValues of a package line (and, for a row, its check tag, total
  // flag and option) taken straight from the bytes of the record in hand;
  // false, with `line` as it was, where the line is read the general way.
  bool AppendStraight(std::string &line, TLineCells &cells, IRpReportData &data, bool row);
  // Finds the fields of `cells` in the table; false where one of its cells
  // is not read straight.
  bool FindStraightFields(TLineCells &cells, taskmodel::TRpDataset &table);
  // How a field is read straight (null: a picture cell, read as nothing).
  static TLineCells::TStraightRead StraightReadOf(xbase::Field4 *field, std::size_t &recordRoom);

  TPackageTableWalk walk_;
  std::vector<TLineCells> reports_;
  std::vector<std::string> values_;
  std::vector<std::string_view> numbers_;
  std::vector<char> taken_;
  std::string text_; // a text value as the record holds it
  int written_ = 0;
  std::string bbq_;
  std::string unitId_;
  std::string unitType_;
  TUnitColumns unit_; // the unit's columns as its record holds them
  std::vector<int> logRecords_;
};

} // namespace exchange::packages
