// Token lists run as programs over numbers: the values the stack machine
// of formula_eval.cpp would hold as texts are kept as numbers, and each
// rule below is that machine's rule for the operands it takes. Whatever
// the machine would meet beyond them makes the program give up, so the
// list runs on the machine instead.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "calc/eval/formula_eval.h"
#include "calc/eval/formula_eval_internal.h"
#include "platform/rtl/number_text.h"
#include "taskmodel/formula/function_catalogue.h"

namespace calc {

// A program keeps what every run reads in one block with itself: its
// header, the steps, the cells' slots and the constants' numbers lie side
// by side, so that a run touches a few neighbouring cache lines. The
// constants' texts and the cells' names, read only when a value is written
// out or a reference noted, lie apart.
struct TNumericForm {
  enum TOp : std::uint8_t {
    PushConstant,
    PushCell,
    PushEmpty,
    Add,
    Subtract,
    Multiply,
    Divide,
    Negate,
    Not,
    And,
    Or,
    Equal,
    NotEqual,
    Less,
    NotLess,
    Greater,
    NotGreater,
    If, // Arg: the number of arguments
    // A push whose value the next step, a binary operator, takes at once
    // as its right operand: the value is not laid on the stack, and the
    // operator's step is passed over.
    PushConstantThen,
    PushCellThen,
  };
  struct TStep {
    TOp Op;
    std::uint32_t Arg = 0;
  };
  struct TConstant {
    double Number;
    const std::string *Text;
  };
  struct TCellRef {
    IFormulaReport *Report;
    std::string Name;
  };
  // The parts as the program is put together, before they are laid out.
  struct TParts {
    std::size_t Depth = 0;
    std::vector<TStep> Steps;
    std::vector<std::pair<double, std::string>> Constants;
    std::vector<TCellRef> Cells;
  };

  static std::shared_ptr<TNumericForm> Make(char typeLetter, TParts &&parts);
  ~TNumericForm() = default;
  TNumericForm(const TNumericForm &) = delete;
  TNumericForm &operator=(const TNumericForm &) = delete;

  const TStep *StepsBegin() const { return reinterpret_cast<const TStep *>(this + 1); }
  const TStep *StepsEnd() const { return StepsBegin() + StepCount; }
  TKeptSlot **Slots() {
    return reinterpret_cast<TKeptSlot **>(reinterpret_cast<char *>(this + 1) + SlotsAt);
  }
  const TConstant *Constants() const {
    return reinterpret_cast<const TConstant *>(reinterpret_cast<const char *>(this + 1) +
                                               ConstantsAt);
  }
  TConstant *Constants() {
    return reinterpret_cast<TConstant *>(reinterpret_cast<char *>(this + 1) + ConstantsAt);
  }

  // Read by every run.
  std::uint32_t Depth = 0;
  std::uint32_t StepCount = 0;
  // The cells' kept slots, found under the keeping of that epoch.
  std::uint64_t Epoch = 0;
  // Where the slots and the constants start after the steps, in bytes.
  std::uint32_t SlotsAt = 0;
  std::uint32_t ConstantsAt = 0;
  char TypeLetter = 0;
  // Read seldom.
  std::vector<TCellRef> Cells;
  std::vector<std::string> Texts; // the constants' texts

private:
  TNumericForm() = default;
};

std::shared_ptr<TNumericForm> TNumericForm::Make(char typeLetter, TParts &&parts) {
  static_assert(sizeof(TNumericForm) % alignof(TConstant) == 0);
  static_assert(alignof(TConstant) >= alignof(TStep) && alignof(TKeptSlot *) >= alignof(TStep));
  const auto align = [](std::size_t n) {
    return (n + alignof(TConstant) - 1) / alignof(TConstant) * alignof(TConstant);
  };
  const std::size_t slotsAt = align(parts.Steps.size() * sizeof(TStep));
  const std::size_t constantsAt = align(slotsAt + parts.Cells.size() * sizeof(TKeptSlot *));
  const std::size_t size =
      sizeof(TNumericForm) + constantsAt + parts.Constants.size() * sizeof(TConstant);
  constexpr std::align_val_t kAlign{
      alignof(TNumericForm) > alignof(TConstant) ? alignof(TNumericForm) : alignof(TConstant)};
  void *block = ::operator new(size, kAlign);
  TNumericForm *form = new (block) TNumericForm();
  std::shared_ptr<TNumericForm> owned(form, [](TNumericForm *f) {
    f->~TNumericForm();
    ::operator delete(static_cast<void *>(f), kAlign);
  });
  form->TypeLetter = typeLetter;
  form->Depth = static_cast<std::uint32_t>(parts.Depth);
  form->StepCount = static_cast<std::uint32_t>(parts.Steps.size());
  form->SlotsAt = static_cast<std::uint32_t>(slotsAt);
  form->ConstantsAt = static_cast<std::uint32_t>(constantsAt);
  std::copy(parts.Steps.begin(), parts.Steps.end(), reinterpret_cast<TStep *>(form + 1));
  std::fill_n(form->Slots(), parts.Cells.size(), nullptr);
  form->Cells = std::move(parts.Cells);
  form->Texts.reserve(parts.Constants.size());
  for (auto &[number, text] : parts.Constants)
    form->Texts.push_back(std::move(text));
  for (std::size_t i = 0; i < form->Texts.size(); ++i)
    form->Constants()[i] = {parts.Constants[i].first, &form->Texts[i]};
  return owned;
}

namespace {

// Left uninitialised where the stack is made; each push sets what its
// kind reads.
struct TNumberValue {
  // Whole: a computed whole number below ten million, whose text
  // (WholeScaled) is made only where it is written out.
  enum : std::uint8_t { Computed, Text, Empty, True, False, Whole };
  std::uint8_t Kind;
  double Number;
  const std::string *Literal; // Text: the literal the number came from
  fe::TScaledNumber Scaled;   // Computed: its text
};

// A Whole value's text: eight zero places.
fe::TScaledNumber WholeScaled(double x) {
  fe::TScaledNumber n;
  n.Digits = static_cast<std::uint64_t>(std::fabs(x)) * 100000000u;
  n.Decimals = 8;
  n.Padding = 0;
  n.Negative = x < 0;
  return n;
}

TNumberValue EmptyValue() {
  TNumberValue v;
  v.Kind = TNumberValue::Empty;
  v.Number = 0;
  v.Literal = nullptr;
  return v;
}

// Member by member: a value pushed a moment ago is read back as it was
// written, never as one wide load.
void CopyValue(const TNumberValue &from, TNumberValue &to) {
  to.Kind = from.Kind;
  to.Number = from.Number;
  to.Literal = from.Literal;
  if (from.Kind == TNumberValue::Computed) {
    to.Scaled.Digits = from.Scaled.Digits;
    to.Scaled.Decimals = from.Scaled.Decimals;
    to.Scaled.Padding = from.Scaled.Padding;
    to.Scaled.Negative = from.Scaled.Negative;
  }
}

bool IsLogical(const TNumberValue &v) {
  return v.Kind == TNumberValue::True || v.Kind == TNumberValue::False;
}

// The marker a text that is no number converts to.
bool NumericIsNonNumber(double x) {
  return x >= kNonNumber - 0.5 && x < kNonNumber + 0.5;
}

bool OtherComputedValue(double x, TNumberValue &out);

// An arithmetic result, as the machine writes and reads it back; false for
// one it does not write as a plain number.
[[gnu::always_inline]] inline bool ComputedValue(double x, TNumberValue &out) {
  if (x == 0)
    x = 0; // no sign for a negative zero
  // A whole number below ten million has eight zero places (and reads back
  // as itself). Below that bound a number is whole when its integer part,
  // taken by one conversion, equals it (std::trunc takes a longer road).
  if (std::fabs(x) < 1e7 && static_cast<double>(static_cast<std::int64_t>(x)) == x) {
    out.Kind = TNumberValue::Whole;
    out.Number = x;
    return true;
  }
  return OtherComputedValue(x, out);
}

// The rest, apart so that whole numbers take a short road.
[[gnu::noinline]] bool OtherComputedValue(double x, TNumberValue &out) {
  if (!std::isfinite(x))
    return false;
  out.Kind = TNumberValue::Computed;
  if (fe::ScalePlainNumber(8, x, out.Scaled)) {
    out.Number = out.Scaled.Value();
    return true;
  }
  // Near a power of ten the machine writes the text the long way and
  // reads it back; its digits give the same text again.
  const std::string text = NumberText(x);
  std::string_view digits = text;
  out.Scaled = fe::TScaledNumber();
  out.Scaled.Negative = digits.starts_with('-');
  if (out.Scaled.Negative)
    digits.remove_prefix(1);
  const std::size_t point = digits.find('.');
  if (point == std::string_view::npos || point == 0 || digits.size() - point != 9 ||
      digits.size() > 20)
    return false;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i == point)
      continue;
    if (digits[i] < '0' || digits[i] > '9')
      return false;
    out.Scaled.Digits = out.Scaled.Digits * 10 + std::uint64_t(digits[i] - '0');
  }
  if (out.Scaled.Digits == 0)
    return false;
  out.Scaled.Decimals = 8;
  out.Number = fe::ReadNumberText(text, 0);
  return true;
}

// `out` may be `l`: the operands are read before it is written.
[[gnu::always_inline]] inline bool ArithmeticValue(TNumericForm::TOp op, const TNumberValue &l,
                                                   const TNumberValue &r, TNumberValue &out) {
  if (IsLogical(l) || IsLogical(r))
    return false;
  // A missing value counts 0.
  const double a = l.Number;
  const double b = r.Number;
  // Neither is the marker of a text that is no number: one test where both
  // lie below it, as they mostly do.
  if (!(std::max(a, b) < kNonNumber - 0.5) && (NumericIsNonNumber(a) || NumericIsNonNumber(b)))
    return false;
  if (op == TNumericForm::Divide) {
    if (r.Kind == TNumberValue::Empty || b == 0)
      return false;
    return ComputedValue(a / b, out);
  }
  return ComputedValue(op == TNumericForm::Add        ? a + b
                       : op == TNumericForm::Subtract ? a - b
                                                      : a * b,
                       out);
}

[[gnu::always_inline]] inline bool CompareValues(TNumericForm::TOp op, const TNumberValue &l,
                                                 const TNumberValue &r, bool &yes) {
  if (IsLogical(l) || IsLogical(r) || l.Kind == TNumberValue::Empty ||
      r.Kind == TNumberValue::Empty)
    return false;
  const double a = l.Number;
  const double b = r.Number;
  const bool less = std::fabs(a - b) >= 1e-6 && a < b;
  switch (op) {
  case TNumericForm::Equal:
    yes = std::fabs(a - b) < 1e-5;
    break;
  case TNumericForm::NotEqual:
    yes = !(std::fabs(a - b) < 1e-5);
    break;
  case TNumericForm::Less:
    yes = less;
    break;
  case TNumericForm::NotLess:
    yes = !less;
    break;
  case TNumericForm::Greater:
    yes = a > b;
    break;
  default:
    yes = !(a > b);
    break;
  }
  return true;
}

TNumberValue LogicalValue(bool yes) {
  TNumberValue v = EmptyValue();
  v.Kind = yes ? TNumberValue::True : TNumberValue::False;
  return v;
}

constexpr std::size_t kShallowStack = 16;

// The stack of a deeper formula, kept by the thread (apart, so that the
// usual run does not reach for the thread's storage).
[[gnu::noinline]] TNumberValue *DeepStack(std::size_t depth) {
  thread_local std::vector<TNumberValue> deep;
  deep.resize(depth);
  return deep.data();
}

// A cell's value as a push gives it; false where the run gives up.
[[gnu::always_inline]] inline bool CellValue(TNumericForm &form, std::uint32_t index,
                                             TKeptSlot **slots, IFormulaEvalContext &context,
                                             const IFormulaEvalContext::TKeptRun &run,
                                             TNumberValue &v) {
  TKeptSlot *slot = slots[index];
  if (!slot || !run.Readable)
    return false;
  TKeptCell *kept = context.ReadKeptSlotNow(*slot);
  if (!kept)
    return false;
  if (kept->Reading.Kind != TCellReading::Data) {
    v = EmptyValue();
    return true;
  }
  if (run.Notes) {
    const TNumericForm::TCellRef &cell = form.Cells[index];
    context.NoteReference(*cell.Report, cell.Name);
  }
  if (!kept->HasLiteral)
    MakeKeptLiteral(*kept, context);
  // A number, or (a blank cell) nothing; any other text is the machine's.
  if (kept->IsNumber) {
    v.Kind = TNumberValue::Text;
    v.Number = kept->Number;
    v.Literal = &kept->Literal;
  } else if (kept->Literal.empty()) {
    v = EmptyValue();
  } else {
    return false;
  }
  return true;
}

// A binary operator's step on its operands l and r, the result in l's
// place; false where the run gives up.
[[gnu::always_inline]] inline bool BinaryValue(TNumericForm::TOp op, TNumberValue &l,
                                               const TNumberValue &r) {
  switch (op) {
  case TNumericForm::And:
  case TNumericForm::Or: {
    if (!IsLogical(l) || !IsLogical(r))
      return false;
    const bool a = l.Kind == TNumberValue::True;
    const bool b = r.Kind == TNumberValue::True;
    l = LogicalValue(op == TNumericForm::And ? a && b : a || b);
    return true;
  }
  case TNumericForm::Add:
  case TNumericForm::Subtract:
  case TNumericForm::Multiply:
  case TNumericForm::Divide:
    // The result goes straight to its place: a copy read back whole
    // right after its fields were written stalls the loads.
    return ArithmeticValue(op, l, r, l);
  default: {
    bool yes = false;
    if (!CompareValues(op, l, r, yes))
      return false;
    l = LogicalValue(yes);
    return true;
  }
  }
}

[[gnu::always_inline]] inline bool RunNumericForm(TNumericForm &form, IFormulaEvalContext &context,
                                                  TNumberValue &result) {
  const IFormulaEvalContext::TKeptRun run = context.KeptRunState();
  const std::uint64_t epoch = run.Epoch;
  if (epoch == 0)
    return false;
  TKeptSlot **slots = form.Slots();
  if (form.Epoch != epoch) {
    for (std::size_t i = 0; i < form.Cells.size(); ++i)
      slots[i] = context.FindKeptSlot(*form.Cells[i].Report, form.Cells[i].Name);
    form.Epoch = epoch;
  }
  // Formulas are mostly shallow: their stack lives on the thread's.
  union TShallow {
    TShallow() {} // each push sets its place
    TNumberValue Values[kShallowStack];
  } shallow;
  TNumberValue *stack = form.Depth > kShallowStack ? DeepStack(form.Depth) : shallow.Values;
  std::size_t top = 0; // values on the stack
  const TNumericForm::TConstant *constants = form.Constants();
  for (const TNumericForm::TStep *at = form.StepsBegin(), *end = form.StepsEnd(); at != end; ++at) {
    const TNumericForm::TStep &step = *at;
    switch (step.Op) {
    case TNumericForm::PushConstant: {
      const TNumericForm::TConstant &c = constants[step.Arg];
      TNumberValue &v = stack[top++];
      v.Kind = TNumberValue::Text;
      v.Number = c.Number;
      v.Literal = c.Text;
      break;
    }
    case TNumericForm::PushCell:
      if (!CellValue(form, step.Arg, slots, context, run, stack[top]))
        return false;
      ++top;
      break;
    case TNumericForm::PushConstantThen: {
      const TNumericForm::TConstant &c = constants[step.Arg];
      TNumberValue r;
      r.Kind = TNumberValue::Text;
      r.Number = c.Number;
      r.Literal = c.Text;
      ++at;
      if (!BinaryValue(at->Op, stack[top - 1], r))
        return false;
      break;
    }
    case TNumericForm::PushCellThen: {
      TNumberValue r;
      if (!CellValue(form, step.Arg, slots, context, run, r))
        return false;
      ++at;
      if (!BinaryValue(at->Op, stack[top - 1], r))
        return false;
      break;
    }
    case TNumericForm::PushEmpty:
      stack[top++] = EmptyValue();
      break;
    case TNumericForm::Negate: {
      TNumberValue &x = stack[top - 1];
      if (IsLogical(x) || NumericIsNonNumber(x.Number) || !ComputedValue(-x.Number, x))
        return false;
      break;
    }
    case TNumericForm::Not: {
      TNumberValue &x = stack[top - 1];
      if (!IsLogical(x))
        return false;
      x = LogicalValue(x.Kind == TNumberValue::False);
      break;
    }
    case TNumericForm::And:
    case TNumericForm::Or:
    case TNumericForm::Add:
    case TNumericForm::Subtract:
    case TNumericForm::Multiply:
    case TNumericForm::Divide:
      if (!BinaryValue(step.Op, stack[top - 2], stack[top - 1]))
        return false;
      --top;
      break;
    case TNumericForm::If: {
      const std::size_t first = top - step.Arg;
      if (!IsLogical(stack[first]))
        return false;
      const std::size_t chosen = first + (stack[first].Kind == TNumberValue::True ? 1 : 2);
      if (chosen < top)
        CopyValue(stack[chosen], stack[first]);
      else
        stack[first] = EmptyValue();
      top = first + 1;
      break;
    }
    default:
      if (!BinaryValue(step.Op, stack[top - 2], stack[top - 1]))
        return false;
      --top;
      break;
    }
  }
  CopyValue(stack[0], result);
  return true;
}

void AppendValueText(const TNumberValue &v, std::string &text) {
  switch (v.Kind) {
  case TNumberValue::Computed:
    v.Scaled.AppendText(text);
    break;
  case TNumberValue::Whole:
    WholeScaled(v.Number).AppendText(text);
    break;
  case TNumberValue::Text:
    text += *v.Literal;
    break;
  case TNumberValue::True:
    text += "TRUE";
    break;
  case TNumberValue::False:
    text += "FALSE";
    break;
  default:
    break;
  }
}

// The digits without their last n, by constant divisors: a
// divisor known only at run time costs a slow division for every result.
std::uint64_t DropDigits(std::uint64_t digits, int n) {
  switch (n) {
  case 0:
    return digits;
  case 1:
    return digits / 10;
  case 2:
    return digits / 100;
  case 3:
    return digits / 1000;
  case 4:
    return digits / 10000;
  case 5:
    return digits / 100000;
  case 6:
    return digits / 1000000;
  case 7:
    return digits / 10000000;
  case 8:
    return digits / 100000000;
  default:
    return DropDigits(digits / 100000000, n - 8);
  }
}

// A computed number's digits as FormatResultForCell('N', decimals, text)
// leaves its text: rounded half up at the decimals, without trailing zeros.
// Set member by member: a copy of the whole, read back right after its
// parts were written, stalls the loads.
void RoundCellNumber(const fe::TScaledNumber &n, int decimals, TCellNumber &out) {
  std::uint64_t digits = n.Digits;
  int places = n.Decimals;
  // Most results are whole: rounding at any places leaves them as they
  // are, and their eight zero places go at once.
  if (places == 8 && digits % 100000000 == 0) {
    digits /= 100000000;
    out.Digits = digits;
    out.Places = 0;
    out.Negative = n.Negative && digits != 0;
    return;
  }
  const int keep = decimals < 0 || decimals > 8 ? 8 : decimals;
  if (keep < places) {
    const std::uint64_t last = DropDigits(digits, places - keep - 1);
    digits = last / 10 + (last % 10 >= 5 ? 1 : 0);
    places = keep;
  }
  while (places > 0 && digits % 10 == 0) {
    digits /= 10;
    --places;
  }
  out.Digits = digits;
  out.Places = places;
  out.Negative = n.Negative && digits != 0;
}

} // namespace

void AppendCellNumber(const TCellNumber &n, std::string &text) {
  std::uint64_t digits = n.Digits;
  char buf[32];
  char *end = buf + sizeof buf;
  char *p = end;
  for (int i = 0; i < n.Places; ++i) {
    *--p = char('0' + digits % 10);
    digits /= 10;
  }
  if (n.Places > 0)
    *--p = '.';
  do {
    *--p = char('0' + digits % 10);
    digits /= 10;
  } while (digits);
  if (n.Negative)
    *--p = '-';
  text.append(p, end);
}

std::size_t CellNumberFixedChars(const TCellNumber &n, int decimals, char *fixed) {
  // As the field writer takes a plain number text: not zero, at most 15
  // whole digits, 15 significant ones and the field's places.
  if (n.Digits == 0 || n.Places > decimals)
    return 0;
  static constexpr std::uint64_t kTens[] = {1,
                                            10,
                                            100,
                                            1000,
                                            10000,
                                            100000,
                                            1000000,
                                            10000000,
                                            100000000,
                                            1000000000,
                                            10000000000,
                                            100000000000,
                                            1000000000000,
                                            10000000000000,
                                            100000000000000,
                                            1000000000000000,
                                            10000000000000000,
                                            100000000000000000,
                                            1000000000000000000,
                                            10000000000000000000u};
  // The digits' count: about log10 from the bits' count, then one compare.
  const int below = (std::bit_width(n.Digits) * 1233) >> 12;
  const int count = below + (n.Digits >= kTens[below] ? 1 : 0);
  // A whole digit at least. The places end in a digit other than 0, so
  // every digit counts as significant; a whole number has no more
  // significant digits than whole ones.
  const int whole = std::max(count, n.Places + 1) - n.Places;
  if (whole > 15 || (n.Places > 0 && count > 15))
    return 0;
  // Each byte straight to its place, from the right.
  const std::size_t size = (n.Negative ? 1u : 0u) + static_cast<std::size_t>(whole) +
                           (decimals > 0 ? 1u + static_cast<std::size_t>(decimals) : 0u);
  char *p = fixed + size;
  // The zeros two at a time (a plain loop of them becomes a call to fill
  // memory).
  int zeros = decimals - n.Places;
  for (; zeros >= 2; zeros -= 2) {
    p -= 2;
    std::memcpy(p, "00", 2);
  }
  if (zeros > 0)
    *--p = '0';
  std::uint64_t digits = n.Digits;
  for (int i = 0; i < n.Places; ++i) {
    *--p = char('0' + digits % 10);
    digits /= 10;
  }
  if (decimals > 0)
    *--p = '.';
  for (int i = 0; i < whole; ++i) {
    *--p = char('0' + digits % 10);
    digits /= 10;
  }
  if (n.Negative)
    *--p = '-';
  return size;
}

std::shared_ptr<TNumericForm> MakeNumericForm(const TExpList &list) {
  if (std::string_view("NIL*").find(list.TypeLetter) == std::string_view::npos ||
      list.TypeLetter == 0)
    return nullptr;
  TNumericForm::TParts parts;
  // What each place of the machine's stack holds: a call's "(" (-2), a
  // constant (its index) or another value (-1).
  std::vector<int> stack;
  const auto push = [&](TNumericForm::TOp op, std::uint32_t arg, int kind) {
    parts.Steps.push_back({op, arg});
    stack.push_back(kind);
    parts.Depth = std::max(parts.Depth, stack.size());
  };
  // The operands of an operator must be values above any "(".
  const auto operands = [&](std::size_t n) {
    if (stack.size() < n)
      return false;
    for (std::size_t i = stack.size() - n; i < stack.size(); ++i)
      if (stack[i] == -2)
        return false;
    return true;
  };
  static const std::string kHis = FuncNumberText(taskmodel::TFunc::His);
  static const std::string kHis1 = FuncNumberText(taskmodel::TFunc::His1);
  const std::vector<TExpItem> &items = list.Items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TExpItem &item = items[i];
    switch (item.Kind) {
    case TExpItem::Constant: {
      double v = 0;
      const char c = item.Text.empty() ? 0 : item.Text[0];
      if (!(c == '-' || c == '.' || (c >= '0' && c <= '9')) || !fe::ReadPlainDecimal(item.Text, v))
        return nullptr;
      const auto index = static_cast<std::uint32_t>(parts.Constants.size());
      parts.Constants.push_back({v, item.Text});
      push(TNumericForm::PushConstant, index, static_cast<int>(index));
      break;
    }
    case TExpItem::Cell: {
      if (i + 3 < items.size() && items[i + 3].Kind == TExpItem::Close &&
          (items[i + 2].Text == kHis || items[i + 2].Text == kHis1))
        return nullptr;
      if (!item.Report) {
        push(TNumericForm::PushEmpty, 0, -1);
        break;
      }
      const auto index = static_cast<std::uint32_t>(parts.Cells.size());
      parts.Cells.push_back({item.Report, item.CellName});
      push(TNumericForm::PushCell, index, -1);
      break;
    }
    case TExpItem::Open:
      stack.push_back(-2);
      parts.Depth = std::max(parts.Depth, stack.size());
      break;
    case TExpItem::Close: {
      // "(", the arguments, the call's number: only IF runs here.
      if (!operands(1) || stack.back() < 0)
        return nullptr;
      const std::string &number = parts.Constants[static_cast<std::size_t>(stack.back())].second;
      int called = 0;
      if (!rtl::TryDigitsToInt(number, called, 4) || called != FuncNumber(taskmodel::TFunc::If))
        return nullptr;
      parts.Steps.pop_back();
      stack.pop_back();
      std::size_t mark = stack.size();
      while (mark > 0 && stack[mark - 1] != -2)
        --mark;
      const std::size_t count = stack.size() - mark;
      if (mark == 0 || count < 1 || count > 3)
        return nullptr;
      parts.Steps.push_back({TNumericForm::If, static_cast<std::uint32_t>(count)});
      stack.resize(mark - 1);
      stack.push_back(-1);
      break;
    }
    case TExpItem::Operator: {
      static const std::pair<char, TNumericForm::TOp> kOps[] = {
          {'+', TNumericForm::Add},      {'-', TNumericForm::Subtract},
          {'*', TNumericForm::Multiply}, {'/', TNumericForm::Divide},
          {'&', TNumericForm::And},      {'|', TNumericForm::Or},
          {'=', TNumericForm::Equal},    {'N', TNumericForm::NotEqual},
          {'<', TNumericForm::Less},     {'G', TNumericForm::NotLess},
          {'>', TNumericForm::Greater},  {'L', TNumericForm::NotGreater}};
      if (item.Text == "~" || item.Text == "!") {
        if (!operands(1))
          return nullptr;
        parts.Steps.push_back({item.Text == "~" ? TNumericForm::Negate : TNumericForm::Not, 0});
        stack.back() = -1;
        break;
      }
      const auto *op = item.Text.size() == 1
                           ? std::find_if(std::begin(kOps), std::end(kOps),
                                          [&](const auto &o) { return o.first == item.Text[0]; })
                           : std::end(kOps);
      if (op == std::end(kOps) || !operands(2))
        return nullptr;
      parts.Steps.push_back({op->second, 0});
      stack.pop_back();
      stack.back() = -1;
      break;
    }
    default:
      return nullptr;
    }
  }
  if (stack.size() != 1 || stack[0] == -2)
    return nullptr;
  // A constant or cell a binary operator takes at once goes to it without
  // the stack.
  const auto binary = [](TNumericForm::TOp op) {
    return op != TNumericForm::Negate && op != TNumericForm::Not && op != TNumericForm::If &&
           op >= TNumericForm::Add && op <= TNumericForm::NotGreater;
  };
  for (std::size_t i = 0; i + 1 < parts.Steps.size(); ++i) {
    TNumericForm::TStep &step = parts.Steps[i];
    if (!binary(parts.Steps[i + 1].Op))
      continue;
    if (step.Op == TNumericForm::PushConstant)
      step.Op = TNumericForm::PushConstantThen;
    else if (step.Op == TNumericForm::PushCell)
      step.Op = TNumericForm::PushCellThen;
  }
  return TNumericForm::Make(list.TypeLetter, std::move(parts));
}

namespace {

// The list's program run; false where it gives up or fails (the machine
// meets it again and gives its value).
[[gnu::always_inline]] inline bool RunListForm(const TExpList &list, IFormulaEvalContext &context,
                                               TNumberValue &v) {
  try {
    return list.Numeric && RunNumericForm(*list.Numeric, context, v);
  } catch (const std::exception &) {
    return false;
  }
}

} // namespace

bool EvaluateNumericForm(const TExpList &list, IFormulaEvalContext &context, std::string &result) {
  TNumberValue v;
  if (!RunListForm(list, context, v))
    return false;
  result.clear();
  AppendValueText(v, result);
  return true;
}

bool EvaluateNumericTruth(const TExpList &list, IFormulaEvalContext &context, bool &isTrue) {
  TNumberValue v;
  if (!RunListForm(list, context, v))
    return false;
  // Only a logical value writes "TRUE": numbers write digits.
  isTrue = v.Kind == TNumberValue::True;
  return true;
}

bool EvaluateNumericCell(const TExpList &list, IFormulaEvalContext &context, char letter,
                         int decimals, std::string &stored) {
  TCellNumber number;
  bool isNumber = false;
  if (!EvaluateNumericCell(list, context, letter, decimals, stored, number, isNumber))
    return false;
  if (isNumber) {
    stored.clear();
    AppendCellNumber(number, stored);
  }
  return true;
}

bool EvaluateNumericCell(const TExpList &list, IFormulaEvalContext &context, char letter,
                         int decimals, std::string &stored, TCellNumber &number, bool &isNumber) {
  TNumberValue v;
  if (!RunListForm(list, context, v))
    return false;
  isNumber = letter == 'N' && (v.Kind == TNumberValue::Computed || v.Kind == TNumberValue::Whole);
  if (isNumber) {
    // A whole number is itself at any places (as RoundCellNumber leaves it).
    if (v.Kind == TNumberValue::Whole) {
      number.Digits = static_cast<std::uint64_t>(std::fabs(v.Number));
      number.Places = 0;
      number.Negative = v.Number < 0;
    } else {
      RoundCellNumber(v.Scaled, decimals, number);
    }
    return true;
  }
  stored.clear();
  AppendValueText(v, stored);
  stored = FormatResultForCell(letter, decimals, stored);
  return true;
}

} // namespace calc
