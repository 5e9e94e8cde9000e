/*
 * Turns a text of intervals into numeric blocks and finds the block a value falls in.
 * ParseDataBlocks walks the text once, holding the open bracket and the text since it, and passes
 * each closed interval to MakeDataBlock, which reads the bounds through SegmentBound.
 * FindDataBlock then tests the blocks in text order.
 */
#include "analysis/lists/list_segments.h"

#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"

namespace analysis {

namespace {

constexpr double kSegmentInfinity = 1e101;

double SegmentBound(const std::string &text) {
  if (text.empty())
    return 0;
  if (text == "~")
    return kSegmentInfinity;
  if (text == "-~")
    return -kSegmentInfinity;
  double value = 0;
  if (!rtl::TryStrToFloat(text, value))
    throw rtl::Exception(text + NotNumericBoundText);
  return value;
}

TDataBlock MakeDataBlock(char open, char close, const std::string &inner, bool bounds) {
  TDataBlock block;
  block.LowClosed = open == '[';
  block.HighClosed = close == ']';
  block.Text = inner;
  if (!bounds)
    return block;
  const std::size_t comma = gbk::Find(inner, ',');
  // Without a comma the same text serves as both bounds: "[5]" admits 5 alone, "(5)" nothing, and
  // "[]" only 0.
  const std::string low = comma == std::string::npos ? inner : inner.substr(0, comma);
  const std::string high = comma == std::string::npos ? inner : inner.substr(comma + 1);
  block.Low = SegmentBound(low);
  block.High = SegmentBound(high);
  return block;
}

} // namespace

std::vector<TDataBlock> ParseDataBlocks(std::string_view text, bool bounds) {
  std::string clean;
  for (char c : text)
    if (static_cast<unsigned char>(c) > ' ')
      clean += c;
  std::vector<TDataBlock> blocks;
  char open = 0;
  std::string inner;
  for (std::size_t i = 0; i < clean.size();) {
    // Stepping by whole GBK characters keeps the second byte of a double-byte character, which can
    // equal "[" or "]", from being taken for a bracket.
    const std::size_t len = gbk::CharLen(clean, i);
    const char c = clean[i];
    if (len == 1 && (c == '(' || c == '[')) {
      if (open != 0)
        throw rtl::Exception(std::string(1, c) + UnmatchedBracketText);
      open = c;
      inner.clear();
    } else if (len == 1 && open != 0 && (c == ')' || c == ']')) {
      blocks.push_back(MakeDataBlock(open, c, inner, bounds));
      open = 0;
    } else if (open != 0) {
      inner.append(clean, i, len);
    }
    i += len;
  }
  if (open != 0)
    throw rtl::Exception(std::string(1, open) + UnmatchedBracketText);
  if (blocks.empty())
    throw rtl::Exception(NoIntervalText);
  return blocks;
}

// Where intervals overlap the earlier one wins. With "[0,10)[10,20]" the value 10 fails the first
// block's upper test and gives 1. Blocks parsed without bounds hold 0 for both.
int FindDataBlock(const std::vector<TDataBlock> &blocks, double value) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const TDataBlock &b = blocks[i];
    const bool aboveLow = b.LowClosed ? value >= b.Low : value > b.Low;
    const bool belowHigh = b.HighClosed ? value <= b.High : value < b.High;
    if (aboveLow && belowHigh)
      return static_cast<int>(i);
  }
  return -1;
}

} // namespace analysis
