// The rules of a diagonal head cell's editor: the 16 anchor points on the
// cell's border, which two of them a line may join, the cell's list of
// lines (each pair once), the scale of the enlarged picture and when a
// typed text is kept.
//
// Anchor index i = 4 × side + position; sides 0 left (from the bottom-left
// corner up), 1 top (from the top-left corner right), 2 right (from the
// top-right corner down), 3 bottom (from the bottom-right corner left);
// positions 0 the corner, 1 a third, 2 half, 3 two thirds of the way. The
// point code is 16 × side + position; a line's code is start × 256 + end.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/model/model_stream.h"

namespace designer::surface {

inline constexpr int BiasAnchorCount = 16;
inline constexpr int BiasAnchorInset = 3;
// The picture area of the dialog at its designed size.
inline constexpr int BiasPanelWidth = 294;
inline constexpr int BiasPanelHeight = 141;

int BiasAnchorCode(int index);
// A line may join two anchors only when no edge of the cell holds both (a
// corner lies on two edges).
bool BiasJoinAllowed(int startCode, int endCode);

// The anchors on a picture of the size, 3 pixels in from its edges.
std::array<taskmodel::TPoint, BiasAnchorCount> BiasAnchorPoints(int width, int height);
// The anchor whose 6-pixel square holds the point; -1 for none.
int BiasAnchorAt(const std::array<taskmodel::TPoint, BiasAnchorCount> &anchors, int x, int y);

// The enlargement of a cell onto the panel; false for a cell without
// width or height (there is nothing to draw on, and the store would divide
// by the scale).
bool BiasScale(int cellWidth, int cellHeight, double &scale);

class TBiasLines {
public:
  std::vector<taskmodel::TSlantLine> Lines;
  // Adds the line in the style unless the rule refuses it or the pair is
  // there already, either way round.
  bool Add(int startCode, int endCode, const taskmodel::TLineRecord &style);
  // Deletes every line that starts or ends at the anchor; how many.
  int DeleteAt(int code);
  // Every line takes the colour and the style bytes.
  void ApplyStyle(const taskmodel::TLineRecord &style);
};

// A finished text is kept when it sorts after a single blank: an empty
// text or a lone blank deletes its label.
bool KeepBiasText(std::string_view text);

} // namespace designer::surface
