// Field values: the record buffer's bytes to and from texts, numbers and
// dates by field type, and the null flags.
#include "platform/rtl/system_path.h"
#include "platform/xbase/data4.h"
#include "platform/xbase/data4_detail.h"

#include "platform/gbk/gbk.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/number_text.h"
#include "platform/xbase/expr4.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace xbase {

using namespace xbase::data4_detail;

namespace {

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
  return rtl::LeadingFloat(s);
}

// Formats v with dec decimals right-aligned in width; false when it does
// not fit. Values whose scaled form is near a half are written from their
// exact decimal value.
bool FormatFixed(double v, int width, int dec, char *out) {
  static const double kScale[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  if (!std::isfinite(v))
    return false;
  double scaled = std::fabs(v) * kScale[std::clamp(dec, 0, 18)];
  double frac = scaled - std::floor(scaled);
  char buf[400];
  int n;
  // Exact halves round away from zero, as STR() and the xBase rule do;
  // near-halves are rounded from the exact binary value.
  if (dec <= 18 && scaled < 9e15 && (std::fabs(frac - 0.5) > 1e-6 || frac == 0.5)) {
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
    const std::string text = rtl::FloatToFixedText(v, dec);
    if (text.size() > size_t(width))
      return false;
    n = int(text.size());
    std::memcpy(buf, text.data(), text.size());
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

} // namespace

Field4 *Data4::FieldJ(int j) {
  return (j >= 1 && j <= NumFields()) ? fields_[size_t(j - 1)].get() : nullptr;
}

int Data4::FieldNumber(std::string_view name) const {
  // Names are looked up for every cell a calculation reads or writes: by
  // their upper-case form, not by a walk over the fields.
  const std::string_view trimmed = TrimBlanks(name);
  const bool upper =
      std::none_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  auto found = upper ? fieldIndex_.find(trimmed) : fieldIndex_.find(gbk::UpperCase(trimmed));
  return found == fieldIndex_.end() ? 0 : found->second;
}

Field4 *Data4::Field(std::string_view name) {
  return FieldJ(FieldNumber(name));
}

void Data4::SetNullBit(const Field4 &f, bool on) {
  if (f.nullBit < 0 || nullOffset_ < 0)
    return;
  auto &byte = reinterpret_cast<unsigned char &>(record_[size_t(nullOffset_ + f.nullBit / 8)]);
  unsigned char mask = (unsigned char)(1u << (f.nullBit % 8));
  byte = on ? (byte | mask) : (byte & ~mask);
}

int Data4::AssignNull(Field4 &f) {
  if (int rc = WriteReady(f))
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
  if (int rc = WriteReady(f))
    return rc;
  // A text cut inside a double-byte character would keep a lone lead byte,
  // which other readers refuse to decode: it ends with a blank instead.
  if (f.type == 'C' && bytes.size() > size_t(f.len))
    bytes = gbk::Cut(bytes, size_t(f.len));
  char *p = record_.data() + f.offset;
  size_t n = std::min(bytes.size(), size_t(f.len));
  const char fill = IsBinaryType(f) ? '\0' : ' ';
  // The same bytes leave the record unchanged, so storing a value that did
  // not change writes nothing. A record being appended is written whole
  // whatever its fields hold (it is marked changed from its start).
  if (!appending_ && !IsNull(f) && std::memcmp(p, bytes.data(), n) == 0 &&
      std::all_of(p + n, p + f.len, [fill](char c) { return c == fill; }))
    return 0;
  std::memcpy(p, bytes.data(), n);
  if (n < size_t(f.len))
    std::memset(p + n, fill, size_t(f.len) - n);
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
    // Right-aligned in the field's width, straight into the record (as
    // AssignBytes would store the aligned bytes: calculations store many).
    if (int rc = WriteReady(f))
      return rc;
    char *p = record_.data() + f.offset;
    const size_t pad = size_t(f.len) - t.size();
    if (!appending_ && !IsNull(f) && std::memcmp(p + pad, t.data(), t.size()) == 0 &&
        std::all_of(p, p + pad, [](char c) { return c == ' '; }))
      return 0;
    std::memset(p, ' ', pad);
    std::memcpy(p + pad, t.data(), t.size());
    SetNullBit(f, false);
    changed_ = true;
    return 0;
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

int Data4::AssignDigits(Field4 &f, bool negative, std::string_view whole, std::string_view places) {
  const size_t dec = size_t(std::max(f.dec, 0));
  if ((f.type != 'N' && f.type != 'F') || places.size() > dec) {
    std::string text = negative ? "-" : "";
    text.append(whole);
    if (dec > 0)
      text.append(".").append(places).append(dec - places.size(), '0');
    return AssignText(f, text);
  }
  const size_t len = size_t(f.len);
  const size_t n = (negative ? 1 : 0) + whole.size() + (dec > 0 ? 1 + dec : 0);
  if (n > len)
    return AssignBytes(f, std::string(len, '*'));
  if (int rc = WriteReady(f))
    return rc;
  // Compared and written piece by piece in the record itself: blanks, the
  // sign, the whole digits, the point, the places and their zeros.
  char *p = record_.data() + f.offset;
  const size_t pad = len - n, zeros = dec - places.size();
  char *at = p + pad;
  const auto zero = [](char c) { return c == '0'; };
  if (!appending_ && !IsNull(f) && std::all_of(p, at, [](char c) { return c == ' '; }) &&
      (!negative || *at++ == '-') && std::memcmp(at, whole.data(), whole.size()) == 0 &&
      (dec == 0 || (at[whole.size()] == '.' &&
                    std::memcmp(at + whole.size() + 1, places.data(), places.size()) == 0 &&
                    std::all_of(p + len - zeros, p + len, zero))))
    return 0;
  std::memset(p, ' ', pad);
  at = p + pad;
  if (negative)
    *at++ = '-';
  std::memcpy(at, whole.data(), whole.size());
  at += whole.size();
  if (dec > 0) {
    *at++ = '.';
    std::memcpy(at, places.data(), places.size());
    std::memset(at + places.size(), '0', zeros);
  }
  SetNullBit(f, false);
  changed_ = true;
  return 0;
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
    return AssignText(f, rtl::FloatToGeneralText(v, 15));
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

int Data4::AssignRun(Field4 *const *fields, size_t count, std::string_view bytes) {
  if (count == 0)
    return bytes.empty()
               ? 0
               : Fail(e4parm, "A run of fields without fields: " + rtl::ShownSystemPath(path_));
  FieldRun4 run;
  if (int rc = PrepareRun(fields, count, run))
    return rc;
  return AssignRun(run, bytes);
}

int Data4::PrepareRun(const Field4 *const *fields, size_t count, FieldRun4 &run) {
  if (count == 0)
    return Fail(e4parm, "A run of fields without fields: " + rtl::ShownSystemPath(path_));
  const size_t start = size_t(fields[0]->offset);
  size_t end = start;
  run.nullMasks.clear();
  run.fieldNulls.assign(count, {0, 0});
  for (size_t k = 0; k < count; ++k) {
    const Field4 &f = *fields[k];
    if (f.data != this || f.IsMemo() || size_t(f.offset) != end)
      return Fail(e4parm,
                  "The fields of a run do not follow each other: " + rtl::ShownSystemPath(path_));
    end += size_t(f.len);
    if (f.nullBit < 0 || nullOffset_ < 0)
      continue;
    const size_t at = size_t(nullOffset_ + f.nullBit / 8);
    const auto mask = static_cast<unsigned char>(1u << (f.nullBit % 8));
    run.fieldNulls[k] = {at, mask};
    if (!run.nullMasks.empty() && run.nullMasks.back().first == at)
      run.nullMasks.back().second |= mask;
    else
      run.nullMasks.emplace_back(at, mask);
  }
  if (end > record_.size())
    return Fail(e4parm, "A run's bytes do not cover its fields: " + rtl::ShownSystemPath(path_));
  run.data = this;
  run.start = start;
  run.length = end - start;
  return 0;
}

bool Data4::AnyNull(const FieldRun4 &run) const {
  for (const auto &[at, mask] : run.nullMasks)
    if (at < record_.size() && (static_cast<unsigned char>(record_[at]) & mask) != 0)
      return true;
  return false;
}

int Data4::AssignRun(const FieldRun4 &run, std::string_view bytes) {
  if (run.data != this || run.start + run.length > record_.size())
    return Fail(e4parm, "A run of fields of another table: " + rtl::ShownSystemPath(path_));
  if (run.length != bytes.size())
    return Fail(e4parm, "A run's bytes do not cover its fields: " + rtl::ShownSystemPath(path_));
  if (int rc = PrepareWrite(*fields_[0]))
    return rc;
  char *p = record_.data() + run.start;
  // The same bytes leave the record unchanged, as AssignBytes leaves them
  // (a record being appended is written whole anyway).
  if (!appending_ && std::memcmp(p, bytes.data(), bytes.size()) == 0 && !AnyNull(run))
    return 0;
  std::memcpy(p, bytes.data(), bytes.size());
  for (const auto &[at, mask] : run.nullMasks)
    if (at < record_.size())
      record_[at] = static_cast<char>(static_cast<unsigned char>(record_[at]) & ~mask);
  changed_ = true;
  return 0;
}

} // namespace xbase
