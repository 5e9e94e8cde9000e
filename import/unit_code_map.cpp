/*
 * Expands the unit code map into plain pairs of codes. NormalizeUnitTable trims and splits each
 * line and passes a line with ranges on both sides to ExpandRangePair, which expands each side
 * with ExpandCodeRange and joins the results by position. The first fault raises, so a caller gets
 * the complete table or none.
 */
#include "import/unit_code_map.h"

#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace import {

namespace {

int CodeMapNumber(std::string_view text) {
  int value = 0;
  // Nine digits stay below the limit of a 32-bit int, so the differences taken later cannot
  // overflow.
  if (text.empty() || !rtl::TryDigitsToInt(text, value, MaxRangeDigits))
    throw rtl::EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return value;
}

void CheckCodeCount(long long count) {
  if (count > MaxRangeCodes)
    throw rtl::Exception("range too large");
}

} // namespace

std::vector<std::string> ExpandCodeRange(std::string_view from, std::string_view to) {
  std::vector<std::string> codes;
  // "98" to "102" gives 98, 99, 100, 101 and 102. A span of exactly 1000 still passes and gives
  // 1001 codes.
  if (from.size() != to.size()) {
    const int start = CodeMapNumber(from);
    const int end = CodeMapNumber(to);
    if (end - start > MaxUnequalRangeSpan)
      throw rtl::Exception("range too large");
    for (int n = start; n <= end; ++n)
      codes.push_back(std::to_string(n));
    return codes;
  }
  std::size_t first = 0;
  while (first < from.size() && from[first] == to[first])
    ++first;
  // Also guards the backward search below, which needs a differing character to stop at.
  if (first == from.size())
    throw rtl::Exception("equal codes");
  // "1201A" to "1215A" differ in "01" and "15", giving 15 codes from "1201A" on. Equal digits at
  // the end do not count: "100" to "200" gives only "100" and "200".
  std::size_t last = from.size() - 1;
  while (from[last] == to[last])
    --last;
  const std::size_t width = last - first + 1;
  const int start = CodeMapNumber(from.substr(first, width));
  const int end = CodeMapNumber(to.substr(first, width));
  if (end < start)
    return codes;
  CheckCodeCount(static_cast<long long>(end) - start + 1);
  const std::string head(from.substr(0, first));
  const std::string tail(from.substr(last + 1));
  for (int n = start; n <= end; ++n) {
    std::string digits = std::to_string(n);
    // The end has at most width digits, so no number is longer than the span; 2 in a span of two
    // becomes "02".
    if (digits.size() < width)
      digits.insert(0, width - digits.size(), '0');
    codes.push_back(head + digits + tail);
  }
  return codes;
}

std::vector<std::pair<std::string, std::string>> ExpandRangePair(std::string_view left,
                                                                 std::string_view right) {
  // Each side must contain ".."; NormalizeUnitTable tests this before calling.
  const auto side = [](std::string_view text) {
    const std::size_t dots = text.find("..");
    const std::string from = rtl::Trim(text.substr(0, dots));
    const std::string to = rtl::Trim(text.substr(dots + 2));
    try {
      return ExpandCodeRange(from, to);
    } catch (const rtl::Exception &) {
      throw rtl::Exception(std::string(BadCodeRangeText) + from + "\t" + to);
    }
  };
  const std::vector<std::string> sources = side(left);
  const std::vector<std::string> targets = side(right);
  // Pairs are matched by place, so "001..003" and "101..103" join 001 with 101 and so on. Two
  // empty ranges pass and give no pairs.
  if (sources.size() != targets.size())
    throw rtl::Exception(std::string(BadCodeRangeText) + std::string(left) + "\t" +
                         std::string(right));
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i)
    pairs.emplace_back(sources[i], targets[i]);
  return pairs;
}

std::vector<std::string> NormalizeUnitTable(const std::vector<std::string> &lines) {
  std::vector<std::string> out;
  for (const std::string &raw : lines) {
    const std::string line = rtl::Trim(raw);
    if (line.empty())
      continue;
    // Only the first TAB splits. Without one the whole line becomes the left side and the right
    // stays empty, which raises below.
    const std::size_t tab = line.find('\t');
    const std::string left = rtl::Trim(line.substr(0, tab));
    const std::string right =
        tab == std::string::npos ? std::string() : rtl::Trim(line.substr(tab + 1));
    if (left.find("..") != std::string::npos && right.find("..") != std::string::npos) {
      for (const auto &[source, target] : ExpandRangePair(left, right))
        out.push_back(source + "\t" + target);
      continue;
    }
    if (left.empty() || right.empty())
      throw rtl::Exception(std::string(BadCodePairText) + line);
    // Blanks around the TAB would become part of the codes.
    out.push_back(left + "\t" + right);
  }
  return out;
}

} // namespace import
