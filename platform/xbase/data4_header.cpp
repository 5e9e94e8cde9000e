// The table header codec: reading the header and field descriptors of an
// open table, encoding the header of a new one, and the record count kept
// in it (layout in data4.h).
#include "platform/rtl/system_path.h"
#include "platform/xbase/data4.h"
#include "platform/xbase/data4_detail.h"

#include "platform/gbk/gbk.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/file_io.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/memo_file.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace xbase {

using namespace xbase::io;
using namespace xbase::data4_detail;

namespace {

// The header's length is stored in a 16-bit header field, so a longer header could not be
// described.
constexpr int kMaxHeader = 65535;

// The header's date of the last change and record count, which lie side by
// side (kDbfStampSize bytes from kDbfHdrDate).
constexpr int kDbfStampSize = kDbfHdrCount + 4 - kDbfHdrDate;

// These versions end their header with a backlink area and give each field descriptor a flags byte
// that ParseHeader may rely on.
bool HasBacklink(unsigned char version) {
  return version == 0x30 || version == 0x31 || version == 0x32;
}

// The versions that DbfEncodeHeader writes (0x03, 0x30, 0xF5) must stay in this list, or
// ParseHeader would refuse newly created tables.
bool KnownVersion(unsigned char v) {
  switch (v) {
  case 0x02:
  case 0x03:
  case 0x30:
  case 0x31:
  case 0x32:
  case 0x83:
  case 0x8B:
  case 0xF5:
  case 0xFB:
    return true;
  default:
    return false;
  }
}

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char &c : r)
    c = gbk::AsciiUpper(c);
  return r;
}

} // namespace

// Fills the table's layout from the raw header. It appends to fields_ and memoPending_ without
// clearing them, so both must start empty, and head must already hold the fixed part of the
// header. On false the error is recorded and the members may be half filled; recCount_ and record_
// are set only once every check has passed.
bool Data4::ParseHeader(const std::string &head, int64_t fileSize) {
  auto *h = reinterpret_cast<const unsigned char *>(head.data());
  version_ = h[kDbfHdrVersion];
  if (!KnownVersion(version_)) {
    Fail(e4data, "Not a table file: " + rtl::ShownSystemPath(path_));
    return false;
  }
  headerLen_ = rtl::GetLE16(h + kDbfHdrHeaderLen);
  recordLen_ = rtl::GetLE16(h + kDbfHdrRecordLen);
  uint32_t count = rtl::GetLE32(h + kDbfHdrCount);
  if (recordLen_ < 1) {
    Fail(e4data, "Table file is damaged (bad record length): " + rtl::ShownSystemPath(path_));
    return false;
  }
  size_t pos = kDbfHdrSize;
  // Byte 0 of a record is the deletion mark, so the first field starts at 1.
  int offset = 1, nullables = 0;
  bool terminated = false;
  std::vector<int> nullableFields;
  // Only the end mark counts as a proper end. Running out of bytes, or meeting a descriptor cut
  // short, leaves terminated false and the table is refused below.
  while (pos < head.size()) {
    if (h[pos] == kDbfFieldsEnd) {
      terminated = true;
      break;
    }
    if (pos + kDbfFldSize > head.size())
      break;
    const unsigned char *fd = h + pos;
    auto f = std::make_unique<Field4>();
    size_t n = 0;
    // A name that fills its whole area has no closing zero, so the length is bounded by the area
    // as well.
    while (n < kDbfFldNameSize && fd[kDbfFldName + n] != 0)
      ++n;
    f->name.assign(reinterpret_cast<const char *>(fd + kDbfFldName), n);
    f->type = char(fd[kDbfFldType]);
    f->len = fd[kDbfFldWidth];
    f->dec = fd[kDbfFldDecimals];
    // Field flags (system, nullable) exist only in the FoxPro 3 layout; older
    // writers leave other data in that byte.
    unsigned char flags = HasBacklink(version_) ? fd[kDbfFldFlags] : 0;
    if (f->type == 'C' || f->type == 'Z') {
      // Wide character fields keep the high byte of their width in the decimals byte: 44 with
      // decimals 1 means 44 + 256 = 300. DbfEncodeHeader splits the width the same way.
      f->len += f->dec * 256;
      f->dec = 0;
    }
    if (f->name.empty() || f->len == 0 || f->type < ' ') {
      Fail(e4data, "Table file is damaged (bad field descriptor): " + rtl::ShownSystemPath(path_));
      return false;
    }
    // Offsets are summed from the widths; the offset stored in the descriptor is not consulted.
    f->offset = offset;
    offset += f->len;
    pos += kDbfFldSize;
    // The null flags take room in the record, so offset has already moved past them, but they are
    // kept out of fields_ and get no field number.
    if ((flags & kDbfFldSystem) && gbk::SameText(f->name, "_NullFlags")) {
      nullOffset_ = f->offset;
      nullLen_ = f->len;
      continue;
    }
    if (f->IsMemo()) {
      // A memo reference is either ten digits of text or a four-byte binary block number; the
      // width alone tells which.
      f->memoAsText = f->len == 10;
      if (f->len != 4 && f->len != 10) {
        Fail(e4data, "Table file is damaged (bad memo field): " + rtl::ShownSystemPath(path_));
        return false;
      }
      // The slot ties the field to its entry in memoPending_, which AssignNull resets through it.
      f->memoSlot = int(memoPending_.size());
      memoPending_.emplace_back();
    }
    if ((f->type == 'I' && f->len != 4) || ((f->type == 'B' || f->type == 'Y' || f->type == 'T') &&
                                            HasBacklink(version_) && f->len != 8)) {
      Fail(e4data, "Table file is damaged (bad field width): " + rtl::ShownSystemPath(path_));
      return false;
    }
    if (flags & kDbfFldNullable) {
      // Null bits are handed out in field order to nullable fields only. The ninth one gets
      // nullBit 8, which SetNullBit finds as bit 0 of the second flag byte.
      f->nullBit = nullables++;
      nullableFields.push_back(int(fields_.size()));
    }
    f->data = this;
    fields_.push_back(std::move(f));
  }
  if (!terminated || fields_.empty()) {
    Fail(e4data, "Table file is damaged (no field list end): " + rtl::ShownSystemPath(path_));
    return false;
  }
  // Field offsets later index record_, which is recordLen_ bytes long, so this check keeps them
  // inside it. A record longer than its fields is accepted.
  if (offset > recordLen_) {
    Fail(e4data,
         "Table file is damaged (fields exceed the record): " + rtl::ShownSystemPath(path_));
    return false;
  }
  // One flag byte serves eight nullable fields, so nine of them need nullLen_ of at least 2.
  if (nullables > 0 && (nullOffset_ < 0 || nullables > nullLen_ * 8)) {
    Fail(e4data, "Table file is damaged (null flags missing): " + rtl::ShownSystemPath(path_));
    return false;
  }
  // Computed in 64 bits, since a 32-bit count times the record length can pass the 32-bit range.
  // No end-of-file mark is required after the last record.
  if (int64_t(headerLen_) + int64_t(count) * recordLen_ > fileSize) {
    Fail(e4data, "Table file is damaged (truncated records): " + rtl::ShownSystemPath(path_));
    return false;
  }
  fieldIndex_.clear();
  // Numbers start at 1 because FieldNumber returns 0 for an unknown name. With duplicate names
  // emplace keeps the first field.
  for (size_t i = 0; i < fields_.size(); ++i)
    fieldIndex_.emplace(gbk::UpperCase(fields_[i]->name), int(i + 1));
  recCount_ = long(count);
  record_.assign(size_t(recordLen_), ' ');
  MakeBlankImages();
  return true;
}

// A table definition checked and completed for writing: names in upper
// case, widths that the type fixes, and the lengths that follow.
struct TDbfNewLayout {
  std::vector<FieldDef> fields;
  bool fox2 = false;
  bool hasMemo = false;
  int nullLen = 0;
  // Starts at 1 for the deletion mark that precedes the fields.
  int64_t recLen = 1;
  int64_t headerLen = 0;
};

// Checks the definition and fills the layout; 0, or the error recorded.
int DbfCheckDefinition(Code4 &code, const std::string &path, TDbfNewLayout &layout) {
  const bool fox2 = layout.fox2;
  std::vector<FieldDef> &fields = layout.fields;
  int nullables = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    FieldDef &f = fields[i];
    f.name = UpperAscii(f.name);
    f.type = gbk::AsciiUpper(f.type);
    if (fox2) {
      // A request for nulls is dropped without an error, as this layout has no flags column to
      // hold them.
      f.nulls = 0;
      if (std::string_view("CNFDLMG").find(f.type) == std::string_view::npos)
        return code.Error(e4fieldType, std::string("Bad field type for FoxPro 2.6: ") + f.type);
    }
    // Ten bytes leave room for the closing zero in the descriptor's name area.
    if (f.name.empty() || f.name.size() > 10)
      return code.Error(e4fieldName, "Bad field name: " + f.name);
    // Names are already in upper case here, so "Name" and "NAME" collide.
    for (size_t j = 0; j < i; ++j)
      if (fields[j].name == f.name)
        return code.Error(e4fieldName, "Duplicate field name: " + f.name);
    switch (f.type) {
    case 'C':
    case 'Z':
      if (f.len < 1 || f.len > 65535)
        return code.Error(e4fieldType, "Bad field width: " + f.name);
      f.dec = 0;
      break;
    case 'N':
    case 'F':
      // Decimals need room for the point and at least one digit before it: a width of 5 allows at
      // most 3, as in "9.999".
      if (f.len < 1 || f.len > 20 || f.dec < 0 || (f.dec > 0 && f.dec > f.len - 2))
        return code.Error(e4fieldType, "Bad field width: " + f.name);
      break;
    case 'D':
      f.len = 8, f.dec = 0;
      break;
    case 'L':
      f.len = 1, f.dec = 0;
      break;
    case 'I':
      f.len = 4, f.dec = 0;
      break;
    case 'B':
      f.len = 8;
      f.dec = std::clamp(f.dec, 0, 18);
      break;
    case 'Y':
      f.len = 8, f.dec = 4;
      break;
    case 'T':
      f.len = 8, f.dec = 0;
      break;
    case 'M':
    case 'G':
    case 'X':
      f.len = fox2 ? 10 : 4, f.dec = 0;
      layout.hasMemo = true;
      break;
    default:
      return code.Error(e4fieldType, std::string("Bad field type: ") + f.type);
    }
    if (f.nulls)
      ++nullables;
    layout.recLen += f.len;
  }
  // The FoxPro 3 layout gets at least one flag byte even with no nullable field: 0 to 8 nullable
  // fields give 1 byte, 9 give 2.
  layout.nullLen = fox2 ? 0 : std::max(1, (nullables + 7) / 8);
  layout.recLen += layout.nullLen;
  const size_t slots = fields.size() + (fox2 ? 0 : 1); // with "_NullFlags"
  // The single extra byte is the mark that ends the field list.
  layout.headerLen = kDbfHdrSize + kDbfFldSize * int64_t(slots) + 1 + (fox2 ? 0 : kDbfBacklinkSize);
  // Both lengths go into 16-bit header fields. They are summed in 64 bits, so many wide fields
  // cannot wrap round and slip under the limits.
  if (layout.headerLen > kMaxHeader || layout.recLen > 65535)
    return code.Error(e4recordLen, "Too many or too wide fields: " + rtl::ShownSystemPath(path));
  return 0;
}

// The header of the new table, with the end-of-file mark of no records.
std::string DbfEncodeHeader(const TDbfNewLayout &layout) {
  const bool fox2 = layout.fox2;
  const std::vector<FieldDef> &fields = layout.fields;
  // Zero filled, so the backlink area and every byte not set below stay zero.
  std::string head(size_t(layout.headerLen), '\0');
  auto *h = reinterpret_cast<unsigned char *>(head.data());
  h[kDbfHdrVersion] = !fox2 ? 0x30 : (layout.hasMemo ? 0xF5 : 0x03);
  StampDateAndCount(h, 0);
  rtl::PutLE16(h + kDbfHdrHeaderLen, uint16_t(layout.headerLen));
  rtl::PutLE16(h + kDbfHdrRecordLen, uint16_t(layout.recLen));
  h[kDbfHdrFlags] = layout.hasMemo && !fox2 ? kDbfHasMemo : 0x00;
  int offset = 1;
  // Each call advances offset, so fields must be put in slot order. The offsets then agree with
  // those ParseHeader sums up from the widths.
  auto put = [&](size_t slot, const std::string &name, char type, int len, int dec,
                 unsigned char flags) {
    unsigned char *fd = h + kDbfHdrSize + kDbfFldSize * slot;
    std::memcpy(fd + kDbfFldName, name.data(), std::min<size_t>(name.size(), kDbfFldNameSize - 1));
    fd[kDbfFldType] = (unsigned char)type;
    rtl::PutLE32(fd + kDbfFldOffset, uint32_t(offset));
    fd[kDbfFldWidth] = (unsigned char)(len & 0xFF);
    // A character width of 300 is written as 44 in the width byte and 1 here.
    fd[kDbfFldDecimals] = (unsigned char)((type == 'C' || type == 'Z') ? (len >> 8) : dec);
    fd[kDbfFldFlags] = flags;
    offset += len;
  };
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDef &f = fields[i];
    unsigned char flags = f.nulls ? kDbfFldNullable : 0x00;
    if ((f.type == 'G' || f.type == 'X') && !fox2)
      flags |= kDbfFldBinary; // binary: no code-page translation by other programs
    put(i, f.name, f.type, f.len, f.dec, flags);
  }
  const size_t slots = fields.size() + (fox2 ? 0 : 1);
  // The flags column comes last, after all the user's fields, so its presence does not shift their
  // offsets.
  if (!fox2)
    put(fields.size(), "_NullFlags", '0', layout.nullLen, 0, kDbfFldSystem | kDbfFldBinary);
  h[kDbfHdrSize + kDbfFldSize * slots] = kDbfFieldsEnd;
  // The mark lies just past headerLen, where the first record will go.
  head.push_back(char(kDbfEofMark));
  return head;
}

// Writes the table file and, when a field needs one, its memo file; on a
// failure neither is left behind.
int DbfWriteNew(Code4 &code, const std::string &path, const std::string &native,
                const std::string &head, bool hasMemo) {
  std::error_code ec;
  const std::string memoPath = MemoPathOf(native);
  // An existing file is truncated here; Create has to make its Safety check before this call.
  int fd = open(native.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return code.Error(e4create, "Cannot create table: " + rtl::ShownSystemPath(path));
  bool ok = PWriteAll(fd, head.data(), head.size(), 0);
  close(fd);
  if (!ok) {
    std::filesystem::remove(native, ec);
    return code.Error(e4write, "Cannot write table: " + rtl::ShownSystemPath(path));
  }
  if (hasMemo) {
    std::string error;
    if (int rc = TMemoFile::CreateFile(memoPath, code.MemoBlockSize, error)) {
      // The removal's own result goes to ec and is ignored, so the caller sees the memo file's
      // error.
      std::filesystem::remove(native, ec);
      return code.Error(rc, error);
    }
  }
  return 0;
}

std::unique_ptr<Data4> Data4::Create(Code4 &code, const std::string &path,
                                     const std::vector<FieldDef> &defs) {
  if (defs.empty()) {
    code.Error(e4create, "No fields for table: " + rtl::ShownSystemPath(path));
    return nullptr;
  }
  std::error_code ec;
  const std::string native = rtl::NativeFileName(path);
  if (code.Safety && std::filesystem::exists(native, ec)) {
    code.Error(e4create, "File already exists: " + rtl::ShownSystemPath(path));
    return nullptr;
  }
  TDbfNewLayout layout;
  layout.fields = defs;
  // A FoxPro 2.6 table has no null flags and no backlink, knows only the
  // types it had and keeps memo block numbers as ten digits.
  layout.fox2 = code.Compatibility == 26;
  // The order matters: the check completes the widths and lengths that the encoder reads, and
  // nothing touches the disk until the definition has passed.
  if (DbfCheckDefinition(code, path, layout) != 0 ||
      DbfWriteNew(code, path, native, DbfEncodeHeader(layout), layout.hasMemo) != 0)
    return nullptr;
  return Open(code, path);
}

// Writes only the flags byte, and nothing when the flag already stands or the table is closed or
// read-only. tableFlags_ changes only after a successful write, so a failed call can be repeated.
int Data4::SetProductionIndexFlag(bool on) {
  unsigned char flags = on ? (tableFlags_ | kDbfHasIndex) : (tableFlags_ & ~kDbfHasIndex);
  if (flags == tableFlags_ || fd_ < 0 || readOnly_)
    return 0;
  if (!PWriteAll(fd_, &flags, 1, kDbfHdrFlags))
    return Fail(e4write, "Cannot write table: " + rtl::ShownSystemPath(path_));
  tableFlags_ = flags;
  return 0;
}

// Refreshes recCount_ from the file so that records appended by other openers are seen. A failed
// read or a count too large for the file keeps the previous value.
long Data4::ReadHeaderCount() {
  unsigned char b[4];
  // Held writes make recCount_ newer than the header.
  if (fd_ >= 0 && !heldCount_ && PReadAll(fd_, b, 4, kDbfHdrCount)) {
    long n = long(rtl::GetLE32(b));
    int64_t size = FileSizeOf(fd_);
    // Never trust a count the file cannot hold.
    if (int64_t(headerLen_) + int64_t(n) * recordLen_ <= size)
      recCount_ = n;
  }
  return recCount_;
}

long Data4::RecCount() {
  if (fd_ < 0)
    return 0;
  // With the table open exclusively or the file locked, no other opener should be appending, so
  // the cached count serves without a read.
  if (!exclusive_ && !fileLocked_)
    ReadHeaderCount();
  return recCount_;
}

int Data4::WriteHeaderCount(long count) {
  // The buffer is laid out from the header's start because StampDateAndCount works with header
  // offsets, but only the stamp bytes are filled in and written. recCount_ is left to the caller,
  // as CheckTornRecords shows by setting it after success.
  unsigned char b[kDbfHdrDate + kDbfStampSize];
  StampDateAndCount(b, count);
  if (!PWriteAll(fd_, b + kDbfHdrDate, kDbfStampSize, kDbfHdrDate))
    return Fail(e4write, "Cannot write table: " + rtl::ShownSystemPath(path_));
  return 0;
}

} // namespace xbase
