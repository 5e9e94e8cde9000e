// The task access interfaces: how package makers, loaders, wizards and task
// packages reach an open task. They never touch the task model directly;
// everything goes through ITask and what it hands out (reports, their rows
// in every data set, the unit list, the data sets).
//
// Ownership: the task's access object (TaskAccessOf, net_task.h) owns every
// report, row-access, unit-list and data-set object it hands out, and
// lives as long as the task. Callers borrow the pointers; nothing here is
// freed by a caller. Texts are GBK. An index outside its range gives a null
// pointer, an empty text or 0; a name that is not found gives null or -1.
// Table-layer failures (a column the table lacks, a lock, a table that
// cannot be opened) pass to the caller as the task model's exceptions.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/xbase/listed_state.h"
#include "taskmodel/model/model_stream.h"

namespace taskmodel {
class TTask;
class TReport;
class TRpDataset;
class TDataCell;
class TCell;
class TCodeDictionary;
struct TRegisterInfo;
class TRpBbq;
} // namespace taskmodel

namespace calc {
class TUseridFormat;
}

namespace exchange {

class IRpReport;
class IReportDraw;
class IReportDraw2;
class IFields;
class IRpReportData;
class IRpReportData2;
class ITable;
class IUserList;
class ITaskDataSetMgr;

// One data cell of a report.
struct TRpDataCellInfo {
  std::int32_t Id = 0;
  std::string FieldName; // "USERNAME" for the unit report's unit-name cell
  char DataType = 0;     // I N L C D M G; 0 for a document cell
  std::int32_t Width = 0;
  std::uint8_t Decimals = 0;
  taskmodel::TDataCell *DataCell = nullptr;
};

// How a cell's text is laid out.
struct TRpCellLayout {
  std::uint8_t WordWrap = 0;
  std::uint8_t ShrinkToFit = 0;
  std::uint8_t Horizontal = 1; // 0: the text runs vertically
  std::uint8_t VertAlign = 0;  // 0 top, 1 bottom, 2 centre
  std::uint8_t HorzAlign = 0;  // 0 left, 1 right, 2 centre
};

// One border of a cell as the cell model keeps it.
struct TRpCellBorder {
  std::int32_t Color = 0;
  std::uint8_t Width = 0;
  std::uint8_t Style = 0;
};

// One diagonal line of a head cell with diagonal headers; zero-filled
// for an index outside the list.
struct TRpBiasLine {
  std::int32_t Color = 0;
  std::uint8_t Width = 0;
  std::uint8_t Style = 0;
  std::int16_t EndPoint = 0;
  std::int32_t Reserved = 0;
};

// The model object behind a cell: the data cell of a data cell, else the
// position.
using TRpCellObject = std::variant<taskmodel::TDataCell *, taskmodel::TCell *>;

struct TRpUnitInfo {
  std::string UserId;
  std::string UserName;
  std::string BType;
  std::string UpId;
};

class ITask {
public:
  virtual ~ITask() = default;
  virtual std::string GetTaskGuid() = 0;
  virtual std::string GetMajorVersion() = 0;
  virtual std::string GetMinorVersion() = 0;
  virtual std::string GetTaskTitle() = 0;
  virtual std::string GetTaskName() = 0;
  // Without a trailing backslash.
  virtual std::string GetTaskPath() = 0;
  virtual std::uint8_t GetPeriodType() = 0;
  virtual std::string GetOwnUpId() = 0;
  virtual std::string GetOwnUserId() = 0;
  virtual std::string GetOwnUserName() = 0;
  virtual std::uint8_t GetRegisterType() = 0;
  virtual bool GetPasswordNeeded() = 0;
  virtual std::string GetRegUser() = 0;
  virtual void SetOwnUpId(const std::string &value) = 0;
  virtual void SetOwnUserId(const std::string &value) = 0;
  virtual void SetOwnUserName(const std::string &value) = 0;
  virtual void SetRegisterType(std::uint8_t value) = 0;
  virtual void SetPasswordNeeded(bool value) = 0;
  virtual void SetRegUser(const std::string &value) = 0;
  // The user ignoring ASCII case, the password exactly.
  virtual bool CheckRegUser(const std::string &user, const std::string &password) = 0;
  virtual TRpUnitInfo GetCurrentUnit() = 0;
  virtual void AppendUnit(const std::string &bbq, const std::string &userId,
                          const std::string &btype, const std::string &userName,
                          const std::string &upId) = 0;
  virtual bool LocateUnit(const std::string &bbq, const std::string &userId,
                          const std::string &btype) = 0;
  virtual bool FirstUnit() = 0;
  virtual bool NextUnit() = 0;
  virtual std::string EvaluateFormula(const std::string &compiled) = 0;
  virtual std::string CompileFormula(const std::string &text) = 0;
  virtual std::string EvaluateText(const std::string &text) = 0;
  // Only "CalcExp" (any case) is known: args[0] names a report, which is
  // calculated, both phases over all its cells. An unknown command or
  // report, or a task opened without its calculation, does nothing.
  virtual void Execute(const std::string &command, const std::vector<std::string> &args) = 0;
  virtual std::string GetCurrentBbq() = 0;
  virtual int GetBbqCount() = 0;
  virtual std::string GetBbq(int index) = 0;
  virtual void RefreshBbqList() = 0;
  virtual void SetCurrentBbq(const std::string &bbq) = 0;
  virtual std::string GetBbqCaption(const std::string &bbq) = 0;
  // Data reports, the unit report first.
  virtual int GetReportCount() = 0;
  virtual IRpReport *GetUnitReport() = 0;
  virtual int GetOtherReportCount() = 0;
  virtual IRpReport *GetOtherReport(int index) = 0;
  virtual IRpReport *GetReport(int index) = 0;
  virtual IRpReport *GetReportByName(const std::string &name) = 0;
  virtual IUserList *GetUserList() = 0;
  // The unit-code structure of the task; null while the task is open
  // without its calculation.
  virtual calc::TUseridFormat *GetUserIdFormat() = 0;
  virtual ITaskDataSetMgr *GetDataSetMgr() = 0;
  virtual taskmodel::TCodeDictionary *GetCodeDictionary() = 0;
  virtual taskmodel::TRegisterInfo *GetRegInfo() = 0;
  virtual taskmodel::TTask *GetTaskObject() = 0;
  virtual bool IsRoundingBalanced() = 0;
  // Made on first request.
  virtual taskmodel::TRpBbq *GetBbqHelper() = 0;
  virtual std::string GetOption(const std::string &name) = 0;
  virtual void SetOption(const std::string &name, const std::string &value) = 0;
  virtual int GetIntOption(const std::string &name) = 0;
  virtual bool GetBoolOption(const std::string &name) = 0;
  virtual std::string GetStructureHash() = 0;
  // The cell change log table, opened (created when missing) on first
  // request.
  virtual ITable *GetUpdateLog() = 0;
  virtual std::string GetUnitNameCell() = 0;
  virtual std::string MakeKey(const std::string &bbq, const std::string &userId,
                              const std::string &btype) = 0;
  virtual void SetUnitCheckFlag(const std::string &bbq, const std::string &userId,
                                const std::string &btype, bool value) = 0;
  virtual int GetUserIdLength() = 0;
};

// One position of a report's sheet (a grid position or a head cell); most
// operations describe the main cell that covers it. Made afresh for every
// request and owned by the caller.
class ICell {
public:
  virtual ~ICell() = default;
  virtual std::string GetName() = 0;
  // A label's text; a head cell's name; else the data cell's detail name.
  virtual std::string GetText() = 0;
  virtual int GetRow() = 0;
  virtual int GetCol() = 0;
  virtual int GetRowSpan() = 0;
  virtual int GetColSpan() = 0;
  virtual int GetEndRow() = 0;
  virtual int GetEndCol() = 0;
  // The text a packer prints for the current unit.
  virtual std::string GetValueText() = 0;
  // Empty for a label.
  virtual std::string GetPrefix() = 0;
  virtual std::string GetSuffix() = 0;
  virtual TRpCellLayout GetLayout() = 0;
  // Head cells: 1 left, 2 right, 3 centre; 0 otherwise.
  virtual std::uint8_t GetHeadAlign() = 0;
  virtual const taskmodel::TCellFont *GetFont() = 0;
  virtual bool IsMainPosition() = 0;
  virtual bool IsHeadCell() = 0;
  // A head cell whose top lies at most 5 pixels below the grid's top.
  virtual bool IsHeadAboveGrid() = 0;
  virtual bool IsHeadBelowGridTop() = 0;
  virtual taskmodel::TRect GetPixelRect() = 0;
  virtual bool IsHidden() = 0;
  virtual bool IsDataCell() = 0;
  virtual bool IsLabel() = 0;
  // Sides 0 to 3 in the model's order; a side outside gives a zero border.
  virtual TRpCellBorder GetBorder(std::uint8_t side) = 0;
  virtual std::array<TRpCellBorder, 4> GetBorders() = 0;
  virtual bool HasBiasLines() = 0;
  virtual int GetBiasLineCount() = 0;
  virtual TRpBiasLine GetBiasLine(int index) = 0;
  virtual int GetBiasLabelCount() = 0;
  // Empty for an index outside the list.
  virtual taskmodel::TBiasLabelInfo GetBiasLabel(int index) = 0;
  // 0, 0, 0 (type), 0 and empty for a label.
  virtual int GetWidth() = 0;
  virtual int GetDecimals() = 0;
  // The places GetValueText rounds a stored number to, so that a number
  // text of the record with no more decimals shows as that number; -1
  // where its text is made otherwise.
  virtual int GetShownDecimals() { return -1; }
  virtual char GetDataType() = 0;
  virtual int GetCellId() = 0;
  virtual std::string GetFieldName() = 0;
  virtual TRpCellObject GetCellObject() = 0;
  // "code", "type", "DataType", "Prefix", "Suffix" (any case); empty for
  // a label or another name.
  virtual std::string GetProperty(const std::string &name) = 0;
  // "CodeStrNo", "CodeDisplayfmt"; 0 for a label or another name.
  virtual int GetIntProperty(const std::string &name) = 0;
  // "allowkey", "onlyleaf", "kiloseparator"; false for a label or another
  // name.
  virtual bool GetBoolProperty(const std::string &name) = 0;
};

class IRpReport {
public:
  virtual ~IRpReport() = default;
  virtual std::string GetName() = 0;
  virtual std::string GetDetailName() = 0;
  virtual std::string GetAlias() = 0;
  virtual std::string GetReportType() = 0;
  virtual bool IsPlanar() = 0;
  virtual bool IsUnitReport() = 0;
  virtual bool IsDataReport() = 0;
  // Row access in the current data set.
  virtual IRpReportData *GetData() = 0;
  // Null unless the report is a variable-length table.
  virtual IRpReportData2 *GetData2() = 0;
  // Row access in a named data set (empty: the current one); the set's
  // folder and table are made when missing.
  virtual IRpReportData *GetDataOf(const std::string &dataSet) = 0;
  virtual IRpReportData2 *GetData2Of(const std::string &dataSet) = 0;
  virtual std::string GetStructureHash() = 0;
  virtual int GetDataCellCount() = 0;
  // False, `info` untouched, for an index outside the list.
  virtual bool GetDataCellInfo(int index, TRpDataCellInfo &info) = 0;
  virtual bool FindDataCellInfo(const std::string &fieldName, TRpDataCellInfo &info) = 0;
  virtual bool IsBlobCell(int index) = 0;
  // Grid positions (row by row), then head cells; null outside.
  virtual int GetCellCount() = 0;
  virtual int GetGridCellCount() = 0;
  virtual std::unique_ptr<ICell> GetHeadCell(int index) = 0;
  virtual int GetHeadCellCount() = 0;
  // Pixels at the report's scale; 0 outside the grid or hidden.
  virtual int GetColWidth(int col) = 0;
  virtual int GetRowHeight(int row) = 0;
  virtual int GetDataRowHeight() = 0;
  virtual int GetColCount() = 0;
  virtual int GetRowCount() = 0;
  virtual std::unique_ptr<ICell> GetCellAt(int row, int col) = 0;
  virtual void SetScaleX(float value) = 0;
  virtual float GetScaleX() = 0;
  virtual void SetScaleY(float value) = 0;
  virtual float GetScaleY() = 0;
  virtual std::unique_ptr<ICell> GetCell(int index) = 0;
  // A grid address ("B3") or a head cell's name, ignoring case.
  virtual std::unique_ptr<ICell> GetCellByName(const std::string &name) = 0;
  // The position that owns data cell `index`.
  virtual std::unique_ptr<ICell> GetDataCell(int index) = 0;
  virtual std::string CompileFormula(const std::string &text) = 0;
  virtual bool HasTotalRow() = 0;
  virtual taskmodel::TReport *GetReportObject() = 0;
  virtual ITask *GetTask() = 0;
  virtual std::string GetProperty(const std::string &name) = 0;
  // "Isvisible", "canDisplay" (the display condition holds for the
  // current unit), "isAuditNote", "isAuditDetail"; false for other names.
  virtual bool GetBoolProperty(const std::string &name) = 0;
  // Reads the stored values even while the balanced view is on.
  virtual std::string EvaluateFormula(const std::string &compiled) = 0;
  virtual int IndexOfCellId(const std::string &id) = 0;
  virtual int IndexOfCellName(const std::string &name) = 0;
  virtual std::string GetTitle() = 0;
  virtual std::uint8_t GetGatherType() = 0;
  // The report's drawing interfaces, owned by the report; null where the
  // report draws nothing for its callers.
  virtual IReportDraw *GetDraw() { return nullptr; }
  virtual IReportDraw2 *GetDraw2() { return nullptr; }
};

// How a caller draws a report's sheet: its scale, first visible row and
// column, the current cell and the cell under a point.
class IReportDraw {
public:
  virtual ~IReportDraw() = default;
  virtual void SetScaleX(float value) = 0;
  virtual float GetScaleX() = 0;
  virtual void SetScaleY(float value) = 0;
  virtual float GetScaleY() = 0;
  virtual void SetFirstRow(int row) = 0;
  virtual void SetFirstCol(int col) = 0;
  virtual void SetCurrentCell(int index) = 0;
  // The data-cell index under the point; -1 for none.
  virtual int CellIndexAt(int x, int y) = 0;
};

// The drawing of a variable-length table: its rows shown and the current
// one.
class IReportDraw2 : public IReportDraw {
public:
  virtual int GetShownRowCount() = 0;
  virtual void SetCurrentRow(int row) = 0;
  virtual int GetCurrentRow() = 0;
};

// The rows of one report table in one data set, with a current key of
// period, unit code and unit type. Holders of one object share its cursor.
// Unit keys (MakeUnitKey of period, unit and type) in rising order, each
// with its records in the order a walk visits them, listed at once for a
// walk over many units. Find looks first just after the unit it found last,
// so units taken in key order cost no search.
class TListedUnitRecords {
public:
  // Starts a listing of keys of this length; units go in rising order.
  void Reset(std::size_t keyLen);
  static constexpr std::size_t NoImage = static_cast<std::size_t>(-1);
  // A record of the last unit or of a new one, with the place of its image
  // among those the listing keeps (KeepImages).
  void Add(std::string_view key, long recNo, std::size_t image = NoImage);
  // Add of every record of a listing at once, in its order: record i with
  // key i of `keys` (keyLen bytes each) and, with `images`, image i. What
  // is handed in is taken over.
  void AddAll(std::string &&keys, std::vector<long> &&recNos, bool images);
  // Room for `records` records to be added.
  void Reserve(std::size_t records);
  // The records' images (imageLen bytes each), read as `state` tells;
  // every record added from now on names its own.
  void KeepImages(xbase::TRecordImages images, std::size_t imageLen,
                  const xbase::TListedState &state);
  // The image of a listed record (a place from Begin to End), empty where
  // none was kept; the state it was read in.
  std::string_view Image(const long *record) const;
  const xbase::TListedState &State() const { return state_; }
  // Every unit came after the one before it; Find needs it.
  bool Rising() const { return rising_; }
  std::size_t KeyLen() const { return keyLen_; }
  std::size_t Units() const { return starts_.size(); }
  std::string_view Key(std::size_t unit) const { return {keys_.data() + unit * keyLen_, keyLen_}; }
  // The unit's place, or Units() when the key is not listed. Asked for
  // every table of every unit of a walk: the unit after the last one found
  // is tried in line.
  std::size_t Find(std::string_view key) const {
    if (next_ < starts_.size() && key.size() == keyLen_ &&
        std::memcmp(keys_.data() + next_ * keyLen_, key.data(), keyLen_) == 0)
      return next_++;
    return Search(key);
  }
  // The records of the unit at that place.
  const long *Begin(std::size_t unit) const { return recNos_.data() + starts_[unit]; }
  const long *End(std::size_t unit) const {
    return recNos_.data() + (unit + 1 < starts_.size() ? starts_[unit + 1] : recNos_.size());
  }

private:
  std::size_t keyLen_ = 0;
  std::string keys_;
  std::vector<std::size_t> starts_;
  std::vector<long> recNos_;
  std::size_t imageLen_ = 0;
  xbase::TRecordImages images_;
  std::vector<std::size_t> imageOf_; // each record's image among images_
  xbase::TListedState state_;
  bool rising_ = true;
  mutable std::size_t next_ = 0;
  std::size_t Search(std::string_view key) const;
};

// The columns a unit line of a package names, read from a record of the
// unit list: each as GetUserId, GetUserName, GetBType and GetUpId give it,
// a view of the record in hand (good until it moves or is written) or of
// Held.
struct TUnitColumns {
  std::string_view UserId, UserName, BType, UpId;
  std::array<std::string, 4> Held; // columns read as texts, their room kept
};

class IRpReportData {
public:
  virtual ~IRpReportData() = default;
  virtual void CopyRecordFrom(IRpReportData &source) = 0;
  virtual std::string GetFieldValue(const std::string &name) = 0;
  virtual void SetFieldValue(const std::string &name, const std::string &value) = 0;
  // Raise for an index outside the data-cell list.
  virtual std::string GetValue(int index) = 0;
  // GetValue into `value`, whose room a walk over many cells reuses.
  virtual void ReadValue(int index, std::string &value) { value = GetValue(index); }
  // ReadValue of each of `indexes` into the same place of `values`
  // (resized to fit; their room reused): a record's cells in one call.
  virtual void ReadValues(const std::vector<int> &indexes, std::vector<std::string> &values) {
    values.resize(indexes.size());
    for (std::size_t k = 0; k < indexes.size(); ++k)
      ReadValue(indexes[k], values[k]);
  }
  // ReadValues for a package line: where `direct[k]` is set and the cell
  // holds a stored number, `numbers[k]` is its text as ReadValue gives it,
  // pointing into the record in hand (good until the record moves or is
  // written), and `taken[k]` is set; every other cell goes into `values[k]`.
  virtual void ReadLineValues(const std::vector<int> &indexes, const std::vector<char> &direct,
                              std::vector<std::string> &values,
                              std::vector<std::string_view> &numbers, std::vector<char> &taken) {
    (void)direct;
    ReadValues(indexes, values);
    numbers.resize(indexes.size());
    taken.assign(indexes.size(), 0);
  }
  virtual void SetValue(int index, const std::string &value) = 0;
  // SetValue(indexes[k], values[k]) for k below count, in order; an index
  // below 0 is passed over. A row's values in one call.
  virtual void SetValues(const int *indexes, const std::string *values, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k)
      if (indexes[k] >= 0)
        SetValue(indexes[k], values[k]);
  }
  virtual std::string GetCellValue(int index) = 0;
  virtual std::string GetCellValueByRef(const std::string &cellRef) = 0;
  virtual int GetDataCellCount() = 0;
  virtual std::string GetOption() = 0;
  virtual std::string GetShTag() = 0;
  virtual void SetOption(const std::string &value) = 0;
  virtual void SetShTag(const std::string &value) = 0;
  virtual void SetUpId(const std::string &value) = 0;
  virtual std::string GetUpId() = 0;
  virtual int GetUserIdLength() = 0;
  virtual void SetUserName(const std::string &value) = 0;
  virtual std::string GetUserName() = 0;
  virtual std::string GetCheckFlags() = 0;
  virtual void SetCheckFlag(const std::string &value) = 0;
  virtual void SetUserId(const std::string &value) = 0;
  virtual std::string GetUserId() = 0;
  virtual void SetBType(const std::string &value) = 0;
  virtual std::string GetBType() = 0;
  virtual void SetBbq(const std::string &value) = 0;
  virtual std::string GetBbq() = 0;
  virtual int GetRecNo() = 0;
  virtual bool GotoRecNo(int recNo) = 0;
  // GotoRecNo, then the unit columns of the record gone to.
  virtual bool GotoUnitRecord(int recNo, TUnitColumns &unit) {
    if (!GotoRecNo(recNo))
      return false;
    unit.Held = {GetUserId(), GetUserName(), GetBType(), GetUpId()};
    unit.UserId = unit.Held[0];
    unit.UserName = unit.Held[1];
    unit.BType = unit.Held[2];
    unit.UpId = unit.Held[3];
    return true;
  }
  virtual bool Append(const std::string &bbq, const std::string &userId, const std::string &btype,
                      const std::string &userName) = 0;
  // Append with the new record left open: the values and key columns
  // written next go into it, and it reaches the table once, with its index
  // keys, at Post or at any other call that reaches the table (a move, a
  // seek, the record number, the table itself). Reading the record's values
  // keeps it open. A loader posts each record it opens before it ends.
  virtual bool AppendOpen(const std::string &bbq, const std::string &userId,
                          const std::string &btype, const std::string &userName) {
    return Append(bbq, userId, btype, userName);
  }
  // Writes the record AppendOpen left open; nothing without one. Raises,
  // writing nothing, when its table was switched or reopened meanwhile.
  virtual void Post() {}
  // Forgets the record AppendOpen left open, unwritten: only for a caller
  // that puts the record's table back as it was (a failed store pass).
  virtual void DropOpen() {}
  virtual bool Locate(const std::string &bbq, const std::string &userId,
                      const std::string &btype) = 0;
  virtual bool Seek(const std::string &key) = 0;
  virtual bool SeekNext(const std::string &key) = 0;
  // The records of each unit key, read off the index at once for a walk
  // over many units: Locate finds the one record of a key that has one.
  // Empty where the table cannot tell. With `images` every listed record is
  // read too and kept (the table's size in memory); without, a walk reads
  // the records as it reaches them.
  virtual void ListUnitRecords(TListedUnitRecords &records, bool images = true) {
    (void)images;
    records.Reset(0);
  }
  // Locate by the unit's key made beforehand (MakeUnitKey of the three, at
  // GetUserIdLength()): a walk makes it once for all its tables.
  virtual bool LocateKey(const std::string & /*key*/, const std::string &bbq,
                         const std::string &userId, const std::string &btype) {
    return Locate(bbq, userId, btype);
  }
  // Locate, reaching the unit by a record listed for it beforehand while
  // that record still holds its key (recNo 0: none listed).
  virtual bool LocateAt(long /*recNo*/, const std::string &bbq, const std::string &userId,
                        const std::string &btype) {
    return Locate(bbq, userId, btype);
  }
  // LocateAt by the listing's place for the unit (Units(): not listed); a
  // key two records hold is left to the seek. The record's image kept by
  // the listing stands for a read while the table is as listed.
  virtual bool LocateListed(const TListedUnitRecords &listed, std::size_t unit,
                            const std::string &bbq, const std::string &userId,
                            const std::string &btype) {
    const bool one = unit < listed.Units() && listed.End(unit) - listed.Begin(unit) == 1;
    return LocateAt(one ? *listed.Begin(unit) : 0, bbq, userId, btype);
  }
  virtual void Pack() = 0;
  virtual void Delete() = 0;
  virtual int GetRecordCount() = 0;
  virtual bool Find(const std::string &key) = 0;
  virtual bool FindNext(const std::string &key) = 0;
  virtual bool First() = 0;
  virtual bool Next() = 0;
  virtual bool SeekUnit(const std::string &bbq, const std::string &userId) = 0;
  virtual bool SeekNextUnit(const std::string &bbq, const std::string &userId) = 0;
  virtual int UseTreeIndex() = 0;
  virtual int UseMainIndex() = 0;
  virtual taskmodel::TRpDataset *GetTable() = 0;
  virtual bool IsReadOnly() = 0;
  virtual long double GetFloat(int index) = 0;
  virtual void SetFloat(int index, long double value) = 0;
};

// Variable-length tables: the rows of one unit key, walked in key order.
// The rows of every unit of a variable-length table, listed at once for a
// walk over many units, with the table's change counter and rewrite
// generation then: a write anywhere in the table since leaves them unused.
struct TListedUnitRows {
  TListedUnitRecords ByUnit;
  bool Listed = false;
  bool WithTotals = true;
  std::uint32_t Changes = 0, Generation = 0;
};

class IRpReportData2 : public IRpReportData {
public:
  virtual bool LocateEx(const std::string &bbq, const std::string &userId, const std::string &btype,
                        bool withTotals) = 0;
  // What LocateEx and FirstRow would visit for each unit key; Listed stays
  // false where the table cannot tell.
  virtual void ListUnitRows(bool withTotals, TListedUnitRows &rows) {
    rows = TListedUnitRows();
    rows.WithTotals = withTotals;
  }
  // LocateEx and FirstRow in one, through rows listed beforehand while the
  // table is as it was then. `key` is the unit's key made beforehand
  // (MakeUnitKey of the three: a walk makes it once for all its tables);
  // one of another width than the listing's (empty, say) is made anew.
  // The unit's rows are read from `rows` itself, not copied: the listing
  // stays until NextRow is false, another row list is made, or
  // EndListedRows is told of it.
  virtual bool FirstListedRow(const TListedUnitRows & /*rows*/, std::string_view /*key*/,
                              const std::string &bbq, const std::string &userId,
                              const std::string &btype, bool withTotals) {
    return LocateEx(bbq, userId, btype, withTotals) && FirstRow();
  }
  // The listing `rows` goes: a row list read from it keeps the rows still
  // to come, read by their record numbers.
  virtual void EndListedRows(const TListedUnitRows & /*rows*/) noexcept {}
  virtual bool FirstRow() = 0;
  virtual bool NextRow() = 0;
  virtual std::string GetIshj() = 0;
  virtual void SetIshj(const std::string &value) = 0;
  virtual void DeleteUnitRows() = 0;
  virtual bool AppendRow(const std::string &bbq, const std::string &userId,
                         const std::string &btype) = 0;
};

// Called once per child unit with the list on that child.
using TUnitCallback = void (*)(IUserList &list, std::int32_t data);

class IUserList {
public:
  virtual ~IUserList() = default;
  virtual int Open(const std::string &fileName, bool create) = 0;
  virtual void Close() = 0;
  virtual void ReplaceUpId(const std::string &oldUpId, const std::string &newUpId) = 0;
  virtual void Append() = 0;
  virtual void Post() = 0;
  virtual int Delete() = 0;
  virtual bool First() = 0;
  virtual bool Last() = 0;
  virtual int Skip(int count) = 0;
  virtual bool Next() = 0;
  virtual bool Prior() = 0;
  virtual bool Eof() = 0;
  virtual bool Bof() = 0;
  virtual int GetRecNo() = 0;
  virtual bool GotoRecNo(int recNo) = 0;
  virtual bool Locate(const std::string &userId, const std::string &btype) = 0;
  // Every unit whose parent is upId, depth first into summary children
  // with recurse; a unit met twice is not walked again.
  virtual void ForEachChild(const std::string &upId, TUnitCallback callback, bool recurse,
                            std::int32_t data) = 0;
  virtual std::string GetBType() = 0;
  virtual std::string GetEmail() = 0;
  virtual std::string GetFax() = 0;
  virtual std::string GetTel1() = 0;
  virtual std::string GetTel2() = 0;
  virtual std::string GetUpId() = 0;
  virtual std::string GetUserId() = 0;
  virtual std::string GetUserName() = 0;
  virtual int GetYsbhs() = 0;
  virtual void SetBType(const std::string &value) = 0;
  virtual void SetEmail(const std::string &value) = 0;
  virtual void SetFax(const std::string &value) = 0;
  virtual void SetTel1(const std::string &value) = 0;
  virtual void SetTel2(const std::string &value) = 0;
  virtual void SetUpId(const std::string &value) = 0;
  virtual void SetUserId(const std::string &value) = 0;
  virtual void SetUserName(const std::string &value) = 0;
  virtual void SetYsbhs(int value) = 0;
};

class ITaskDataset {
public:
  virtual ~ITaskDataset() = default;
  virtual std::string GetName() = 0;
  virtual bool IsMain() = 0;
  virtual bool IsMainPh() = 0;
  virtual bool IsMainSs() = 0;
  virtual bool IsUserDataSet() = 0;
  virtual bool IsSameUnit() = 0;
  virtual std::string GetLinkedDataset() = 0;
  // The setters change nothing.
  virtual void SetLinkedDataset(const std::string &value) = 0;
  virtual std::string GetUserId() = 0;
  virtual void SetUserId(const std::string &value) = 0;
  virtual std::string GetUserName() = 0;
  virtual void SetUserName(const std::string &value) = 0;
  virtual std::string GetUpId() = 0;
  virtual void SetUpId(const std::string &value) = 0;
};

class ITaskDataSetMgr {
public:
  virtual ~ITaskDataSetMgr() = default;
  virtual bool AddDataSet(const std::string &name, const std::string &userId,
                          const std::string &userName, const std::string &upId) = 0;
  virtual bool AddSameUnitDataSet(const std::string &name, const std::string &linkedDataSet,
                                  const std::string &userId, const std::string &userName,
                                  const std::string &upId) = 0;
  virtual int GetCount() = 0;
  virtual ITaskDataset *GetDataSet(int index) = 0;
  virtual ITaskDataset *GetDataSetByName(const std::string &name) = 0;
  virtual bool SelectDataSet(int index) = 0;
  virtual bool SelectDataSetByName(const std::string &name) = 0;
  virtual ITaskDataset *GetCurrent() = 0;
};

// A table of the task model (a report table, the change log): cursor,
// fields by name or position, tags and scopes. Fields read and write the
// table's current record.
class IField {
public:
  virtual ~IField() = default;
  virtual std::string GetName() = 0;
  virtual int GetFieldType() = 0;
  virtual int GetMemoLength() = 0;
  virtual int GetDecimals() = 0;
  virtual std::string GetAsString() = 0;
  virtual void SetAsString(const std::string &value) = 0;
  virtual long double GetAsFloat() = 0;
  virtual void SetAsFloat(long double value) = 0;
  virtual int GetAsInteger() = 0;
  virtual void SetAsInteger(int value) = 0;
  // Days since 30 December 1899, the time as the fraction; 0 for null.
  virtual double GetAsDateTime() = 0;
  virtual void SetAsDateTime(double value) = 0;
  virtual bool GetAsBoolean() = 0;
  virtual void SetAsBoolean(bool value) = 0;
};

class IFields {
public:
  virtual ~IFields() = default;
  virtual int GetCount() = 0;
  // Exact case; null when none.
  virtual IField *FieldByName(const std::string &name) = 0;
  virtual IField *GetField(int index) = 0;
};

class ITable {
public:
  virtual ~ITable() = default;
  virtual void First() = 0;
  virtual void Last() = 0;
  virtual int Skip(int count) = 0;
  virtual int Next() = 0;
  virtual int Prior() = 0;
  virtual bool Eof() = 0;
  virtual bool Bof() = 0;
  virtual IFields *GetFields() = 0;
  virtual int GetRecNo() = 0;
  virtual bool GotoRecNo(int recNo) = 0;
  virtual bool IsEmpty() = 0;
  virtual std::string GetFieldTextAt(int index) = 0;
  virtual void SetFieldTextAt(int index, const std::string &value) = 0;
  virtual void Delete() = 0;
  virtual void SetFieldText(const std::string &name, const std::string &value) = 0;
  virtual std::string GetFieldText(const std::string &name) = 0;
  virtual void Append() = 0;
  virtual void Refresh() = 0;
  virtual void Post() = 0;
  // Returns the tag selected before.
  virtual std::string SetTag(const std::string &name) = 0;
  // Either bound empty: no range. Raises without a selected tag.
  virtual void SetScope(const std::string &low, const std::string &high) = 0;
  virtual bool Seek(const std::string &key) = 0;
  virtual bool SeekNext(const std::string &key) = 0;
  virtual void OpenFile(const std::string &fileName) = 0;
  virtual void Close() = 0;
  virtual std::string GetFileName() = 0;
  // The table object beneath; null when there is none.
  virtual taskmodel::TRpDataset *GetTable() { return nullptr; }
  virtual void SetFileName(const std::string &value) = 0;
};

} // namespace exchange
