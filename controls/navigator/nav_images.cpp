/*
 * Turns character grids into small ARGB pictures and hands them out by button index. NavImages
 * builds the one TNavImages on its first call; the constructor paints each grid through MakeFace,
 * and GetImage afterwards just picks a finished picture. The navigator asks for them while it
 * creates its buttons.
 */
#include "controls/navigator/nav_images.h"

namespace controls {

namespace {

// 13 by 13 faces: '#' black, 'g' dark green, anything else lets the
// button's face show through.
using TFace = std::array<const char *, TNavImages::kSide>;

// The position in this table is the button index, so the order has to match the nbFirst to nbPost
// values: the plus stands at 4, which is nbInsert. MakeFace reads 13 characters of each row
// without checking its length, so a shorter string would be read past its end.
constexpr TFace kFaces[TNavImages::kCount] = {
    // first page: a bar and a triangle pointing left
    TFace{".............", ".............", ".............", "..##.....#...", "..##....##...",
          "..##...###...", "..##..####...", "..##...###...", "..##....##...", "..##.....#...",
          ".............", ".............", "............."},
    // prior row
    TFace{".............", ".............", ".............", ".......#.....", "......##.....",
          ".....###.....", "....####.....", ".....###.....", "......##.....", ".......#.....",
          ".............", ".............", "............."},
    // next row
    TFace{".............", ".............", ".............", ".....#.......", ".....##......",
          ".....###.....", ".....####....", ".....###.....", ".....##......", ".....#.......",
          ".............", ".............", "............."},
    // last page
    TFace{".............", ".............", ".............", "...#.....##..", "...##....##..",
          "...###...##..", "...####..##..", "...###...##..", "...##....##..", "...#.....##..",
          ".............", ".............", "............."},
    // insert: a plus
    TFace{".............", ".............", ".............", ".....##......", ".....##......",
          ".....##......", "..########...", "..########...", ".....##......", ".....##......",
          ".....##......", ".............", "............."},
    // delete: a minus
    TFace{".............", ".............", ".............", ".............", ".............",
          ".............", "..########...", "..########...", ".............", ".............",
          ".............", ".............", "............."},
    // input: a triangle pointing up
    TFace{".............", ".............", ".............", ".............", "......#......",
          ".....###.....", "....#####....", "...#######...", "..#########..", ".............",
          ".............", ".............", "............."},
    // save: a check mark
    TFace{".............", ".............", ".............", "..........g..", ".........gg..",
          "........ggg..", "..g....ggg...", "..gg..ggg....", "..ggggggg....", "...ggggg.....",
          "....ggg......", ".....g.......", "............."},
};

QImage MakeFace(const TFace &face) {
  QImage image(TNavImages::kSide, TNavImages::kSide, QImage::Format_ARGB32);
  // A new QImage starts with undefined pixels, and the loop writes nothing for '.', so the
  // transparent ground has to be laid first.
  image.fill(Qt::transparent);
  for (int y = 0; y < TNavImages::kSide; ++y)
    for (int x = 0; x < TNavImages::kSide; ++x) {
      const char c = face[y][x];
      // qRgb gives full opacity, so drawn pixels cover the button's face completely.
      if (c == '#')
        image.setPixel(x, y, qRgb(0, 0, 0));
      else if (c == 'g')
        image.setPixel(x, y, qRgb(0, 128, 0));
    }
  return image;
}

} // namespace

TNavImages::TNavImages() {
  for (int i = 0; i < kCount; ++i)
    Bitmaps[i] = MakeFace(kFaces[i]);
}

const QImage &TNavImages::GetImage(int index) const {
  // Static, because the caller gets a reference that must outlive this call.
  static const QImage none;
  // Index 130 gives 2, the next-row face, while 8 to 127 give the null image. The remainder of a
  // negative index can be negative (-1 stays -1), hence the test against 0.
  const int i = index % 128;
  return i >= 0 && i < kCount ? Bitmaps[i] : none;
}

const TNavImages &NavImages() {
  static const TNavImages images;
  return images;
}

} // namespace controls
