/*
 * Accumulates column statistics over the records of a list. A TValueBuffer carries one record's
 * values; TQueryValues builds one accumulator per slot through MakeListValue, and each
 * AddFromBuffer call feeds the buffer's current contents into them. The caller therefore fills the
 * slots first, then calls AddFromBuffer once per record, and reads the results with ValueAt.
 * Indicator texts of percentage columns are split here as well, so that both parts can be summed
 * separately.
 */
#include "analysis/lists/list_values.h"

#include <array>
#include <cmath>

#include "analysis/areas/fxq_area.h"
#include "platform/rtl/exception.h"

namespace analysis {

namespace {

// The position of a name is its method code: ListMethodOfName returns the index and ListMethodName
// looks up by it, so the order must match the lm constants.
constexpr std::array<const char *, 9> kListMethodNames = {
    "求和", "平均值", "计数", "最大值", "最小值", "平均差", "方差", "标准差", "百分比"};

class TValueSum : public TValue {
public:
  void AddValue(long double x) override {
    HasValue = true;
    Value += x;
  }
};

class TValueCount : public TValue {
public:
  void AddValue(long double) override {
    HasValue = true;
    Value += 1;
  }
};

// Maximum (sign 1) or minimum (sign -1); an equal value changes nothing.
class TValueExtreme : public TValue {
public:
  explicit TValueExtreme(int sign) : sign_(sign) {}
  long double GetValue() const override { return HasValue ? Value : 0; }
  void AddValue(long double x) override {
    // The first value is taken whatever it is. Compared with the initial 0 instead, the maximum of
    // -5 and -3 would come out as 0.
    if (!HasValue || (sign_ > 0 ? x > Value : x < Value))
      Value = x;
    HasValue = true;
  }

private:
  int sign_;
};

class TValueLast : public TValue {
public:
  void AddValue(long double x) override {
    HasValue = true;
    Value = x;
  }
};

// The methods that need every value: mean, mean deviation, variance and
// standard deviation.
class TValueSpread : public TValue {
public:
  explicit TValueSpread(std::uint8_t method) : method_(method) {}
  void AddValue(long double x) override {
    HasValue = true;
    values_.push_back(x);
  }
  // GetValue works from values_ and not from Value, so the base reset alone would leave the old
  // group's numbers in the next result.
  void Reset() override {
    TValue::Reset();
    values_.clear();
  }
  // Computed afresh from the stored values on each call, in two passes because the deviations need
  // the finished mean. For 2, 4, 6, 8 the mean is 5, the mean deviation (3+1+1+3)/4 = 2, the
  // variance (9+1+1+9)/4 = 5 and the standard deviation about 2.236.
  long double GetValue() const override {
    if (values_.empty())
      return 0;
    const long double n = static_cast<long double>(values_.size());
    long double sum = 0;
    for (long double x : values_)
      sum += x;
    const long double mean = sum / n;
    if (method_ == lmAverage)
      return mean;
    long double spread = 0;
    for (long double x : values_)
      spread += method_ == lmMeanDeviation ? std::fabs(x - mean) : (x - mean) * (x - mean);
    spread /= n;
    return method_ == lmStdDeviation ? std::sqrt(spread) : spread;
  }

private:
  std::uint8_t method_;
  std::vector<long double> values_;
};

// Sums both parts and divides only when read, which weights each record by its denominator: 1/2
// and 3/10 give 100*4/12 = 33.3, not the mean 40 of the two row percentages.
class TValuePercent : public TValue {
public:
  long double GetValue() const override {
    return denominator_ == 0 ? 0 : numerator_ * 100 / denominator_;
  }
  void AddValue(long double) override { throw rtl::Exception(PercentNeedsTwoValuesText); }
  void AddValue(long double numerator, long double denominator) override {
    HasValue = true;
    numerator_ += numerator;
    denominator_ += denominator;
  }
  void Reset() override {
    TValue::Reset();
    numerator_ = denominator_ = 0;
  }

private:
  long double numerator_ = 0;
  long double denominator_ = 0;
};

} // namespace

std::uint8_t ListMethodOfName(std::string_view name) {
  for (std::size_t i = 0; i < kListMethodNames.size(); ++i)
    if (name == kListMethodNames[i])
      return static_cast<std::uint8_t>(i);
  return lmSum;
}

std::string ListMethodName(std::uint8_t code) {
  return code < kListMethodNames.size() ? kListMethodNames[code] : std::string();
}

// Default for the methods of one value: the numerator is added and the denominator dropped.
void TValue::AddValue(long double numerator, long double denominator) {
  (void)denominator;
  AddValue(numerator);
}

std::unique_ptr<TValue> MakeListValue(std::uint8_t code) {
  switch (code) {
  case lmSum:
    return std::make_unique<TValueSum>();
  case lmCount:
    return std::make_unique<TValueCount>();
  case lmMax:
    return std::make_unique<TValueExtreme>(1);
  case lmMin:
    return std::make_unique<TValueExtreme>(-1);
  case lmAverage:
  case lmMeanDeviation:
  case lmVariance:
  case lmStdDeviation:
    return std::make_unique<TValueSpread>(code);
  case lmPercent:
    return std::make_unique<TValuePercent>();
  default:
    return std::make_unique<TValueLast>();
  }
}

void SplitPercentIndicator(const std::string &text, std::string &numerator,
                           std::string &denominator) {
  if (!SplitPercentExpression(text, numerator, denominator))
    throw rtl::Exception(BadPercentIndicatorText + text + BadPercentIndicatorTail);
}

std::string PercentRowFormula(const std::string &text) {
  std::string numerator, denominator;
  SplitPercentIndicator(text, numerator, denominator);
  // The parentheses keep each part whole: for "a+b / c" the sum is divided, not b alone.
  return "100*(" + numerator + ")/(" + denominator + ")";
}

void TValueBuffer::SetSlotParts(std::size_t slot, double numerator, double denominator) {
  TZbValueBuffer &entry = Slots.at(slot);
  entry.NumeratorValue = numerator;
  entry.DenominatorValue = denominator;
}

// Clears the values but keeps each slot's method, on which the accumulators were chosen. A slot
// not set for the next record then counts as 0 instead of repeating the previous value.
void TValueBuffer::ResetAll() {
  for (TZbValueBuffer &slot : Slots)
    slot.CurrentValue = slot.NumeratorValue = slot.DenominatorValue = 0;
}

// Keeps a reference, so the buffer must outlive this object. The accumulators are fixed here;
// slots added to the buffer later get none and are passed over by AddFromBuffer.
TQueryValues::TQueryValues(const TValueBuffer &buffer) : buffer_(buffer) {
  for (const TZbValueBuffer &slot : buffer.Slots)
    values_.push_back(MakeListValue(slot.IsIndicator ? slot.Method : lmSum));
}

void TQueryValues::AddFromBuffer() {
  for (std::size_t i = 0; i < values_.size() && i < buffer_.Slots.size(); ++i) {
    const TZbValueBuffer &slot = buffer_.Slots[i];
    // This must select the same slots for which the constructor made a percentage accumulator,
    // since that one raises on a single value.
    if (slot.IsIndicator && slot.Method == lmPercent)
      values_[i]->AddValue(slot.NumeratorValue, slot.DenominatorValue);
    else
      values_[i]->AddValue(slot.CurrentValue);
  }
}

void TQueryValues::ResetAll() {
  for (auto &value : values_)
    value->Reset();
}

} // namespace analysis
