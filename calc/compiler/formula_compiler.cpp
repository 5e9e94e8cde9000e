// The compiler's state, its messages and its entry points; the passes live
// beside this file: formula_compiler_calc_items.cpp (calculation items),
// formula_compiler_lexer.cpp (tokens), formula_compiler_clauses.cpp
// (conditional clauses), formula_compiler_cells.cpp (cells and token
// kinds) and formula_compiler_postfix.cpp (the postfix pass).
#include "calc/compiler/formula_compiler.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "calc/compiler/formula_compiler_internal.h"
#include "calc/trees/formula_value.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace calc {

namespace fc {

// Steps by whole characters, because the second byte of a GBK character can equal an ASCII one
// such as "\" and a plain byte search would match inside it. An empty needle is found at `from`,
// the end of the text included.
std::size_t FindAligned(std::string_view s, std::string_view needle, std::size_t from) {
  if (needle.empty())
    return from <= s.size() ? from : std::string_view::npos;
  for (std::size_t i = from; i < s.size(); i += gbk::CharLen(s, i)) {
    if (s.compare(i, needle.size(), needle) == 0)
      return i;
  }
  return std::string_view::npos;
}

std::string_view Trim(std::string_view s) {
  return rtl::TrimmedView(s);
}

std::optional<int> ReadPlainInt(std::string_view s) {
  int v = 0;
  if (!rtl::TryDigitsToInt(s, v))
    return std::nullopt;
  return v;
}

// "->" is looked for through the whole text first, so it wins even over a "\" further left. sepLen
// is set to 1 also when nothing is found, so callers must test the position and not the length.
std::size_t FindReportSeparator(std::string_view ref, std::size_t &sepLen) {
  std::size_t p = FindAligned(ref, "->");
  if (p != std::string_view::npos) {
    sepLen = 2;
    return p;
  }
  p = FindAligned(ref, "\\");
  sepLen = 1;
  return p;
}

bool HasReportSeparator(std::string_view ref) {
  std::size_t len = 0;
  return FindReportSeparator(ref, len) != std::string_view::npos;
}

} // namespace fc

bool TypesCompatible(char a, char b) {
  if (a == b || a == '*' || b == '*')
    return true;
  auto numeric = [](char c) { return c == 'I' || c == 'N'; };
  return numeric(a) && numeric(b);
}

std::string ParsePeriodPrefix(std::string_view text, TPeriodPrefix &prefix) {
  prefix = TPeriodPrefix{};
  // Text of one or two bytes is taken as a bare name, so "m@" alone sets no prefix. The check also
  // keeps size() - 2 below from wrapping round.
  if (text.size() <= 2)
    return std::string(text);
  std::string_view t = text;
  if (t[0] == '"')
    t = t.substr(1, t.size() - 2);
  if (t.starts_with("@-")) {
    std::size_t e = 2;
    while (e < t.size() && fc::IsNumberChar(t[e]))
      ++e;
    double n = 0;
    // The bound keeps the cast in range: n rounds to at most 2147483647, which an int32_t holds,
    // negated too. "@-2" before a name gives Offset -2 and the name; a number that cannot be read
    // leaves Offset 0 and the "@-" in the returned text.
    if (rtl::TryStrToFloat(t.substr(2, e - 2), n) && n < 2147483647.0) {
      prefix.Offset = -static_cast<std::int32_t>(std::nearbyint(n));
      return std::string(t.substr(e));
    }
    return std::string(t);
  }
  if (t.size() >= 2 && t[1] == '@') {
    char k = gbk::AsciiLower(t[0]);
    if (k == 'm' || k == 'q' || k == 'y') {
      prefix.Relative = true;
      // Kind 0 means the year but is also the default, so only Relative tells "y@" from no prefix
      // at all.
      prefix.Kind = k == 'm' ? 1 : (k == 'q' ? 2 : 0);
      return std::string(t.substr(2));
    }
  }
  return std::string(t);
}

// The sink and the catalogue are referred to, not copied, so both must outlive the compiler. A
// null sink is allowed: ShowBox then drops the text, while raise mode still throws.
TFormulaCompiler::TFormulaCompiler(IFormulaErrorSink *sink,
                                   std::span<const std::string_view> catalogue)
    : sink_(sink), catalogue_(catalogue) {}

void TFormulaCompiler::ShowBox(const std::string &caption, const std::string &text) {
  if (sink_)
    sink_->ShowFormulaMessage(caption, text);
}

bool TFormulaCompiler::SingleReportTask() const {
  IFormulaTask *task = report_ ? report_->Task() : nullptr;
  return task && task->SingleReportTask();
}

std::string TFormulaCompiler::DesignerMessage(const std::string &message) const {
  // The first byte chooses the wording: a name starting in ASCII, such as a cell's, is framed with
  // its report, while one starting with a Chinese character heads the message itself. The cast is
  // needed because char may be signed, and such a byte would then compare as negative.
  const bool plainName = formulaName_.empty() || static_cast<unsigned char>(formulaName_[0]) > 127;
  if (!plainName)
    return "报表" + (report_ ? report_->Name() : std::string()) + "中" + formulaName_ +
           "的公式分析中发现错误！\n" + message;
  std::string text = formulaName_ + "中发现错误！\n" + message;
  if (report_ && report_->Kind() != kReportKind4)
    text = report_->Name() + "：" + text;
  return text;
}

std::string TFormulaCompiler::QuotedSource(std::string_view head, std::string_view tail,
                                           std::string_view plain) const {
  // With a clause cut out, the quoted text would show a placeholder number the user never typed,
  // so `plain` replaces the whole sentence.
  if (fc::FindAligned(lexedText_, fc::kClausePlaceholder) != std::string_view::npos)
    return std::string(plain);
  return "公式“" + lexedText_ + "”" + std::string(head) + std::string(tail);
}

void TFormulaCompiler::ShowFormulaError(const std::string &message) {
  // Tested before RaiseMode, so with messages off nothing is thrown either. With both switches on
  // the call does not return, and a caller's clean-up after it must sit in a destructor.
  if (!MessagesOn)
    return;
  if (DesignerRules) {
    const std::string text = DesignerMessage(message);
    if (RaiseMode)
      throw rtl::Exception(text);
    ShowBox("公式检查", text);
    return;
  }
  std::string text;
  // A name of blanks counts as no name here. The emptiness tests come first so that
  // formulaName_[0] is read only when there is a character.
  bool plainName = formulaName_.empty() || fc::Trim(formulaName_).empty() ||
                   static_cast<unsigned char>(formulaName_[0]) >= 128;
  if (plainName)
    text = formulaName_ + "中发现错误！\n" + message;
  else
    text = "报表" + (report_ ? report_->Name() : std::string()) + "中" + formulaName_ +
           "的公式分析中发现错误！\n" + message;
  if (RaiseMode)
    throw rtl::Exception(text);
  ShowBox("公式分析", text);
}

void TFormulaCompiler::ShowCaptionedMessage(const std::string &caption, const std::string &text) {
  if (!MessagesOn)
    return;
  if (RaiseMode)
    throw rtl::Exception(text);
  ShowBox(caption, text);
}

bool TFormulaCompiler::FormulaNameAllowsOtherReports() const {
  return fc::FindAligned(formulaName_, "统计") != std::string_view::npos;
}

// ---------------------------------------------------------------------------
// Entry points

std::string TFormulaCompiler::CompileFormulaText(IFormulaReport *report,
                                                 std::string_view formulaName,
                                                 std::string_view text) {
  // Must come first: it also sets report_ and formulaName_, which the messages and cell lookups of
  // the later steps rely on, even when there is no item to expand.
  std::optional<std::string> src = ExpandCalcItems(report, formulaName, text);
  if (!src)
    return {};
  // Folding is on because ClassifyToken takes "~", "@-n cell" and "cell:cell" as single tokens.
  std::optional<std::vector<std::string>> tokens = TokenizeFormula(report, formulaName, *src, true);
  if (!tokens || tokens->empty())
    return {};
  return CompilePostfix(*tokens);
}

std::string TFormulaCompiler::CompileFormulaTextQuiet(IFormulaReport *report,
                                                      std::string_view formulaName,
                                                      std::string_view text) {
  // The destructor puts the switch back on return and on an exception alike. It saves the value
  // found, so a quiet call inside another leaves messages off for the outer one.
  struct TMessagesOff {
    bool &flag;
    bool saved;
    ~TMessagesOff() { flag = saved; }
  } off{MessagesOn, MessagesOn};
  MessagesOn = false;
  try {
    return CompileFormulaText(report, formulaName, text);
  } catch (...) {
    return std::string(1, kCompileAbort);
  }
}

} // namespace calc
