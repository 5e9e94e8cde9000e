/*
 * Checks a code byte by byte, so lower-case letters and multi-byte characters are refused, as is
 * an empty code.
 */
#include "designer/model/sheet_code_rule.h"

namespace designer::model {

bool IsValidSheetCode(std::string_view code) {
  if (code.empty() || code.size() > 20 || (code[0] >= '0' && code[0] <= '9'))
    return false;
  for (char c : code)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

} // namespace designer::model
