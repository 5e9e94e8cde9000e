/*
 * Splits formula text into tokens for an edit control and answers questions about the result. A
 * parser holds a start and an end position in the text; each NextToken call moves both past one
 * token, after SetText has reset them. ScanFormulaTokens runs it to the end with blanks kept, so
 * the tokens follow each other without gaps and their starts are offsets in the text. Styling,
 * change detection and bracket matching then work on that token list, and caret hints on the hint
 * list made beside it.
 */
#include "calc/views/formula_edit_tokens.h"

#include <algorithm>
#include <array>

#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/formula/function_catalogue.h"

namespace calc {

namespace {

// The compiler's operator texts; the index is the operator's number.
constexpr std::array<std::string_view, 19> kEditOperators = {"+", "-", "*",  "/",  "(",  ")", "=",
                                                             ">", "<", "<=", ">=", "<>", "&", "|",
                                                             "^", "!", "~",  ",",  ":"};

bool IsEditLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsEditDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsEditBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

void TRpParser::SetText(std::string_view text) {
  text_ = text;
  start_ = pos_ = 0;
  operatorIndex_ = -1;
  lastKind_ = tkEnd;
  logicText_.clear();
}

// NextToken has already taken the first character. "->" joins a prefix to a name, so "Rep->A1" is
// one token, while "A-1" ends before the minus.
char TRpParser::ScanName() {
  const std::size_t n = text_.size();
  while (pos_ < n) {
    const char c = text_[pos_];
    if (IsEditLetter(c) || IsEditDigit(c) || c == ':' || c == '_') {
      ++pos_;
    } else if (c == '-' && pos_ + 1 < n && text_[pos_ + 1] == '>') {
      pos_ += 2;
    } else if (c == '-' && pos_ > start_ && text_[pos_ - 1] == '@') {
      // Takes the minus after "@" and one more character, so "@-1" stays one name. The minimum
      // keeps the position inside the text when the minus is its last character.
      pos_ = std::min(n, pos_ + 2);
    } else {
      break;
    }
  }
  // Compared before the bracket test, so TRUE followed by "(" is still a logical value and no
  // function. NextToken does not clear logicText_, so read it right after a logical or null token.
  const std::string upper = rtl::UpperCase(text_.substr(start_, pos_ - start_));
  if (upper == "TRUE" || upper == "FALSE" || upper == "NULL") {
    logicText_ = upper;
    return upper == "NULL" ? tkNull : tkLogical;
  }
  // Spaces behind the name become part of the token, whether a bracket follows or not: "SUM ("
  // gives "SUM " and then "(". Tabs and line breaks are not skipped here.
  while (pos_ < n && text_[pos_] == ' ')
    ++pos_;
  return pos_ < n && text_[pos_] == '(' ? tkFunction : tkName;
}

char TRpParser::NextToken() {
  const std::size_t n = text_.size();
  if (SkipBlanks)
    while (pos_ < n && IsEditBlank(text_[pos_]))
      ++pos_;
  start_ = pos_;
  operatorIndex_ = -1;
  // At the end the position stays put, so further calls return tkEnd again. Every other path moves
  // by at least one character, which lets loops run until tkEnd.
  if (pos_ >= n)
    return lastKind_ = tkEnd;
  const char c = text_[pos_];
  if (c == '"' || c == '#') {
    const std::size_t close = text_.find(c, pos_ + 1);
    if (close == std::string_view::npos) {
      if (RaiseErrors)
        throw rtl::Exception(std::string(c == '"' ? UnclosedTextError : UnclosedDateError) +
                             std::string(text_.substr(pos_)));
      // Without RaiseErrors an unclosed text or date takes the rest of the formula as one token.
      pos_ = n;
    } else {
      pos_ = close + 1;
    }
    return lastKind_ = c == '"' ? tkText : tkDate;
  }
  if (IsEditDigit(c)) {
    bool fraction = false;
    while (pos_ < n && (IsEditDigit(text_[pos_]) || text_[pos_] == '.'))
      fraction |= text_[pos_++] == '.';
    // "1.2.3" is one tkNumber, as points are not counted. A leading point starts no number: ".5"
    // gives tkOther and then tkInteger.
    return lastKind_ = fraction ? tkNumber : tkInteger;
  }
  if (IsEditLetter(c) || c == '@' || c == '_') {
    ++pos_;
    return lastKind_ = ScanName();
  }
  // The cast is needed because plain char may be signed, and then no byte would compare above 127.
  if (static_cast<unsigned char>(c) > 127) {
    while (pos_<n &&static_cast<unsigned char>(text_[pos_])> 127)
      ++pos_;
    return lastKind_ = tkOther;
  }
  for (std::size_t i = kEditOperators.size(); i-- > 0;) {
    // Two-character operators come later in the list, so they win.
    if (text_.substr(pos_).starts_with(kEditOperators[i])) {
      pos_ += kEditOperators[i].size();
      operatorIndex_ = static_cast<int>(i);
      return lastKind_ = tkOperator;
    }
  }
  // A character that fits nothing else, such as a blank when SkipBlanks is off, is a token of its
  // own.
  ++pos_;
  return lastKind_ = tkOther;
}

std::vector<TTokenItem> ScanFormulaTokens(std::string_view text, std::vector<TTokenHint> *hints) {
  std::vector<TTokenItem> items;
  TRpParser parser;
  parser.SkipBlanks = false;
  parser.SetText(text);
  for (char kind = parser.NextToken(); kind != tkEnd; kind = parser.NextToken()) {
    TTokenItem item{parser.TokenStart(), std::string(parser.TokenText()), kind, kind == tkFunction};
    // The length includes spaces taken in behind the name, the hint's name does not. The hint must
    // be made before the item is moved away below.
    if (hints && (kind == tkName || kind == tkFunction))
      hints->push_back({item.Start, static_cast<int>(item.Text.size()), rtl::Trim(item.Text),
                        kind == tkFunction});
    items.push_back(std::move(item));
  }
  return items;
}

// When one list is the beginning of the other, the result is the shorter length; a result equal to
// both sizes means nothing changed.
std::size_t FirstChangedToken(const std::vector<TTokenItem> &previous,
                              const std::vector<TTokenItem> &current) {
  std::size_t i = 0;
  while (i < previous.size() && i < current.size() && previous[i] == current[i])
    ++i;
  return i;
}

TTokenStyle StyleOfToken(const TTokenItem &item) {
  switch (item.Kind) {
  case tkOperator:
    return item.Text == "(" || item.Text == ")" ? TTokenStyle::Default : TTokenStyle::Operator;
  case tkName:
    return TTokenStyle::Symbol;
  case tkFunction:
    return TTokenStyle::Function;
  case tkText:
    return TTokenStyle::Text;
  case tkDate:
    return TTokenStyle::Date;
  case tkInteger:
  case tkNumber:
    return TTokenStyle::Digit;
  case tkLogical:
    return TTokenStyle::Logic;
  default:
    return TTokenStyle::Default;
  }
}

std::optional<std::pair<int, int>> MatchBracketAtCaret(const std::vector<TTokenItem> &tokens,
                                                       int caret) {
  const auto bracketAt = [&](int offset) -> int {
    for (std::size_t i = 0; i < tokens.size(); ++i)
      if (tokens[i].Start == offset && tokens[i].Kind == tkOperator &&
          (tokens[i].Text == "(" || tokens[i].Text == ")"))
        return static_cast<int>(i);
    return -1;
  };
  // The bracket behind the caret goes before the one in front of it: in "(1)(2)" with the caret at
  // 3 the result is the pair 3 and 5.
  int at = bracketAt(caret);
  if (at < 0)
    at = bracketAt(caret - 1);
  if (at < 0)
    return std::nullopt;
  const bool forward = tokens[static_cast<std::size_t>(at)].Text == "(";
  int depth = 0;
  // The walk starts on the bracket itself, so depth is 1 after the first step and returns to 0 at
  // its partner. The index is signed because the backward walk ends at -1. Brackets inside quoted
  // texts are not operator tokens and do not count.
  for (int i = at; i >= 0 && i < static_cast<int>(tokens.size()); i += forward ? 1 : -1) {
    const TTokenItem &t = tokens[static_cast<std::size_t>(i)];
    if (t.Kind != tkOperator)
      continue;
    if (t.Text == "(")
      depth += forward ? 1 : -1;
    else if (t.Text == ")")
      depth += forward ? -1 : 1;
    if (depth == 0)
      return std::make_pair(tokens[static_cast<std::size_t>(at)].Start, t.Start);
  }
  return std::nullopt;
}

// The end is exclusive: an offset right behind the token finds no hint. The pointer refers into
// the vector and is valid until that changes.
const TTokenHint *HintAt(const std::vector<TTokenHint> &hints, int offset) {
  for (const TTokenHint &hint : hints)
    if (offset >= hint.Start && offset < hint.Start + hint.Length)
      return &hint;
  return nullptr;
}

std::string FunctionHintText(std::string_view name) {
  const taskmodel::TFuncinfo *info = taskmodel::GetFuncinfos().ByName(rtl::Trim(name));
  if (info == nullptr)
    return {};
  // The catalogue lists argument letters from the last argument to the
  // first ("." repeats the letter before it); the hint shows them in
  // calling order.
  std::vector<std::string> params;
  for (const char letter : info->ArgTypes) {
    if (letter == '.' && !params.empty())
      params.back() += "...";
    else if (letter != '@' && letter != '.')
      params.emplace_back(1, letter);
  }
  // Letters "B.A" become the parameters "B..." and "A", and the reversed walk shows "A,B...".
  std::string args;
  for (auto it = params.rbegin(); it != params.rend(); ++it)
    args += (args.empty() ? "" : ",") + *it;
  return info->Name + "(" + args + ") " + info->ResultType;
}

TExpEditMenuState ExpEditMenuStateFor(int selectionLength, int textLength) {
  TExpEditMenuState state;
  state.Cut = state.Copy = state.Delete = selectionLength > 0;
  // Also false for an empty text, where both lengths are 0.
  state.SelectAll = selectionLength < textLength;
  return state;
}

} // namespace calc
