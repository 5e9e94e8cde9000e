/*
 * Rewrites the cell references of a formula as plain text, without parsing it. RetargetReferences
 * expects each reference to be followed by a marker byte and the cell's id, asks the lookup for
 * the cell's new name and drops references that have none. RemoveEmptyComparisons then clears away
 * comparisons that lost a side, which can empty the whole formula.
 */
#include "sheet/model/audits/audit_retarget.h"

#include <cctype>
#include <cstdlib>

#include "platform/gbk/gbk.h"

namespace sheet::model {

namespace {

constexpr char kTag = '\x06';

// The cast matters for bytes above 127: isalnum is undefined for negative values other than EOF.
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsConnector(char c) {
  return c == '&' || c == '|';
}

// The ")" matching the "(" at open, or npos.
std::size_t MatchingClose(const std::string &text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(')
      ++depth;
    else if (text[i] == ')' && --depth == 0)
      return i;
  }
  return std::string::npos;
}

// The "(" matching the ")" at close, or npos.
std::size_t MatchingOpen(const std::string &text, std::size_t close) {
  int depth = 0;
  // Counting with i-- in the condition lets the unsigned index visit position 0 and still end.
  for (std::size_t i = close + 1; i-- > 0;) {
    if (text[i] == ')')
      ++depth;
    else if (text[i] == '(' && --depth == 0)
      return i;
  }
  return std::string::npos;
}

// Removes the group [open, close] with a connector before it, else after
// it; a group opening the formula goes whole; otherwise `inside` (the part
// of the group that lost its comparison) is removed.
void RemoveGroup(std::string &text, std::size_t open, std::size_t close, std::size_t insideFrom,
                 std::size_t insideTo) {
  // The length close - open + 2 covers the group and one connector: "(A=B)&(=C)" loses "&(=C)" and
  // becomes "(A=B)".
  if (open > 0 && IsConnector(text[open - 1]))
    text.erase(open - 1, close - open + 2);
  else if (close + 1 < text.size() && IsConnector(text[close + 1]))
    text.erase(open, close - open + 2);
  else if (open == 0)
    text.erase(open, close - open + 1);
  else
    text.erase(insideFrom, insideTo - insideFrom);
}

} // namespace

// Works from the end, which also settles two-character operators: in "(>=B)" the '=' fits no case,
// then the '>' next to the "(" removes the group. A comparison that lost a side at the very start
// or end of the text, such as "A=", makes the result empty.
std::string RemoveEmptyComparisons(std::string_view formula) {
  std::string text(formula);
  if (text.find_first_of("<=>") == std::string::npos)
    return text;
  for (std::size_t i = text.size(); i-- > 0;) {
    // A removal may have cut the text below the walk's position, so the index moves back to the
    // last character. For an empty text the subtraction wraps, and the next check leaves the loop
    // before the index is used.
    if (i >= text.size())
      i = text.size() - 1;
    if (text.empty())
      break;
    const char c = text[i];
    if (c != '<' && c != '=' && c != '>')
      continue;
    if (i + 1 < text.size() && text[i + 1] == ')') {
      const std::size_t close = i + 1, open = MatchingOpen(text, close);
      if (open != std::string::npos)
        RemoveGroup(text, open, close, open + 1, i + 1);
    } else if (i > 0 && text[i - 1] == '(') {
      const std::size_t open = i - 1, close = MatchingClose(text, open);
      if (close != std::string::npos)
        RemoveGroup(text, open, close, i, close);
    } else if (i == 0 || i + 1 == text.size()) {
      return {};
    }
  }
  return text;
}

// Goes from marker to marker, left to right. For "R1->B2" followed by the marker and 17, the
// lookup gets "R1" and 17; a reference without "->" passes an empty report name. Marker and digits
// disappear with the replacement.
std::string RetargetReferences(std::string_view tagged, const TCellIdLookup &lookup) {
  std::string text(tagged);
  std::size_t from = 0;
  for (std::size_t tag; (tag = text.find(kTag, from)) != std::string::npos;) {
    std::size_t end = tag + 1;
    while (end < text.size() && IsDigit(text[end]))
      ++end;
    const int id = std::atoi(text.substr(tag + 1, end - tag - 1).c_str());
    std::size_t start = tag;
    // Steps back over name characters and takes "->" as a pair, so a lone '-' or '>' ends the
    // reference as an operator.
    while (start > 0) {
      if (IsNameChar(text[start - 1]))
        --start;
      else if (start >= 2 && text[start - 1] == '>' && text[start - 2] == '-')
        start -= 2;
      else
        break;
    }
    // "@-2A3": the period count belongs to the prefix, not to the name.
    if (start >= 2 && text[start - 1] == '-' && text[start - 2] == '@')
      while (start < tag && IsDigit(text[start]))
        ++start;
    const std::string reference = text.substr(start, tag - start);
    const std::size_t arrow = reference.find("->");
    const std::string report = arrow == std::string::npos ? "" : reference.substr(0, arrow);
    const std::string cell = arrow == std::string::npos ? reference : reference.substr(arrow + 2);
    const std::optional<std::string> target = lookup(report, id);
    // A lost reference takes one neighbouring operator with it. When B2 is lost, "A1+B2=C3"
    // becomes "A1=C3", but "A1+B2*C3" drops the '*' and becomes "A1+C3", so the '+' still joins
    // two terms.
    if (!target) {
      std::size_t eraseFrom = start, eraseTo = end;
      const char after = end < text.size() ? text[end] : '\0';
      const char before = start > 0 ? text[start - 1] : '\0';
      if (start > 0 && (before == '+' || before == '-' || before == '*') && after != '*' &&
          after != '/')
        --eraseFrom;
      else if (after == '+' || after == '*')
        ++eraseTo;
      text.erase(eraseFrom, eraseTo - eraseFrom);
      // The text after the gap has moved up to this position, so the search must resume here to
      // meet the next marker.
      from = eraseFrom;
      continue;
    }
    // A name that differs only in case keeps the spelling the formula had.
    const std::string name = gbk::SameText(cell, *target) ? cell : *target;
    const std::string replacement = (report.empty() ? "" : report + "->") + name;
    text.replace(start, end - start, replacement);
    from = start + replacement.size();
  }
  return RemoveEmptyComparisons(text);
}

std::string InvalidAuditLine(const std::string &report, const std::string &alias, int kind,
                             const std::string &tag, const std::string &formula) {
  return report + "(" + alias + ")\t" + std::to_string(kind) + "\t" + tag + "\t" + formula;
}

} // namespace sheet::model
