#include "controls/navigator/nav_images.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace controls;

TEST(NavImages, EightDistinctFacesAndNoneBeyond) {
  const TNavImages &images = NavImages();
  EXPECT_EQ(&images, &NavImages());
  std::set<QByteArray> faces;
  for (int i = 0; i < TNavImages::kCount; ++i) {
    const QImage &face = images.GetImage(i);
    EXPECT_EQ(face.size(), QSize(13, 13)) << i;
    EXPECT_EQ(face.pixelColor(0, 0).alpha(), 0) << i; // the button's face shows round it
    faces.insert(QByteArray(reinterpret_cast<const char *>(face.constBits()), face.sizeInBytes()));
    EXPECT_EQ(images.GetImage(i + 128), face) << i;
  }
  EXPECT_EQ(faces.size(), 8u);
  EXPECT_TRUE(images.GetImage(8).isNull());
  EXPECT_TRUE(images.GetImage(127).isNull());
}

} // namespace
