// Lines up the selected drawing objects of a sheet (text boxes, lines and
// frames) horizontally and vertically, or spreads them evenly. Lines count
// by their bounding rectangle, drawn thin across: a vertical line keeps its
// x, a horizontal one its y.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "designer/model/model_head_objects.h"
#include "taskmodel/model/model_stream.h"

namespace designer::surface {

// A drawing object of a sheet in the sheet's order; other objects
// (pictures, free labels) are in the list as monostate or as a picture
// head and are never moved.
using TDrawObject =
    std::variant<std::monostate, model::TRPDataHead *, model::TRPLine *, model::TRPRectFrame *>;

// The dialog's choices: horizontal 0 无变化, 1 左对齐, 2 右对齐,
// 3 中线对齐, 4 平均分布; vertical 5 to 9 in the same order with 上对齐,
// 下对齐.
enum : int { alHorzNone = 0, alHorzSpread = 4, alVertNone = 5, alVertSpread = 9 };

class TObjAlignFactory {
public:
  // Modes: 0 left (top), 1 centre (middle), 2 right (bottom), 3 unchanged,
  // 4 spread evenly.
  enum : std::uint8_t { amStart = 0, amCentre = 1, amEnd = 2, amNone = 3, amSpread = 4 };

  TObjAlignFactory(int horizontalChoice, int verticalChoice);
  std::uint8_t HorizontalMode() const { return horz_; }
  std::uint8_t VerticalMode() const { return vert_; }

  // Keeps the selected text boxes, lines and frames in order.
  void Collect(const std::vector<TDrawObject> &objects);
  const std::vector<TDrawObject> &Kept() const { return kept_; }
  void Align();

  static taskmodel::TRect RectOf(const TDrawObject &object);
  static void SetRectOf(const TDrawObject &object, const taskmodel::TRect &rect);

private:
  void Spread(bool horizontal);

  std::uint8_t horz_;
  std::uint8_t vert_;
  std::vector<TDrawObject> kept_;
};

// Sets the modes, collects the selected objects and aligns them.
void AlignSheetObjects(const std::vector<TDrawObject> &objects, int horizontalChoice,
                       int verticalChoice);

} // namespace designer::surface
