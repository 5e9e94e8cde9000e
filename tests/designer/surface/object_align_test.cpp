/*
 * Checks how sheet objects are lined up with one another: choice numbers become modes, three or
 * more objects are spread at equal steps, and objects of mixed kinds share an edge or a middle.
 * The objects stay owned by their test and are passed on as non-owning handles; AlignSheetObjects
 * moves them in place, so the results are read from the objects themselves.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "designer/model/model_project.h"
#include "designer/surface/object_align.h"

namespace designer::surface {
namespace {

using model::TRPLine;
using model::TRPRectFrame;
using taskmodel::TRect;

// The handles borrow the frames through raw pointers, so the vector of frames must outlive the
// result.
std::vector<TDrawObject> Objects(std::vector<std::unique_ptr<TRPRectFrame>> &frames) {
  std::vector<TDrawObject> objects;
  for (auto &frame : frames)
    objects.emplace_back(frame.get());
  return objects;
}

std::vector<int> Lefts(const std::vector<std::unique_ptr<TRPRectFrame>> &frames) {
  std::vector<int> lefts;
  for (const auto &frame : frames)
    lefts.push_back(frame->Rect.Left);
  return lefts;
}

TEST(ObjectAlign, ChoicesMapToModes) {
  struct {
    int horz, vert;
    std::uint8_t h, v;
  } cases[] = {{0, 5, 3, 3}, {1, 6, 0, 0}, {2, 7, 2, 2}, {3, 8, 1, 1}, {4, 9, 4, 4}};
  // Horizontal choices run from 0 to 4 and vertical ones from 5 to 9; a vertical choice gives the
  // same mode as the horizontal one five below it, so 3 and 8 both give 1.
  for (const auto &c : cases) {
    const TObjAlignFactory factory(c.horz, c.vert);
    EXPECT_EQ(factory.HorizontalMode(), c.h) << c.horz;
    EXPECT_EQ(factory.VerticalMode(), c.v) << c.vert;
  }
}

TEST(ObjectAlign, SpreadsThreeOrMoreEvenly) {
  struct {
    std::vector<int> lefts;
    std::vector<int> spread;
  } cases[] = {{{0, 10, 50, 90}, {0, 30, 60, 90}},
               // 50 and 10 are both 20 from the first target: the earlier
               // in order takes it.
               {{50, 0, 90, 10}, {30, 0, 90, 60}},
               {{0, 100, 7}, {0, 100, 50}}};
  // The targets run from the smallest left to the largest in equal steps: lefts 0, 100 and 7 give
  // targets 0, 50 and 100, so the frame at 7 moves to 50.
  for (const auto &c : cases) {
    std::vector<std::unique_ptr<TRPRectFrame>> frames;
    for (int left : c.lefts)
      frames.push_back(std::make_unique<TRPRectFrame>(TRect{left, 0, left + 10, 10}));
    AlignSheetObjects(Objects(frames), alHorzSpread, alVertNone);
    EXPECT_EQ(Lefts(frames), c.spread);
    EXPECT_EQ(frames[1]->Rect.Right - frames[1]->Rect.Left, 10) << "the size is kept";
  }

  // Two objects are not spread; an unselected one is not counted.
  std::vector<std::unique_ptr<TRPRectFrame>> two;
  for (int left : {0, 40, 90})
    two.push_back(std::make_unique<TRPRectFrame>(TRect{left, left, left + 10, left + 10}));
  // This leaves two frames that count, one short of a spread; with all three the middle one would
  // move from 40 to 45.
  two[2]->Selected = 0;
  AlignSheetObjects(Objects(two), alHorzSpread, alVertSpread);
  EXPECT_EQ(Lefts(two), (std::vector<int>{0, 40, 90}));
  EXPECT_EQ(two[1]->Rect.Top, 40);
}

TEST(ObjectAlign, EdgesAndMiddlesOfMixedObjects) {
  model::TRpProject task;
  std::unique_ptr<model::TRPForm> sheet = task.NewSheet("B1", model::skBasic, 2, 2);
  auto text = model::TRPDataHead::Create("HH1", model::hkText, {10, 10, 50, 30}, *sheet);
  text->Focused = 1;
  auto picture = model::TRPDataHead::Create("HH2", model::hkPicture, {5, 5, 15, 15}, *sheet);
  // Focused like the text, so that its kind alone can be what holds it still.
  picture->Focused = 1;
  TRPLine vertical(100, 0, 100, 40);
  TRPLine horizontal(0, 80, 30, 80);
  TRPRectFrame frame({60, 20, 120, 60});
  const std::vector<TDrawObject> objects{std::monostate{}, text.get(),  picture.get(),
                                         &vertical,        &horizontal, &frame};

  // Centres: the common span is 0..120, middle 60; tops: 0.
  AlignSheetObjects(objects, 3, 6);
  EXPECT_EQ(text->Rect(), (TRect{40, 0, 80, 20}));
  EXPECT_EQ((std::array{vertical.X1, vertical.X2, vertical.Y1, vertical.Y2}),
            (std::array{60, 60, 0, 40}))
      << "a vertical line's x lies on the middle";
  EXPECT_EQ((std::array{horizontal.X1, horizontal.X2, horizontal.Y1, horizontal.Y2}),
            (std::array{45, 75, 0, 0}));
  EXPECT_EQ(frame.Rect, (TRect{30, 0, 90, 40}));
  EXPECT_EQ(picture->Rect(), (TRect{5, 5, 15, 15})) << "pictures stay where they are";

  // Right and bottom edges; the largest right is 90.
  AlignSheetObjects(objects, 2, 7);
  EXPECT_EQ(text->Rect(), (TRect{50, 20, 90, 40}));
  EXPECT_EQ(vertical.X1, 90);
  EXPECT_EQ(frame.Rect, (TRect{30, 0, 90, 40}));
  EXPECT_EQ(horizontal.Y1, 40);
  // Left stays unchanged vertically.
  AlignSheetObjects(objects, 1, 5);
  // The common left is 30, taken from the frame. The picture's left of 5 must not count, or the
  // text would land there.
  EXPECT_EQ(text->Rect(), (TRect{30, 20, 70, 40}));
  EXPECT_EQ(vertical.X1, 30);
}

} // namespace
} // namespace designer::surface
