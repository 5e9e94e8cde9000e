/*
 * Reads a marked-up function list into categories, looks functions up in it, and works out the new
 * expression and cursor for each insertion. TFunctionList holds the only changing state: Parse and
 * Load replace its categories, and the lookups then go through them in file order, so the first
 * match wins. The other functions keep nothing between calls; they take the present text, cursor
 * or panel and return the next one for the caller to apply.
 */
#include "totals/formula_wizard_model.h"

#include "common/files/file_texts.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"

namespace totals {

const std::vector<TWizardOperator> &WizardOperators() {
  static const std::vector<TWizardOperator> operators = {
      {"+", "加", "+"},         {"-", "减", "-"},
      {"*", "乘", "*"},         {"/", "除", "/"},
      {"(", "左括弧", "("},     {")", "右括弧", ")"},
      {"=", "相等", "="},       {">", "大于", ">"},
      {">=", "大于等于", ">="}, {"<", "小于", "<"},
      {"<=", "小于等于", "<="}, {"<>", "不等于", "<>"},
      {"&", "逻辑与", "&"},     {"|", "逻辑或", "|"},
      {"!", "逻辑非", "!"},     {"^", "字符串合并", "^"},
      {",", "逗号", ","},       {":", "表元数组分隔符", ":"},
      {"##", "日期常量", "##"}, {"@-1", "上期指标符号", "@-1"},
  };
  return operators;
}

// Goes line by line, with "function" as the target for description lines. It is null after a "##"
// line, so text between a category title and its first "@@" is dropped, as is a "@@" that comes
// before any category.
void TFunctionList::Parse(std::string_view text) {
  categories_.clear();
  TFunction *function = nullptr;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string line(text.substr(start, end - start));
    start = end + 1;
    // Lines are split at "\n" only, so the "\r" of a Windows line end has to go here or it would
    // become part of titles and signatures.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.rfind("##", 0) == 0) {
      categories_.push_back({line.substr(2), {}});
      function = nullptr;
    } else if (line.rfind("@@", 0) == 0) {
      function = nullptr;
      if (!categories_.empty()) {
        categories_.back().Functions.push_back({line.substr(2), {}});
        // Points into a vector that a later push_back may move, so it is taken afresh after each
        // one.
        function = &categories_.back().Functions.back();
      }
    } else if (function) {
      function->Lines.push_back(line);
    }
  }
}

void TFunctionList::Load(const std::string &path) {
  categories_.clear();
  if (!fs::FileExists(path))
    return;
  try {
    Parse(common::LoadFileText(path));
  } catch (const rtl::Exception &) {
    // Trying: an unreadable list is an empty browser.
    categories_.clear();
  }
}

const TFunctionList::TFunction *TFunctionList::Find(const std::string &signature) const {
  for (const TCategory &category : categories_)
    for (const TFunction &function : category.Functions)
      if (function.Signature == signature)
        return &function;
  return nullptr;
}

// Needs the exact signature, unlike Hint, which compares bare names; an unknown signature gives an
// empty text.
std::string TFunctionList::Description(const std::string &signature) const {
  std::string text;
  if (const TFunction *function = Find(signature))
    for (const std::string &line : function->Lines)
      text += "\r\n" + line;
  return text;
}

std::string TFunctionList::Hint(std::string_view name) const {
  for (const TCategory &category : categories_)
    for (const TFunction &function : category.Functions) {
      // "SUM(a,b)" is compared as "SUM"; without a "(" find gives npos and substr keeps the whole
      // signature.
      const std::string own = rtl::Trim(function.Signature.substr(0, function.Signature.find('(')));
      if (rtl::SameText(own, name))
        return function.Signature + "\r\n" +
               (function.Lines.empty() ? std::string() : function.Lines.front());
    }
  return {};
}

TInsertion InsertAtCursor(const std::string &expression, int cursor, const std::string &text) {
  // A cursor outside the text is clamped: -3 becomes 0, and 99 in a text of 5 bytes becomes 5.
  const std::size_t at = std::min(expression.size(), static_cast<std::size_t>(std::max(0, cursor)));
  TInsertion result{expression.substr(0, at) + text + expression.substr(at),
                    static_cast<int>(at + text.size())};
  // "##" put into "A+B" at 2 gives "A+##B"; the cursor moves from 4 back to 3.
  if (text == "##")
    result.Cursor -= 1;
  return result;
}

TInsertion InsertFunction(const std::string &expression, int cursor, const std::string &signature) {
  const std::size_t paren = signature.find('(');
  const std::string head =
      paren == std::string::npos ? signature + "(" : signature.substr(0, paren + 1);
  // "SUM(a,b)" inserted at 0 gives "SUM()" with the cursor at 5, then 4 after the step back over
  // ")".
  TInsertion result = InsertAtCursor(expression, cursor, head + ")");
  result.Cursor -= 1;
  return result;
}

TWizardPanel PressFunctions(TWizardPanel now) {
  return now == TWizardPanel::Browser ? TWizardPanel::Closed : TWizardPanel::Browser;
}

TWizardPanel PressIndicators(TWizardPanel now) {
  return now == TWizardPanel::Picker ? TWizardPanel::Closed : TWizardPanel::Picker;
}

int PanelHeight(TWizardPanel panel) {
  switch (panel) {
  case TWizardPanel::Picker:
    return 32;
  case TWizardPanel::Browser:
    return 220;
  default:
    return 0;
  }
}

std::string PickedCellsText(const std::string &first, const std::string &last,
                            const std::string &ownReport, bool localNames) {
  auto local = [&](const std::string &name) {
    const std::size_t arrow = name.find("->");
    // With own report "R1", "R1->B2" becomes "B2", while "R2->B2" keeps its prefix; the 2 is the
    // length of "->".
    if (localNames && arrow != std::string::npos && rtl::SameText(name.substr(0, arrow), ownReport))
      return name.substr(arrow + 2);
    return name;
  };
  if (last.empty() || last == first)
    return local(first);
  return local(first) + ":" + local(last);
}

} // namespace totals
