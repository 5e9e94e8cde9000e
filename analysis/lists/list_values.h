// The statistics of list analyses: one accumulator per sheet column, fed
// record by record from a buffer of the column values, for the totals row
// and for every group subtotal.
//
// Methods by code: 0 sum, 1 mean, 2 count (every added value counts, zero
// included), 3 maximum, 4 minimum, 5 mean absolute deviation, 6 population
// variance (divided by n), 7 population standard deviation, 8 percentage
// 100 * Σa / Σb of two parts; any other code keeps the last value added.
// Every method gives 0 before a value was added, and the percentage 0 for
// a zero denominator.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace analysis {

inline constexpr std::uint8_t lmSum = 0;
inline constexpr std::uint8_t lmAverage = 1;
inline constexpr std::uint8_t lmCount = 2;
inline constexpr std::uint8_t lmMax = 3;
inline constexpr std::uint8_t lmMin = 4;
inline constexpr std::uint8_t lmMeanDeviation = 5;
inline constexpr std::uint8_t lmVariance = 6;
inline constexpr std::uint8_t lmStdDeviation = 7;
inline constexpr std::uint8_t lmPercent = 8;

inline constexpr const char *PercentNeedsTwoValuesText = "百分比请调用AddValue(v1,v2)";
inline constexpr const char *BadPercentIndicatorText = "百分比指标:";
inline constexpr const char *BadPercentIndicatorTail = "不正确!";

// 求和 .. 百分比 by code; a name not among them gives 0.
std::uint8_t ListMethodOfName(std::string_view name);
std::string ListMethodName(std::uint8_t code);

class TValue {
public:
  virtual ~TValue() = default;
  virtual long double GetValue() const { return Value; }
  virtual void AddValue(long double x) = 0;
  // Only the percentage takes two parts.
  virtual void AddValue(long double numerator, long double denominator);
  virtual void Reset() {
    Value = 0;
    HasValue = false;
  }

  long double Value = 0;
  bool HasValue = false;
};

// The accumulator of a method code.
std::unique_ptr<TValue> MakeListValue(std::uint8_t code);

// A percentage column's two parts: "Exp1 / Exp2" or "Exp1 / Exp2 * 100"
// split at the first "/" outside quotes and parentheses; raises
// "百分比指标:<text>不正确!" for any other form.
void SplitPercentIndicator(const std::string &text, std::string &numerator,
                           std::string &denominator);
// The row formula of a percentage column: 100*(Exp1)/(Exp2), whichever of
// the two forms the indicator was written in.
std::string PercentRowFormula(const std::string &text);

// One slot per data cell of the sheet: the column's method (none for a
// cell that is no indicator column), the value of the current record, and
// for a percentage its two parts.
struct TZbValueBuffer {
  bool IsIndicator = false;
  std::uint8_t Method = lmSum;
  double CurrentValue = 0;
  double NumeratorValue = 0;
  double DenominatorValue = 0;
};

class TValueBuffer {
public:
  void AddIndicatorSlot(std::uint8_t method) { Slots.push_back({true, method}); }
  void AddEmptySlot() { Slots.push_back({}); }
  void SetSlotValue(std::size_t slot, double value) { Slots.at(slot).CurrentValue = value; }
  void SetSlotParts(std::size_t slot, double numerator, double denominator);
  void ResetAll();

  std::vector<TZbValueBuffer> Slots;
};

// One accumulator per slot of the buffer, of the slot's method (a slot
// without indicator sums).
class TQueryValues {
public:
  explicit TQueryValues(const TValueBuffer &buffer);
  // Every slot feeds its accumulator, non-numeric ones with 0.
  void AddFromBuffer();
  long double ValueAt(std::size_t index) const { return values_.at(index)->GetValue(); }
  void ResetAll();
  std::size_t Count() const { return values_.size(); }

private:
  const TValueBuffer &buffer_;
  std::vector<std::unique_ptr<TValue>> values_;
};

} // namespace analysis
