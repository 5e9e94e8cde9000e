// Data packages of version 3.0: the returns of some units for one period,
// with a structure section that lets a receiver match cells by unique id.
//
// Text is GBK with CR LF line ends, tags on lines of their own:
//   <head> ID=... version=3.0 format= guid= majorVersion= userid= username=
//   upid= caption= bbq= bbhcount= [caller lines] </head>
//   <structure> (<report name= type=> hash= cells=name/kind/width/id,...
//   </report>)* </structure>
//   <data> (<user id= name= bbq= type= upid= shtag= shtag2=> report blocks
//   </user>)* </data>
// Three forms: all plain; the head plain and one zlib stream from
// "<structure>" on; or (a name ending in ".CDT") one zlib stream for all.
//
// Cell values use the one-line escape (common::EscapeText) and are quoted
// when the escaped text holds a comma or a double quote; long texts follow
// their report's value line as "<cell name= length=>" blocks of raw bytes.
//
// The reader refuses what it cannot read with the package's name and the
// line it stood on: an unknown escape, a long text longer than what is left,
// a character value wider than its cell, a damaged or truncated zlib body, a
// body that inflates past MaxInflatedSize, a row that cannot be stored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "exchange/access/task_access.h"
#include "exchange/packages/table_walk.h"
#include "exchange/packages/unit_source.h"

namespace rtl {
class TStream;
}

namespace exchange {
class IRpReport;
struct TRpDataCellInfo;
} // namespace exchange

namespace exchange::packages {

class TTableBatch;

inline constexpr const char *Package30Id = "{8289FDC7-3AA6-4EF6-85FE-5B94A234BA0A}";

// Separators of head lines and of the attributes of tag lines.
inline constexpr const char *kHeadSeps = "\r\n|=";
inline constexpr const char *kAttrSeps = " |=";

// A name ending in ".CDT" (any case): the package is compressed as a whole.
bool IsWholeFileName(const std::string &fileName);

// What the user line of a unit says; the events may change it.
struct TPackageUnit {
  std::string UserId;
  std::string UserName;
  std::string Bbq;
  std::string BType;
  std::string UpId;
};

// A value's encoding in value and row lines: escaped, then quoted when the
// escaped text holds a comma or a double quote.
std::string EncodePackageValue(std::string_view text);
void AppendPackageValue(std::string &out, std::string_view text);
// The reverse of the escape alone; false on an unknown escape or a cut one.
bool DecodePackageValue(std::string_view text, std::string &value);

class TRpMakeDataPackage {
public:
  using TUnitEvent = std::function<void(TRpMakeDataPackage &, TPackageUnit &, bool &skip)>;
  using TReportFilterEvent = std::function<void(IRpReport &, bool &exclude)>;
  // period, unit code, unit type, report name, cell field name, index, value
  using TCellValueEvent =
      std::function<void(const std::string &, const std::string &, const std::string &,
                         const std::string &, const std::string &, int, std::string &)>;
  using THeadLinesEvent = std::function<void(TRpMakeDataPackage &, std::string &lines)>;

  TRpMakeDataPackage();
  virtual ~TRpMakeDataPackage();

  lib::IProgress *Progress = nullptr;
  ITask *Task = nullptr;
  int UnitCount = 0;
  IIterator *Units = nullptr;
  bool CompressBody = true;
  bool WholeFile = false;
  bool UseDisplayValues = false;
  TUnitEvent OnUnit;
  TReportFilterEvent OnReportFilter;
  TCellValueEvent OnCellValue;
  THeadLinesEvent OnHeadLines;

  // Creates (replaces) the file; a name ending in ".CDT" is compressed as
  // a whole. A package that fails is removed.
  void SaveToFile(const std::string &fileName);
  // Raises "没有数据被打包!" when no unit was written.
  void Write(rtl::TStream &stream);
  int WrittenCount() const { return written_; }

protected:
  // The name=value text of the task lines, guid to bbq.
  virtual std::string TaskLines();

private:
  struct TCellDesc {
    int Id = 0;
    std::string FieldName;
    char Kind = 0;
    int Width = 0;
    bool Blob = false;
  };

  void WriteHead(TPackageOutput &out);
  void WriteStructure(TPackageOutput &out);
  void WriteData(TPackageOutput &out);
  void WriteUnit(TPackageOutput &out, const TUnitItem &item);
  void WriteBasicReport(TPackageOutput &out, IRpReport &report, std::size_t index);
  void WritePlanarReport(TPackageOutput &out, IRpReport &report, std::size_t index);
  // The value of a cell as it is written, before its encoding.
  void ReadCellText(IRpReport &report, IRpReportData &data, const TCellDesc &cell, int index,
                    bool display, std::string &value);
  // The cells of report `index` the data line holds (all or those but
  // long texts), read from the record in hand into values_ as
  // ReadCellText gives them.
  void ReadLineCells(IRpReport &report, IRpReportData &data, std::size_t index, bool blobs,
                     bool display);
  // ReadCellText's checks and events on a value read.
  void FinishCellText(IRpReport &report, const TCellDesc &cell, int index, std::string &value);
  // Value `k` of those ReadLineCells read, as the line holds it.
  void AppendCellText(std::string &line, std::size_t k) const {
    if (taken_[k])
      line.append(numbers_[k]);
    else
      AppendPackageValue(line, values_[k]);
  }
  // The line's cells, each followed by ',': the values ReadLineCells read
  // for the cells it reads (all of them with `blobs`), nothing for the rest.
  void AppendLineCells(std::string &line, const std::vector<TCellDesc> &cells, bool read,
                       bool blobs) const;
  bool Excluded(IRpReport &report);

  TBbhCounter counter_;
  int written_ = 0;
  std::string bbq_;
  std::string unitId_;
  std::string unitType_;
  std::vector<std::vector<TCellDesc>> cells_;
  std::vector<bool> excluded_;
  // Per report, its tag line up to the attributes a unit adds.
  std::vector<std::string> heads_;
  // Per report, the cells of a data line without long texts, and all.
  std::vector<std::vector<int>> lineCells_, allCells_;
  // Parallel to them: the number cells, whose stored text goes into the
  // line as it stands when no value event is set.
  std::vector<std::vector<char>> lineNumbers_, allNumbers_;
  std::vector<std::string> values_;       // the cell values in hand, their room reused
  std::vector<std::string_view> numbers_; // number cells read straight from the record
  std::vector<char> taken_;               // which of values_ numbers_ stands for
  TPackageTableWalk walk_;
};

// Writes the task's structure hash as `majorVersion` (the collection
// server's packages).
class TMyTRpMakeDataPackage : public TRpMakeDataPackage {
protected:
  std::string TaskLines() override;
};

struct TPackageHead30 {
  std::string Guid;
  std::string MajorVersion;
  std::string Caption;
  std::string UserId;
  std::string UserName;
  std::string Bbq;
  std::string Text; // the name=value lines joined by CR LF
};

// False when the first line is not "<head>" or the ID is another.
bool ReadPackageHead30(rtl::TStream &stream, TPackageHead30 &head);
bool ReadPackageFileHead30(const std::string &fileName, TPackageHead30 &head);

// How a reader appends while a store pass holds the tables it writes (the
// package loader's own appends, so that both readers store alike): a
// unit's record is sought only where the table may hold it, and a new
// record is appended open and written once, with its values and marks.
class IBulkAppend {
public:
  virtual ~IBulkAppend() = default;
  // False when the table cannot hold a record of the unit.
  virtual bool MayHold(IRpReportData &data, const TPackageUnit &unit) = 0;
  // A new record of the unit opened in the table, the one open before
  // written first.
  virtual void Open(IRpReportData &data, const TPackageUnit &unit, const std::string &userName) = 0;
  // The open record written.
  virtual void Post() = 0;
  // The unit's blocks are stored: its record in the unit report is made
  // when no block made it, and takes the check flag of its user line
  // (`checked`) unless its marks carried it already.
  virtual void UnitStored(const TPackageUnit &unit, bool checked) = 0;
};

class TRpLoadDataPackage {
public:
  // Answers of OnStructureChanged.
  enum : int { scSkip = 0, scMap = 1, scCancel = 2 };
  using THeadEvent = std::function<void(TRpLoadDataPackage &, bool &stop)>;
  // package report name, task report name (empty: none), answer
  using TStructureChangedEvent =
      std::function<void(TRpLoadDataPackage &, const std::string &, const std::string &, int &)>;
  using TRecordExistsEvent =
      std::function<void(TRpLoadDataPackage &, const std::string &userId,
                         const std::string &userName, bool &askAgain, bool &overwrite)>;
  using TBeforeUnitEvent = std::function<void(TRpLoadDataPackage &, TPackageUnit &, bool &skip)>;
  using TReportFilterEvent = std::function<void(IRpReport &, bool &exclude)>;
  using TReportStoredEvent = std::function<void(TRpLoadDataPackage &, IRpReport &)>;
  // period, unit code, unit type, report name, package cell name, index
  // (-1), the value as written, skip
  using TCellValueEvent =
      std::function<void(const std::string &, const std::string &, const std::string &,
                         const std::string &, const std::string &, int, std::string &, bool &)>;
  // report name, the task's cell, the value to be stored
  using TValueCheckEvent =
      std::function<void(const std::string &, const TRpDataCellInfo &, const std::string &)>;

  // What a body may inflate to unless told otherwise.
  static constexpr std::int64_t kDefaultMaxInflatedSize = std::int64_t{1} << 30;

  TRpLoadDataPackage();
  ~TRpLoadDataPackage();

  ITask *Task = nullptr;
  lib::IProgress *Progress = nullptr;
  bool WholeFile = false;
  std::int64_t MaxInflatedSize = kDefaultMaxInflatedSize;
  // Reads and checks the whole package and writes nothing: a caller that
  // must store all or nothing runs this pass first.
  bool CheckOnly = false;
  THeadEvent OnHead;
  TStructureChangedEvent OnStructureChanged;
  TRecordExistsEvent OnUnitRecordExists;
  TBeforeUnitEvent OnBeforeUnit;
  TReportFilterEvent OnReportFilter;
  TReportStoredEvent OnReportStored;
  TCellValueEvent OnCellValue;
  // Judges each value before it is stored, so that the caller can refuse
  // the unit it belongs to; without it a text wider than its cell ends the
  // load.
  TValueCheckEvent OnCheckValue;
  // The store pass's appends when its caller holds the tables; without
  // them each unit's record is sought and new records are appended open.
  IBulkAppend *Appends = nullptr;

  void LoadFile(const std::string &fileName);
  // `name` is what messages call the package.
  void Load(rtl::TStream &stream, const std::string &name = std::string());
  const TPackageHead30 &Head() const { return head_; }
  int UnitsRead() const { return counter_.Count(); }
  // The check flag ("shtag") of the user line being read.
  bool UnitChecked() const { return unitChecked_; }

private:
  struct TCellMap;
  struct TStructure;
  class TLines;

  void Run(rtl::TStream &stream);
  rtl::TStream *OpenStream(rtl::TStream &stream);
  void ReadHead(rtl::TStream &stream);
  // Lines read from here on come inflated from the source.
  void Inflate(rtl::TStream &source);
  // The position in the source, as far as it was read.
  void ShowProgress();
  void ReadStructure();
  void CheckStructures();
  void ReadData();
  void ReadUnit(const TPackageUnit &unit);
  // A report block's tag line as read: its attributes and the structure
  // it names (null: none).
  struct TReportTag {
    std::string Type, Option, ShTag;
    TStructure *Structure = nullptr;
  };
  const TReportTag &ReportTag(const std::string &line);
  void ReadReport(TStructure *s, const std::string &type, const std::string &option,
                  const std::string &shtag, const TPackageUnit &unit);
  void ReadFixed(TStructure &s, const std::string &option, const std::string &shtag,
                 const TPackageUnit &unit);
  void ReadPlanar(TStructure &s, const TPackageUnit &unit);
  void ReadLongTexts(std::vector<std::pair<std::string, std::string>> &texts);
  // The value of a field as written, into `value` (its room reused).
  void Decode(std::string_view field, std::string &value);
  void CheckValue(const TStructure &s, const TCellMap &cell, const std::string &value);
  TStructure *FindStructure(const std::string &name);
  // Before the first write to a report's table in this load.
  void HoldTable(IRpReportData &data);
  // Whether the table holds the unit's record (positioned on it); in the
  // store pass only where the appends say it may.
  bool LocateStored(IRpReportData &data, const TPackageUnit &unit);
  // A new record of the unit, open until PostOpen.
  void AppendOpen(IRpReportData &data, const TPackageUnit &unit, const std::string &userName);
  void PostOpen();
  void Clear();

  TBbhCounter counter_;
  TPackageHead30 head_;
  bool zipBody_ = false;
  std::string name_;
  rtl::TStream *source_ = nullptr;
  std::unique_ptr<rtl::TStream> body_; // the inflating stream of a compressed package
  std::unique_ptr<TLines> lines_;
  std::vector<std::unique_ptr<TStructure>> structures_;
  // The report tag lines read, while they are few (they point into
  // structures_).
  static constexpr std::size_t kKeptReportTags = 1024;
  std::unordered_map<std::string, TReportTag> reportTags_;
  std::unique_ptr<TTableBatch> batch_;
  IRpReportData *open_ = nullptr; // the record AppendOpen left open, without Appends
  std::vector<int> storeCells_;   // the task cells of a record's values, in order
  std::vector<std::string> storeValues_;
  // Room kept from one record or row to the next.
  struct TRow {
    int Line = 0;
    std::vector<std::string> Values;
    std::string ShTag, Ishj, Option;
  };
  std::vector<TRow> rows_;
  std::vector<char> store_;
  std::string field_;
  bool skipUnit_ = false;
  bool unitChecked_ = false;
  bool askAgain_ = true;
  bool overwrite_ = false;
};

} // namespace exchange::packages
