// SDMS data files: one binary file per reporting unit and period of the
// other system, read-only, offered as an ITable so that the cell-script
// import walks it like any table: record by record, or through an index on
// chosen fields with find, find-next and ranges.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/access/task_access.h"

namespace rtl {
class TFileStream;
}

namespace import {

inline constexpr const char *SdmsBadVersionText = "非法sdms数据文件!";
inline constexpr const char *SdmsBadFieldsText = "SDMS文件非法,字段定义不合法!";
inline constexpr const char *SdmsReadErrorText = "SDMS File Read Error!";
inline constexpr const char *SdmsNotOpenText = "Sdms File Not Open!";
inline constexpr const char *SdmsBadIndexText = "Invalidate Index Structure!";
inline constexpr const char *SdmsNoFieldText = "Can not find Field :";
inline constexpr const char *SdmsRefusedText = "Not Surported Operation:";
inline constexpr const char *SdmsNoTagText = "No Tag Selected!";

// A real file has a few dozen fields; the bound keeps a damaged head from
// describing records of unbounded size.
inline constexpr int MaxSdmsFields = 1024;
// Numeric index fields give their whole text: sign, ten digits, a point.
inline constexpr int SdmsNumberKeyWidth = 12;
// Record numbers are ints; a larger file is read up to this many records.
inline constexpr int MaxSdmsRecords = 0x7FFFFFF0;

enum class TSdmsPeriodKind { Yearly, Monthly, Other };

struct TSDMSFileinfo {
  std::string UnitCode;
  char Office = 0; // 'G', 'D', 'W' or another letter; 0 for none
  std::string Period;
  bool IsDetail = false;
};

// The unit, office letter, period and role a file name announces for a
// task of the given period kind; false when the name is no SDMS name.
// Years are 2000-2050 for "00"-"50" and 1951-1999 above.
bool ParseSdmsFileName(const std::string &fileName, TSdmsPeriodKind kind, TSDMSFileinfo &info);
bool IsSdmsFileName(const std::string &fileName, TSdmsPeriodKind kind);

class TSdmsDataBrowser;

class TSdMSField : public exchange::IField {
public:
  TSdMSField(std::string name, char type, int offset, int width)
      : name_(std::move(name)), type_(type), offset_(offset), width_(width) {}

  std::string GetName() override { return name_; }
  int GetFieldType() override { return static_cast<unsigned char>(type_); }
  int GetMemoLength() override { return width_; }
  int GetDecimals() override { return type_ == 'N' ? 2 : 0; }
  // Trimmed and in upper case.
  std::string GetAsString() override;
  void SetAsString(const std::string &value) override;
  long double GetAsFloat() override;
  void SetAsFloat(long double value) override;
  int GetAsInteger() override;
  void SetAsInteger(int value) override;
  double GetAsDateTime() override { return 0; }
  void SetAsDateTime(double) override {}
  bool GetAsBoolean() override { return GetAsInteger() != 0; }
  void SetAsBoolean(bool value) override { SetAsInteger(value ? 1 : 0); }

  char Type() const { return type_; }
  int Offset() const { return offset_; }
  int Width() const { return width_; }
  // Decodes the field from a record buffer.
  void Decode(const char *record);
  // The text GetAsString would give for the field of a record, put at the
  // start of a key slot and cut to its width; the value is left as it is.
  void PutKeyText(const char *record, char *slot, int slotWidth) const;

private:
  std::string name_;
  char type_;
  int offset_;
  int width_;
  std::string text_;        // 'C'
  std::int64_t number_ = 0; // 'I' as is, 'N' in hundredths
};

class TSdmsDataBrowser : public exchange::ITable, private exchange::IFields {
public:
  TSdmsDataBrowser();
  ~TSdmsDataBrowser() override;

  void First() override;
  void Last() override;
  int Skip(int count) override;
  int Next() override { return Skip(1); }
  int Prior() override { return Skip(-1); }
  bool Eof() override;
  bool Bof() override;
  exchange::IFields *GetFields() override { return this; }
  int GetRecNo() override;
  bool GotoRecNo(int recNo) override;
  bool IsEmpty() override;
  std::string GetFieldTextAt(int index) override;
  void SetFieldTextAt(int, const std::string &) override { Refuse("SetFieldValue"); }
  void Delete() override { Refuse("Delete"); }
  void SetFieldText(const std::string &, const std::string &) override { Refuse("ReplaceString"); }
  std::string GetFieldText(const std::string &name) override;
  void Append() override { Refuse("Append"); }
  void Refresh() override { Refuse("Cancel"); }
  void Post() override { Refuse("Post"); }
  // Field numbers (from 0) split at ","; a non-empty list builds the index
  // at once, an empty one goes back to file order. Returns the list before.
  std::string SetTag(const std::string &fieldNumbers) override;
  void SetScope(const std::string &low, const std::string &high) override;
  // Keys match whole fields: "123" finds unit 123, never unit 1234. Of
  // records with equal keys the one later in the file is found first, and
  // SeekNext goes on to the earlier ones.
  bool Seek(const std::string &key) override;
  bool SeekNext(const std::string &key) override;
  void OpenFile(const std::string &fileName) override;
  void Close() override;
  std::string GetFileName() override { return fileName_; }
  void SetFileName(const std::string &value) override { fileName_ = value; }

  int Version() const { return version_; }
  int RecordCount() const { return recordCount_; }

private:
  int GetCount() override { return static_cast<int>(fields_.size()); }
  exchange::IField *FieldByName(const std::string &name) override;
  exchange::IField *GetField(int index) override;

  [[noreturn]] void Refuse(const std::string &word) const;
  [[noreturn]] void Fail(const std::string &message) const;
  void CheckOpen() const;
  void CheckIndexed() const;
  void ReadHead();
  void ReadRecord();
  void BuildIndex();
  bool Indexed() const { return !indexFields_.empty(); }
  bool OnRecord() const;
  bool InRange(int position) const;
  bool GotoEntry(int position);
  // Leading whole fields of the entry's key against the text.
  int CompareKey(int entry, const std::string &key) const;
  int LowerBound(const std::string &key, int from) const;
  bool Matches(int entry, const std::string &key) const;
  std::string_view Key(int entry) const;

  std::unique_ptr<rtl::TFileStream> stream_;
  std::string fileName_;
  int version_ = 0;
  std::int64_t fileSize_ = 0;
  std::int64_t position_ = 0;
  int recordSize_ = 0;
  std::int64_t dataStart_ = 0;
  int recordCount_ = 0;
  std::string record_;
  std::vector<std::unique_ptr<TSdMSField>> fields_;
  std::string indexText_;
  std::vector<int> indexFields_;
  std::vector<int> keyEnds_; // end of each index field in the key
  // The keys, keyWidth_ bytes each, in file order; the record numbers in
  // key order.
  std::string keys_;
  std::vector<int> index_;
  int keyWidth_ = 0;
  int indexPos_ = -1;
  int rangeStart_ = 0;
  int rangeEnd_ = -1;
};

} // namespace import
