/*
 * Gives row-level access to the records of one data set of a report: finding a unit, reading and
 * writing cells and key columns, appending records and walking a unit's rows. Calls that move or
 * reposition the table get it through Table(), which first writes out a record left open by
 * AppendOpen; RecordTable() leaves that record open so it can still be filled. The period, unit
 * code and type last located, gone to or appended are kept as the current unit, and CurrentKey
 * builds the key for row walks, counts and deletions from them. Fields found in a table are kept
 * by the serial of its handle and found anew when the handle changes. Listings built in one pass
 * over an index can stand in for seeks, and the seek remains the fallback wherever a listing
 * cannot be used.
 */
#include "exchange/access/row_access.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/tables/xbase_field_read.h"
#include "common/tables/xbase_field_write.h"
#include "common/text/numeral_text.h"
#include "exchange/access/net_task.h"
#include "exchange/access/report_access.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/cb_table.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/data4.h"
#include "platform/xbase/index4.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/model/report_table_fields.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "units/records/record_appends.h"
#include "units/records/record_fields.h"
#include "units/records/record_keys.h"
#include "units/records/record_search.h"

namespace exchange {

namespace {

// Columns of the table itself rather than data cells: GetFieldValue and SetFieldValue reach them
// directly, without a cell look-up. The comparison is case-sensitive.
bool RowAccessIsKeyColumn(const std::string &name) {
  return name == "USERID" || name == "BTYPE" || name == "UPID" || name == "ISHJ" ||
         name == "SHTAG" || name == "OPTION";
}

} // namespace

// Changes the first character of the option text and keeps the later ones. An option " 1" switched
// on becomes "11", switched off "01".
void SetFirstOptionFlag(IRpReportData &data, bool on) {
  std::string option = data.GetOption();
  if (option.empty())
    option = "0";
  // Blanks become zeros so that trimming the text later, as GetCheckFlags does, cannot shift the
  // flags to other positions.
  for (char &ch : option)
    if (ch == ' ')
      ch = '0';
  option[0] = on ? '1' : '0';
  data.SetOption(option);
}

// Starts an empty listing for keys of the given width. Width 0 serves as "nothing listed": with no
// units in it, a look-up finds nothing and callers turn to the seek.
void TListedUnitRecords::Reset(std::size_t keyLen) {
  keyLen_ = keyLen;
  keys_.clear();
  starts_.clear();
  recNos_.clear();
  imageLen_ = 0;
  images_.clear();
  imageOf_.clear();
  state_ = xbase::TListedState();
  rising_ = true;
  next_ = 0;
}

// Takes over the record images that later additions refer to by number. It has to come after
// Reset, which clears them, and before the first record is added.
void TListedUnitRecords::KeepImages(xbase::TRecordImages images, std::size_t imageLen,
                                    const xbase::TListedState &state) {
  // Only a listing that keeps them from its first record on.
  if (!recNos_.empty() || imageLen == 0)
    return;
  images_ = std::move(images);
  imageLen_ = imageLen;
  state_ = state;
}

void TListedUnitRecords::Reserve(std::size_t records) {
  keys_.reserve(records * keyLen_);
  starts_.reserve(records);
  recNos_.reserve(records);
  if (imageLen_ != 0)
    imageOf_.reserve(records);
}

// Adds one record, expected in key order so that records of one key come together. With width 2,
// adding "AA" for record 7, "AA" for 9 and "BB" for 3 gives keys "AABB", starts {0, 2} and record
// numbers {7, 9, 3}. A longer key is cut to the width, which groups rows by the front part of
// their key.
void TListedUnitRecords::Add(std::string_view key, long recNo, std::size_t image) {
  key = key.substr(0, keyLen_);
  // One comparison with the last unit tells both whether the key is new
  // and whether it rises.
  const int order = starts_.empty() ? -1 : Key(starts_.size() - 1).compare(key);
  if (order != 0) {
    // One key that falls below its predecessor clears this until the next Reset; the binary search
    // relies on it being set.
    rising_ = rising_ && order < 0;
    // A unit is stored as the position of its first record, so this must happen before the record
    // number itself is pushed.
    starts_.push_back(recNos_.size());
    keys_.append(key);
  }
  recNos_.push_back(recNo);
  if (imageLen_ == 0)
    return;
  // The image number has to lie within the whole images held; a number beyond them means the
  // record came without one.
  if (image < images_.size() / imageLen_) {
    imageOf_.push_back(image);
    return;
  }
  // A record without its image: the listing keeps none.
  imageLen_ = 0;
  images_.clear();
  imageOf_.clear();
  state_ = xbase::TListedState();
}

// Does the work of Add for a whole listing while taking over the caller's buffers, so neither keys
// nor record numbers are copied. Both arguments are to be treated as spent afterwards.
void TListedUnitRecords::AddAll(std::string &&keys, std::vector<long> &&recNos, bool images) {
  const std::size_t count = recNos.size();
  // The in-place way needs an empty listing and exactly one key of the listing's width per record.
  // Otherwise each record goes through Add, which also merges with a unit already listed.
  if (!recNos_.empty() || keyLen_ == 0 || keys.size() != count * keyLen_) {
    for (std::size_t i = 0; i < count; ++i)
      Add(std::string_view(keys).substr(i * keyLen_), recNos[i], images ? i : NoImage);
    return;
  }
  // The keys stay where they are, each unit's moved down over the repeats
  // before it; each is compared with the unit before it, as Add does.
  char *const bytes = keys.data();
  // Counts the distinct keys packed so far and is also the slot for the next one. With width 2,
  // "AAAABB" and records 5, 8, 2, the third key moves from byte 4 to byte 2, leaving "AABB" and
  // starts {0, 2}.
  std::size_t units = 0;
  starts_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const char *key = bytes + i * keyLen_;
    if (units > 0) {
      const int order = std::memcmp(bytes + (units - 1) * keyLen_, key, keyLen_);
      if (order == 0)
        continue;
      rising_ = rising_ && order < 0;
      if (units != i)
        std::memmove(bytes + units * keyLen_, key, keyLen_);
    }
    // The loop index can serve as the record position because the listing was empty at the start.
    starts_.push_back(i);
    ++units;
  }
  // Cuts off the leftovers behind the packed keys; their number must match the number of units.
  keys.resize(units * keyLen_);
  keys_ = std::move(keys);
  recNos_ = std::move(recNos);
  if (imageLen_ == 0)
    return;
  // Images are kept for the whole batch or not at all, and here image i belongs to record i.
  if (images && images_.size() / imageLen_ >= count) {
    imageOf_.resize(count);
    for (std::size_t i = 0; i < count; ++i)
      imageOf_[i] = i;
    return;
  }
  // A record without its image: the listing keeps none.
  imageLen_ = 0;
  images_.clear();
  imageOf_.clear();
  state_ = xbase::TListedState();
}

// Finds the image by the record's place in the listing, so the pointer must come from this
// listing, not from a copy of the number. A foreign pointer, or a listing without images, gives an
// empty view. The view borrows the listing's bytes and ends with them.
std::string_view TListedUnitRecords::Image(const long *record) const {
  if (imageLen_ == 0 || record < recNos_.data() || record >= recNos_.data() + recNos_.size())
    return {};
  const std::size_t at = imageOf_[static_cast<std::size_t>(record - recNos_.data())];
  return std::string_view(images_.data(), images_.size()).substr(at * imageLen_, imageLen_);
}

// Binary search for the first unit whose key is not below the one asked. It is correct only while
// the keys rise bytewise, and the unit count stands for "not found".
std::size_t TListedUnitRecords::Search(std::string_view key) const {
  const std::size_t units = Units();
  // A key of another width cannot equal a listed one, so it is refused before any comparison.
  if (key.size() != keyLen_)
    return units;
  std::size_t low = 0, high = units;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (Key(mid) < key)
      low = mid + 1;
    else
      high = mid;
  }
  if (low == units || Key(low) != key)
    return units;
  // A hit moves this on to the unit behind it, although the method is const; a miss leaves it as
  // it was.
  next_ = low + 1;
  return low;
}

// The current unit starts as the task context's, so CurrentKey is usable before anything has been
// located.
TRpSombrinData::TRpSombrinData(TRpSombrin &report, std::string dataSet)
    : report_(report), dataSet_(std::move(dataSet)) {
  const taskmodel::TTaskContext &context = report_.NetTask().Task().Context();
  curBbq_ = context.CurrentBbq;
  curUserId_ = context.CurrentUnitId;
  curBType_ = context.CurrentBtype;
}

taskmodel::TFileTaskReport &TRpSombrinData::FileReport() {
  return report_.FileReport();
}

// The way to the table for calls that may leave the current record. Moving first and posting
// afterwards would lose the open append, so it is written here.
taskmodel::TRpDataset &TRpSombrinData::Table() {
  taskmodel::TRpDataset &table = RecordTable();
  if (open_)
    PostOpen(table);
  return table;
}

void TRpSombrinData::PostOpen(taskmodel::TRpDataset &table) {
  // Cleared before the check and the post: if either raises, the next call does not try the same
  // record again.
  taskmodel::TRpDataset *open = std::exchange(open_, nullptr);
  // A table switched or reopened since dropped the append with its record:
  // that is refused, not passed over as written.
  if (open != &table || !table.Appending())
    throw rtl::Exception(OpenRecordLostText + report_.GetName());
  table.Post();
}

// Forgets the open record without writing it. The table's own append state is not touched here.
void TRpSombrinData::DropOpen() {
  open_ = nullptr;
}

// Does nothing when no record is open, so it may be called after an append that was already
// written by a later Table() call.
void TRpSombrinData::Post() {
  if (open_)
    PostOpen(RecordTable());
}

// Looks the table up on each call instead of keeping it, since the table behind the report can be
// switched between calls. It raises rather than return null, so callers do not test the result.
taskmodel::TRpDataset &TRpSombrinData::RecordTable() {
  taskmodel::TRpDataset *table = nullptr;
  if (dataSet_.empty()) {
    // For the main set the task's current-table source is asked first; when it is not set or
    // yields no table, the report's own table is used.
    if (const TRpNetTask::TCurrentTableSource &source = report_.NetTask().CurrentTableSource())
      table = source(report_.Model());
    if (!table)
      if (taskmodel::TReportTable *main = FileReport().Table())
        table = &main->Table();
  } else {
    table = FileReport().DatasetOf(dataSet_, true);
  }
  if (!table)
    throw rtl::Exception("can not open database :" + report_.GetName());
  return *table;
}

// Finds a column by name and keeps the result for the table's handle; null means it could not be
// found. The flag is set to true only for a field that was already known and is otherwise left
// alone, so the caller must start it at false.
xbase::Field4 *TRpSombrinData::KeyField(taskmodel::TRpDataset &table, const char *name,
                                        bool *kept) {
  xbase::Data4 *handle = table.Handle();
  // Has to come before the search: entries kept for an earlier handle point at that handle's
  // fields.
  KeepFieldsOf(handle);
  // Callers name their columns mostly by constants: the column last asked
  // by the same pointer is tried first, its name compared once.
  // (Compared up to the kept name's end, without measuring the asked one:
  // names are a few letters, compared in line.)
  const auto same = [name](const TKeyField &key) {
    const char *kept = key.name.c_str();
    std::size_t i = 0;
    for (; kept[i] != '\0'; ++i)
      if (kept[i] != name[i])
        return false;
    return name[i] == '\0';
  };
  // The pointer alone proves nothing, since GetFieldValue passes the characters of a string whose
  // address may later hold another name. The text is therefore compared even when the pointers
  // agree.
  auto known = std::find_if(keyFields_.begin(), keyFields_.end(),
                            [&](const TKeyField &key) { return key.asked == name && same(key); });
  if (known == keyFields_.end())
    known = std::find_if(keyFields_.begin(), keyFields_.end(), same);
  // A name asked for the first time gets an entry even if the table lacks the column. Such an
  // entry stays not found, so the table is asked again next time.
  if (known == keyFields_.end())
    known = keyFields_.insert(keyFields_.end(), TKeyField{name, name, TKeptField()});
  known->asked = name;
  if (known->kept.found && known->kept.field) {
    if (kept)
      *kept = true;
    return known->kept.field;
  }
  if (!table.Fields().FieldByName(name))
    return nullptr;
  // Field numbers count from 1, so 0 covers both a missing column and a missing handle.
  if (const int no = handle ? handle->FieldNumber(name) : 0; no > 0)
    if (xbase::Field4 *field = table.FieldAt(no)) {
      known->kept = TKeptField{field, true};
      return field;
    }
  return nullptr;
}

// Reads a column of the current record without posting an open append, so the values just put into
// that record can be read back. At the end of the table the text is empty unless a record is being
// appended.
std::string TRpSombrinData::KeyColumn(const char *name) {
  taskmodel::TRpDataset &table = RecordTable();
  const bool none = table.Eof() && !table.Appending();
  bool kept = false;
  xbase::Field4 *field = KeyField(table, name, &kept);
  if (kept) {
    // FieldToText's text, a character column's without a second string.
    std::string text;
    if (!none)
      common::AppendFieldText(text, field);
    return text;
  }
  // Found anew: read through the table, as before it was known.
  if (!table.Fields().FieldByName(name) || none)
    return std::string();
  return table.GetFieldText(name);
}

// Writes into the record as it stands, including one that AppendOpen left open.
void TRpSombrinData::Write(const char *name, const std::string &value) {
  taskmodel::TRpDataset &table = RecordTable();
  // A field the table lacks: the table says so.
  if (xbase::Field4 *field = KeyField(table, name))
    taskmodel::WriteFieldText(*field, value);
  else
    table.SetFieldText(name, value);
}

// The range check for cell indexes: an index outside the list raises an error that names the index
// and the report.
taskmodel::TDataCell &TRpSombrinData::CellAt(int index) {
  const std::vector<taskmodel::TDataCell *> &cells = report_.DataCells();
  if (index < 0 || static_cast<std::size_t>(index) >= cells.size())
    throw rtl::Exception(DataCellIndexText + std::to_string(index) + " (" + report_.GetName() +
                         ")");
  return *cells[static_cast<std::size_t>(index)];
}

std::string TRpSombrinData::ReadCell(taskmodel::TDataCell &cell) {
  return ReadField(cell, cell.FieldName());
}

// Unlike ReadValue this goes through Table(), so a record still being appended is written first.
// Document cells are given out as hexadecimal text, and graphic cells as empty text without the
// table being touched.
std::string TRpSombrinData::ReadField(taskmodel::TDataCell &cell, const std::string &field) {
  if (cell.DataType == taskmodel::dtGraphic)
    return std::string();
  taskmodel::TRpDataset &table = Table();
  if (table.Eof())
    return std::string();
  std::string text = table.GetFieldText(field);
  if (cell.DataType == taskmodel::dtDocument)
    return common::TextToHex(text);
  return text;
}

// The reverse of ReadField: hexadecimal text is turned back into bytes for a document cell, and a
// value for a graphic cell is dropped.
void TRpSombrinData::WriteCell(taskmodel::TDataCell &cell, const std::string &value) {
  if (cell.DataType == taskmodel::dtGraphic)
    return;
  Table().SetFieldText(cell.FieldName(),
                       cell.DataType == taskmodel::dtDocument ? common::HexToText(value) : value);
}

// USERNAME is matched against the cells' table field names, ignoring case; other names are
// resolved by the report as cell references. Null means there is no such cell.
taskmodel::TDataCell *TRpSombrinData::CellByName(const std::string &name) {
  if (name == "USERNAME") {
    for (taskmodel::TDataCell *cell : report_.DataCells())
      if (rtl::SameText(cell->FieldName(), "USERNAME"))
        return cell;
    return nullptr;
  }
  return report_.Model().DataCellByRef(name);
}

// A name that is neither a key column nor a data cell gives empty text, which a caller cannot tell
// from an empty value.
std::string TRpSombrinData::GetFieldValue(const std::string &name) {
  if (RowAccessIsKeyColumn(name))
    return KeyColumn(name.c_str());
  taskmodel::TDataCell *cell = CellByName(name);
  return cell ? ReadCell(*cell) : std::string();
}

// A name that matches no key column and no data cell is ignored without an error.
void TRpSombrinData::SetFieldValue(const std::string &name, const std::string &value) {
  if (RowAccessIsKeyColumn(name)) {
    Write(name.c_str(), value);
    return;
  }
  if (taskmodel::TDataCell *cell = CellByName(name))
    WriteCell(*cell, value);
}

// Cheap enough to call before each access: kept fields are valid while the handle's serial is the
// same. The size test catches the first use, when no cell fields have been laid out yet.
void TRpSombrinData::KeepFieldsOf(const xbase::Data4 *handle) {
  const std::uint64_t serial = handle ? handle->Serial() : 0;
  if (serial == fieldsSerial_ && cellFields_.size() == report_.FieldNames().size())
    return;
  KeepFieldsAnew(serial);
}

// Drops the fields found for the former table together, since they belong to its handle. The
// column names stay in their list, so only the fields behind them are looked up again.
void TRpSombrinData::KeepFieldsAnew(std::uint64_t serial) {
  fieldsSerial_ = serial;
  unitFields_.reset();
  cellFields_.assign(report_.FieldNames().size(), TKeptField());
  for (TKeyField &key : keyFields_)
    key.kept = TKeptField();
}

xbase::Field4 *TRpSombrinData::CellField(taskmodel::TRpDataset &table, int index) {
  KeepFieldsOf(table.Handle());
  return KeptCellField(table, index);
}

// Needs KeepFieldsOf to have run for this table, which sizes the list and drops old fields, and an
// index already checked. It leaves that step out so that loops over many cells pay for it once.
xbase::Field4 *TRpSombrinData::KeptCellField(taskmodel::TRpDataset &table, int index) {
  xbase::Data4 *handle = table.Handle();
  TKeptField &kept = cellFields_[static_cast<std::size_t>(index)];
  if (!kept.found) {
    const int no =
        handle ? handle->FieldNumber(report_.FieldNames()[static_cast<std::size_t>(index)]) : 0;
    kept.field = no > 0 ? table.FieldAt(no) : nullptr;
    // A column the table lacks is remembered as well, as a null field. Without a handle nothing is
    // remembered, and the next call tries again.
    kept.found = handle != nullptr;
  }
  return kept.field;
}

// Data cell `index` of the current record, by the field found for it.
void TRpSombrinData::ReadValue(int index, std::string &value) {
  // Emptied first, because the early returns below leave it as the result.
  value.clear();
  taskmodel::TDataCell &cell = CellAt(index);
  if (cell.DataType == taskmodel::dtGraphic)
    return;
  taskmodel::TRpDataset &table = RecordTable();
  // A record being appended is readable even if the table reports its end.
  if (!table.Eof() || table.Appending())
    ReadStored(table, cell, index, CellField(table, index), value);
}

void TRpSombrinData::ReadValues(const std::vector<int> &indexes, std::vector<std::string> &values) {
  ReadCells(indexes, nullptr, values, nullptr, nullptr);
}

// Like ReadValues, but a cell marked in the second argument may come back as a view into the
// record instead of a string. Where taken is 1 the number view holds the text and the string is
// empty; elsewhere only the string counts. The views last no longer than the record stays as it is
// in the table's buffer.
void TRpSombrinData::ReadLineValues(const std::vector<int> &indexes,
                                    const std::vector<char> &direct,
                                    std::vector<std::string> &values,
                                    std::vector<std::string_view> &numbers,
                                    std::vector<char> &taken) {
  numbers.resize(indexes.size());
  // Set back to zero on each call, while the number views may still hold those of an earlier one;
  // that is why the flag must be looked at first.
  taken.assign(indexes.size(), 0);
  ReadCells(indexes, &direct, values, &numbers, &taken);
}

void TRpSombrinData::ReadCells(const std::vector<int> &indexes, const std::vector<char> *direct,
                               std::vector<std::string> &values,
                               std::vector<std::string_view> *numbers, std::vector<char> *taken) {
  values.resize(indexes.size());
  taskmodel::TRpDataset &table = RecordTable();
  // Without a current record the loop still runs, so that each value is emptied and each index
  // checked.
  const bool none = table.Eof() && !table.Appending();
  KeepFieldsOf(table.Handle());
  // Looked up once for the record, not once for each cell, and held in
  // locals: a byte stored (a flag, a text) could be any of the members.
  const std::vector<taskmodel::TDataCell *> &cells = report_.DataCells();
  taskmodel::TDataCell *const *cellAt = cells.data();
  const std::size_t cellCount = cells.size();
  TKeptField *keptAt = cellFields_.data(); // no cell's look-up resizes it
  const char *directAt = direct ? direct->data() : nullptr;
  std::string_view *numberAt = numbers ? numbers->data() : nullptr;
  char *takenAt = taken ? taken->data() : nullptr;
  const std::size_t count = indexes.size();
  for (std::size_t k = 0; k < count; ++k) {
    std::string &value = values[k];
    value.clear();
    const int index = indexes[k];
    // An index outside the list is handed to CellAt for its exception, so the unchecked accesses
    // below see valid indexes only. Values read before that point stay filled.
    taskmodel::TDataCell &cell = index >= 0 && static_cast<std::size_t>(index) < cellCount
                                     ? *cellAt[static_cast<std::size_t>(index)]
                                     : CellAt(index);
    if (cell.DataType == taskmodel::dtGraphic || none)
      continue;
    const TKeptField &kept = keptAt[static_cast<std::size_t>(index)];
    xbase::Field4 *field = kept.found ? kept.field : KeptCellField(table, index);
    // A number's text is a stretch of the record: no string is made for it.
    if (directAt && directAt[k] && cell.DataType != taskmodel::dtDocument &&
        common::FieldFixedNumberText(field, numberAt[k])) {
      // The string for this cell was emptied above and stays so; the flag tells the caller to use
      // the view.
      takenAt[k] = 1;
    } else {
      ReadStored(table, cell, index, field, value);
    }
  }
}

// Expects an emptied value, because the general case appends to it. A null field means the column
// was not found on the handle, and the table is then asked by name. Document bytes are turned into
// hexadecimal at the end.
void TRpSombrinData::ReadStored(taskmodel::TRpDataset &table, taskmodel::TDataCell &cell, int index,
                                xbase::Field4 *field, std::string &value) {
  std::string_view number;
  if (!field)
    value = table.GetFieldText(report_.FieldNames()[static_cast<std::size_t>(index)]);
  else if (common::FieldFixedNumberText(field, number))
    value.assign(number); // as FieldToText, without a parse
  else
    common::AppendFieldText(value, field);
  if (cell.DataType == taskmodel::dtDocument)
    value = common::TextToHex(value);
}

std::string TRpSombrinData::GetValue(int index) {
  std::string value;
  ReadValue(index, value);
  return value;
}

// Writes into the record as it stands, without posting, so cells of a record opened by AppendOpen
// can be filled one after another.
void TRpSombrinData::SetValue(int index, const std::string &value) {
  // A graphic cell is passed over without reaching the table.
  if (CellAt(index).DataType == taskmodel::dtGraphic)
    return;
  taskmodel::TRpDataset &table = RecordTable();
  KeepFieldsOf(table.Handle());
  WriteValue(table, index, value);
}

// Stores several cells of one record with a single check of the kept fields. A negative index
// marks a value to pass over; one beyond the list raises, after the values before it were written.
void TRpSombrinData::SetValues(const int *indexes, const std::string *values, std::size_t count) {
  taskmodel::TRpDataset &table = RecordTable();
  KeepFieldsOf(table.Handle());
  for (std::size_t k = 0; k < count; ++k)
    if (indexes[k] >= 0)
      WriteValue(table, indexes[k], values[k]);
}

void TRpSombrinData::WriteValue(taskmodel::TRpDataset &table, int index, const std::string &value) {
  const auto at = static_cast<std::size_t>(index);
  // The lower bound is tested first because a negative index turns into a huge unsigned number.
  TKeptField *kept = index >= 0 && at < cellFields_.size() ? &cellFields_[at] : nullptr;
  // The cell's type is copied next to its field on the first write, so later writes need not go to
  // the cell. It is dropped together with the field when the table changes.
  if (!kept || !kept->typed) {
    taskmodel::TDataCell &cell = CellAt(index); // raises for an index outside the list
    if (!kept) {
      WriteCell(cell, value);
      return;
    }
    kept->type = cell.DataType;
    kept->typed = true;
  }
  if (kept->type == taskmodel::dtGraphic)
    return; // no value in the table
  xbase::Field4 *field = KeptCellField(table, index);
  if (!field) {
    // A field the table lacks is reported there.
    WriteCell(CellAt(index), value);
    return;
  }
  taskmodel::WriteFieldText(*field,
                            kept->type == taskmodel::dtDocument ? common::HexToText(value) : value);
}

// Gives the value held by the report's data cell, not the one in the table's record as GetValue
// does. An index out of range gives empty text here instead of an exception.
std::string TRpSombrinData::GetCellValue(int index) {
  if (index < 0 || index >= GetDataCellCount())
    return std::string();
  return report_.DataCells()[static_cast<std::size_t>(index)]->Value();
}

std::string TRpSombrinData::GetCellValueByRef(const std::string &cellRef) {
  taskmodel::TDataCell *cell = report_.Model().DataCellByRef(cellRef);
  return cell ? cell->Value() : std::string();
}

int TRpSombrinData::GetDataCellCount() {
  return report_.GetDataCellCount();
}

// Reports other than the unit report ignore the call, as they do for SetUserName.
void TRpSombrinData::SetUpId(const std::string &value) {
  if (report_.IsUnitReport())
    Write("UPID", value);
}

int TRpSombrinData::GetUserIdLength() {
  return report_.NetTask().GetUserIdLength();
}

void TRpSombrinData::SetUserName(const std::string &value) {
  if (report_.IsUnitReport())
    Write("USERNAME", value);
}

// Trimmed because a character column is filled up with blanks to its width.
std::string TRpSombrinData::GetUserName() {
  return report_.IsUnitReport() ? rtl::Trim(KeyColumn("USERNAME")) : std::string();
}

// Builds two flags from the OPTION text of the unit report's current record. The first is on only
// for a leading '1'; the second counts as on when the text is too short to hold it. An empty
// option gives "01", "1" gives "11" and "10" gives "10".
std::string TRpSombrinData::GetCheckFlags() {
  TRpSombrin *unit = report_.NetTask().UnitReportObject();
  std::string option = unit ? unit->DataOfSet("").GetOption() : std::string();
  std::string trimmed = rtl::Trim(option);
  std::string flags;
  flags += !option.empty() && option[0] == '1' ? '1' : '0';
  flags += trimmed.size() < 2 || trimmed[1] == '1' ? '1' : '0';
  return flags;
}

// Only the first character of the value is used, and only the first flag is changed. Empty text
// switches it off.
void TRpSombrinData::SetCheckFlag(const std::string &value) {
  TRpSombrin *unit = report_.NetTask().UnitReportObject();
  if (!unit)
    return;
  SetFirstOptionFlag(unit->DataOfSet(""), !value.empty() && value[0] == '1');
}

// In this case the unit is taken from the kept values rather than from the record, and FirstRow
// walks another index. The answer depends on the current type, so that must be up to date before
// asking.
bool TRpSombrinData::IsGatheredSummary() {
  return report_.IsPlanar() && report_.GetGatherType() == 1 && curBType_ == "9";
}

std::string TRpSombrinData::GetUserId() {
  return IsGatheredSummary() ? curUserId_ : rtl::Trim(KeyColumn("USERID"));
}

std::string TRpSombrinData::GetBType() {
  return IsGatheredSummary() ? "9" : KeyColumn("BTYPE");
}

// Being at the beginning and the end at once means the table has no record to stand on, which is
// reported as -1.
int TRpSombrinData::GetRecNo() {
  taskmodel::TRpDataset &table = Table();
  return table.AtBeginning() && table.Eof() ? -1 : static_cast<int>(table.RecordNumber());
}

namespace {

// A walk goes from unit to unit of one period, codes of one width and
// mostly one type: a text of the kept one's length is copied over its
// bytes, which costs less than comparing it first.
void RowAccessKeepText(std::string &kept, std::string_view text) {
  // Only texts of equal length are copied in place. The pointer test covers a caller passing the
  // kept text itself, since memcpy must not be given overlapping ranges.
  if (kept.size() != text.size())
    kept.assign(text);
  else if (!text.empty() && kept.data() != text.data())
    std::memcpy(kept.data(), text.data(), text.size());
}

// UnitColumn's columns, in its order.
constexpr std::array<const char *, 5> kUnitColumnNames = {
    taskmodel::BbqField, taskmodel::UnitIdField, taskmodel::BtypeField, "USERNAME", "UPID"};

} // namespace

// Returns the column without copying where it can: the view then points into the record. Otherwise
// the text is put into the caller's string and the view points there, so that string must live as
// long as the view.
std::string_view TRpSombrinData::UnitColumn(taskmodel::TRpDataset &table, std::size_t k,
                                            std::string &held) {
  const xbase::Data4 *handle = table.Handle();
  // The five fields are found together, once for each table handle. This serial is separate from
  // the one in KeepFieldsOf, so the two are brought up to date independently.
  if (handle && unitColumnsSerial_ != handle->Serial()) {
    for (std::size_t c = 0; c < kUnitColumnNames.size(); ++c)
      unitColumnFields_[c] = KeyField(table, kUnitColumnNames[c]);
    unitColumnsSerial_ = handle->Serial();
  }
  std::string_view text;
  if (handle && common::FieldCharacterText(unitColumnFields_[k], text))
    return text;
  held = KeyColumn(kUnitColumnNames[k]);
  return held;
}

// Makes the record's unit the current one and also hands out its code and type as views, so the
// caller need not read them again. The code is trimmed, while period and type are kept at column
// width.
void TRpSombrinData::KeepRecordUnit(taskmodel::TRpDataset &table, std::string_view &userId,
                                    std::string &userIdHeld, std::string_view &btype,
                                    std::string &btypeHeld) {
  std::string bbqHeld;
  const std::string_view bbq = UnitColumn(table, 0, bbqHeld);
  userId = rtl::TrimmedView(UnitColumn(table, 1, userIdHeld));
  btype = UnitColumn(table, 2, btypeHeld);
  RowAccessKeepText(curBbq_, bbq);
  RowAccessKeepText(curUserId_, userId);
  RowAccessKeepText(curBType_, btype);
}

// Goes to a record by number and makes its unit current. When that fails, the unit kept before
// stays.
bool TRpSombrinData::GotoRecNo(int recNo) {
  taskmodel::TRpDataset &table = Table();
  if (units::GotoRecordOrEof(table, recNo) != 0)
    return false;
  std::string userIdHeld, btypeHeld;
  std::string_view userId, btype;
  KeepRecordUnit(table, userId, userIdHeld, btype, btypeHeld);
  return true;
}

// GotoRecNo and the reading of the unit's columns in one step. The views point into the record or
// into the strings the caller's structure holds, so they are good only until the table moves or
// that structure goes.
bool TRpSombrinData::GotoUnitRecord(int recNo, TUnitColumns &unit) {
  taskmodel::TRpDataset &table = Table();
  if (units::GotoRecordOrEof(table, recNo) != 0)
    return false;
  KeepRecordUnit(table, unit.UserId, unit.Held[0], unit.BType, unit.Held[2]);
  // As GetUserId, GetUserName, GetBType and GetUpId read them.
  if (IsGatheredSummary()) {
    // The string is assigned first and the view taken from it, so the view refers to the caller's
    // structure and not to a member that the next move overwrites.
    unit.UserId = unit.Held[0] = curUserId_;
    unit.BType = unit.Held[2] = "9";
  }
  if (report_.IsUnitReport())
    unit.UserName = rtl::TrimmedView(UnitColumn(table, 3, unit.Held[1]));
  else
    unit.UserName = unit.Held[1] = std::string();
  unit.UpId = UnitColumn(table, 4, unit.Held[3]);
  return true;
}

bool TRpSombrinData::Append(const std::string &bbq, const std::string &userId,
                            const std::string &btype, const std::string &userName) {
  AppendOpen(bbq, userId, btype, userName);
  Post();
  return true;
}

// Starts a record and leaves it open, so further columns can be filled before it is written. The
// next Table() call, or Post, writes it.
bool TRpSombrinData::AppendOpen(const std::string &bbq, const std::string &userId,
                                const std::string &btype, const std::string &userName) {
  taskmodel::TRpDataset &table = Table(); // the record opened before is written
  KeepFieldsOf(table.Handle());
  // Found once per table: KeepFieldsAnew clears them when the handle changes, which is why
  // KeepFieldsOf is called just before.
  if (!unitFields_)
    unitFields_ = units::FindUnitRecordFields(table);
  units::StartUnitRecord(table, *unitFields_, bbq, userId, btype, userName, {});
  // Marked open only after the record was started, so an exception there leaves nothing for a
  // later Table() call to post.
  open_ = &table;
  curBbq_ = bbq;
  curUserId_ = userId;
  curBType_ = btype;
  return true;
}

bool TRpSombrinData::AppendRow(const std::string &bbq, const std::string &userId,
                               const std::string &btype) {
  return Append(bbq, userId, btype, {});
}

std::string TRpSombrinData::CurrentKey() {
  return taskmodel::MakeUnitKey(curBbq_, curUserId_, curBType_, GetUserIdLength());
}

// Seeks with the tag selected at the moment, so that tag must begin with the unit key. The unit
// becomes current only when it is found.
bool TRpSombrinData::Locate(const std::string &bbq, const std::string &userId,
                            const std::string &btype) {
  return SeekUnit(taskmodel::MakeUnitKey(bbq, userId, btype, GetUserIdLength()), bbq, userId,
                  btype);
}

// Spares building the key when the caller already has it.
bool TRpSombrinData::LocateKey(const std::string &key, const std::string &bbq,
                               const std::string &userId, const std::string &btype) {
  // A key made at another width is not this table's: made anew.
  if (!taskmodel::IsUnitKey(key, bbq, userId, btype, GetUserIdLength()))
    return Locate(bbq, userId, btype);
  return SeekUnit(key, bbq, userId, btype);
}

// A failed seek leaves the current unit as it was, so CurrentKey may then name a unit other than
// the one asked for.
bool TRpSombrinData::SeekUnit(const std::string &key, const std::string &bbq,
                              const std::string &userId, const std::string &btype) {
  if (!Seek(key))
    return false;
  KeepUnit(bbq, userId, btype);
  return true;
}

// Only a tag whose whole key is the unit key is listed, from its entries
// in key order: the one record of a key is the one a seek lands on. A key
// two records hold is left to the seek.
void TRpSombrinData::ListUnitRecords(TListedUnitRecords &records, bool images) {
  // Emptied before the checks, so that each early return leaves a listing in which nothing is
  // found.
  records.Reset(0);
  taskmodel::TRpDataset &table = Table();
  xbase::Data4 *handle = table.Handle();
  xbase::Index4 *index = handle ? handle->Index() : nullptr;
  xbase::Tag4 *tag = index ? index->Selected() : nullptr;
  const std::string unitKey =
      std::string(taskmodel::BbqField) + "+" + taskmodel::UnitIdField + "+" + taskmodel::BtypeField;
  // The entries are taken straight from the index, so the listing is allowed only where a seek
  // would see the same records: rising order, the same key, only the usual filter for deleted
  // records, and no filter event on the table.
  if (!tag || tag->Descending() || !rtl::SameText(tag->Expression(), unitKey) ||
      !rtl::SameText(tag->Filter(), taskmodel::NotDeletedFilter) || !table.SkipDeleted ||
      table.OnFilterRecord)
    return;
  // A key made from empty parts is padded to full size, so its length is the width for the current
  // unit code length.
  const std::size_t keyLen = taskmodel::MakeUnitKey("", "", "", GetUserIdLength()).size();
  xbase::TKeyedRecords entries;
  if (images)
    table.RecordsByPrefix(tag->Alias(), std::string(), entries);
  else
    table.RecordNumbersByPrefix(tag->Alias(), std::string(), entries);
  if (entries.keyLen != keyLen)
    return;
  // The order matters: Reset clears old images, KeepImages accepts new ones only while no record
  // is listed, and AddAll then ties the records to them.
  records.Reset(keyLen);
  if (images)
    records.KeepImages(std::move(entries.images), entries.recLen, entries.listed);
  records.AddAll(std::move(entries.keys), std::move(entries.recNos), images);
  // Keys that do not rise bytewise cannot be searched: left to the seek.
  if (!records.Rising())
    records.Reset(0);
}

namespace {

// To a listed record: by its image while the table is as listed, else
// read as GotoRecNo reads it.
bool RowAccessGotoListed(taskmodel::TRpDataset &table, long recNo, std::string_view image,
                         const xbase::TListedState &state) {
  // Without an image, or once the listing state is not kept, the record is read in the ordinary
  // way.
  if (image.empty() || !state.kept)
    return table.GotoRecNo(recNo);
  if (recNo <= 0 || !table.Active() ||
      (recNo > table.KnownRecordCount() && recNo > table.RecordCount()))
    return false;
  // An image does not show that the record still exists, so number, open table and record count
  // were checked above. The real count is asked only if the number lies beyond the known one.
  table.GotoListed(recNo, image, state);
  return table.RecNo() == recNo;
}

} // namespace

// Without an image the record is read from the table, and without a listed key the key is built
// from the three parts.
bool TRpSombrinData::LocateAt(long recNo, const std::string &bbq, const std::string &userId,
                              const std::string &btype) {
  return LocateOn(recNo, {}, {}, {}, bbq, userId, btype);
}

bool TRpSombrinData::LocateListed(const TListedUnitRecords &listed, std::size_t unit,
                                  const std::string &bbq, const std::string &userId,
                                  const std::string &btype) {
  // A unit with several records is left to the seek, which decides on which of them to land.
  // Record number 0 makes LocateOn go straight there.
  if (unit >= listed.Units() || listed.End(unit) - listed.Begin(unit) != 1)
    return LocateAt(0, bbq, userId, btype);
  // The listed key is the unit's key: Find matched it whole.
  return LocateOn(*listed.Begin(unit), listed.Image(listed.Begin(unit)), listed.State(),
                  listed.Key(unit), bbq, userId, btype);
}

void TRpSombrinData::KeepUnit(const std::string &bbq, const std::string &userId,
                              const std::string &btype) {
  RowAccessKeepText(curBbq_, bbq);
  RowAccessKeepText(curUserId_, userId);
  RowAccessKeepText(curBType_, btype);
}

// Tries the given record first and accepts it only if it is not deleted and still holds the unit's
// key; everything else falls back to Locate. A wrong or outdated record number therefore costs
// time but does not select a wrong unit.
bool TRpSombrinData::LocateOn(long recNo, std::string_view image, const xbase::TListedState &state,
                              std::string_view listedKey, const std::string &bbq,
                              const std::string &userId, const std::string &btype) {
  taskmodel::TRpDataset &table = Table();
  xbase::Data4 *handle = table.Handle();
  // A unit whose record the table stands on already (the unit list's, just
  // gone to by its record number, or one this object is writing) is not
  // read again: its key is checked in the record as it stands.
  const bool there =
      handle && recNo > 0 && table.RecNo() == recNo && !table.Eof() && !table.Appending();
  if (recNo > 0 && handle && (there || RowAccessGotoListed(table, recNo, image, state)) &&
      !handle->Deleted()) {
    // The record was listed before: another program may have changed it.
    std::string made;
    if (listedKey.empty())
      made = taskmodel::MakeUnitKey(bbq, userId, btype, GetUserIdLength());
    const std::string_view key = listedKey.empty() ? std::string_view(made) : listedKey;
    // The unit key's fields, found once for the table.
    if (unitKeySerial_ != handle->Serial()) {
      unitKeyFields_ = {KeyField(table, taskmodel::BbqField),
                        KeyField(table, taskmodel::UnitIdField),
                        KeyField(table, taskmodel::BtypeField)};
      unitKeySerial_ = handle->Serial();
      // This value means the three fields do not lie side by side, in which case they are compared
      // one at a time.
      unitKeyAt_ = std::string_view::npos;
      unitKeyLen_ = 0;
      // Adjacent fields can be compared in one go. With offsets 1, 7 and 17 and lengths 6, 10 and
      // 1, each field begins where the last one ends, so the key is the 17 bytes from offset 1.
      if (unitKeyFields_[0] && unitKeyFields_[1] && unitKeyFields_[2] &&
          unitKeyFields_[0]->offset + unitKeyFields_[0]->len == unitKeyFields_[1]->offset &&
          unitKeyFields_[1]->offset + unitKeyFields_[1]->len == unitKeyFields_[2]->offset) {
        unitKeyAt_ = static_cast<std::size_t>(unitKeyFields_[0]->offset);
        unitKeyLen_ = static_cast<std::size_t>(unitKeyFields_[0]->len + unitKeyFields_[1]->len +
                                               unitKeyFields_[2]->len);
      }
    }
    const std::string &record = handle->Record();
    bool same = true;
    if (unitKeyAt_ != std::string_view::npos) {
      // Both lengths are checked before the bytes, so the comparison cannot run past the key or
      // the record.
      same = key.size() == unitKeyLen_ && unitKeyAt_ + unitKeyLen_ <= record.size() &&
             std::memcmp(record.data() + unitKeyAt_, key.data(), unitKeyLen_) == 0;
    } else {
      // Position in the key: each field is compared with the next stretch of its own length. It
      // must end exactly at the key's end, so a longer key is refused too.
      std::size_t at = 0;
      for (const xbase::Field4 *field : unitKeyFields_) {
        const std::size_t length = field ? static_cast<std::size_t>(field->len) : key.size();
        same =
            same && field && at + length <= key.size() &&
            record.compare(static_cast<std::size_t>(field->offset), length, key, at, length) == 0;
        at += length;
      }
      same = same && at == key.size();
    }
    if (same) {
      KeepUnit(bbq, userId, btype);
      return true;
    }
  }
  return Locate(bbq, userId, btype);
}

// Moves the table only. The current unit is not changed here, nor by SeekNext, so CurrentKey still
// names the earlier one.
bool TRpSombrinData::Seek(const std::string &key) {
  return Table().Seek(key);
}
bool TRpSombrinData::SeekNext(const std::string &key) {
  return Table().SeekNext(key);
}

void TRpSombrinData::Pack() {
  taskmodel::TRpDataset &table = Table();
  // Pending changes have to be in the file before it is rewritten.
  table.Flush();
  if (xbase::d4pack(table.Handle()) < 0)
    throw rtl::Exception("d4pack failed :" + report_.GetName());
  // Packing gives records new numbers, so the old position means nothing; numbers in listings made
  // earlier are outdated as well.
  table.First();
}

void TRpSombrinData::Delete() {
  Table().DeleteRecord();
}

// For a planar report this is the whole table; for others only the records under the current
// unit's key, so a unit should have been located before.
int TRpSombrinData::GetRecordCount() {
  if (!report_.IsPlanar())
    return static_cast<int>(Table().RecordCount());
  std::vector<long> records;
  units::CollectKeyRecordNumbers(Table(), CurrentKey(), records);
  return static_cast<int>(records.size());
}

// Returns false for a table without records. The current unit does not follow the move; GotoRecNo
// is the call that does that.
bool TRpSombrinData::First() {
  taskmodel::TRpDataset &table = Table();
  table.First();
  return !table.Eof();
}

bool TRpSombrinData::Next() {
  taskmodel::TRpDataset &table = Table();
  table.NextRecord();
  return !table.Eof();
}

// Seeks by period and unit code without the type, so it can land on a record of whatever type
// comes first under the selected tag. Only the unit report is searched this way.
bool TRpSombrinData::SeekUnit(const std::string &bbq, const std::string &userId) {
  if (!report_.IsUnitReport())
    return false;
  return Seek(units::PadBbqKey(bbq) + units::PadUserIdKey(userId, GetUserIdLength()));
}

bool TRpSombrinData::SeekNextUnit(const std::string &bbq, const std::string &userId) {
  if (!report_.IsUnitReport())
    return false;
  return SeekNext(units::PadBbqKey(bbq) + units::PadUserIdKey(userId, GetUserIdLength()));
}

// The tag stays selected for later seeks and moves, until another call changes it. The result is 1
// in both of these methods.
int TRpSombrinData::UseTreeIndex() {
  Table().SetTag(taskmodel::TreeIndexTag);
  return 1;
}

int TRpSombrinData::UseMainIndex() {
  Table().SetTag(taskmodel::MainIndexTag);
  return 1;
}

// Gives 0 for a cell that is not numeric and for text that is not a number, so 0 does not prove
// that a value was stored.
long double TRpSombrinData::GetFloat(int index) {
  if (CellAt(index).DataType != taskmodel::dtNumeric)
    return 0;
  return rtl::StrToFloatDef(GetValue(index), 0);
}

void TRpSombrinData::SetFloat(int index, long double value) {
  taskmodel::TDataCell &cell = CellAt(index);
  if (cell.DataType != taskmodel::dtNumeric)
    return;
  if (taskmodel::TRpField *field = Table().Fields().FieldByName(cell.FieldName()))
    field->SetFloat(static_cast<double>(value));
}

void TRpSombrinData::CopyRecordFrom(IRpReportData &source) {
  taskmodel::TRpDataset *from = source.GetTable();
  if (!from)
    return;
  taskmodel::TRpDataset &table = Table();
  units::CopyRecordFields(table, *from);
  // Set after the general copy so that these values win: the source may give its kept unit instead
  // of the record's columns, as GetUserId and GetBType do for a gathered summary.
  table.SetFieldText("USERID", source.GetUserId());
  table.SetFieldText("BTYPE", source.GetBType());
  table.SetFieldText("BBQ", source.GetBbq());
}

// --- Rows of one unit -----------------------------------------------------------

bool TRpSombrinData::LocateEx(const std::string &bbq, const std::string &userId,
                              const std::string &btype, bool withTotals) {
  bool found = Locate(bbq, userId, btype);
  // Kept even when the unit was not found; FirstRow reads it to decide whether total rows belong
  // to the walk.
  withTotals_ = withTotals;
  return found;
}

// Appends the numbers of the records under a key, in the order of the selected tag, so the caller
// chooses the tag and empties the list. Rows with ISHJ "1" are the ones left out as totals.
void TRpSombrinData::CollectRows(const std::string &key, bool skipTotals) {
  taskmodel::TRpDataset &table = Table();
  for (bool found = table.Seek(key); found; found = table.SeekNext(key)) {
    if (skipTotals && KeyColumn("ISHJ") == "1")
      continue;
    rowList_.push_back(table.RecordNumber());
  }
}

// Collects the record numbers of all rows first and then goes to the first. NextRow works from
// that list, so a later change of tag does not disturb the walk.
bool TRpSombrinData::FirstRow() {
  rowListing_ = nullptr;
  rowList_.clear();
  rowIndex_ = -1;
  const int width = GetUserIdLength();
  if (report_.GetReportObject()->Kind == taskmodel::rkList) {
    // A list report keeps its rows under the fixed template unit, so the current unit plays no
    // part in this key.
    CollectRows(taskmodel::MakeUnitKey(taskmodel::TemplateBbq, taskmodel::TemplateUnitId,
                                       taskmodel::TemplateBtype, width) +
                    "0",
                !withTotals_);
  } else if (!IsGatheredSummary()) {
    taskmodel::TRpPositionScope scope(Table(), taskmodel::MainIndexTag);
    CollectRows(CurrentKey(), !withTotals_);
    // The first row is gone to next: the position before matters only
    // when there is none.
    if (!rowList_.empty())
      scope.LeavePosition();
  } else {
    // Here totals are left out by extending the key with "0", not by reading ISHJ from each record
    // as the other two cases do.
    taskmodel::TRpPositionScope scope(Table(), taskmodel::HzIndexTag);
    CollectRows(CurrentKey() + (withTotals_ ? "" : "0"), false);
    if (!rowList_.empty())
      scope.LeavePosition();
  }
  // On failure the row index stays -1, which makes NextRow return false.
  if (rowList_.empty() || !Table().GotoRecNo(rowList_.front()))
    return false;
  rowIndex_ = 0;
  return true;
}

// Listed from the main tag as Seek and SeekNext walk it, under the same
// conditions ListUnitRecords asks for; a unit's rows are the entries whose
// key begins with its unit key.
void TRpSombrinData::ListUnitRows(bool withTotals, TListedUnitRows &rows) {
  // Set to an unusable listing first; FirstListedRow then seeks the rows itself whenever one of
  // the returns below is taken.
  rows.ByUnit.Reset(0);
  rows.Listed = false;
  rows.WithTotals = withTotals;
  if (!report_.IsPlanar() || report_.GetReportObject()->Kind == taskmodel::rkList)
    return;
  taskmodel::TRpDataset &table = Table();
  xbase::Data4 *handle = table.Handle();
  xbase::Index4 *index = handle ? handle->Index() : nullptr;
  xbase::Tag4 *tag = index ? index->Tag(taskmodel::MainIndexTag) : nullptr;
  const std::string unitKey =
      std::string(taskmodel::BbqField) + "+" + taskmodel::UnitIdField + "+" + taskmodel::BtypeField;
  const xbase::Field4 *ishj = handle ? handle->Field("ISHJ") : nullptr;
  // The tag's expression may go on after the unit key, but only with a "+": a further part is
  // accepted, a longer last field name is not.
  if (!tag || tag->Descending() ||
      !rtl::SameText(tag->Expression().substr(0, unitKey.size()), unitKey) ||
      (tag->Expression().size() > unitKey.size() && tag->Expression()[unitKey.size()] != '+') ||
      !rtl::SameText(tag->Filter(), taskmodel::NotDeletedFilter) || !table.SkipDeleted ||
      table.OnFilterRecord || !ishj)
    return;
  // Noted before the records are read, so a change made during the reading makes the listing count
  // as outdated instead of going unnoticed.
  rows.Changes = handle->ChangeCounter();
  rows.Generation = handle->RewriteGeneration();
  xbase::TKeyedRecords entries;
  table.RecordsByPrefix(taskmodel::MainIndexTag, std::string(), entries);
  const std::size_t keyLen = taskmodel::MakeUnitKey("", "", "", GetUserIdLength()).size();
  if (entries.keyLen < keyLen)
    return;
  rows.ByUnit.Reset(keyLen);
  // Entry numbers of the rows to list, picked while the images are still in place, since the total
  // mark is read from them.
  std::vector<std::size_t> taken;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (withTotals || entries.Image(i)[static_cast<std::size_t>(ishj->offset)] != '1')
      taken.push_back(i);
  rows.ByUnit.KeepImages(std::move(entries.images), entries.recLen, entries.listed);
  rows.ByUnit.Reserve(taken.size());
  // Each row keeps its original entry number as image number, because rows left out still have
  // their images in the block. Add cuts the longer index key to the unit key, so the rows of a
  // unit fall together.
  for (std::size_t i : taken)
    rows.ByUnit.Add(entries.Key(i), entries.recNos[i], i);
  rows.Listed = rows.ByUnit.Rising();
}

// Does the work of LocateEx and FirstRow from a listing made by ListUnitRows. If the listing was
// made for the other choice of totals, or the table has changed since, it seeks instead.
bool TRpSombrinData::FirstListedRow(const TListedUnitRows &rows, std::string_view key,
                                    const std::string &bbq, const std::string &userId,
                                    const std::string &btype, bool withTotals) {
  xbase::Data4 *handle = Table().Handle();
  // Must come before the checks: IsGatheredSummary and FirstRow both go by the current unit.
  KeepUnit(bbq, userId, btype);
  // Nobody else rewrites a table held exclusively, and the walk that
  // listed the rows writes none.
  if (!rows.Listed || rows.WithTotals != withTotals || !handle || IsGatheredSummary() ||
      handle->ChangeCounter() != rows.Changes ||
      (!handle->IsExclusive() && handle->RewriteGeneration() != rows.Generation)) {
    // FirstRow seeks the unit's key on the main tag itself: while that tag
    // is the one selected, LocateEx's seek would find the same first entry.
    if (handle && report_.GetReportObject()->Kind != taskmodel::rkList && !IsGatheredSummary() &&
        rtl::SameText(Table().TagName(), taskmodel::MainIndexTag)) {
      withTotals_ = withTotals;
      return FirstRow();
    }
    return LocateEx(bbq, userId, btype, withTotals) && FirstRow();
  }
  withTotals_ = withTotals;
  rowIndex_ = -1;
  // A key made at the listing's width is the one made here.
  if (key.size() != rows.ByUnit.KeyLen()) {
    // Built in a member so that its memory is used again for each unit; the view assigned next
    // points into it.
    taskmodel::AssignUnitKey(rowKey_, curBbq_, curUserId_, curBType_, GetUserIdLength());
    key = rowKey_;
  }
  const std::size_t unit = rows.ByUnit.Find(key);
  rowList_.clear();
  // The listing covers the whole tag, so a key missing from it means the unit has no rows and no
  // seek is needed.
  if (unit == rows.ByUnit.Units()) {
    rowListing_ = nullptr;
    return false;
  }
  // The unit's rows and their images, as the listing read them, are read
  // where the listing keeps them.
  rowListing_ = &rows.ByUnit;
  // Points into the listing, which must stay unchanged until EndListedRows has been called for it.
  rowListed_ = rows.ByUnit.Begin(unit);
  rowCount_ = static_cast<std::size_t>(rows.ByUnit.End(unit) - rowListed_);
  if (!GotoRow(0))
    return false;
  rowIndex_ = 0;
  return true;
}

// Ends the borrowing before a listing goes away. The record numbers are copied, so a walk under
// way can go on, reading its records from the table. Another listing's walk is left alone.
void TRpSombrinData::EndListedRows(const TListedUnitRows &rows) noexcept {
  if (rowListing_ != &rows.ByUnit)
    return;
  try {
    rowList_.assign(rowListed_, rowListed_ + rowCount_);
  } catch (...) {
    // The method must not throw, so if there is no memory for the copy the walk ends here and
    // NextRow returns false.
    rowList_.clear();
    rowIndex_ = -1;
  }
  rowListing_ = nullptr;
}

// Expects an index the caller has checked. Rows of the object's own list carry no image, so they
// are read in the ordinary way.
bool TRpSombrinData::GotoRow(int index) {
  const std::size_t at = static_cast<std::size_t>(index);
  if (!rowListing_)
    return RowAccessGotoListed(Table(), rowList_[at], {}, {});
  const long *row = rowListed_ + at;
  return RowAccessGotoListed(Table(), *row, rowListing_->Image(row), rowListing_->State());
}

bool TRpSombrinData::NextRow() {
  // The count comes from the listing while one is borrowed, otherwise from the own list; both
  // kinds of walk share the row index.
  const std::size_t count = rowListing_ ? rowCount_ : rowList_.size();
  if (count == 0 || rowIndex_ < 0 || static_cast<std::size_t>(rowIndex_) + 1 >= count)
    return false;
  // Moved on before the record is read, so a row that cannot be reached is not tried again: the
  // next call goes to the one after it.
  ++rowIndex_;
  return GotoRow(rowIndex_);
}

// Works on the current unit, whichever call set it last. The row list is not rebuilt, so a new
// walk has to begin with FirstRow.
void TRpSombrinData::DeleteUnitRows() {
  units::DeleteRecordsByKey(Table(), CurrentKey(), true);
}

} // namespace exchange
