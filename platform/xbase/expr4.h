// The xBase expression language of the engine: index keys, tag filters and
// table expressions are texts in it, parsed once against a table and then
// evaluated on any record image of that table.
//
// Grammar (lowest precedence first): .OR.; .AND.; .NOT.; comparisons
// (= == <> # != < > <= >= $); + and -; * / %; ^ and **; unary + and -;
// literals ("..", '..', [..], numbers, .T. .F.), fields (an "alias->"
// prefix is ignored), function calls and parentheses. Names and functions
// are case-insensitive. Values are character (C), numeric (N), date (D,
// kept as the Julian day number) or logical (L).
//
// A parsed expression keeps a pointer to its table for field layout only;
// it must not outlive the table. Evaluation needs no state between calls
// and does not move the table: the record image is passed in.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

// The engine's error code for an expression that cannot be parsed.
inline constexpr int e4expr = -400;

class Data4;
class Field4;

struct Value4 {
  char type = 'C'; // C, N, D, L
  std::string text;
  double number = 0; // N; D as Julian day (0 for an empty date)
  bool logical = false;
  int len = 0; // declared width (C: the text's width, N: the field width)
  int dec = 0;
};

class Expr4 {
public:
  ~Expr4();
  Expr4(const Expr4 &) = delete;
  Expr4 &operator=(const Expr4 &) = delete;

  // Parses source against data's fields; nullptr with the engine's error
  // set (e4expr) when the text is not a valid expression.
  static std::unique_ptr<Expr4> Parse(Data4 &data, std::string_view source);
  // As Parse, with the message in error instead of the engine's error.
  static std::unique_ptr<Expr4> Parse(Data4 &data, std::string_view source, std::string &error);

  const std::string &Source() const { return source_; }
  // Result type (C, N, D, L) and its declared width in bytes.
  char Type() const;
  int Len() const;
  // The field when the expression is that field alone, else null (index
  // keys on an integer field have a form of their own).
  const Field4 *SoleField() const;

  // Evaluates on a record image (deleted mark first). recNo serves RECNO().
  Value4 Evaluate(std::string_view record, long recNo = 0) const;
  // Evaluates on the table's current record.
  Value4 Evaluate() const;
  // The value as text: characters as they are, numbers in the declared
  // width and decimals, dates as CCYYMMDD, logicals as T or F.
  std::string Text(std::string_view record, long recNo = 0) const;
  std::string Text() const;
  // True when a logical result is true (filters).
  bool True(std::string_view record, long recNo = 0) const;
  // For an expression that only joins character fields and ASCEND or
  // DESCEND of fields (an index key such as "BBQ+USERID+BTYPE" or
  // "BBQ+USERID+ASCEND(C1)"), or is ASCEND or DESCEND of a field alone: its
  // text, as Evaluate gives it, made straight from the record's bytes into
  // `text`; false, leaving `text`, for any other expression.
  bool JoinedFieldsText(std::string_view record, std::string &text) const;
  // True when the value is bound to be the same on both record images (of
  // the same record): every byte it reads is equal and it does not ask for
  // the date. Spares evaluating keys that a write leaves as they were.
  bool SameOn(std::string_view a, std::string_view b) const;

  struct Node;

private:
  Expr4() = default;
  // Finds the forms the fast paths above take, once parsed.
  void FindFastForms();
  Data4 *data_ = nullptr;
  std::string source_;
  std::unique_ptr<Node> root_;
  // The character fields a joining expression reads, in order (empty:
  // none), and whether the expression is ".NOT. DELETED()".
  std::vector<const Node *> joined_;
  bool notDeleted_ = false;
};

// Value helpers shared with the index.
namespace expr4 {
// A double cut into [lo, hi] (NaN gives lo) before it becomes an integer.
long ClampToLong(double v, long lo, long hi);
// Julian day number of a Gregorian date (the day count FoxPro stores), and back.
long JulianDay(int y, int m, int d);
void FromJulianDay(long jd, int &y, int &m, int &d);
long JulianFromText(std::string_view ccyymmdd); // 0 when blank or invalid
std::string TextFromJulian(long jd);            // "        " for 0
// The xBase STR() form: right-aligned in len with dec decimals, or with as
// few fewer decimals as make it fit; '*' when not even the integer fits.
std::string NumberText(double v, int len, int dec);
// The 8-byte form of a number that sorts as the number does (index keys).
std::string SortableNumber(double v);
// Text of a value in its declared width (see Expr4::Text).
std::string ValueText(const Value4 &v);
} // namespace expr4

} // namespace xbase
