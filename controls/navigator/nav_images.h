// The eight faces of the record navigator's buttons, one set for the whole
// program, made on first use and kept to its end.
#pragma once

#include <QImage>

#include <array>

namespace controls {

class TNavImages {
public:
  static constexpr int kCount = 8;
  static constexpr int kSide = 13;

  // The face of a button index (the index is taken modulo 128, as the
  // buttons store it); no bitmap for an index without one.
  const QImage &GetImage(int index) const;

private:
  friend const TNavImages &NavImages();
  TNavImages();

  std::array<QImage, kCount> Bitmaps;
};

const TNavImages &NavImages();

} // namespace controls
