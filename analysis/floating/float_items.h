// Floating indicators at work: their compiled expressions and the entries
// they float by, listed afresh by Refresh. (The settings an indicator keeps
// in its cell's property text are the link object's, TFloatZb.)
//
// Entries by the codes of a code group (kind 4) pass the filter with the
// code handed to the formula as a quoted constant: "%code%" in the filter
// becomes the code group's @code marker, never pasted into the text.
//
// Life cycle: one TFloatIndicator per floating data cell while a floating
// table is refreshed; it refers to the cell's link object, which the report
// owns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TFloatZb;
class TReport;
} // namespace taskmodel

namespace analysis {

inline constexpr const char *FloatBasisCaption = "浮动依据";
inline constexpr const char *FloatDisplayCaption = "显示指标";
inline constexpr const char *FloatFilterCaption = "过滤条件";
inline constexpr const char *FloatParentCaption = "父节点";

struct TFloatzbItem {
  std::string Key;
  std::string Caption;
  bool operator==(const TFloatzbItem &) const = default;
};

// How a code-group entry is captioned (CodeFormat): 0 the code, 1 its
// caption, 2 "code caption", 3 "caption code", 4 "code(caption)", others
// "caption(code)".
std::string FloatCodeCaption(const std::string &code, const std::string &caption, int format);

class TFloatIndicator {
public:
  explicit TFloatIndicator(taskmodel::TFloatZb &link) : Link(link) {}

  // The basis begins with "LEFTID(": LeftIdLength is the number up to the
  // next ")" (rounded; 0 when no number).
  bool IsLeftIdBasis();
  // Compiles the expressions into the link's compiled forms on the report
  // (the owner cell's); a text that does not compile raises the
  // compiler's message, naming the expression's caption.
  void Compile(calc::TTaskCalc &calc, taskmodel::TReport &report);
  // Entries afresh: empties them, compiles, lists them for the floating
  // table. A failure leaves no entry.
  void Refresh(calc::TTaskCalc &calc, taskmodel::TReport &floatTable);
  void ClearItems() { Items.clear(); }
  int ItemCount() const { return static_cast<int>(Items.size()); }
  TFloatzbItem ItemAt(int index) const { return Items.at(static_cast<std::size_t>(index)); }

  taskmodel::TFloatZb &Link;
  bool LeftIdBasis = false;
  int LeftIdLength = 0;
  std::vector<TFloatzbItem> Items;
};

// Lists the entries of one floating indicator, in the order found, each
// key once: kind 2 the units the floating table's filter accepts (every
// unit range and type), kind 3 the child units of a parent unit, kind 4
// the codes of a code group. Unit entries are keyed by the basis and
// captioned by the display expression, both on the unit-list report; with
// a LEFTID(n) basis the key is the unit code's first n characters, which
// must be the code of a unit directly under the registered unit, and the
// caption is that unit's name.
class TFloatzbItemFactory {
public:
  TFloatzbItemFactory(calc::TTaskCalc &calc, taskmodel::TReport &floatTable,
                      TFloatIndicator &indicator)
      : Calc(calc), Report(floatTable), Indicator(indicator) {}
  void ListItems();

  calc::TTaskCalc &Calc;
  taskmodel::TReport &Report;
  TFloatIndicator &Indicator;
  std::vector<TFloatzbItem> Items;

private:
  void AddItem(const std::string &key, const std::string &caption);
  void ListCodes();
  void ListFilteredUnits();
  void ListChildUnits();
  // The unit-list report standing on a unit's record.
  void AddUnit(taskmodel::TReport &units);
};

} // namespace analysis
