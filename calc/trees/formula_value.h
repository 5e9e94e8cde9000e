// Typed value of formula trees: one type letter, one meaningful field for
// that letter, a null flag, and the conversions every tree function and
// operator reads its arguments through. Setters store one field and never
// touch the type letter or the null flag; the owner sets those.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace calc {

class TValue {
public:
  virtual ~TValue() = default;

  char ValueType = 0; // C M D T I N L, "*" for not yet typed, 0 for none
  bool BoolValue = false;
  double NumberValue = 0.0; // types I and N; integers are stored as floats
  double DateValue = 0.0;   // types D and T: days since 1899-12-30, time as fraction
  std::string TextValue;    // types C and M
  bool IsNull = false;      // a null value keeps its type letter

  virtual std::string AsText() const;
  virtual std::int32_t AsInteger() const;
  virtual double AsFloat() const;
  virtual double AsDate() const;
  virtual bool AsBoolean() const;

  void SetBoolean(bool v) { BoolValue = v; }
  void SetDate(double v) { DateValue = v; }
  void SetNumber(double v) { NumberValue = v; }
  void SetInteger(std::int64_t v) { SetNumber(static_cast<double>(v)); }
  void SetText(std::string v) { TextValue = std::move(v); }
  void SetValueType(char letter) { ValueType = letter; }

  void Assign(const TValue &other);
  bool HasValue() const { return !IsNull; }
  double MinWith(double x) const;
  double MaxWith(double x) const;
};

// 0 when the two are closer than 0.0001, else 1 or -1.
int CompareFloats(double a, double b);

// Orders two values by the rules of the first value's type letter; raises
// rtl::Exception for a first value whose letter none of the rules covers.
int CompareValues(const TValue &a, const TValue &b);

// The calendar date of a day serial's date part; serials outside years
// 1..9999 show the nearest end.
void DecodeDaySerial(double serial, int &year, int &month, int &day);
// Day serial of a calendar date; false when the date does not exist.
bool EncodeDaySerial(int year, int month, int day, double &serial);

} // namespace calc
