// The rules of the formula definition wizard ("公式定义向导") without a
// display: the operator buttons, the function list read from
// "funclist.txt", where inserted text goes and where the cursor stands
// after it, the heights of the lower panel, and what "确定" accepts.
//
// Function list file: plain GBK lines; "##" + title opens a category,
// "@@" + signature a function of it; the lines up to the next "@@" or
// "##" line describe the function. A missing file is an empty list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace totals {

inline constexpr const char *FunctionListFileName = "funclist.txt";
inline constexpr const char *DefaultWizardDescription = "过滤条件";

struct TWizardOperator {
  const char *Caption;
  const char *Hint;
  const char *Inserts;
};
// The operator buttons in order; "@-1" is the last.
const std::vector<TWizardOperator> &WizardOperators();

class TFunctionList {
public:
  struct TFunction {
    std::string Signature;
    std::vector<std::string> Lines;
  };
  struct TCategory {
    std::string Title;
    std::vector<TFunction> Functions;
  };

  void Parse(std::string_view text);
  // A missing or unreadable file leaves the list empty.
  void Load(const std::string &path);
  const std::vector<TCategory> &Categories() const { return categories_; }
  // The description box's text: each line preceded by a line break.
  std::string Description(const std::string &signature) const;
  // The hint of a function name (any ASCII case): the signature, a line
  // break and the first line of its description; empty when unknown.
  std::string Hint(std::string_view name) const;

private:
  const TFunction *Find(const std::string &signature) const;
  std::vector<TCategory> categories_;
};

// Text inserted into the expression at the cursor (a byte position of the
// GBK text); the cursor then stands after it, except for "##", where it
// stands between the two signs.
struct TInsertion {
  std::string Text;
  int Cursor = 0;
};
TInsertion InsertAtCursor(const std::string &expression, int cursor, const std::string &text);
// What a double click on a function inserts: the signature up to and
// including its first "(" and ")", the cursor between them.
TInsertion InsertFunction(const std::string &expression, int cursor, const std::string &signature);

// The lower panel: 0 closed, 32 the indicator picker, 220 the function
// browser. Which panel a press of "函数" or "计算指标" gives.
enum class TWizardPanel { Closed, Picker, Browser };
TWizardPanel PressFunctions(TWizardPanel now);
TWizardPanel PressIndicators(TWizardPanel now);
int PanelHeight(TWizardPanel panel);

// The text a picked cell or range inserts: first name, or first ":" last;
// with local names the wizard's own report's name is dropped from both.
std::string PickedCellsText(const std::string &first, const std::string &last,
                            const std::string &ownReport, bool localNames);

} // namespace totals
