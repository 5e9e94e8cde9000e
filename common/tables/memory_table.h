// Two small in-memory containers.
//
// TMemTable: a table with a fixed record layout of typed fields and rows
// named by a key text. Fields are defined while the table is inactive; rows
// exist only while it is active. A record is the fields' bytes one after
// another in definition order with no gaps (integer 4 bytes, float an IEEE
// double of 8 bytes, text its fixed width padded with zero bytes); a new row
// is all zero bytes. Becoming inactive deletes every row.
//
// TMemoGrid: a list of named rows, each a list of texts and a flag, kept as
// name=value lines with the values joined by ",". A value holding a comma or
// beginning with a double quote is written quoted (quotes doubled) so that it
// reads back as one value; other values are written as they are. The flags
// are not part of the text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/object.h"
#include "platform/rtl/string_list.h"

namespace common {

enum TMemFieldType : int32_t { mftInteger = 0, mftFloat = 1, mftString = 2 };

class TMemTable {
public:
  TMemTable();
  ~TMemTable();
  TMemTable(const TMemTable &) = delete;
  TMemTable &operator=(const TMemTable &) = delete;

  // Definition state only (inactive); each answers the new field's index.
  int AddIntegerField();
  int AddFloatField();
  int AddStringField(int width);
  // Adds fields of the same types and widths, in the same order.
  void CopyStructure(const TMemTable &other);
  void ClearFields();

  bool Active() const { return active_; }
  void SetActive(bool active);

  // Active state only. Keys may repeat.
  int AddRow(const std::string &key);
  void DeleteRow(int row);
  void ClearRows();
  double GetFloat(int row, int field) const;
  void SetFloat(int row, int field, double value);
  int32_t GetInteger(int row, int field) const;
  void SetInteger(int row, int field, int32_t value);
  // The field's bytes without leading and trailing blanks, control bytes and
  // zero bytes.
  std::string GetString(int row, int field) const;
  // Cut or padded with zero bytes to the field's width.
  void SetString(int row, int field, const std::string &text);

  // Any state.
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TMemFieldType FieldType(int field) const;
  int FieldSize(int field) const;
  int FieldOffset(int field) const;
  int RecordSize() const;
  int RowCount() const { return rows_.Count(); }
  std::string RowKey(int row) const { return rows_.Strings(row); }
  // The first row with the key, letter case ignored; -1 when none.
  int FindRow(const std::string &key) const;

private:
  struct FieldDef {
    TMemFieldType type;
    int32_t size;
  };
  int AddField(TMemFieldType type, int32_t size);
  void CheckDefining() const;
  void CheckActive() const;
  const FieldDef &Field(int field) const;
  uint8_t *FieldBytes(int row, int field, TMemFieldType type) const;

  rtl::TStringList rows_{true}; // each key owns its record
  std::vector<FieldDef> fields_;
  bool active_ = false;
  int recordSize_ = 0;
};

class TMemoGrid;

class TRow : public rtl::TObject {
public:
  explicit TRow(TMemoGrid *owner) : Owner(owner) {}

  TMemoGrid *Owner;
  uint8_t Flag = 0;
  rtl::TStringList Values;
};

class TMemoGrid {
public:
  TMemoGrid();
  ~TMemoGrid();
  TMemoGrid(const TMemoGrid &) = delete;
  TMemoGrid &operator=(const TMemoGrid &) = delete;

  // The new row's index; in a sorted grid an existing name answers its index
  // and keeps its row.
  int AddRow(const std::string &name);
  void DeleteRow(int index);
  void Clear();

  int GetRowCount() const { return rows_.Count(); }
  std::string GetRowName(int index) const { return rows_.Strings(index); }
  TRow *GetRow(int index) const;
  int IndexOfRow(const std::string &name) const { return rows_.IndexOf(name); }
  // Binary search of a sorted grid.
  bool FindRow(const std::string &name, int &index) const { return rows_.Find(name, index); }
  uint8_t GetRowFlag(int index) const { return GetRow(index)->Flag; }
  void SetRowFlag(int index, uint8_t flag) { GetRow(index)->Flag = flag; }
  void SetSorted(bool sorted) { rows_.SetSorted(sorted); }
  void Sort() { rows_.Sort(); }
  int ValueCount(int row) const { return GetRow(row)->Values.Count(); }

  std::string SaveToText() const;
  // Clears, then reads the lines; with sorted set the rows come in name order.
  void LoadFromText(const std::string &text, bool sorted);
  void CopyFrom(const TMemoGrid &other);

private:
  rtl::TStringList rows_{true}; // each name owns its TRow
};

// The values joined by ",", a value holding a comma or beginning with a
// double quote quoted; SplitGridValues reverses it.
std::string JoinGridValues(const rtl::TStringList &values);
void SplitGridValues(const std::string &text, rtl::TStringList &values);

} // namespace common
