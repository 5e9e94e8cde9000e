// What the formula box knows about its text without a display: the loose
// token scanner that colours incomplete formulas, the token list and its
// styles, the bracket pair at the caret, the hints of names and functions,
// and the state of the box's context menu.
//
// Positions are byte offsets (0-based) into the GBK text; the box maps
// them to characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calc {

// Token kinds of the scanner.
enum : char {
  tkEnd = 0,
  tkOperator = 2,
  tkName = 3,
  tkFunction = 4, // a name followed, after blanks, by "("
  tkText = 'C',
  tkDate = 'D',
  tkInteger = 'I',
  tkNumber = 'N',
  tkLogical = 'L',
  tkNull = 'Z',
  tkOther = '~',
};

inline constexpr const char *UnclosedTextError = "无法分析字符串";
inline constexpr const char *UnclosedDateError = "无法分析日期常量";

class TRpParser {
public:
  // The text is read in place: it must outlive the scan.
  void SetText(std::string_view text);
  // Scans the next token and returns its kind (tkEnd at the end).
  char NextToken();
  // Offset of the current position from the start.
  int Position() const { return static_cast<int>(pos_); }
  int TokenStart() const { return static_cast<int>(start_); }
  std::string_view TokenText() const { return text_.substr(start_, pos_ - start_); }
  // Index in the operator list of the last operator token.
  int OperatorIndex() const { return operatorIndex_; }
  char LastKind() const { return lastKind_; }
  // Upper-cased text of the last TRUE, FALSE or NULL.
  const std::string &LogicText() const { return logicText_; }

  // Unclosed texts and dates raise instead of running to the end.
  bool RaiseErrors = false;
  bool SkipBlanks = true;

private:
  char ScanName();
  std::string_view text_;
  std::size_t start_ = 0;
  std::size_t pos_ = 0;
  int operatorIndex_ = -1;
  char lastKind_ = tkEnd;
  std::string logicText_;
};

struct TTokenItem {
  int Start = 0;
  std::string Text;
  char Kind = tkEnd;
  bool Bold = false;
  bool operator==(const TTokenItem &) const = default;
};

struct TTokenHint {
  int Start = 0;
  int Length = 0;
  std::string Text;
  bool IsFunction = false;
};

// The token list of the colouring scan (blanks are tokens of their own,
// unclosed texts run to the end); names and functions also give a hint
// entry when asked.
std::vector<TTokenItem> ScanFormulaTokens(std::string_view text,
                                          std::vector<TTokenHint> *hints = nullptr);
// The index of the first item that differs; the items from there on are
// coloured again.
std::size_t FirstChangedToken(const std::vector<TTokenItem> &previous,
                              const std::vector<TTokenItem> &current);

// The nine token styles of the box, in the order of its colour settings.
enum class TTokenStyle { Default, Digit, Text, Logic, Date, Function, Symbol, Operator, Bracket };
TTokenStyle StyleOfToken(const TTokenItem &item);

// The bracket at the caret (the character after it, else the one before)
// and its partner, counting nested brackets; nothing without a pair.
std::optional<std::pair<int, int>> MatchBracketAtCaret(const std::vector<TTokenItem> &tokens,
                                                       int caret);
// The hint entry that covers the offset; nullptr when none.
const TTokenHint *HintAt(const std::vector<TTokenHint> &hints, int offset);
// The catalogue's description of a function name ("SUM(N...) N"); empty
// for names that are no function.
std::string FunctionHintText(std::string_view name);

struct TExpEditMenuState {
  bool Cut = false, Copy = false, Paste = true, Delete = false, SelectAll = false;
};
inline constexpr const char *ExpEditMenuTexts[] = {"剪切(&T)", "复制(&C)", "粘贴(&P)", "删除(&D)",
                                                   "全选(&A)"};
TExpEditMenuState ExpEditMenuStateFor(int selectionLength, int textLength);

} // namespace calc
