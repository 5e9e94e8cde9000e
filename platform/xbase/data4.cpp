#include "platform/xbase/data4.h"

#include "platform/rtl/byte_order.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/file_io.h"
#include "platform/text/gbk.h"
#include "platform/xbase/expr4.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/index4.h"
#include "platform/xbase/memo_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace xbase {

using namespace xbase::io;

namespace {

constexpr int64_t kLockBase = 0x7FFFFFFE;  // append byte; record n at kLockBase - n
constexpr int64_t kShareByte = 0x7FFFFFFF; // held by every opener
constexpr int64_t kFileLockStart = 0x40000000;
constexpr int64_t kFileLockLen = kLockBase - kFileLockStart + 1;
constexpr int kMaxHeader = 65535;

// The header's date of the last change and record count, which lie side by
// side (kDbfStampSize bytes from kDbfHdrDate).
constexpr int kDbfStampSize = kDbfHdrCount + 4 - kDbfHdrDate;

void StampDateAndCount(unsigned char *header, long count) {
  std::time_t now = std::time(nullptr);
  std::tm tmv;
  localtime_r(&now, &tmv);
  header[kDbfHdrDate] = (unsigned char)(tmv.tm_year % 100);
  header[kDbfHdrDate + 1] = (unsigned char)(tmv.tm_mon + 1);
  header[kDbfHdrDate + 2] = (unsigned char)tmv.tm_mday;
  rtl::PutLE32(header + kDbfHdrCount, uint32_t(count));
}

bool HasBacklink(unsigned char version) {
  return version == 0x30 || version == 0x31 || version == 0x32;
}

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

// Types whose bytes are binary rather than text in a FoxPro table.
bool IsBinaryType(const Field4 &f) {
  switch (f.type) {
  case 'I':
  case 'B':
  case 'Y':
  case 'T':
    return true;
  case 'M':
  case 'G':
  case 'X':
    return !f.memoAsText;
  default:
    return false;
  }
}

bool ParseDigits(std::string_view s, size_t pos, size_t n, int &out) {
  if (pos + n > s.size())
    return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9')
      return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

bool ValidDate(int y, int m, int d) {
  return y >= 1 && d >= 1 && d <= rtl::DaysInAMonth(y, m);
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\0'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
    s.remove_suffix(1);
  return s;
}

double TextToDouble(std::string_view s) {
  s = TrimBlanks(s);
  if (s.empty())
    return 0;
  // Plain decimal texts (what numeric fields hold) are read exactly without
  // the C library: up to 15 digits and a power of ten are both exact
  // doubles, so one division rounds correctly.
  static const double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  size_t i = 0;
  bool negative = false;
  if (s[0] == '-' || s[0] == '+')
    negative = s[i++] == '-';
  int64_t mantissa = 0;
  int digits = 0, decimals = 0;
  bool point = false, simple = i < s.size();
  for (; i < s.size() && simple; ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      mantissa = mantissa * 10 + (c - '0');
      decimals += point ? 1 : 0;
      if (mantissa != 0 || point)
        ++digits;
      simple = digits <= 15;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      simple = false;
    }
  }
  if (simple) {
    double v = double(mantissa) / kPow10[decimals];
    return negative ? -v : v;
  }
  std::string t(s);
  char *end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  return end == t.c_str() ? 0 : v;
}

// Formats v with dec decimals right-aligned in width; false when it does
// not fit. Values whose scaled form is near a half go through snprintf so
// rounding follows the exact decimal value.
bool FormatFixed(double v, int width, int dec, char *out) {
  static const double kScale[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  if (!std::isfinite(v))
    return false;
  double scaled = std::fabs(v) * kScale[std::clamp(dec, 0, 18)];
  double frac = scaled - std::floor(scaled);
  char buf[400];
  int n;
  if (dec <= 18 && scaled < 9e15 && std::fabs(frac - 0.5) > 1e-6) {
    int64_t units = int64_t(std::llround(scaled));
    char digits[32];
    int len = 0;
    do {
      digits[len++] = char('0' + units % 10);
      units /= 10;
    } while (units > 0 || len <= dec);
    n = 0;
    if (v < 0 && std::llround(scaled) != 0)
      buf[n++] = '-';
    for (int k = len - 1; k >= 0; --k) {
      buf[n++] = digits[k];
      if (k == dec && dec > 0)
        buf[n++] = '.';
    }
  } else {
    n = std::snprintf(buf, sizeof buf, "%.*f", dec, v);
  }
  if (n < 0 || n > width)
    return false;
  std::memset(out, ' ', size_t(width - n));
  std::memcpy(out + (width - n), buf, size_t(n));
  return true;
}

// Copiers hand date-time and currency fields their stored bytes as text.
// Those 8 bytes hold a control byte or 0xFF (the zero high bytes of a day
// number, the sign bytes of an amount), which no date or number text has.
bool StoredForm(const Field4 &f, std::string_view text) {
  if (text.size() != size_t(f.len))
    return false;
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0xFF)
      return true;
  return false;
}

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char &c : r)
    c = gbk::AsciiUpper(c);
  return r;
}

} // namespace

// ---------------------------------------------------------------------------
// Opening, creating, closing

Data4::Data4(Code4 &code) : code_(&code) {}

Data4::~Data4() {
  Close();
}

int Data4::Fail(int code, const std::string &text) {
  return code_->Error(code, text);
}

std::unique_ptr<Data4> Data4::Open(Code4 &code, const std::string &path) {
  std::unique_ptr<Data4> d(new Data4(code));
  d->path_ = path;
  d->native_ = rtl::NativeFileName(path);
  d->readOnly_ = code.ReadOnly;
  d->exclusive_ = code.Exclusive;
  d->fd_ = open(d->native_.c_str(), (d->readOnly_ ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (d->fd_ < 0) {
    code.Error(e4open, "Cannot open table: " + path);
    return nullptr;
  }
  if (LockBytes(d->fd_, kShareByte, 1, d->exclusive_, code, false) != 0) {
    code.Error(e4open, "Table is in use by another program: " + path);
    return nullptr;
  }
  if (TFileSwap::Pending(d->native_) && d->FinishSwap() != 0)
    return nullptr;
  // The size is taken after the header: another process may append in
  // between, and its records are on disk before its count.
  unsigned char fixed[kDbfHdrSize];
  if (!PReadAll(d->fd_, fixed, kDbfHdrSize, 0)) {
    code.Error(e4data, "Table file is damaged (short header): " + path);
    return nullptr;
  }
  int headerLen = rtl::GetLE16(fixed + kDbfHdrHeaderLen);
  d->tableFlags_ = fixed[kDbfHdrFlags];
  int64_t size = FileSizeOf(d->fd_);
  if (headerLen < kDbfHdrSize + 1 || headerLen > size) {
    code.Error(e4data, "Table file is damaged (bad header length): " + path);
    return nullptr;
  }
  std::string head(size_t(headerLen), '\0');
  if (!PReadAll(d->fd_, head.data(), head.size(), 0) || !d->ParseHeader(head, FileSizeOf(d->fd_)))
    return nullptr;
  bool hasMemo = false;
  for (auto &f : d->fields_)
    hasMemo = hasMemo || f->IsMemo();
  if (hasMemo) {
    std::filesystem::path p(d->native_);
    std::string ext = p.extension().string();
    // The memo file is named as Create names it: upper case beside "T.DBF".
    bool upper = ext.size() > 1 && std::none_of(ext.begin() + 1, ext.end(),
                                                [](char c) { return c >= 'a' && c <= 'z'; });
    std::filesystem::path memo = p;
    memo.replace_extension(upper ? ".FPT" : ".fpt");
    std::error_code ec;
    if (!std::filesystem::exists(memo, ec)) {
      std::filesystem::path other = p;
      other.replace_extension(upper ? ".fpt" : ".FPT");
      if (std::filesystem::exists(other, ec))
        memo = other;
    }
    d->memoPath_ = memo.string();
    d->memo_ = std::make_unique<TMemoFile>();
    std::string error;
    if (int rc = d->memo_->Open(d->memoPath_, d->readOnly_, error)) {
      code.Error(rc, error);
      return nullptr;
    }
  }
  code.Register(d.get());
  std::error_code ec;
  if (!d->readOnly_ && std::filesystem::exists(TFileSwap::NewPath(d->native_), ec))
    d->DropUnfinishedRewrite();
  if (!OpenProductionIndex(*d))
    return nullptr;
  d->Top();
  return d;
}

bool Data4::ParseHeader(const std::string &head, int64_t fileSize) {
  auto *h = reinterpret_cast<const unsigned char *>(head.data());
  version_ = h[kDbfHdrVersion];
  if (!KnownVersion(version_)) {
    Fail(e4data, "Not a table file: " + path_);
    return false;
  }
  headerLen_ = rtl::GetLE16(h + kDbfHdrHeaderLen);
  recordLen_ = rtl::GetLE16(h + kDbfHdrRecordLen);
  uint32_t count = rtl::GetLE32(h + kDbfHdrCount);
  if (recordLen_ < 1) {
    Fail(e4data, "Table file is damaged (bad record length): " + path_);
    return false;
  }
  size_t pos = kDbfHdrSize;
  int offset = 1, nullables = 0;
  bool terminated = false;
  std::vector<int> nullableFields;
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
      f->len += f->dec * 256;
      f->dec = 0;
    }
    if (f->name.empty() || f->len == 0 || f->type < ' ') {
      Fail(e4data, "Table file is damaged (bad field descriptor): " + path_);
      return false;
    }
    f->offset = offset;
    offset += f->len;
    pos += kDbfFldSize;
    if ((flags & kDbfFldSystem) && gbk::SameText(f->name, "_NullFlags")) {
      nullOffset_ = f->offset;
      nullLen_ = f->len;
      continue;
    }
    if (f->IsMemo()) {
      f->memoAsText = f->len == 10;
      if (f->len != 4 && f->len != 10) {
        Fail(e4data, "Table file is damaged (bad memo field): " + path_);
        return false;
      }
      f->memoSlot = int(memoPending_.size());
      memoPending_.emplace_back();
    }
    if ((f->type == 'I' && f->len != 4) || ((f->type == 'B' || f->type == 'Y' || f->type == 'T') &&
                                            HasBacklink(version_) && f->len != 8)) {
      Fail(e4data, "Table file is damaged (bad field width): " + path_);
      return false;
    }
    if (flags & kDbfFldNullable) {
      f->nullBit = nullables++;
      nullableFields.push_back(int(fields_.size()));
    }
    f->data = this;
    fields_.push_back(std::move(f));
  }
  if (!terminated || fields_.empty()) {
    Fail(e4data, "Table file is damaged (no field list end): " + path_);
    return false;
  }
  if (offset > recordLen_) {
    Fail(e4data, "Table file is damaged (fields exceed the record): " + path_);
    return false;
  }
  if (nullables > 0 && (nullOffset_ < 0 || nullables > nullLen_ * 8)) {
    Fail(e4data, "Table file is damaged (null flags missing): " + path_);
    return false;
  }
  if (int64_t(headerLen_) + int64_t(count) * recordLen_ > fileSize) {
    Fail(e4data, "Table file is damaged (truncated records): " + path_);
    return false;
  }
  recCount_ = long(count);
  record_.assign(size_t(recordLen_), ' ');
  return true;
}

namespace {

// A table definition checked and completed for writing: names in upper
// case, widths that the type fixes, and the lengths that follow.
struct TDbfNewLayout {
  std::vector<FieldDef> fields;
  bool fox2 = false;
  bool hasMemo = false;
  int nullLen = 0;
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
      f.nulls = 0;
      if (std::string_view("CNFDLMG").find(f.type) == std::string_view::npos)
        return code.Error(e4fieldType, std::string("Bad field type for FoxPro 2.6: ") + f.type);
    }
    if (f.name.empty() || f.name.size() > 10)
      return code.Error(e4fieldName, "Bad field name: " + f.name);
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
  layout.nullLen = fox2 ? 0 : std::max(1, (nullables + 7) / 8);
  layout.recLen += layout.nullLen;
  const size_t slots = fields.size() + (fox2 ? 0 : 1); // with "_NullFlags"
  layout.headerLen = kDbfHdrSize + kDbfFldSize * int64_t(slots) + 1 + (fox2 ? 0 : kDbfBacklinkSize);
  if (layout.headerLen > kMaxHeader || layout.recLen > 65535)
    return code.Error(e4recordLen, "Too many or too wide fields: " + path);
  return 0;
}

// The header of the new table, with the end-of-file mark of no records.
std::string DbfEncodeHeader(const TDbfNewLayout &layout) {
  const bool fox2 = layout.fox2;
  const std::vector<FieldDef> &fields = layout.fields;
  std::string head(size_t(layout.headerLen), '\0');
  auto *h = reinterpret_cast<unsigned char *>(head.data());
  h[kDbfHdrVersion] = !fox2 ? 0x30 : (layout.hasMemo ? 0xF5 : 0x03);
  StampDateAndCount(h, 0);
  rtl::PutLE16(h + kDbfHdrHeaderLen, uint16_t(layout.headerLen));
  rtl::PutLE16(h + kDbfHdrRecordLen, uint16_t(layout.recLen));
  h[kDbfHdrFlags] = layout.hasMemo && !fox2 ? kDbfHasMemo : 0x00;
  int offset = 1;
  auto put = [&](size_t slot, const std::string &name, char type, int len, int dec,
                 unsigned char flags) {
    unsigned char *fd = h + kDbfHdrSize + kDbfFldSize * slot;
    std::memcpy(fd + kDbfFldName, name.data(), std::min<size_t>(name.size(), kDbfFldNameSize - 1));
    fd[kDbfFldType] = (unsigned char)type;
    rtl::PutLE32(fd + kDbfFldOffset, uint32_t(offset));
    fd[kDbfFldWidth] = (unsigned char)(len & 0xFF);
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
  if (!fox2)
    put(fields.size(), "_NullFlags", '0', layout.nullLen, 0, kDbfFldSystem | kDbfFldBinary);
  h[kDbfHdrSize + kDbfFldSize * slots] = kDbfFieldsEnd;
  head.push_back(char(kDbfEofMark));
  return head;
}

// Writes the table file and, when a field needs one, its memo file; on a
// failure neither is left behind.
int DbfWriteNew(Code4 &code, const std::string &path, const std::string &native,
                const std::string &head, bool hasMemo) {
  std::error_code ec;
  std::filesystem::path memoPath(native);
  memoPath.replace_extension(std::filesystem::path(native).extension().string() == ".DBF" ? ".FPT"
                                                                                          : ".fpt");
  int fd = open(native.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return code.Error(e4create, "Cannot create table: " + path);
  bool ok = PWriteAll(fd, head.data(), head.size(), 0);
  close(fd);
  if (!ok) {
    std::filesystem::remove(native, ec);
    return code.Error(e4write, "Cannot write table: " + path);
  }
  if (hasMemo) {
    std::string error;
    if (int rc = TMemoFile::CreateFile(memoPath.string(), code.MemoBlockSize, error)) {
      std::filesystem::remove(native, ec);
      return code.Error(rc, error);
    }
  }
  return 0;
}

} // namespace

std::unique_ptr<Data4> Data4::Create(Code4 &code, const std::string &path,
                                     const std::vector<FieldDef> &defs) {
  if (defs.empty()) {
    code.Error(e4create, "No fields for table: " + path);
    return nullptr;
  }
  std::error_code ec;
  const std::string native = rtl::NativeFileName(path);
  if (code.Safety && std::filesystem::exists(native, ec)) {
    code.Error(e4create, "File already exists: " + path);
    return nullptr;
  }
  TDbfNewLayout layout;
  layout.fields = defs;
  // A FoxPro 2.6 table has no null flags and no backlink, knows only the
  // types it had and keeps memo block numbers as ten digits.
  layout.fox2 = code.Compatibility == 26;
  if (DbfCheckDefinition(code, path, layout) != 0 ||
      DbfWriteNew(code, path, native, DbfEncodeHeader(layout), layout.hasMemo) != 0)
    return nullptr;
  return Open(code, path);
}

int Data4::Close() {
  if (fd_ < 0)
    return 0;
  appending_ = false;
  int rc = FlushRecord();
  Unlock();
  index_.reset();
  close(fd_);
  fd_ = -1;
  memo_.reset();
  code_->Unregister(this);
  return rc < 0 ? rc : 0;
}

int Data4::Flush() {
  int rc = FlushRecord();
  if (rc == 0 && index_)
    rc = index_->Flush();
  return rc;
}

int Data4::SetProductionIndexFlag(bool on) {
  unsigned char flags = on ? (tableFlags_ | kDbfHasIndex) : (tableFlags_ & ~kDbfHasIndex);
  if (flags == tableFlags_ || fd_ < 0 || readOnly_)
    return 0;
  if (!PWriteAll(fd_, &flags, 1, kDbfHdrFlags))
    return Fail(e4write, "Cannot write table: " + path_);
  tableFlags_ = flags;
  return 0;
}

void Data4::SetIndex(std::unique_ptr<Index4> index) {
  index_ = std::move(index);
}

// ---------------------------------------------------------------------------
// Structure

Field4 *Data4::FieldJ(int j) {
  return (j >= 1 && j <= NumFields()) ? fields_[size_t(j - 1)].get() : nullptr;
}

int Data4::FieldNumber(std::string_view name) const {
  std::string_view n = TrimBlanks(name);
  for (size_t i = 0; i < fields_.size(); ++i)
    if (gbk::SameText(fields_[i]->name, n))
      return int(i + 1);
  return 0;
}

Field4 *Data4::Field(std::string_view name) {
  return FieldJ(FieldNumber(name));
}

// ---------------------------------------------------------------------------
// Header and records on disk

long Data4::ReadHeaderCount() {
  unsigned char b[4];
  if (fd_ >= 0 && PReadAll(fd_, b, 4, kDbfHdrCount)) {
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
  if (!exclusive_ && !fileLocked_)
    ReadHeaderCount();
  return recCount_;
}

int Data4::WriteHeaderCount(long count) {
  unsigned char b[kDbfHdrDate + kDbfStampSize];
  StampDateAndCount(b, count);
  if (!PWriteAll(fd_, b + kDbfHdrDate, kDbfStampSize, kDbfHdrDate))
    return Fail(e4write, "Cannot write table: " + path_);
  return 0;
}

int Data4::ReadRecord(long n) {
  if (!ReadRecordBytes(n)) {
    record_.assign(size_t(recordLen_), ' ');
    return Fail(e4read, "Cannot read record " + std::to_string(n) + " of " + path_);
  }
  // Only a write compares against the record as read.
  if (!readOnly_)
    diskRecord_ = record_;
  for (auto &p : memoPending_)
    p.reset();
  changed_ = false;
  return 0;
}

bool Data4::ReadRecordBytes(long n) {
  const size_t len = size_t(recordLen_);
  const auto at = [&](long recNo) {
    return int64_t(headerLen_) + int64_t(recNo - 1) * int64_t(len);
  };
  if (!readOnly_)
    return PReadAll(fd_, record_.data(), len, at(n));
  // A read-only table never changes its records itself, so while it steps
  // one read serves the next records too. Any other move (a jump, a
  // refresh) reads the record from disk. Records past the known count may
  // still be half written by an appender and are never read ahead.
  const bool forward = n == lastRead_ + 1, backward = n == lastRead_ - 1;
  lastRead_ = n;
  if (!forward && !backward)
    aheadCount_ = 0;
  if (n < aheadFirst_ || n >= aheadFirst_ + aheadCount_) {
    aheadCount_ = 0;
    const long span = std::max<long>(1, long(kReadAheadBytes / len));
    long first = n, last = n;
    if (forward)
      last = std::min(recCount_, n + span - 1);
    else if (backward && n <= recCount_)
      first = std::max<long>(1, n - span + 1);
    if (last <= first)
      return PReadAll(fd_, record_.data(), len, at(n));
    ahead_.resize(size_t(last - first + 1) * len);
    if (!PReadAll(fd_, ahead_.data(), ahead_.size(), at(first)))
      return PReadAll(fd_, record_.data(), len, at(n));
    aheadFirst_ = first;
    aheadCount_ = last - first + 1;
  }
  std::memcpy(record_.data(), ahead_.data() + size_t(n - aheadFirst_) * len, len);
  return true;
}

int Data4::ReadDeletedMark(long n, bool &deleted) {
  char mark = ' ';
  if (n < 1 || !PReadAll(fd_, &mark, 1, int64_t(headerLen_) + int64_t(n - 1) * recordLen_))
    return Fail(e4read, "Cannot read record " + std::to_string(n) + " of " + path_);
  deleted = mark == '*';
  return 0;
}

// ---------------------------------------------------------------------------
// Position

int Data4::Go(long n) {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  int rc = FlushRecord();
  if (rc < 0)
    return rc;
  appending_ = false;
  if (n < 1 || (n > recCount_ && n > RecCount()))
    return r4entry;
  if ((rc = ReadRecord(n)) != 0)
    return rc;
  recNo_ = n;
  eof_ = bof_ = false;
  return 0;
}

int Data4::GoEof() {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  int rc = FlushRecord();
  if (rc < 0)
    return rc;
  appending_ = false;
  recNo_ = RecCount() + 1;
  eof_ = true;
  Blank();
  changed_ = false;
  diskRecord_ = record_;
  return r4eof;
}

int Data4::SkipOver(int dir) {
  // Moves from the current record in dir until a record that is not deleted.
  while (code_->SkipDeleted && Deleted()) {
    long n = recNo_ + dir;
    if (n < 1 || n > RecCount())
      return dir > 0 ? r4eof : r4bof;
    if (int rc = ReadRecord(n))
      return rc;
    recNo_ = n;
  }
  return 0;
}

int Data4::Top() {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (index_ && index_->Selected())
    return index_->Top();
  if (RecCount() == 0) {
    GoEof();
    bof_ = true;
    return r4eof;
  }
  int rc = Go(1);
  if (rc != 0)
    return rc;
  rc = SkipOver(1);
  if (rc == r4eof) {
    GoEof();
    bof_ = true;
  }
  return rc;
}

int Data4::Bottom() {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (index_ && index_->Selected())
    return index_->Bottom();
  long count = RecCount();
  if (count == 0) {
    GoEof();
    bof_ = true;
    return r4eof;
  }
  int rc = Go(count);
  if (rc != 0)
    return rc;
  rc = SkipOver(-1);
  if (rc == r4bof) {
    GoEof();
    bof_ = true;
    return r4eof;
  }
  return rc;
}

int Data4::Skip(long n) {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (index_ && index_->Selected())
    return index_->Skip(n);
  int rc = FlushRecord();
  if (rc < 0)
    return rc;
  appending_ = false;
  if (recNo_ < 1)
    return Top() == r4eof ? r4eof : Skip(n);
  // Re-reading the header only when the move may pass the known end keeps
  // sequential reading to one read per record.
  long count = recNo_ + n > recCount_ ? RecCount() : recCount_;
  int dir = n >= 0 ? 1 : -1;
  long steps = n >= 0 ? n : -n;
  long pos = std::min(recNo_, count + 1);
  if (n == 0)
    return eof_ ? r4eof : 0;
  long loaded = 0; // the record record_ holds, when the loop read it
  for (long i = 0; i < steps; ++i) {
    long next = pos + dir;
    for (;;) {
      if (next > count && (count = RecCount()) < next) {
        GoEof();
        return r4eof;
      }
      if (next < 1) {
        // Stays on the first record reached, as xBase does at the top.
        if (pos >= 1 && pos <= count) {
          if ((rc = ReadRecord(pos)) != 0)
            return rc;
          recNo_ = pos;
          eof_ = false;
        }
        bof_ = true;
        return r4bof;
      }
      if (!code_->SkipDeleted)
        break;
      if ((rc = ReadRecord(next)) != 0)
        return rc;
      loaded = next;
      if (!Deleted())
        break;
      next += dir;
    }
    pos = next;
  }
  if (loaded != pos && (rc = ReadRecord(pos)) != 0)
    return rc;
  recNo_ = pos;
  eof_ = bof_ = false;
  return 0;
}

// ---------------------------------------------------------------------------
// Record buffer changes

int Data4::PrepareWrite(Field4 &) {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (readOnly_)
    return Fail(e4write, "Table is open read-only: " + path_);
  if (code_->LockEnforce && !appending_ && !exclusive_ && !fileLocked_ && recNo_ >= 1 &&
      recNo_ <= recCount_ && !IsRecordLocked(recNo_))
    return Fail(e4lock, "Lock Required.");
  return 0;
}

void Data4::SetNullBit(const Field4 &f, bool on) {
  if (f.nullBit < 0 || nullOffset_ < 0)
    return;
  auto &byte = reinterpret_cast<unsigned char &>(record_[size_t(nullOffset_ + f.nullBit / 8)]);
  unsigned char mask = (unsigned char)(1u << (f.nullBit % 8));
  byte = on ? (byte | mask) : (byte & ~mask);
}

bool Data4::IsNull(const Field4 &f) const {
  return IsNullIn(record_, f);
}

bool Data4::IsNullIn(std::string_view record, const Field4 &f) const {
  if (f.nullBit < 0 || nullOffset_ < 0 || size_t(nullOffset_ + f.nullBit / 8) >= record.size())
    return false;
  auto byte = static_cast<unsigned char>(record[size_t(nullOffset_ + f.nullBit / 8)]);
  return (byte >> (f.nullBit % 8)) & 1;
}

int Data4::Blank() {
  for (auto &f : fields_) {
    char fill = IsBinaryType(*f) ? '\0' : ' ';
    std::memset(record_.data() + f->offset, fill, size_t(f->len));
    if (f->memoSlot >= 0)
      memoPending_[size_t(f->memoSlot)].reset();
  }
  if (nullOffset_ >= 0)
    std::memset(record_.data() + nullOffset_, 0, size_t(nullLen_));
  record_[0] = ' ';
  changed_ = true;
  return 0;
}

int Data4::Delete() {
  return SetDeletedMark('*');
}

int Data4::Recall() {
  return SetDeletedMark(' ');
}

int Data4::SetDeletedMark(char mark) {
  if (int rc = PrepareWrite(*fields_[0]))
    return rc;
  if (eof_ && !appending_)
    return r4eof;
  if (record_[0] != mark) {
    record_[0] = mark;
    changed_ = true;
  }
  return 0;
}

uint32_t Data4::MemoBlock(const Field4 &f) const {
  const char *p = record_.data() + f.offset;
  if (f.memoAsText) {
    std::string_view t = TrimBlanks(std::string_view(p, size_t(f.len)));
    uint32_t v = 0;
    for (char c : t) {
      if (c < '0' || c > '9')
        return 0;
      v = v * 10 + uint32_t(c - '0');
    }
    return v;
  }
  return rtl::GetLE32(reinterpret_cast<const unsigned char *>(p));
}

void Data4::SetMemoBlock(const Field4 &f, uint32_t block) {
  char *p = record_.data() + f.offset;
  if (f.memoAsText) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%10u", block);
    if (block == 0)
      std::memset(p, ' ', 10);
    else
      std::memcpy(p, buf, 10);
  } else {
    rtl::PutLE32(reinterpret_cast<unsigned char *>(p), block);
  }
}

int Data4::AppendStart(bool useMemoEntries) {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (readOnly_)
    return Fail(e4write, "Table is open read-only: " + path_);
  if (!appending_) {
    int rc = FlushRecord();
    if (rc < 0)
      return rc;
  }
  for (auto &f : fields_) {
    if (f->memoSlot < 0)
      continue;
    auto &pending = memoPending_[size_t(f->memoSlot)];
    // The new record gets its own copy: sharing blocks would let an edit of
    // one record change the other.
    if (useMemoEntries && !pending && MemoBlock(*f) != 0 && !IsNull(*f))
      pending = MemoStr(*f);
    if (!useMemoEntries)
      pending.reset();
    SetMemoBlock(*f, 0);
  }
  record_[0] = ' ';
  appending_ = true;
  changed_ = true;
  return 0;
}

int Data4::StoreMemos() {
  for (auto &f : fields_) {
    if (f->memoSlot < 0 || !memoPending_[size_t(f->memoSlot)])
      continue;
    if (!memo_)
      return Fail(e4memoCorrupt, "Table has no memo file: " + path_);
    uint32_t block = 0;
    std::string error;
    int rc = memo_->Write(MemoBlock(*f), *memoPending_[size_t(f->memoSlot)], f->type == 'M', block,
                          *code_, error);
    if (rc != 0)
      return Fail(rc, error);
    SetMemoBlock(*f, block);
    memoPending_[size_t(f->memoSlot)].reset();
  }
  return 0;
}

int Data4::Append() {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (!appending_)
    return Fail(e4append, "Append without append start: " + path_);
  bool needLock = !exclusive_ && !fileLocked_ && !appendLocked_;
  if (needLock && LockBytes(fd_, kLockBase, 1, true, *code_, false) != 0) {
    Fail(e4lock, "Cannot lock table for append: " + path_);
    return r4locked;
  }
  auto release = [&] {
    if (needLock)
      UnlockBytes(fd_, kLockBase, 1);
  };
  long count = (exclusive_ || fileLocked_) ? recCount_ : ReadHeaderCount();
  long newRec = count + 1;
  // The index is marked before the record reaches the table and the lock
  // stays until the index holds it (see the opening comment).
  if (int rc = BeginChange()) {
    release();
    return rc;
  }
  for (IIndexHook *hook : hooks_) {
    int rc = hook->CheckWrite(*this, newRec, std::string_view(), record_);
    if (rc != 0) {
      EndChange();
      release();
      appending_ = false;
      changed_ = false;
      if (recNo_ >= 1 && recNo_ <= count)
        ReadRecord(recNo_);
      return rc < 0 ? Fail(rc, rc == e4unique ? "Duplicate key in unique tag: " + path_
                                              : code_->errorText)
                    : rc;
    }
  }
  int rc = StoreMemos();
  if (rc == 0) {
    std::string out = record_;
    out.push_back(char(kDbfEofMark));
    if (!PWriteAll(fd_, out.data(), out.size(), int64_t(headerLen_) + int64_t(count) * recordLen_))
      rc = Fail(e4write, "Cannot write table: " + path_);
    else
      rc = WriteHeaderCount(newRec);
  }
  if (rc != 0) {
    EndChange();
    release();
    return rc;
  }
  recCount_ = newRec;
  recNo_ = newRec;
  appending_ = changed_ = false;
  eof_ = bof_ = false;
  diskRecord_ = record_;
  for (IIndexHook *hook : hooks_)
    hook->RecordWritten(*this, newRec, std::string_view(), record_);
  EndChange();
  release();
  return 0;
}

int Data4::BeginChange() {
  for (size_t i = 0; i < hooks_.size(); ++i)
    if (int rc = hooks_[i]->ChangeStarting(*this)) {
      while (i-- > 0)
        hooks_[i]->ChangeEnded(*this);
      return rc;
    }
  return 0;
}

void Data4::EndChange() {
  for (size_t i = hooks_.size(); i-- > 0;)
    hooks_[i]->ChangeEnded(*this);
}

int Data4::FlushRecord() {
  if (!changed_ || fd_ < 0)
    return 0;
  if (appending_)
    return 0; // written by Append; moving away abandons it
  if (eof_ || recNo_ < 1 || recNo_ > recCount_) {
    changed_ = false;
    return 0;
  }
  return WriteRecord();
}

int Data4::WriteRecord() {
  if (readOnly_) {
    changed_ = false;
    return Fail(e4write, "Table is open read-only: " + path_);
  }
  bool tempLock = !exclusive_ && !fileLocked_ && !IsRecordLocked(recNo_);
  if (tempLock) {
    if (code_->LockEnforce || LockBytes(fd_, kLockBase - recNo_, 1, true, *code_, false) != 0) {
      // The change cannot be written; drop it and leave the error pending.
      ReadRecord(recNo_);
      return Fail(e4lock, "Lock Required.");
    }
  }
  // As in Append: the index is marked first, the lock held until it is done.
  int rc = BeginChange();
  bool started = rc == 0;
  for (size_t i = 0; started && i < hooks_.size() && rc == 0; ++i)
    rc = hooks_[i]->CheckWrite(*this, recNo_, diskRecord_, record_);
  if (rc == 0)
    rc = StoreMemos();
  if (rc == 0 && !PWriteAll(fd_, record_.data(), record_.size(),
                            int64_t(headerLen_) + int64_t(recNo_ - 1) * recordLen_))
    rc = Fail(e4write, "Cannot write table: " + path_);
  if (rc == 0) {
    std::string old = std::move(diskRecord_);
    diskRecord_ = record_;
    changed_ = false;
    for (IIndexHook *hook : hooks_)
      hook->RecordWritten(*this, recNo_, old, record_);
  }
  if (started)
    EndChange();
  if (tempLock)
    UnlockBytes(fd_, kLockBase - recNo_, 1);
  if (rc != 0) {
    ReadRecord(recNo_);
    return rc < 0 ? Fail(rc, rc == e4unique ? "Duplicate key in unique tag: " + path_
                                            : code_->errorText)
                  : rc;
  }
  return 0;
}

int Data4::Refresh() {
  appending_ = false;
  changed_ = false;
  if (recNo_ >= 1 && recNo_ <= RecCount() && !eof_)
    return ReadRecord(recNo_);
  return 0;
}

// ---------------------------------------------------------------------------
// Pack and zap

int Data4::Pack() {
  if (fd_ >= 0 && !readOnly_) {
    if (int rc = FlushRecord(); rc < 0)
      return rc;
  }
  return Rewrite(true);
}

int Data4::Zap() {
  changed_ = false;
  return Rewrite(false);
}

int Data4::Rewrite(bool keepRecords) {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (readOnly_)
    return Fail(e4write, "Table is open read-only: " + path_);
  appending_ = false;
  if (LockForRewrite() != 0)
    return Fail(e4lock,
                std::string("Cannot lock table for ") + (keepRecords ? "pack: " : "zap: ") + path_);
  // The packed table, its memo file and its index are built beside the old
  // ones and swapped in together (swap_file.h).
  std::vector<TSwapTarget> files{{'T', native_}};
  if (memo_)
    files.push_back(TSwapTarget{'M', memoPath_});
  const std::string freshTable = TFileSwap::NewPath(native_);
  std::string error;
  long count = ReadHeaderCount(), kept = 0;
  std::unique_ptr<TMemoFile> fresh;
  int rc = 0;
  if (memo_) {
    const std::string freshMemo = TFileSwap::NewPath(memoPath_);
    if ((rc = TMemoFile::CreateFile(freshMemo, memo_->BlockSize(), error)) == 0) {
      fresh = std::make_unique<TMemoFile>();
      rc = fresh->Open(freshMemo, false, error);
    }
    if (rc != 0)
      Fail(rc, error);
  }
  int out = rc == 0 ? open(freshTable.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666) : -1;
  if (rc == 0 && out < 0)
    rc = Fail(e4create, "Cannot create table: " + freshTable);
  std::string head(size_t(headerLen_), '\0');
  if (rc == 0 && !PReadAll(fd_, head.data(), head.size(), 0))
    rc = Fail(e4read, "Cannot read table: " + path_);
  // Records are read and written in large blocks; memo values are copied
  // into the fresh memo file and the records point at their new blocks.
  const long chunk = std::max(1L, (1L << 20) / recordLen_);
  std::string in, keptRecords;
  const std::string saved = record_;
  for (long first = 1; keepRecords && rc == 0 && first <= count; first += chunk) {
    long n = std::min(chunk, count - first + 1);
    in.resize(size_t(n) * size_t(recordLen_));
    if (!PReadAll(fd_, in.data(), in.size(), int64_t(headerLen_) + (first - 1) * recordLen_)) {
      rc = Fail(e4read, "Cannot read table: " + path_);
      break;
    }
    keptRecords.clear();
    for (long i = 0; i < n && rc == 0; ++i) {
      record_.assign(in, size_t(i) * size_t(recordLen_), size_t(recordLen_));
      if (Deleted())
        continue;
      for (auto &f : fields_) {
        if (f->memoSlot < 0 || MemoBlock(*f) == 0)
          continue;
        std::string value;
        memo_->Read(MemoBlock(*f), value, error); // unreadable values become empty
        uint32_t block = 0;
        if ((rc = fresh->Write(0, value, f->type == 'M', block, *code_, error)) != 0) {
          Fail(rc, error);
          break;
        }
        SetMemoBlock(*f, block);
      }
      keptRecords += record_;
    }
    if (rc == 0 && !PWriteAll(out, keptRecords.data(), keptRecords.size(),
                              int64_t(headerLen_) + kept * recordLen_))
      rc = Fail(e4write, "Cannot write table: " + freshTable);
    kept += long(keptRecords.size()) / recordLen_;
  }
  record_ = saved;
  if (rc == 0) {
    StampDateAndCount(reinterpret_cast<unsigned char *>(head.data()), kept);
    char eofMark = char(kDbfEofMark);
    if (!PWriteAll(out, head.data(), head.size(), 0) ||
        !PWriteAll(out, &eofMark, 1, int64_t(headerLen_) + int64_t(kept) * recordLen_))
      rc = Fail(e4write, "Cannot write table: " + freshTable);
  }
  if (out >= 0)
    close(out);
  fresh.reset();
  for (size_t i = 0; rc == 0 && i < files.size(); ++i)
    if ((rc = TFileSwap::SyncNew(files[i].native, error)) != 0)
      Fail(rc, error);
  for (size_t i = 0; rc == 0 && i < hooks_.size(); ++i)
    rc = hooks_[i]->BuildBeside(*this, freshTable, kept, files);
  if (rc == 0 && (rc = TFileSwap::Commit(native_, files, error)) != 0)
    Fail(rc, error);
  if (rc != 0) {
    TFileSwap::Discard(files);
    UnlockAfterRewrite();
    return rc;
  }
  // Committed: a stop from here on is finished by the next opener.
  if ((rc = TFileSwap::Finish(native_, error)) != 0) {
    UnlockAfterRewrite();
    return Fail(rc, error);
  }
  recCount_ = kept;
  UnlockAfterRewrite();
  for (IIndexHook *hook : hooks_) {
    if (keepRecords)
      hook->TablePacked(*this);
    else
      hook->TableZapped(*this);
  }
  Top();
  return 0;
}

// ---------------------------------------------------------------------------
// Locks

int Data4::BeforeNewLock() {
  switch (code_->AutoUnlock) {
  case TAutoUnlock::auAll:
    code_->UnlockAll();
    break;
  case TAutoUnlock::auData:
    Unlock();
    break;
  case TAutoUnlock::auNone:
    break;
  }
  return 0;
}

bool Data4::IsRecordLocked(long n) const {
  return exclusive_ || fileLocked_ || lockedRecords_.count(n) > 0;
}

int Data4::LockRecord(long n) {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (IsRecordLocked(n))
    return 0;
  BeforeNewLock();
  if (LockBytes(fd_, kLockBase - n, 1, true, *code_, false) != 0)
    return r4locked;
  lockedRecords_.insert(n);
  return 0;
}

int Data4::LockAll() {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (exclusive_ || fileLocked_)
    return 0;
  BeforeNewLock();
  if (LockBytes(fd_, kFileLockStart, kFileLockLen, true, *code_, false) != 0)
    return r4locked;
  fileLocked_ = true;
  ReadHeaderCount();
  return 0;
}

int Data4::LockAppend() {
  if (fd_ < 0)
    return Fail(e4parm, "Table is not open");
  if (exclusive_ || fileLocked_ || appendLocked_)
    return 0;
  if (LockBytes(fd_, kLockBase, 1, true, *code_, false) != 0)
    return r4locked;
  appendLocked_ = true;
  return 0;
}

int Data4::Unlock() {
  if (fd_ < 0)
    return 0;
  int rc = FlushRecord();
  // A locked batch's index changes are written while the lock still keeps
  // an opener from taking the index's mark for a dead writer's.
  if (index_ && !exclusive_ && index_->Flush() < 0 && rc == 0)
    rc = code_->errorCode;
  for (long n : lockedRecords_)
    UnlockBytes(fd_, kLockBase - n, 1);
  lockedRecords_.clear();
  if (fileLocked_)
    UnlockBytes(fd_, kFileLockStart, kFileLockLen);
  else if (appendLocked_)
    UnlockBytes(fd_, kLockBase, 1);
  fileLocked_ = appendLocked_ = false;
  return rc < 0 ? rc : 0;
}

int Data4::LockForRewrite() {
  if (rewriteDepth_ == 0 && !exclusive_ && !fileLocked_) {
    if (LockBytes(fd_, kFileLockStart, kFileLockLen, true, *code_, false) != 0)
      return r4locked;
    rewriteLocked_ = true;
  }
  ++rewriteDepth_;
  return 0;
}

void Data4::UnlockAfterRewrite() {
  if (--rewriteDepth_ == 0 && rewriteLocked_) {
    UnlockBytes(fd_, kFileLockStart, kFileLockLen);
    rewriteLocked_ = false;
  }
}

bool Data4::TableLockedElsewhere() const {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kFileLockStart;
  fl.l_len = kFileLockLen;
  return fcntl(fd_, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
}

int Data4::FinishSwap() {
  if (readOnly_)
    return Fail(e4open, "Table was left half rebuilt by a program that stopped; open it for "
                        "writing to finish: " +
                            path_);
  if (LockForRewrite() != 0)
    return Fail(e4open, "Table is in use by another program: " + path_);
  // The program that wrote the journal may have finished meanwhile.
  std::string error;
  int rc = TFileSwap::Pending(native_) ? TFileSwap::Finish(native_, error) : 0;
  UnlockAfterRewrite();
  return rc != 0 ? Fail(rc, error) : 0;
}

void Data4::DropUnfinishedRewrite() {
  // Only when no pack is running: a live one holds the file lock.
  const bool lock = !exclusive_;
  if (lock && LockBytes(fd_, kFileLockStart, kFileLockLen, true, *code_, true) != 0)
    return;
  std::vector<TSwapTarget> files{{'T', native_},
                                 {'I', rtl::NativeFileName(Index4::ProductionPath(*this))}};
  if (memo_)
    files.push_back(TSwapTarget{'M', memoPath_});
  TFileSwap::Discard(files);
  if (lock)
    UnlockBytes(fd_, kFileLockStart, kFileLockLen);
}

void Data4::AddIndexHook(IIndexHook *hook) {
  hooks_.push_back(hook);
}

void Data4::RemoveIndexHook(IIndexHook *hook) {
  hooks_.erase(std::remove(hooks_.begin(), hooks_.end(), hook), hooks_.end());
}

// ---------------------------------------------------------------------------
// Field values

std::string_view Data4::Raw(const Field4 &f) const {
  return std::string_view(record_.data() + f.offset, size_t(f.len));
}

int Data4::AssignNull(Field4 &f) {
  if (int rc = PrepareWrite(f))
    return rc;
  std::memset(record_.data() + f.offset, IsBinaryType(f) ? '\0' : ' ', size_t(f.len));
  if (f.memoSlot >= 0)
    memoPending_[size_t(f.memoSlot)].reset();
  SetNullBit(f, true);
  changed_ = true;
  return 0;
}

int Data4::AssignBytes(Field4 &f, std::string_view bytes) {
  if (f.IsMemo())
    return MemoAssign(f, bytes);
  if (int rc = PrepareWrite(f))
    return rc;
  // A text cut inside a double-byte character would keep a lone lead byte,
  // which other readers refuse to decode: it ends with a blank instead.
  if (f.type == 'C' && bytes.size() > size_t(f.len))
    bytes = gbk::Cut(bytes, size_t(f.len));
  char *p = record_.data() + f.offset;
  size_t n = std::min(bytes.size(), size_t(f.len));
  std::memcpy(p, bytes.data(), n);
  std::memset(p + n, IsBinaryType(f) ? '\0' : ' ', size_t(f.len) - n);
  SetNullBit(f, false);
  changed_ = true;
  return 0;
}

int Data4::AssignText(Field4 &f, std::string_view text) {
  switch (f.type) {
  case 'M':
  case 'G':
  case 'X':
    return MemoAssign(f, text);
  case 'N':
  case 'F': {
    std::string_view t = TrimBlanks(text);
    if (t.size() > size_t(f.len))
      return AssignBytes(f, std::string(size_t(f.len), '*'));
    std::string s(size_t(f.len) - t.size(), ' ');
    s.append(t);
    return AssignBytes(f, s);
  }
  case 'B':
    return AssignDouble(f, TextToDouble(text));
  case 'Y':
    return StoredForm(f, text) ? AssignBytes(f, text) : AssignDouble(f, TextToDouble(text));
  case 'I':
    return AssignLong(f, long(TextToDouble(text)));
  case 'T':
    return StoredForm(f, text) ? AssignBytes(f, text) : AssignDateTime(f, text);
  default:
    return AssignBytes(f, text);
  }
}

int Data4::AssignDouble(Field4 &f, double v) {
  char buf[400];
  switch (f.type) {
  case 'N':
  case 'F': {
    // A value that does not fit the width shows as asterisks, as in FoxPro.
    if (!FormatFixed(v, f.len, f.dec, buf))
      std::memset(buf, '*', size_t(f.len));
    return AssignBytes(f, std::string_view(buf, size_t(f.len)));
  }
  case 'B': {
    unsigned char b[8];
    rtl::PutLEDouble(b, v);
    return AssignBytes(f, std::string_view(reinterpret_cast<char *>(b), 8));
  }
  case 'Y': {
    double scaled = std::round(v * 10000.0);
    int64_t y = std::isfinite(scaled) && std::fabs(scaled) < 9.2e18 ? int64_t(scaled) : 0;
    unsigned char b[8];
    rtl::PutLE64(b, uint64_t(y));
    return AssignBytes(f, std::string_view(reinterpret_cast<char *>(b), 8));
  }
  case 'I':
    return AssignLong(f, std::isfinite(v) ? long(std::clamp(v, -2147483648.0, 2147483647.0)) : 0);
  case 'L':
    return AssignBytes(f, v != 0 ? "T" : "F");
  default:
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return AssignText(f, buf);
  }
}

int Data4::AssignLong(Field4 &f, long v) {
  if (f.type == 'I') {
    int32_t i = int32_t(std::clamp<long>(v, INT32_MIN, INT32_MAX));
    unsigned char b[4];
    rtl::PutLE32(b, uint32_t(i));
    return AssignBytes(f, std::string_view(reinterpret_cast<char *>(b), 4));
  }
  if (f.type == 'C' || f.type == 'Z' || f.type == 'D')
    return AssignBytes(f, std::to_string(v));
  return AssignDouble(f, double(v));
}

int Data4::AssignDateTime(Field4 &f, std::string_view text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  bool ok = ParseDigits(text, 0, 4, y) && ParseDigits(text, 4, 2, mo) &&
            ParseDigits(text, 6, 2, d) && ValidDate(y, mo, d);
  if (ok && text.size() > 8) {
    ok = ParseDigits(text, 8, 2, h) && ParseDigits(text, 11, 2, mi) &&
         ParseDigits(text, 14, 2, s) && h < 24 && mi < 60 && s < 60;
    if (ok && text.size() >= 20)
      ParseDigits(text, 17, 3, ms);
  }
  if (f.type == 'T') {
    if (!ok)
      return AssignBytes(f, std::string(8, '\0'));
    unsigned char b[8];
    rtl::PutLE32(b, uint32_t(expr4::JulianDay(y, mo, d)));
    rtl::PutLE32(b + 4, uint32_t(((h * 60 + mi) * 60 + s) * 1000 + ms));
    return AssignBytes(f, std::string_view(reinterpret_cast<char *>(b), 8));
  }
  if (f.type == 'D')
    return AssignBytes(f, ok ? text.substr(0, 8) : std::string_view());
  return AssignText(f, text);
}

double Data4::AsDouble(const Field4 &f) const {
  const auto *p = reinterpret_cast<const unsigned char *>(record_.data() + f.offset);
  switch (f.type) {
  case 'B':
    return rtl::GetLEDouble(p);
  case 'I':
    return double(int32_t(rtl::GetLE32(p)));
  case 'Y':
    return double(int64_t(rtl::GetLE64(p))) / 10000.0;
  case 'L':
    return AsTrue(f) ? 1 : 0;
  case 'M':
  case 'G':
  case 'X':
  case 'T':
    return 0;
  default:
    return TextToDouble(Raw(f));
  }
}

long Data4::AsLong(const Field4 &f) const {
  if (f.type == 'I')
    return long(
        int32_t(rtl::GetLE32(reinterpret_cast<const unsigned char *>(record_.data() + f.offset))));
  double v = AsDouble(f);
  if (!std::isfinite(v))
    return 0;
  return long(std::clamp(v, -9.2e18, 9.2e18));
}

bool Data4::AsTrue(const Field4 &f) const {
  if (f.type == 'L') {
    char c = record_[size_t(f.offset)];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
  }
  return AsDouble(f) != 0;
}

std::string Data4::AsDateTime(const Field4 &f) const {
  char buf[32];
  if (f.type == 'T') {
    const auto *p = reinterpret_cast<const unsigned char *>(record_.data() + f.offset);
    long jd = long(rtl::GetLE32(p));
    uint32_t ms = rtl::GetLE32(p + 4);
    if (jd <= 0 || ms >= 86400000u)
      return std::string();
    int y, m, d;
    expr4::FromJulianDay(jd, y, m, d);
    uint32_t secs = ms / 1000;
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02u:%02u:%02u", y, m, d, secs / 3600,
                  (secs / 60) % 60, secs % 60);
    return buf;
  }
  std::string_view t = Raw(f);
  int y, m, d;
  if (ParseDigits(t, 0, 4, y) && ParseDigits(t, 4, 2, m) && ParseDigits(t, 6, 2, d) &&
      ValidDate(y, m, d))
    return std::string(t.substr(0, 8)) + "00:00:00";
  return std::string();
}

int Data4::MemoAssign(Field4 &f, std::string_view bytes) {
  if (f.memoSlot < 0)
    return AssignBytes(f, bytes);
  if (int rc = PrepareWrite(f))
    return rc;
  memoPending_[size_t(f.memoSlot)] = std::string(bytes);
  SetNullBit(f, false);
  changed_ = true;
  return 0;
}

std::string Data4::MemoStr(const Field4 &f) {
  if (f.memoSlot < 0)
    return std::string(Raw(f));
  if (const auto &p = memoPending_[size_t(f.memoSlot)])
    return *p;
  uint32_t block = MemoBlock(f);
  if (block == 0 || !memo_)
    return std::string();
  std::string out, error;
  if (int rc = memo_->Read(block, out, error))
    Fail(rc, error);
  return out;
}

long Data4::MemoLen(const Field4 &f) {
  if (f.memoSlot < 0)
    return f.len;
  if (const auto &p = memoPending_[size_t(f.memoSlot)])
    return long(p->size());
  uint32_t block = MemoBlock(f);
  if (block == 0 || !memo_)
    return 0;
  long len = 0;
  std::string error;
  if (int rc = memo_->Length(block, len, error))
    Fail(rc, error);
  return len;
}

} // namespace xbase
