// Shared by the evaluator's files only: the table of built-ins by catalogue
// number and the argument readers the built-ins share.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calc/eval/formula_eval.h"
#include "calc/eval/formula_eval_digits.h"
#include "common/text/numeral_text.h"
#include "platform/rtl/number_text.h"
#include "taskmodel/formula/function_catalogue.h"

namespace calc::fe {

using TBuiltin = std::string (*)(TFormulaEvaluator &e, std::string_view args);
using TBuiltinTable = taskmodel::TFuncTable<TBuiltin>;

// The built-ins by catalogue number, built from the catalogue's rows; a
// row without a string-stack built-in holds nullptr.
const TBuiltinTable &Builtins();

// The arguments of one call, read in order.
class TArgs {
public:
  explicit TArgs(std::string_view args) : args_(args) {}
  bool AtEnd() const { return pos_ >= args_.size(); }
  std::string_view Next() { return NextArg(args_, pos_); }

private:
  std::string_view args_;
  std::size_t pos_ = 0;
};

// The n-th argument (0-based), empty when missing.
std::string_view ArgAt(std::string_view args, int n);
// An argument read as a number; raises the abort for the non-number marker.
double NumberArg(TFormulaEvaluator &e, std::string_view tok);
// A text between double quotes; aborts beyond kMaxFormulaText.
std::string Quoted(std::string_view text);
// The values of a numeric aggregate's arguments up to the first empty one
// (all of them with `toEnd`, an empty argument counting 0); cell arrays give
// each of their cells. False (the abort) for a non-number or a bad array.
bool CollectNumbers(TFormulaEvaluator &e, std::string_view args, bool toEnd,
                    std::vector<double> &values);
// Integer texts.
std::string IntText(std::int64_t v);

// 10^n as std::pow(10, n) gives it, from a table where it can.
double PowerOfTen(int n);
// A plain decimal text whose digits make an integer below 2^53, read
// exactly as rtl::TryStrToFloat reads it; false leaves the text to that
// reader.
bool ReadPlainDecimal(std::string_view text, double &value);
// rtl::StrToFloatDef(text, def), on the fast road where the text allows it.
inline double ReadNumberText(std::string_view text, double def) {
  double v;
  return ReadPlainDecimal(text, v) ? v : rtl::StrToFloatDef(text, def);
}

// A number as FormatNumberPlain writes it: Digits with Decimals digits
// after the point, then Padding zeros.
struct TScaledNumber {
  std::uint64_t Digits = 0;
  int Decimals = 0;
  int Padding = 0;
  bool Negative = false;
  // The value the text reads back as.
  double Value() const;
  void AppendText(std::string &text) const;
};
// False where the fast road cannot be sure of FormatNumberPlain's digits
// (or the value is not finite); decimals 0 to 8.
bool ScalePlainNumber(int decimals, double v, TScaledNumber &out);
// FormatNumberPlain(decimals, v), on the fast road where it can.
std::string PlainNumberText(int decimals, double v);

} // namespace calc::fe
