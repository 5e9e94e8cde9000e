#include "calc/trees/formula_value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/gbk/gbk.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"

namespace calc {

namespace {

// Truncates toward zero; values beyond the 64-bit range saturate and NaN
// gives 0, so no conversion is ever undefined.
std::int64_t ValueTruncToInt64(double x) {
  if (std::isnan(x))
    return 0;
  if (x >= 9223372036854775807.0)
    return INT64_MAX;
  if (x <= -9223372036854775808.0)
    return INT64_MIN;
  return static_cast<std::int64_t>(x);
}

// The 32-bit integer keeps the low bits of the 64-bit one, as a plain
// integer assignment would.
std::int32_t ValueToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(v);
}

std::string ValueNumberText(double x) {
  std::string s = rtl::FloatToGeneralText(x, 18);
  if (s.find_first_of("eE") != std::string::npos)
    s = rtl::FloatToFixedText(x, 18);
  return s;
}

} // namespace

void DecodeDaySerial(double serial, int &year, int &month, int &day) {
  // Outside the calendar (a damaged value) the nearest end stands in, so
  // that showing a date never fails.
  constexpr double kFirstDay = -693593.0; // 0001-01-01
  constexpr double kLastDay = 2958465.0;  // 9999-12-31
  if (std::isnan(serial))
    serial = 0;
  rtl::DecodeDate(std::clamp(serial, kFirstDay, kLastDay), year, month, day);
}

bool EncodeDaySerial(int year, int month, int day, double &serial) {
  return rtl::TryEncodeDate(year, month, day, serial);
}

std::string TValue::AsText() const {
  if (IsNull)
    return {};
  switch (ValueType) {
  case 'C':
  case 'M':
    return TextValue;
  case 'D':
  case 'T': {
    int y, m, d;
    DecodeDaySerial(DateValue, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "#%.4d-%.2d-%.2d#", y, m, d);
    return buf;
  }
  case 'I':
    return std::to_string(ValueTruncToInt64(NumberValue));
  case 'N':
    return ValueNumberText(NumberValue);
  case 'L':
    return BoolValue ? "T" : "F";
  default:
    return {};
  }
}

std::int32_t TValue::AsInteger() const {
  if (IsNull)
    return 0;
  switch (ValueType) {
  case 'C':
  case 'M': {
    double v = 0;
    if (!rtl::TryStrToFloat(TextValue, v))
      return 0;
    return ValueToInt32(ValueTruncToInt64(std::nearbyint(v))); // halves to the even neighbour
  }
  case 'D':
  case 'T':
    return ValueToInt32(ValueTruncToInt64(DateValue));
  case 'I':
  case 'N':
    return ValueToInt32(ValueTruncToInt64(NumberValue));
  case 'L':
    return BoolValue ? 1 : 0;
  default:
    return 0;
  }
}

double TValue::AsFloat() const {
  if (IsNull)
    return 0.0;
  switch (ValueType) {
  case 'D':
  case 'T':
    return DateValue;
  case 'I':
  case 'N':
    return NumberValue;
  case 'L':
    return BoolValue ? 1.0 : 0.0;
  default: { // C, M and untyped values read their text
    double v = 0;
    return rtl::TryStrToFloat(TextValue, v) ? v : 0.0;
  }
  }
}

double TValue::AsDate() const {
  return DateValue;
}

bool TValue::AsBoolean() const {
  return IsNull ? false : BoolValue;
}

void TValue::Assign(const TValue &other) {
  IsNull = other.IsNull;
  ValueType = other.ValueType;
  if (other.IsNull)
    return;
  switch (other.ValueType) {
  case 'C':
  case 'M':
    TextValue = other.TextValue;
    break;
  case 'D':
  case 'T':
    DateValue = other.DateValue;
    break;
  case 'I':
  case 'N':
    NumberValue = other.NumberValue;
    break;
  case 'L':
    BoolValue = other.BoolValue;
    break;
  default:
    break;
  }
}

double TValue::MinWith(double x) const {
  return HasValue() ? std::min(x, AsFloat()) : x;
}

double TValue::MaxWith(double x) const {
  return HasValue() ? std::max(x, AsFloat()) : x;
}

int CompareFloats(double a, double b) {
  if (std::fabs(a - b) < 0.0001)
    return 0;
  return a > b ? 1 : -1;
}

int CompareValues(const TValue &a, const TValue &b) {
  switch (a.ValueType) {
  case 'C':
  case 'M': {
    std::string x = a.AsText(), y = b.AsText();
    std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (x[i] != y[i])
        return int(static_cast<unsigned char>(x[i])) - int(static_cast<unsigned char>(y[i]));
    }
    return int(x.size()) - int(y.size());
  }
  case 'D':
  case 'T': {
    double x = a.AsDate(), y = b.AsDate();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  case 'I':
  case 'N':
    return CompareFloats(a.AsFloat(), b.AsFloat());
  case 'L':
    return gbk::CompareText(a.AsText(), b.AsText());
  default: {
    std::string letter = a.ValueType ? std::string(1, a.ValueType) : std::string();
    throw rtl::Exception("compare not surported type \"" + letter + "\"!");
  }
  }
}

} // namespace calc
