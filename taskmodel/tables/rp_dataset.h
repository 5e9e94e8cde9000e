// TRpDataset: the table object through which the system reads and writes
// its xBase tables (report tables of every data set, the unit list, logs).
// It adds to the table component text access to fields by name or position
// with one error for absent fields, record steps that honour the filter and
// scope and report how far they moved, and a field collection.
//
// Where a table lies, which layout and tags it has and which tag is
// selected is the callers' business (report_table.h); this class only
// supplies the table object.
//
// Life cycle: created closed; the caller names the file (SetFileName or
// OpenFile), opens, selects a tag, moves, reads and writes. Re-opening
// rebuilds the field collection, so TRpField pointers taken before must not
// be kept. An append lasts from BeginAppend to Post; edits of an existing
// record are written when the table moves or flushes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/cb_table.h"

namespace taskmodel {

class TRpDataset;

inline constexpr const char *IllegalFieldText = "严重数据库错误(非法字段:";

// One field of the open table; every access goes to the table's current
// record by the field's name.
class TRpField {
public:
  TRpField(TRpDataset &table, std::string name) : table_(table), name_(std::move(name)) {}
  const std::string &Name() const { return name_; }
  char TypeLetter() const;
  int Decimals() const;
  long MemoLength() const;
  std::string AsText() const;
  void SetText(std::string_view text);
  double AsFloat() const;
  void SetFloat(double value);

private:
  TRpDataset &table_;
  std::string name_;
};

// The fields of a table in field order.
class TRpFields {
public:
  int Count() const { return static_cast<int>(fields_.size()); }
  // Exact name comparison, first match in field order; nullptr when none.
  TRpField *FieldByName(std::string_view name) const;
  // 0-based.
  TRpField *FieldAt(int index) const { return fields_.at(static_cast<std::size_t>(index)).get(); }

private:
  friend class TRpDataset;
  std::vector<std::unique_ptr<TRpField>> fields_;
};

class TRpDataset : public xbase::TCBTable {
public:
  explicit TRpDataset(xbase::Code4 &engine);
  ~TRpDataset() override;

  void Open() override;
  // Ends an append (the new record is written); otherwise nothing. Raises
  // when the engine refuses the record or cannot lock the table for it.
  void Post() override;

  void OpenFile(const std::string &path) {
    TableName = path;
    Open();
  }
  const std::string &FileName() const { return TableName; }
  void SetFileName(const std::string &path) { TableName = path; }

  void GoTop() { First(); }
  void GoBottom() { Last(); }
  // Moves n valid records (negative: backwards) within the scope; the
  // signed number actually moved. Forward past the last record leaves the
  // table at its end; backward past the first leaves it on the first
  // record with the beginning flag set.
  long SkipBy(long n);
  long NextRecord() { return SkipBy(1); }
  long Prior() { return SkipBy(-1); }
  bool AtEnd() const { return Eof(); }
  bool AtBeginning() const { return Bof() || atBeginning_; }
  // The current record number; -1 before the first record.
  long RecordNumber() const;
  // False for n <= 0 (no move) and for a number that is no record.
  bool GotoRecNo(long n);
  // No valid record (filter and scope apply); the position is kept.
  bool IsEmpty();
  // Valid records from the first to the end; the position is kept.
  long CountRecords();

  const TRpFields &Fields() const { return fields_; }
  // Trimmed text of the field at a 1-based position ("" name outside).
  std::string GetFieldTextAt(int position);
  void SetFieldTextAt(int position, std::string_view text);
  // The field's text (memo contents, formatted numbers, character fields
  // right-trimmed, null empty); raises IllegalFieldText for absent fields.
  std::string GetFieldText(std::string_view name) const;
  // Converts by the field's type; empty text stores null in non-character
  // fields. Raises for absent fields and for a missing record lock.
  void SetFieldText(std::string_view name, std::string_view text);
  // Locks the current record and marks it deleted.
  void DeleteRecord() { Delete(); }
  void BeginAppend() { AppendStart(true); }
  // Drops unwritten changes of the current record or of an append.
  void RefreshRecord();

  // The field by name, looked up once for a walk; raises IllegalFieldText
  // for an absent field.
  xbase::Field4 &RequireField(std::string_view name) const;

private:
  void BindFields();
  // Goes back to a record number kept before a walk (end of file for none).
  void RestorePosition(long recNo);

  TRpFields fields_;
  bool atBeginning_ = false;
};

// Puts a table's tag and record back on every way out. A tag already
// selected is not selected again.
class TRpPositionScope {
public:
  explicit TRpPositionScope(xbase::TCBTable &table)
      : table_(table), tag_(table.TagName()), recNo_(table.RecNo()), eof_(table.Eof()) {}
  // Selects `tag` for the scope.
  TRpPositionScope(xbase::TCBTable &table, const std::string &tag);
  ~TRpPositionScope();
  // Only the tag goes back: the caller moves on from where the scope ends.
  void LeavePosition() { keepPosition_ = false; }
  TRpPositionScope(const TRpPositionScope &) = delete;
  TRpPositionScope &operator=(const TRpPositionScope &) = delete;

private:
  xbase::TCBTable &table_;
  std::string tag_;
  long recNo_;
  // A table at its end goes back to its end, whatever was appended meanwhile.
  bool eof_;
  bool keepPosition_ = true;
};

// The field part of TableStructureMatches.
bool TableFieldsMatch(xbase::TCBTable &table, const std::vector<xbase::FieldDef> &fields);

// Whether an open table has exactly the fields and tags of a definition:
// the same counts; every defined field by name with the same type (N and B
// count as one; a B field's width is not compared, it is always 8 on disk)
// and width (decimals are not compared); every defined tag by name (any
// case) with the same expression and filter (any case), unique mode and
// order.
bool TableStructureMatches(xbase::TCBTable &table, const std::vector<xbase::FieldDef> &fields,
                           const std::vector<xbase::TagDef> &tags);

// Writes the table's current record through `write` under its lock; a
// failure drops what was written and lets go of the lock.
void RewriteCurrentRecord(TRpDataset &table, const std::function<void()> &write);

} // namespace taskmodel
