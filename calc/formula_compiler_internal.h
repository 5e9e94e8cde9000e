// Shared by the formula compiler's files only: item kinds, the records of
// its stacks and the character tests of the formula language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/compiler/formula_compiler.h"

namespace calc::fc {

// Stands in the text for a clause cut out before tokenising; the lexer
// reads it as a number and the clause is put back in its place afterwards.
inline constexpr std::string_view kClausePlaceholder = "4294967041.00001";

// Item kinds of a token.
enum : std::uint8_t {
  kItemInvalid = 0,
  kItemOwnCell = 1,
  kItemCellArray = 2,
  kItemConstant = 3,
  kItemOperator = 4,
  kItemFunction = 5,
  kItemOtherReportCell = 6,
  kItemReportName = 7,
  kItemComputed = 8,
  kItemPriorCell = 10,
};

inline bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
inline bool IsNameStart(char c) {
  return IsAsciiLetter(c) || c == '_';
}
inline bool IsNameChar(char c) {
  return IsAsciiLetter(c) || IsDigit(c) || c == '_' || c == '.';
}
inline bool IsNumberChar(char c) {
  return IsDigit(c) || c == '.';
}

// Finds a needle only where a character starts, so that the second byte of
// a double-byte character never begins a match.
std::size_t FindAligned(std::string_view s, std::string_view needle, std::size_t from = 0);

// Without control characters and blanks at either end.
std::string_view Trim(std::string_view s);

// A plain decimal integer without sign; nothing for other texts or values
// beyond the 32-bit range.
std::optional<int> ReadPlainInt(std::string_view s);

// Where the report prefix of a cell reference ends ("->" or a backslash);
// npos when there is none. `sepLen` gets the separator's length.
std::size_t FindReportSeparator(std::string_view ref, std::size_t &sepLen);
bool HasReportSeparator(std::string_view ref);

} // namespace calc::fc

namespace calc {

// A resolved cell reference: the kind of CellTypeOfName (1 main cell,
// 2 head or foot variable, 4 none), its letter and the report it is in.
struct TFormulaCompiler::TCellRef {
  int Kind = 4;
  char Letter = ' ';
  int Row = -1;
  int Col = -1;
  IFormulaReport *Report = nullptr;
};

struct TFormulaCompiler::TClassified {
  std::uint8_t Kind = fc::kItemInvalid;
  char Letter = ' ';
  std::string Sig;
  std::uint8_t Prec = 0;
  int FuncIndex = -1;
};

// Saves the compile state around a nested compile and puts it back on every
// way out.
class TFormulaCompiler::TStateScope {
public:
  explicit TStateScope(TFormulaCompiler &c)
      : c_(c), report_(c.report_), name_(c.formulaName_), clauses_(c.clauses_),
        messages_(c.MessagesOn) {}
  ~TStateScope() {
    c_.report_ = report_;
    c_.formulaName_ = std::move(name_);
    c_.clauses_ = std::move(clauses_);
    c_.MessagesOn = messages_;
  }
  TStateScope(const TStateScope &) = delete;
  TStateScope &operator=(const TStateScope &) = delete;

private:
  TFormulaCompiler &c_;
  IFormulaReport *report_;
  std::string name_;
  std::vector<std::string> clauses_;
  bool messages_;
};

} // namespace calc
