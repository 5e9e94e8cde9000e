/*
 * Does the arithmetic of the diagonal lines in a cell: anchor codes and positions, hit testing,
 * scaling and the list of lines. An anchor found by BiasAnchorAt is an index, and BiasAnchorCode
 * turns it into the code that TBiasLines works with. Add asks BiasJoinAllowed before it stores a
 * pair.
 */
#include "designer/surface/bias_cell.h"

#include <algorithm>
#include <cstdlib>

namespace designer::surface {

namespace {

// The edges an anchor lies on: its own side, and for a corner the side
// that ends there.
bool OnEdge(int code, int side) {
  const int own = code >> 4;
  // Code 16, the top-left corner, has side 1 as its own and also lies on side (1 + 3) % 4 = 0, the
  // left one.
  return own == side || ((code & 15) == 0 && (own + 3) % 4 == side);
}

} // namespace

int BiasAnchorCode(int index) {
  // Index 6 is side 1, position 2, which gives 16 + 2 = 18.
  return 16 * (index / 4) + index % 4;
}

bool BiasJoinAllowed(int startCode, int endCode) {
  for (int side = 0; side < 4; ++side)
    if (OnEdge(startCode, side) && OnEdge(endCode, side))
      return false;
  return startCode != endCode;
}

std::array<taskmodel::TPoint, BiasAnchorCount> BiasAnchorPoints(int width, int height) {
  const int left = BiasAnchorInset;
  const int top = BiasAnchorInset;
  const int right = width - BiasAnchorInset;
  const int bottom = height - BiasAnchorInset;
  // Integer division drops remainders: a width of 294 leaves 288 between the insets and offsets of
  // 96, 144 and 192.
  const std::array<int, 4> across = {0, (right - left) / 3, (right - left) / 2,
                                     2 * ((right - left) / 3)};
  const std::array<int, 4> down = {0, (bottom - top) / 3, (bottom - top) / 2,
                                   2 * ((bottom - top) / 3)};
  std::array<taskmodel::TPoint, BiasAnchorCount> points;
  for (std::size_t p = 0; p < 4; ++p) {
    points[p] = {left, bottom - down[p]};
    points[4 + p] = {left + across[p], top};
    points[8 + p] = {right, top + down[p]};
    points[12 + p] = {right - across[p], bottom};
  }
  return points;
}

int BiasAnchorAt(const std::array<taskmodel::TPoint, BiasAnchorCount> &anchors, int x, int y) {
  // The square is half open: an anchor at 10 takes 7 to 12. Where squares overlap, the lower index
  // wins.
  for (std::size_t i = 0; i < anchors.size(); ++i)
    if (anchors[i].X - 3 <= x && x < anchors[i].X + 3 && anchors[i].Y - 3 <= y &&
        y < anchors[i].Y + 3)
      return static_cast<int>(i);
  return -1;
}

bool BiasScale(int cellWidth, int cellHeight, double &scale) {
  if (cellWidth <= 0 || cellHeight <= 0)
    return false;
  // The smaller ratio lets both sides fit: a 100 by 20 cell gets min(7.05, 2.94) = 2.94.
  scale = std::min(static_cast<double>(BiasPanelHeight) / cellHeight,
                   static_cast<double>(BiasPanelWidth) / cellWidth);
  return true;
}

bool TBiasLines::Add(int startCode, int endCode, const taskmodel::TLineRecord &style) {
  if (!BiasJoinAllowed(startCode, endCode))
    return false;
  // The largest anchor code is 51, so a line's code reaches at most 51 * 256 + 51 = 13107 and fits
  // the 16-bit Position.
  const int code = startCode * 256 + endCode;
  const int swapped = endCode * 256 + startCode;
  for (const taskmodel::TSlantLine &line : Lines)
    if (line.Position == code || line.Position == swapped)
      return false;
  Lines.push_back({static_cast<std::int16_t>(code), style});
  return true;
}

int TBiasLines::DeleteAt(int code) {
  const auto before = Lines.size();
  std::erase_if(Lines, [code](const taskmodel::TSlantLine &line) {
    return (line.Position >> 8) == code || (line.Position & 0xFF) == code;
  });
  return static_cast<int>(before - Lines.size());
}

void TBiasLines::ApplyStyle(const taskmodel::TLineRecord &style) {
  for (taskmodel::TSlantLine &line : Lines)
    line.Line = style;
}

bool KeepBiasText(std::string_view text) {
  // Two blanks sort after one and are kept; a text that begins with a control character sorts
  // before it and is not.
  return text > std::string_view(" ");
}

} // namespace designer::surface
