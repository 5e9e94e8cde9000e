// Row access: the records of one report's table in one data set, read and
// written by key column, cell name or data-cell index, located by unit key
// with prefix seeks, appended and deleted. TRpSombrinData2 serves
// variable-length tables and adds the row list of one unit key.
//
// The table is looked up at each call: the main object follows the
// report's main table into whatever data set the task switches to, and an
// object of a named set reopens its table when the report dropped it. The
// current key (period, unit, type) and, for TRpSombrinData2, the row list
// persist between calls and are shared by every holder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "exchange/access/task_access.h"
#include "units/records/record_appends.h"

namespace taskmodel {
class TFileTaskReport;
}
namespace xbase {
class Data4;
class Field4;
} // namespace xbase

namespace exchange {

class TRpSombrin;

inline constexpr const char *DataCellIndexText = "表元序号越界:";
// An open new record whose table was switched or reopened before it was
// written: it is refused, not lost.
inline constexpr const char *OpenRecordLostText = "新记录未能写入，写入前其表已被切换或重新打开:";

// Sets the first flag character of the current record's OPTION; blank
// characters of the field become "0".
void SetFirstOptionFlag(IRpReportData &data, bool on);

class TRpSombrinData : public IRpReportData2 {
public:
  // `dataSet` empty: the report's main table in the task's current set.
  TRpSombrinData(TRpSombrin &report, std::string dataSet);

  void CopyRecordFrom(IRpReportData &source) override;
  std::string GetFieldValue(const std::string &name) override;
  void SetFieldValue(const std::string &name, const std::string &value) override;
  std::string GetValue(int index) override;
  void ReadValue(int index, std::string &value) override;
  void ReadValues(const std::vector<int> &indexes, std::vector<std::string> &values) override;
  void ReadLineValues(const std::vector<int> &indexes, const std::vector<char> &direct,
                      std::vector<std::string> &values, std::vector<std::string_view> &numbers,
                      std::vector<char> &taken) override;
  void SetValue(int index, const std::string &value) override;
  // The record's table and fields found once for the row.
  void SetValues(const int *indexes, const std::string *values, std::size_t count) override;
  std::string GetCellValue(int index) override;
  std::string GetCellValueByRef(const std::string &cellRef) override;
  int GetDataCellCount() override;
  std::string GetOption() override { return KeyColumn("OPTION"); }
  std::string GetShTag() override { return KeyColumn("SHTAG"); }
  void SetOption(const std::string &value) override { Write("OPTION", value); }
  void SetShTag(const std::string &value) override { Write("SHTAG", value); }
  void SetUpId(const std::string &value) override;
  std::string GetUpId() override { return KeyColumn("UPID"); }
  int GetUserIdLength() override;
  void SetUserName(const std::string &value) override;
  std::string GetUserName() override;
  std::string GetCheckFlags() override;
  void SetCheckFlag(const std::string &value) override;
  void SetUserId(const std::string &value) override { Write("USERID", value); }
  std::string GetUserId() override;
  void SetBType(const std::string &value) override { Write("BTYPE", value); }
  std::string GetBType() override;
  void SetBbq(const std::string &value) override { Write("BBQ", value); }
  std::string GetBbq() override { return KeyColumn("BBQ"); }
  int GetRecNo() override;
  bool GotoRecNo(int recNo) override;
  bool GotoUnitRecord(int recNo, TUnitColumns &unit) override;
  bool Append(const std::string &bbq, const std::string &userId, const std::string &btype,
              const std::string &userName) override;
  bool AppendOpen(const std::string &bbq, const std::string &userId, const std::string &btype,
                  const std::string &userName) override;
  void Post() override;
  void DropOpen() override;
  bool Locate(const std::string &bbq, const std::string &userId, const std::string &btype) override;
  bool LocateKey(const std::string &key, const std::string &bbq, const std::string &userId,
                 const std::string &btype) override;
  bool Seek(const std::string &key) override;
  bool SeekNext(const std::string &key) override;
  void ListUnitRecords(TListedUnitRecords &records, bool images = true) override;
  bool LocateAt(long recNo, const std::string &bbq, const std::string &userId,
                const std::string &btype) override;
  bool LocateListed(const TListedUnitRecords &listed, std::size_t unit, const std::string &bbq,
                    const std::string &userId, const std::string &btype) override;
  void Pack() override;
  void Delete() override;
  int GetRecordCount() override;
  bool Find(const std::string &key) override { return Seek(key); }
  bool FindNext(const std::string &key) override { return SeekNext(key); }
  bool First() override;
  bool Next() override;
  bool SeekUnit(const std::string &bbq, const std::string &userId) override;
  bool SeekNextUnit(const std::string &bbq, const std::string &userId) override;
  int UseTreeIndex() override;
  int UseMainIndex() override;
  taskmodel::TRpDataset *GetTable() override { return &Table(); }
  bool IsReadOnly() override { return false; }
  long double GetFloat(int index) override;
  void SetFloat(int index, long double value) override;

  // The row list of variable-length tables; the fixed object has none
  // (its report hands it out only as IRpReportData).
  bool LocateEx(const std::string &bbq, const std::string &userId, const std::string &btype,
                bool withTotals) override;
  void ListUnitRows(bool withTotals, TListedUnitRows &rows) override;
  bool FirstListedRow(const TListedUnitRows &rows, std::string_view key, const std::string &bbq,
                      const std::string &userId, const std::string &btype,
                      bool withTotals) override;
  void EndListedRows(const TListedUnitRows &rows) noexcept override;
  bool FirstRow() override;
  bool NextRow() override;
  std::string GetIshj() override { return KeyColumn("ISHJ"); }
  void SetIshj(const std::string &value) override { Write("ISHJ", value); }
  void DeleteUnitRows() override;
  bool AppendRow(const std::string &bbq, const std::string &userId,
                 const std::string &btype) override;

  const std::string &DataSet() const { return dataSet_; }
  std::string CurrentKey();

protected:
  // The table, a record AppendOpen left open written first.
  taskmodel::TRpDataset &Table();
  // The table as it is, an open record left open: for reading and writing
  // the current record's values and key columns only.
  taskmodel::TRpDataset &RecordTable();
  void PostOpen(taskmodel::TRpDataset &table);
  // Data cell `index` of the current record of `table`, whose fields are kept.
  void WriteValue(taskmodel::TRpDataset &table, int index, const std::string &value);
  taskmodel::TFileTaskReport &FileReport();
  // A column read as text; empty where the table lacks it.
  std::string KeyColumn(const char *name);
  // Column `k` of the unit columns (period, unit code, type, name, parent)
  // of the record just gone to, as KeyColumn reads it: a view of the record
  // where the field is a character one, else a text kept in `held`.
  std::string_view UnitColumn(taskmodel::TRpDataset &table, std::size_t k, std::string &held);
  // The unit of the record just gone to becomes the current one; its code
  // and type as UnitColumn gives them (the code trimmed).
  void KeepRecordUnit(taskmodel::TRpDataset &table, std::string_view &userId,
                      std::string &userIdHeld, std::string_view &btype, std::string &btypeHeld);
  // The column's field, found by the number it had last time (kept set
  // then); null where the table lacks it.
  xbase::Field4 *KeyField(taskmodel::TRpDataset &table, const char *name, bool *kept = nullptr);
  void Write(const char *name, const std::string &value);
  taskmodel::TDataCell &CellAt(int index);
  std::string ReadCell(taskmodel::TDataCell &cell);
  std::string ReadField(taskmodel::TDataCell &cell, const std::string &field);
  // The table's field of data cell `index`; null when the table lacks it.
  xbase::Field4 *CellField(taskmodel::TRpDataset &table, int index);
  // The same where KeepFieldsOf was called for the table already.
  xbase::Field4 *KeptCellField(taskmodel::TRpDataset &table, int index);
  // ReadValue's reading of a stored cell of the record in hand from its
  // field (null: the table lacks one).
  void ReadStored(taskmodel::TRpDataset &table, taskmodel::TDataCell &cell, int index,
                  xbase::Field4 *field, std::string &value);
  // ReadValues, and ReadLineValues when `direct` is given.
  void ReadCells(const std::vector<int> &indexes, const std::vector<char> *direct,
                 std::vector<std::string> &values, std::vector<std::string_view> *numbers,
                 std::vector<char> *taken);
  void WriteCell(taskmodel::TDataCell &cell, const std::string &value);
  taskmodel::TDataCell *CellByName(const std::string &name);
  bool IsGatheredSummary();
  void CollectRows(const std::string &key, bool skipTotals);
  // LocateAt with the record's image and the key a listing gave (empty:
  // none; the key is then made).
  bool LocateOn(long recNo, std::string_view image, const xbase::TListedState &state,
                std::string_view listedKey, const std::string &bbq, const std::string &userId,
                const std::string &btype);
  // Locate by the unit's key as made for this table.
  bool SeekUnit(const std::string &key, const std::string &bbq, const std::string &userId,
                const std::string &btype);
  // The unit the record in hand belongs to, as curBbq_, curUserId_, curBType_.
  void KeepUnit(const std::string &bbq, const std::string &userId, const std::string &btype);
  // To row `index` of the row list, by its image where the listing kept one.
  bool GotoRow(int index);

  TRpSombrin &report_;
  std::string dataSet_;
  std::string curBbq_, curUserId_, curBType_;
  std::vector<long> rowList_;
  std::string rowKey_; // the unit key a listed row list is found by, its room kept
  // A row list handed out by a listing instead (null: rowList_ is the
  // list): rowCount_ rows from rowListed_, their images kept there.
  const TListedUnitRecords *rowListing_ = nullptr;
  const long *rowListed_ = nullptr;
  std::size_t rowCount_ = 0;
  int rowIndex_ = -1;
  bool withTotals_ = true;
  // Reading a row asks for every cell's field, a walk for the key columns
  // with every record: each is looked up once for the table it is read
  // from (told by its serial) and kept until another table is read.
  struct TKeptField {
    xbase::Field4 *field = nullptr;
    bool found = false; // looked up: field is the table's, or null where it lacks one
    // A data cell's type, kept with its field (writing a row reads no cell).
    bool typed = false;
    std::uint8_t type = 0;
  };
  void KeepFieldsOf(const xbase::Data4 *handle);
  void KeepFieldsAnew(std::uint64_t serial);
  std::uint64_t fieldsSerial_ = 0;
  // The fields of period, unit code and type of the table of that serial,
  // and where they lie side by side in its records as the unit key does
  // (npos: they do not), their bytes then compared at once.
  std::uint64_t unitKeySerial_ = 0;
  std::array<xbase::Field4 *, 3> unitKeyFields_{};
  std::size_t unitKeyAt_ = 0, unitKeyLen_ = 0;
  // UnitColumn's fields, of the table of that serial.
  std::uint64_t unitColumnsSerial_ = 0;
  std::array<xbase::Field4 *, 5> unitColumnFields_{};
  std::vector<TKeptField> cellFields_;
  struct TKeyField {
    std::string name;
    const char *asked = nullptr; // the text it was last asked by
    TKeptField kept;
  };
  std::vector<TKeyField> keyFields_;
  // The fields a unit record's append writes, found once for the table.
  std::optional<units::TUnitRecordFields> unitFields_;
  // The table whose record AppendOpen left open (null: none).
  taskmodel::TRpDataset *open_ = nullptr;
};

} // namespace exchange
