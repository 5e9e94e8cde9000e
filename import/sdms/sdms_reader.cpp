/*
 * Decodes SDMS file names and browses the binary table inside such a file. OpenFile reads the
 * head, builds the fields from their descriptors and loads the first record; from then on, moving
 * to a record decodes it into the same field objects, so field values follow the cursor. SetTag
 * builds a sorted index in memory, after which moves go by index position instead of record
 * number. Seek, SeekNext and SetScope need that index, and SetScope narrows the positions the
 * cursor may land on.
 */
#include "import/sdms/sdms_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "common/files/file_paths.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text_case.h"

namespace import {

namespace {

constexpr int kSdmsHeadSize = 96;
constexpr int kSdmsDescriptorSize = 32;

bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

std::int64_t SdmsInt32At(const char *bytes) {
  // Bytes are read as unsigned, lowest first, so that one above 127 does not spread its sign over
  // the others; the final cast restores the sign, and four bytes of 0xFF give -1.
  const auto *b = reinterpret_cast<const unsigned char *>(bytes);
  const std::uint32_t u = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                          static_cast<std::uint32_t>(b[2]) << 16 |
                          static_cast<std::uint32_t>(b[3]) << 24;
  return static_cast<std::int32_t>(u);
}

std::string SdmsHundredthsText(std::int64_t hundredths) {
  // The sign is written separately because -5 / 100 is 0 and would lose it: -5 gives "-0.05". A
  // trailing zero is dropped, so 1250 gives "12.5" and 1200 gives "12".
  const bool negative = hundredths < 0;
  const std::int64_t magnitude = negative ? -hundredths : hundredths;
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / 100);
  const std::int64_t cents = magnitude % 100;
  if (cents != 0) {
    text += '.';
    text += static_cast<char>('0' + cents / 10);
    if (cents % 10 != 0)
      text += static_cast<char>('0' + cents % 10);
  }
  return text;
}

// The bytes of a character field that make its value: up to the first
// byte below 32; the last byte of the field is never part of it.
std::size_t SdmsTextLength(const char *bytes, int width) {
  int length = 0;
  while (length < width - 1 && static_cast<unsigned char>(bytes[length]) >= 32)
    ++length;
  return static_cast<std::size_t>(length);
}

// Bytes of records read at once while the index is built.
constexpr int kSdmsIndexBlock = 1 << 16;

} // namespace

// Fills info only when the whole name is accepted, so a refused name leaves the caller's values
// untouched. Upper-casing first makes the letter tests independent of the name's case.
bool ParseSdmsFileName(const std::string &fileName, TSdmsPeriodKind kind, TSDMSFileinfo &info) {
  const std::string name = rtl::UpperCase(common::ExtractFileName(fileName));
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos || name.size() - dot - 1 != 3)
    return false;
  const char *ext = name.c_str() + dot + 1;
  if (!IsAsciiDigit(ext[0]) || !IsAsciiDigit(ext[1]))
    return false;
  // Two-digit years up to 50 belong to the 2000s: "24" is 2024 and "98" is 1998.
  const int yy = (ext[0] - '0') * 10 + (ext[1] - '0');
  const std::string year = std::to_string(yy <= 50 ? 2000 + yy : 1900 + yy);
  std::string unit = rtl::Trim(std::string_view(name).substr(0, dot));
  if (unit.empty())
    return false;
  char office = 0;
  if (!IsAsciiDigit(unit.back())) {
    // The last character is the office, but the whole run of non-digits is removed from the unit:
    // "1234AB" gives unit "1234" and office 'B'.
    office = unit.back();
    while (!unit.empty() && !IsAsciiDigit(unit.back()))
      unit.pop_back();
    if (unit.empty())
      return false;
  }
  const char code = ext[2];
  int month = 0;
  bool detail = false;
  if (kind == TSdmsPeriodKind::Yearly) {
    if (code != 'D' && code != 'Y')
      return false;
    detail = code == 'Y';
  } else if (kind == TSdmsPeriodKind::Monthly) {
    if (code >= '1' && code <= '9')
      month = code - '0';
    else if (code == '0' || code == 'A' || code == 'B')
      month = code == '0' ? 10 : (code == 'A' ? 11 : 12);
    else if (code >= 'L' && code <= 'W') {
      // Detail months run from 'L' to 'W': extension "24N" is month 3 of 2024, so the period
      // becomes "202403--".
      month = code - 'L' + 1;
      detail = true;
    } else
      return false;
  } else
    return false;
  info.UnitCode = unit;
  info.Office = office;
  info.IsDetail = detail;
  // Month 0 is left only by the yearly kind; both forms fill eight characters, as in "2024----".
  info.Period = month == 0 ? year + "----"
                           : year + static_cast<char>('0' + month / 10) +
                                 static_cast<char>('0' + month % 10) + "--";
  return true;
}

bool IsSdmsFileName(const std::string &fileName, TSdmsPeriodKind kind) {
  TSDMSFileinfo info;
  return ParseSdmsFileName(fileName, kind, info);
}

// ---- TSdMSField

std::string TSdMSField::GetAsString() {
  // Type 'N' holds hundredths in number_, other numeric types hold the plain integer, and 'C' uses
  // text_ instead.
  switch (type_) {
  case 'C':
    return rtl::UpperCase(rtl::Trim(text_));
  case 'N':
    return SdmsHundredthsText(number_);
  default:
    return std::to_string(number_);
  }
}

void TSdMSField::SetAsString(const std::string &value) {
  if (type_ == 'C')
    text_ = value;
  else
    SetAsFloat(rtl::StrToFloatDef(rtl::Trim(value), 0));
}

long double TSdMSField::GetAsFloat() {
  if (type_ == 'C')
    return rtl::StrToFloatDef(rtl::Trim(text_), 0);
  return type_ == 'N' ? static_cast<long double>(number_) / 100 : number_;
}

void TSdMSField::SetAsFloat(long double value) {
  if (type_ == 'C')
    text_ = SdmsHundredthsText(std::llround(value * 100));
  else
    number_ = std::llround(type_ == 'N' ? value * 100 : value);
}

int TSdMSField::GetAsInteger() {
  if (type_ == 'C')
    return rtl::StrToIntDef(rtl::Trim(text_), 0);
  // The hundredths are cut towards zero: 1299 gives 12 and -1299 gives -12.
  return static_cast<int>(type_ == 'N' ? number_ / 100 : number_);
}

void TSdMSField::SetAsInteger(int value) {
  SetAsFloat(value);
}

void TSdMSField::Decode(const char *record) {
  // The offset was fixed by ReadHead and counts from the start of the record, including any
  // leading byte.
  const char *bytes = record + offset_;
  if (type_ != 'C') {
    number_ = SdmsInt32At(bytes);
    return;
  }
  text_.assign(bytes, SdmsTextLength(bytes, width_));
}

// Writes the same text GetAsString would give, straight from a raw record, so building the index
// leaves the field's current value alone. The slot must already be blank-filled, since nothing is
// padded or terminated here. Numbers go in as left-aligned text, so "10" sorts before "9".
void TSdMSField::PutKeyText(const char *record, char *slot, int slotWidth) const {
  const char *bytes = record + offset_;
  std::string text;
  if (type_ == 'C')
    text = rtl::UpperCase(rtl::Trim(std::string_view(bytes, SdmsTextLength(bytes, width_))));
  else if (type_ == 'N')
    text = SdmsHundredthsText(SdmsInt32At(bytes));
  else
    text = rtl::IntToStr(SdmsInt32At(bytes));
  std::memcpy(slot, text.data(), std::min(text.size(), static_cast<std::size_t>(slotWidth)));
}

// ---- TSdmsDataBrowser

TSdmsDataBrowser::TSdmsDataBrowser() = default;
TSdmsDataBrowser::~TSdmsDataBrowser() = default;

void TSdmsDataBrowser::Refuse(const std::string &word) const {
  throw rtl::Exception(SdmsRefusedText + word);
}

void TSdmsDataBrowser::Fail(const std::string &message) const {
  throw rtl::Exception(message + " 文件: " + fs::ShownPath(fileName_));
}

void TSdmsDataBrowser::CheckOpen() const {
  if (!stream_)
    throw rtl::Exception(SdmsNotOpenText);
}

void TSdmsDataBrowser::CheckIndexed() const {
  CheckOpen();
  if (!Indexed())
    Refuse(SdmsNoTagText);
}

void TSdmsDataBrowser::OpenFile(const std::string &fileName) {
  // Closing first drops the old file's fields and index, so nothing of them survives if the new
  // file cannot be opened.
  Close();
  fileName_ = fileName;
  stream_ = std::make_unique<rtl::TFileStream>(fileName, rtl::fmOpenRead | rtl::fmShareDenyNone);
  try {
    ReadHead();
  } catch (...) {
    // A refused file leaves the browser closed, never half read.
    Close();
    throw;
  }
}

// The field objects die here, so pointers handed out by FieldByName or GetField must not be kept
// across Close or OpenFile.
void TSdmsDataBrowser::Close() {
  stream_.reset();
  fields_.clear();
  index_.clear();
  keys_.clear();
  indexFields_.clear();
  indexText_.clear();
  recordCount_ = 0;
}

void TSdmsDataBrowser::ReadHead() {
  fileSize_ = stream_->Size();
  // Zero-filled, so an empty file shows version 0 and is refused.
  char head[kSdmsHeadSize] = {};
  stream_->Seek(0, rtl::soBeginning);
  stream_->Read(head, kSdmsHeadSize);
  version_ = static_cast<unsigned char>(head[0]);
  if (fileSize_ < 1 || version_ == 0 || version_ > 2)
    Fail(SdmsBadVersionText);
  fields_.clear();
  std::int64_t position = std::min<std::int64_t>(kSdmsHeadSize, fileSize_);
  stream_->Seek(position, rtl::soBeginning);
  // Version 2 records carry one byte ahead of the first field, so field offsets start at 1 instead
  // of 0.
  int recordSize = version_ == 2 ? 1 : 0;
  // Descriptors follow until one named "LINK" or a short read. The position is advanced before
  // either test, so it ends just behind the "LINK" descriptor, where the records begin.
  for (;;) {
    char d[kSdmsDescriptorSize];
    const std::int64_t got = stream_->Read(d, kSdmsDescriptorSize);
    position += std::max<std::int64_t>(got, 0);
    if (got < kSdmsDescriptorSize)
      break;
    // The name takes up to 11 bytes and ends early at a zero byte.
    const std::string name(d, static_cast<std::size_t>(std::find(d, d + 11, '\0') - d));
    if (name == "LINK")
      break;
    if (static_cast<int>(fields_.size()) >= MaxSdmsFields)
      Fail(std::string(SdmsBadFieldsText) + " 字段多于" + std::to_string(MaxSdmsFields) + "个");
    char type = 0;
    int width = 4;
    if (d[11] == 1) {
      type = 'C';
      // The stored length excludes the field's last byte, which SdmsTextLength never counts as
      // text: a stored 10 takes 11 bytes. The unsigned cast keeps lengths above 127 positive.
      width = static_cast<unsigned char>(d[12]) + 1;
    } else if (d[11] == 5)
      type = d[14] == 0 ? 'I' : 'N';
    else
      Fail(std::string(SdmsBadFieldsText) + " 字段" + name + "的类型" +
           std::to_string(static_cast<unsigned char>(d[11])));
    fields_.push_back(std::make_unique<TSdMSField>(name, type, recordSize, width));
    recordSize += width;
  }
  // Each record has four more bytes behind its last field. Five numeric fields in version 2 make 1
  // + 20 + 4 = 25 bytes.
  recordSize += 4;
  if (fields_.size() < 5)
    Fail(std::string(SdmsBadFieldsText) + " 字段少于5个");
  recordSize_ = recordSize;
  dataStart_ = position;
  // The division drops an incomplete record at the end: 105 bytes of data at 25 each give 4
  // records.
  recordCount_ = static_cast<int>(
      std::min<std::int64_t>((fileSize_ - dataStart_) / recordSize_, MaxSdmsRecords));
  // The buffer must have its size before First, which reads the first record into it.
  record_.assign(static_cast<std::size_t>(recordSize_), '\0');
  indexFields_.clear();
  indexText_.clear();
  First();
}

bool TSdmsDataBrowser::OnRecord() const {
  // With no records the upper bound falls one record below dataStart_, so the test fails for any
  // position.
  return position_ >= dataStart_ &&
         position_ <= dataStart_ + static_cast<std::int64_t>(recordCount_ - 1) * recordSize_;
}

void TSdmsDataBrowser::ReadRecord() {
  stream_->Seek(position_, rtl::soBeginning);
  // A short read is an error here, because position_ has already been checked against the record
  // count.
  if (stream_->Read(record_.data(), recordSize_) < recordSize_)
    Fail(SdmsReadErrorText);
  for (const auto &field : fields_)
    field->Decode(record_.data());
}

bool TSdmsDataBrowser::GotoRecNo(int recNo) {
  CheckOpen();
  if (recNo < 0)
    return false;
  // The position moves even when no record is there, which is how Eof later sees the end. The
  // fields then keep the values of the last record read.
  position_ = dataStart_ + static_cast<std::int64_t>(recNo) * recordSize_;
  if (!OnRecord())
    return false;
  ReadRecord();
  return true;
}

bool TSdmsDataBrowser::InRange(int position) const {
  // Both ends are clamped to the index, so an empty index or a range whose end lies before its
  // start contains nothing.
  return position >= std::max(rangeStart_, 0) &&
         position <= std::min(rangeEnd_, static_cast<int>(index_.size()) - 1);
}

bool TSdmsDataBrowser::GotoEntry(int position) {
  // The range is tested first, since index_ may not be read at a position outside it.
  return InRange(position) && GotoRecNo(index_[static_cast<std::size_t>(position)]);
}

void TSdmsDataBrowser::First() {
  CheckOpen();
  if (Indexed()) {
    indexPos_ = std::max(rangeStart_, 0);
    // A failed move is ignored: with an empty range indexPos_ lies beyond the end, and Eof reports
    // it.
    GotoEntry(indexPos_);
  } else
    GotoRecNo(0);
}

void TSdmsDataBrowser::Last() {
  CheckOpen();
  if (Indexed()) {
    indexPos_ = std::min(rangeEnd_, static_cast<int>(index_.size()) - 1);
    GotoEntry(indexPos_);
  } else
    GotoRecNo(recordCount_ - 1);
}

// Returns count when the cursor lands on a record and 0 otherwise, never a partial distance. The
// indexed cursor moves even on failure, so that Eof and Bof can see which side it left by.
int TSdmsDataBrowser::Skip(int count) {
  CheckOpen();
  // The sum is made in 64 bits and clamped, so a huge count cannot overflow the position; one step
  // beyond either end is still representable.
  const auto clamp = [](std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, -1, MaxSdmsRecords + 1));
  };
  if (Indexed()) {
    indexPos_ = clamp(static_cast<std::int64_t>(indexPos_) + count);
    return GotoEntry(indexPos_) ? count : 0;
  }
  const std::int64_t current = (position_ - dataStart_) / recordSize_;
  // Without an index, a move before the first record is refused and the cursor stays where it was.
  if (current + count < 0)
    return 0;
  return GotoRecNo(clamp(current + count)) ? count : 0;
}

bool TSdmsDataBrowser::Eof() {
  CheckOpen();
  // Measured against the scope's end, so leaving the scope counts as the end even if the index
  // goes on.
  if (Indexed())
    return std::min(rangeEnd_, static_cast<int>(index_.size()) - 1) < indexPos_;
  return !OnRecord() && position_ >= dataStart_;
}

bool TSdmsDataBrowser::Bof() {
  CheckOpen();
  if (Indexed())
    return indexPos_ < std::max(rangeStart_, 0);
  return position_ < dataStart_;
}

int TSdmsDataBrowser::GetRecNo() {
  CheckOpen();
  if (Indexed())
    return InRange(indexPos_) ? index_[static_cast<std::size_t>(indexPos_)] : -1;
  return OnRecord() ? static_cast<int>((position_ - dataStart_) / recordSize_) : -1;
}

bool TSdmsDataBrowser::IsEmpty() {
  CheckOpen();
  return recordCount_ == 0;
}

// Returns null for an unknown name, where GetFieldText throws instead. The object stays owned by
// fields_.
exchange::IField *TSdmsDataBrowser::FieldByName(const std::string &name) {
  for (const auto &field : fields_)
    if (rtl::SameText(field->GetName(), name))
      return field.get();
  return nullptr;
}

exchange::IField *TSdmsDataBrowser::GetField(int index) {
  if (index < 0 || index >= GetCount())
    Fail("字段序号" + std::to_string(index) + "超出字段数" + std::to_string(GetCount()));
  return fields_[static_cast<std::size_t>(index)].get();
}

std::string TSdmsDataBrowser::GetFieldTextAt(int index) {
  CheckOpen();
  return GetField(index)->GetAsString();
}

std::string TSdmsDataBrowser::GetFieldText(const std::string &name) {
  CheckOpen();
  exchange::IField *field = FieldByName(name);
  if (!field)
    Fail(SdmsNoFieldText + name);
  return field->GetAsString();
}

// Takes zero-based field numbers separated by commas, such as "0,3", and returns the previous text
// so a caller can set it again later. The numbers are all parsed before the old index is given up,
// so a malformed list leaves it in place.
std::string TSdmsDataBrowser::SetTag(const std::string &fieldNumbers) {
  CheckOpen();
  std::string before = indexText_;
  std::vector<int> numbers;
  std::size_t start = 0;
  const std::string text = rtl::Trim(fieldNumbers);
  while (!text.empty()) {
    const std::size_t comma = text.find(',', start);
    const std::string piece = rtl::Trim(std::string_view(text).substr(
        start, comma == std::string::npos ? text.npos : comma - start));
    int number = 0;
    if (!rtl::TryDigitsToInt(piece, number, 4))
      Fail(std::string(SdmsBadIndexText) + " 字段序号\"" + piece + "\"");
    numbers.push_back(number);
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  indexFields_.clear();
  indexText_.clear();
  if (!numbers.empty()) {
    indexFields_ = numbers;
    try {
      BuildIndex();
    } catch (...) {
      // BuildIndex can fail midway through reading; its partly filled keys must not remain usable.
      indexFields_.clear();
      index_.clear();
      keys_.clear();
      throw;
    }
    // Recorded only after the build succeeds, so the text never names an index that failed.
    indexText_ = text;
  }
  return before;
}

void TSdmsDataBrowser::BuildIndex() {
  index_.clear();
  keys_.clear();
  indexPos_ = -1;
  keyEnds_.clear();
  keyWidth_ = 0;
  for (const int number : indexFields_) {
    if (number >= GetCount())
      Fail(SdmsBadIndexText);
    const TSdMSField &field = *fields_[static_cast<std::size_t>(number)];
    keyWidth_ += field.Type() == 'C' ? field.Width() : SdmsNumberKeyWidth;
    // Stores where each field's part ends within the key: character fields of widths 7 and 5 give
    // 7 and 12. CompareKey needs these ends.
    keyEnds_.push_back(keyWidth_);
  }
  // Every key in one block of text, each blank-filled to the key width; the
  // records are read many at a time.
  const auto width = static_cast<std::size_t>(keyWidth_);
  const auto count = static_cast<std::size_t>(recordCount_);
  const auto recordSize = static_cast<std::size_t>(recordSize_);
  // Keys are stored by record number and stay there; sorting moves only the entries of index_.
  keys_.assign(width * count, ' ');
  // At least one record is read at a time, even if it is larger than the block. With 25-byte
  // records, 65536 / 25 gives 2621 per read.
  const std::size_t perRead = std::max<std::size_t>(1, kSdmsIndexBlock / recordSize);
  std::string records(std::min(perRead, count) * recordSize, '\0');
  stream_->Seek(dataStart_, rtl::soBeginning);
  char *key = keys_.data();
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(perRead, count - done);
    const auto bytes = static_cast<std::int64_t>(n * recordSize);
    if (stream_->Read(records.data(), bytes) < bytes)
      Fail(SdmsReadErrorText);
    for (std::size_t r = 0; r < n; ++r, key += width) {
      int at = 0;
      for (std::size_t i = 0; i < indexFields_.size(); ++i) {
        // The slot ends where the next field's part begins, so longer text is cut instead of
        // running into it.
        fields_[static_cast<std::size_t>(indexFields_[i])]->PutKeyText(
            records.data() + r * recordSize, key + at, keyEnds_[i] - at);
        at = keyEnds_[i];
      }
    }
    done += n;
  }
  // Bytes in one order for sorting and searching; records of equal keys
  // come later-in-the-file first, as the other system's index lists them
  // (the import writes a unit's detail rows in that order).
  index_.resize(count);
  std::iota(index_.begin(), index_.end(), 0);
  const char *keys = keys_.data();
  std::sort(index_.begin(), index_.end(), [keys, width](int a, int b) {
    const int order = std::memcmp(keys + static_cast<std::size_t>(a) * width,
                                  keys + static_cast<std::size_t>(b) * width, width);
    // Breaking ties by record number also makes the order complete, so std::sort gives the same
    // result on each run.
    return order < 0 || (order == 0 && a > b);
  });
  rangeStart_ = 0;
  rangeEnd_ = static_cast<int>(index_.size()) - 1;
  First();
}

std::string_view TSdmsDataBrowser::Key(int entry) const {
  const auto width = static_cast<std::size_t>(keyWidth_);
  // An entry is a position in the sorted index; index_ turns it into the record number that
  // locates the key.
  return std::string_view(keys_).substr(
      static_cast<std::size_t>(index_[static_cast<std::size_t>(entry)]) * width, width);
}

int TSdmsDataBrowser::CompareKey(int entry, const std::string &key) const {
  // The text covers whole fields: it is blank-filled to the end of the
  // field it ends in.
  std::size_t length = key.size();
  // With ends at 7 and 12, the key "ABC" is compared over 7 characters, so it matches a first
  // field of exactly "ABC" but not "ABCD". A key of 9 characters is compared over 12, and one
  // beyond the last end keeps its own length.
  for (const int end : keyEnds_)
    if (static_cast<std::size_t>(end) >= length) {
      length = static_cast<std::size_t>(end);
      break;
    }
  std::string wanted = key;
  wanted.resize(length, ' ');
  std::string have(Key(entry).substr(0, length));
  have.resize(length, ' ');
  return have.compare(wanted);
}

// Finds the first entry not below the key, or the index size if there is none. It searches the
// whole index, whatever the scope.
int TSdmsDataBrowser::LowerBound(const std::string &key, int from) const {
  int low = std::max(from, 0);
  int high = static_cast<int>(index_.size());
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (CompareKey(middle, key) < 0)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

bool TSdmsDataBrowser::Matches(int entry, const std::string &key) const {
  // The bounds come first because LowerBound may return a position one past the last entry.
  return entry >= 0 && entry < static_cast<int>(index_.size()) && CompareKey(entry, key) == 0;
}

bool TSdmsDataBrowser::Seek(const std::string &key) {
  CheckIndexed();
  // Keys are stored upper-cased, so the wanted text must be too.
  const std::string wanted = rtl::UpperCase(key);
  indexPos_ = LowerBound(wanted, 0);
  // A key that exists but lies outside the scope also gives false. After a miss indexPos_ stays at
  // the place where the key would be.
  return Matches(indexPos_, wanted) && GotoEntry(indexPos_);
}

bool TSdmsDataBrowser::SeekNext(const std::string &key) {
  CheckIndexed();
  const std::string wanted = rtl::UpperCase(key);
  // Starts behind the current entry, so repeated calls walk through equal keys one by one and fail
  // once the next entry has a larger key.
  indexPos_ = LowerBound(wanted, indexPos_ + 1);
  return Matches(indexPos_, wanted) && GotoEntry(indexPos_);
}

// Both limits are inclusive and must match an entry, or the range becomes empty; an empty limit
// leaves its side open. The cursor does not move, so First has to follow to enter the new range.
void TSdmsDataBrowser::SetScope(const std::string &low, const std::string &high) {
  CheckIndexed();
  const int count = static_cast<int>(index_.size());
  rangeStart_ = 0;
  rangeEnd_ = count - 1;
  if (!low.empty()) {
    const std::string wanted = rtl::UpperCase(low);
    rangeStart_ = LowerBound(wanted, 0);
    if (!Matches(rangeStart_, wanted)) {
      // No entry to start at: an empty range, not the whole index.
      rangeEnd_ = rangeStart_ - 1;
      return;
    }
  }
  if (!high.empty()) {
    const std::string wanted = rtl::UpperCase(high);
    int end = LowerBound(wanted, 0);
    if (!Matches(end, wanted)) {
      rangeEnd_ = rangeStart_ - 1;
      return;
    }
    // LowerBound gives the first match, but the scope must include the last one: with keys A, B,
    // B, C a scope from B to B covers positions 1 to 2.
    while (Matches(end + 1, wanted))
      ++end;
    rangeEnd_ = end;
  }
}

} // namespace import
