/*
 * Builds conditions on Userid() from a list of unit codes. UnitCodesOf takes the codes from the
 * unit lines, CheckChildCodeDigits tests the split numbers against the longest code, and
 * ChildCodeConditions cuts the codes and writes the conditions. ChildCodeFillLimit then tells how
 * many of them the grid can hold.
 */
#include "designer/formula/child_code_conditions.h"

#include <algorithm>

#include "platform/rtl/text_case.h"

namespace designer::formula {

std::vector<std::string> UnitCodesOf(const std::vector<std::string> &lines) {
  std::vector<std::string> codes;
  // A line without a tab gives the whole line as its code, because substr accepts npos as a
  // length.
  for (const std::string &line : lines)
    codes.push_back(line.substr(0, line.find('\t')));
  return codes;
}

std::string CheckChildCodeDigits(const TChildCodeSplit &split, std::size_t longest) {
  const auto above = [longest](int n) { return n > static_cast<int>(longest); };
  // Only the numbers used by the chosen split type are tested; the others may hold leftovers.
  const bool tooLong = (split.ListType == 1 && above(split.Left)) ||
                       (split.ListType == 2 && above(split.Right)) ||
                       (split.ListType == 3 && (above(split.From) || above(split.To)));
  if (tooLong)
    return "单位代码最长只有" + std::to_string(longest) + "位!";
  if (split.ListType == 3 && split.To < split.From)
    return LeftBeforeRightText;
  return std::string();
}

std::vector<std::string> ChildCodeConditions(const std::vector<std::string> &codes,
                                             const TChildCodeSplit &split) {
  std::vector<std::string> conditions, seen;
  for (const std::string &code : codes) {
    std::string value;
    std::string call;
    switch (split.ListType) {
    case 1:
      value = code.substr(0, static_cast<std::size_t>(split.Left));
      call = "Left(Userid()," + std::to_string(split.Left) + ")=";
      break;
    case 2: {
      // Limited to the code's length so that the subtraction below cannot wrap: code "12" with
      // Right 4 gives n = 2 and the whole code.
      const std::size_t n = std::min(code.size(), static_cast<std::size_t>(split.Right));
      value = code.substr(code.size() - n);
      call = "right(Userid()," + std::to_string(split.Right) + ")=";
      break;
    }
    case 3:
      // A code shorter than From gives an empty part; substr would throw for a start beyond the
      // end.
      value = static_cast<std::size_t>(split.From) <= code.size()
                  ? code.substr(static_cast<std::size_t>(split.From - 1),
                                static_cast<std::size_t>(split.To - split.From + 1))
                  : std::string();
      call = "MID(Userid()," + std::to_string(split.From) + "," + std::to_string(split.To) + ")=";
      break;
    default:
      value = code;
      call = "Userid()=";
    }
    // Whole codes skip this test, so a repeated code in the list gives a repeated condition.
    if (split.ListType != 0) {
      const std::string key = rtl::UpperCase(value);
      if (std::find(seen.begin(), seen.end(), key) != seen.end())
        continue;
      seen.push_back(key);
    }
    conditions.push_back(call + "\"" + value + "\"");
  }
  return conditions;
}

int ChildCodeFillLimit(std::size_t units, int extent, int first, int row) {
  // With extent 10, first 3 and row 1 there is room for 10 - 3 - 1 + 1 = 7, so 12 units are cut to
  // 7. A start past the end would go negative and gives 0.
  return std::max(0, std::min(static_cast<int>(units), extent - first - row + 1));
}

} // namespace designer::formula
