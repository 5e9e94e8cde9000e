/*
 * Tests a row or column header strip without a window: a recording view takes the place of the
 * widget, and a fixture writes down the events sent to the owner. The tests feed client points
 * into the mouse methods; the strip turns them into content positions with its scroll offset,
 * decides between border and item, and changes sizes or the selection. Its calls to the view are
 * kept as spans, scroll steps, capture state and guide positions. Several tests run in both
 * orientations with the same expectations along the strip's axis.
 */
#include "controls/header/header_strip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace controls;

// What the strip asked of its window.
class TRecordingView : public IHeaderView {
public:
  // The strip finds its far end through ClientSize, so tests of a vertical strip swap width and
  // height where the length matters.
  QSize Size{200, 20};
  std::vector<std::pair<int, int>> Spans;
  int All = 0;
  std::vector<int> Scrolls;
  bool SizeCursor = false;
  bool Captured = false;
  // The last entry gives the guide's state: a position during a border drag, -1 once the drag is
  // over.
  std::vector<int> Guides;

  QSize ClientSize() const override { return Size; }
  void InvalidateAll() override { ++All; }
  void InvalidateSpan(int from, int to) override { Spans.emplace_back(from, to); }
  void ScrollBy(int delta) override { Scrolls.push_back(delta); }
  void ShowSizeCursor(bool on) override { SizeCursor = on; }
  void SetCapture(bool on) override { Captured = on; }
  void MoveGuide(int pos) override { Guides.push_back(pos); }
  // Forgets the repaints only; scroll steps, guides and the cursor and capture flags carry on from
  // before.
  void Clear() {
    Spans.clear();
    All = 0;
  }
};

// A strip with its events written down.
struct THeaderFixture {
  // The callbacks capture this and the strip is given the address of View, so a fixture has to
  // stay where it was built.
  explicit THeaderFixture(bool horizontal = true) : Strip(horizontal) {
    Strip.SetView(&View);
    Strip.OnSelectRange = [this](THeaderStrip &, int first, int last) {
      Ranges.emplace_back(first, last);
    };
    Strip.OnSelectionChanged = [this](THeaderStrip &, bool) { ++SelectionChanges; };
    Strip.OnResized = [this](THeaderStrip &, bool) { ++Resized; };
    Strip.OnBorderDblClick = [this](THeaderStrip &, int border) { DblClicked.push_back(border); };
    Strip.OnRightClick = [this](THeaderStrip &, QPoint point) { RightClicks.push_back(point); };
    Strip.OnNotify = [this](THeaderStrip &, const std::string &cmd, const std::string &param,
                            int &) { Notes.push_back(cmd + ":" + param); };
  }
  // Sizes as an owner passes them: stored pixels times its zoom, rounded
  // half away from zero.
  void SetSizes(int leading, const std::vector<int> &stored, double zoom = 1.0) {
    // The count comes first because SetItemCount zeroes the sizes. At zoom 1.5 a stored 25 gives
    // 37.5 and becomes 38; at 0.75 a stored 30 gives 22.5 and becomes 23.
    Strip.SetItemCount(static_cast<int>(stored.size()));
    Strip.SetLeadingSize(static_cast<int>(std::round(leading * zoom)));
    for (std::size_t i = 0; i < stored.size(); ++i)
      Strip.SetItemSize(static_cast<int>(i), static_cast<int>(std::round(stored[i] * zoom)));
  }
  std::vector<int> Sizes() const {
    std::vector<int> sizes;
    for (int i = 0; i < Strip.ItemCount(); ++i)
      sizes.push_back(Strip.GetItemSize(i));
    return sizes;
  }
  // The fixed 7 is the position across the strip. It turns up again in the mousedown note, where
  // At(3) reads pos=3.7.
  QPoint At(int along) const { return Strip.Horizontal() ? QPoint(along, 7) : QPoint(7, along); }
  // The release position may differ from the last move, which lets a test check that the release
  // itself is taken into account.
  void Drag(int from, std::initializer_list<int> moves, int to) {
    Strip.LeftButtonDown(At(from), false);
    for (int pos : moves)
      Strip.MouseMove(At(pos));
    Strip.LeftButtonUp(At(to));
  }

  // View is declared before Strip, so it is created first and destroyed last, and the strip's
  // pointer to it stays valid for the strip's whole life.
  TRecordingView View;
  THeaderStrip Strip;
  std::vector<std::pair<int, int>> Ranges;
  int SelectionChanges = 0;
  int Resized = 0;
  std::vector<int> DblClicked;
  std::vector<QPoint> RightClicks;
  std::vector<std::string> Notes;
};

// Leading area 10; items 40, 25, two hidden, 30 and 5 stored pixels.
const std::vector<int> kStored = {40, 25, 0, 0, 30, 5};

TEST(HeaderStrip, HitTestsAtZoomsAndScrollOffsets) {
  // Border i is where item i starts, so border 0 ends the leading area and border 6 ends the last
  // of the six items. A grip reaches 2 pixels to either side, whatever the zoom here. Items 2 and
  // 3 are hidden, which puts borders 2, 3 and 4 together at 75: position 73 takes the first of
  // them, 75 takes the last. At 75 % position 82 is 2 away from both 80 and 84, and the lower
  // border wins.
  const struct {
    double zoom;
    int offset;
    int client;
    int item;
    int border;
  } cases[] = {
      // 100 %: items at 10-50, 50-75, (75, 75), 75-105, 105-110.
      {1.0, 0, 7, -1, -1},   // leading area
      {1.0, 0, 8, -1, 0},    // 2 before the leading area's end
      {1.0, 0, 12, -1, 0},   // 2 inside item 0
      {1.0, 0, 13, 0, -1},   // 3 inside: an item press
      {1.0, 0, 47, 0, -1},   // 3 before its end
      {1.0, 0, 48, -1, 1},   // 2 before its end
      {1.0, 0, 52, -1, 1},   // 2 inside item 1
      {1.0, 0, 73, -1, 2},   // before the hidden pair: item 1's own end
      {1.0, 0, 75, -1, 4},   // after it: the pair's last border opens them
      {1.0, 0, 77, -1, 4},   //
      {1.0, 0, 78, 4, -1},   //
      {1.0, 0, 106, -1, 5},  // an item of 5 pixels is all border
      {1.0, 0, 108, -1, 6},  //
      {1.0, 0, 112, -1, 6},  // just after the last item
      {1.0, 0, 113, -1, -1}, //
      // Scrolled by 37: content = client + 37.
      {1.0, -37, 10, 0, -1},
      {1.0, -37, 11, -1, 1},
      {1.0, -37, 38, -1, 4},
      {1.0, -37, 73, -1, 6},
      // 150 %: leading 15; items 60, 38, 0, 0, 45, 8 (15-75-113-158-166).
      {1.5, 0, 14, -1, 0},
      {1.5, 0, 18, 0, -1},
      {1.5, 0, 115, -1, 4},
      {1.5, 0, 160, -1, 5},
      {1.5, 0, 163, 5, -1},
      {1.5, -37, 38, -1, 1},
      {1.5, -37, 78, -1, 4},
      // 75 %: leading 8; items 30, 19, 0, 0, 23, 4 (8-38-57-80-84).
      {0.75, 0, 40, -1, 1},
      {0.75, 0, 41, 1, -1},
      {0.75, 0, 82, -1, 5},
      {0.75, 0, 83, -1, 6},
      {0.75, -20, 40, 4, -1},
      {0.75, -20, 61, -1, 5},
  };
  for (bool horizontal : {true, false}) {
    for (const auto &c : cases) {
      THeaderFixture f(horizontal);
      f.SetSizes(10, kStored, c.zoom);
      // For example, client 11 at offset -37 is content 48, which is within 2 pixels of border 1
      // at 50.
      f.Strip.SetScrollOffset(c.offset);
      // What a press takes: a border first, else an item.
      const int pos = f.Strip.ToContent(f.At(c.client));
      const int border = f.Strip.BorderAt(pos);
      EXPECT_EQ(border < 0 ? f.Strip.ItemAt(pos) : -1, c.item)
          << "zoom " << c.zoom << " offset " << c.offset << " at " << c.client;
      EXPECT_EQ(border, c.border) << "zoom " << c.zoom << " offset " << c.offset << " at "
                                  << c.client;
    }
  }
}

TEST(HeaderStrip, ItemsCountSizesAndTexts) {
  THeaderFixture f;
  f.SetSizes(10, kStored);
  // The leading area counts and the hidden items add nothing: 10 + 40 + 25 = 75.
  EXPECT_EQ(f.Strip.ItemStart(4), 75);
  // The inside of an item, under the borders' grips.
  EXPECT_EQ(f.Strip.ItemAt(51), -1);
  // Item 1 covers 50 to 75 and ItemAt answers for 52 to 73. Both of these ends also belong to
  // border grips, 52 to border 1 and 73 to border 2, so a caller has to ask BorderAt first.
  EXPECT_EQ(f.Strip.ItemAt(52), 1);
  EXPECT_EQ(f.Strip.ItemAt(73), 1);
  EXPECT_EQ(f.Strip.ItemAt(74), -1);
  EXPECT_EQ(f.Strip.ItemEnd(5), 110);
  // Index 6 is one past the last item and reads as size 0.
  EXPECT_EQ(f.Strip.GetItemSize(6), 0);
  EXPECT_EQ(f.Strip.ItemText(0), "1");
  EXPECT_EQ(f.Strip.ItemText(11), "12");
  f.Strip.SetItemSize(0, 70000); // 16-bit sizes
  // 70000 does not fit into 16 bits, so its low part is kept: 4464.
  EXPECT_EQ(f.Strip.GetItemSize(0), 70000 - 65536);

  // The same count still zeroes every size; no selection, no event.
  f.Strip.SetItemCount(6);
  EXPECT_EQ(f.Sizes(), std::vector<int>(6, 0));
  // Setting the count also forgets the size remembered for an item, unlike SetItemSize with 0,
  // which keeps it for reopening.
  EXPECT_EQ(f.Strip.LastNonZeroSize(1), 0);
  EXPECT_EQ(f.SelectionChanges, 0);
  // A new count clears a selection, once.
  f.Strip.SetSelection(1, 2);
  f.Strip.SetItemCount(6);
  EXPECT_EQ(f.Strip.SelAnchor(), 1);
  f.Strip.SetItemCount(3);
  EXPECT_EQ(f.Strip.SelAnchor(), -1);
  // One change comes from SetSelection and one from the clearing. The repeated count of 6 added
  // none, and the step to 4 adds none either, as nothing is selected by then.
  EXPECT_EQ(f.SelectionChanges, 2);
  f.Strip.SetItemCount(4);
  EXPECT_EQ(f.SelectionChanges, 2);
}

TEST(HeaderStrip, ScrollingMovesTheContentAndRepaintsOnlyForTheCloseButton) {
  THeaderFixture f;
  f.SetSizes(10, kStored);
  f.View.Clear();
  f.Strip.SetScrollOffset(-30);
  f.Strip.SetScrollOffset(-30);
  f.Strip.SetScrollOffset(-10);
  // A step is the new offset minus the old one: 0 to -30 gives -30, the repeat gives no step, and
  // -30 to -10 gives 20.
  EXPECT_EQ(f.View.Scrolls, (std::vector<int>{-30, 20}));
  EXPECT_EQ(f.View.All, 0);
  f.Strip.ShowCloseButton = true;
  f.Strip.SetScrollOffset(0);
  // The close button is fixed to the window's far end, while scrolling moves the painted content.
  // Its picture would be carried along, hence the full repaint.
  EXPECT_EQ(f.View.All, 1);
  // Items are repainted where they are shown now.
  f.View.Clear();
  f.Strip.SetScrollOffset(-30);
  f.Strip.SetSelection(1, 1);
  // Item 1 covers content 50 to 75, which offset -30 shows at 20 to 45.
  EXPECT_EQ(f.View.Spans, (std::vector<std::pair<int, int>>{{20, 45}}));
}

TEST(HeaderStrip, HighlightRangeRepaintsTheItemsThatEnterOrLeaveIt) {
  THeaderFixture f;
  f.SetSizes(0, {10, 10, 10, 10, 10, 10});
  using Spans = std::vector<std::pair<int, int>>;
  // The steps build on each other in one strip. Items are 10 pixels long, so going from items 2
  // and 3 to items 3 and 4 repaints item 2, which leaves, and item 4, which enters, but not item
  // 3. A count of 0 removes the highlight whatever the start.
  const struct {
    int start, count;
    Spans repainted;
  } steps[] = {
      {2, 2, {{20, 30}, {30, 40}}}, {2, 2, {}}, {3, 2, {{20, 30}, {40, 50}}},
      {9, 0, {{30, 40}, {40, 50}}}, {1, 0, {}},
  };
  for (const auto &s : steps) {
    f.View.Clear();
    f.Strip.SetHighlightRange(s.start, s.count);
    EXPECT_EQ(f.View.Spans, s.repainted) << s.start << "," << s.count;
  }
  EXPECT_EQ(f.Strip.HighlightStart(), THeaderStrip::kNoHighlight);
}

TEST(HeaderStrip, BorderDragsResizeLiveAndReportAtTheRelease) {
  using Sizes = std::vector<int>;
  // The change is the move minus the press: 50 - 39 = 11 makes 40 into 51. In the third case 10 -
  // 64 = -54 uses up the 25 of item 1 and takes the other 29 from item 0, leaving 11. Snapping
  // works on the pointer position and not on the size: 23 becomes 20, 20 - 17 = 3, and 18 grows to
  // 21.
  const struct {
    const char *what;
    Sizes stored;
    int press;
    int move;
    int snap;
    Sizes live;
  } cases[] = {
      {"grow the item before the border", {40, 25, 30}, 39, 50, 1, {51, 25, 30}},
      {"shrink it", {40, 25, 30}, 39, 30, 1, {31, 25, 30}},
      {"shrink past zero into the items before", {40, 25, 30}, 64, 10, 1, {11, 0, 30}},
      {"snap 5: 23 acts as 20", {18, 25, 30}, 17, 23, 5, {21, 25, 30}},
      {"snap 0 snaps nothing", {18, 25, 30}, 17, 23, 0, {24, 25, 30}},
  };
  for (const auto &c : cases) {
    THeaderFixture f;
    f.SetSizes(0, c.stored);
    f.Strip.OnGetSnap = [&](THeaderStrip &, int &step) { step = c.snap; };
    f.Strip.LeftButtonDown(f.At(c.press), false);
    EXPECT_TRUE(f.View.SizeCursor && f.View.Captured) << c.what;
    f.Strip.MouseMove(f.At(c.move));
    EXPECT_EQ(f.Sizes(), c.live) << c.what;
    EXPECT_EQ(f.View.Guides.back(), f.Strip.GuidePos()) << c.what;
    EXPECT_EQ(f.Resized, 0) << c.what;
    f.Strip.LeftButtonUp(f.At(c.move));
    EXPECT_EQ(f.Resized, 1) << c.what;
    EXPECT_FALSE(f.View.Captured) << c.what;
    EXPECT_EQ(f.View.Guides.back(), -1) << c.what;
    // The new sizes are where the next drag starts from.
    f.Strip.OnGetSnap = nullptr;
    // Pressing 1 before border 1 and moving by 1 grows item 0 by 1. Where item 1 has shrunk to 0,
    // borders 1 and 2 coincide, and a press before them still picks border 1.
    f.Drag(c.live[0] - 1, {c.live[0]}, c.live[0]);
    Sizes next = c.live;
    ++next[0];
    EXPECT_EQ(f.Sizes(), next) << c.what;
  }
}

TEST(HeaderStrip, DragAfterHiddenItemsReopensThemNearestFirst) {
  // A press just after the hidden items takes border 4, and the drag gives sizes back from item 3
  // downwards. Moving by 45 restores its 30 and leaves 15 for item 2. Moving by 100 restores 30 +
  // 20 + 10, and the remaining 40 go to item 3, making 70.
  const struct {
    int by;
    std::vector<int> sizes;
  } cases[] = {
      {45, {40, 0, 15, 30, 30}},   // 30 back, 15 of the next
      {100, {40, 10, 20, 70, 30}}, // all back, 40 more for the nearest
  };
  for (const auto &c : cases) {
    THeaderFixture f;
    f.SetSizes(0, {40, 10, 20, 30, 30});
    for (int i = 1; i <= 3; ++i)
      f.Strip.SetItemSize(i, 0); // hidden, remembering their sizes
    f.Strip.LeftButtonDown(f.At(41), false);
    EXPECT_EQ(f.Strip.DragBorder(), 4);
    f.Strip.MouseMove(f.At(41 + c.by));
    f.Strip.LeftButtonUp(f.At(41 + c.by));
    EXPECT_EQ(f.Sizes(), c.sizes) << c.by;
  }
}

TEST(HeaderStrip, ReleasingWhereThePressWasChangesNothing) {
  THeaderFixture f;
  f.SetSizes(10, kStored);
  // The sizes change on the way to 70 but return with the pointer, so there is no net change and
  // nothing to report.
  f.Drag(49, {70, 49}, 49);
  f.Drag(49, {70}, 49); // released back home without a last move
  EXPECT_EQ(f.Sizes(), (std::vector<int>{40, 25, 0, 0, 30, 5}));
  EXPECT_EQ(f.Resized, 0);
  // The leading area follows border 0, never below 0.
  f.Drag(9, {25, -4}, 30);
  EXPECT_EQ(f.Strip.GetLeadingSize(), 25);
  EXPECT_EQ(f.Resized, 1);
}

TEST(HeaderStrip, PressAndDragSelectARange) {
  THeaderFixture f;
  f.SetSizes(10, kStored);
  f.Strip.SetHighlightRange(1, 1);
  f.Strip.LeftButtonDown(f.At(60), false);
  EXPECT_TRUE(f.Strip.Tracking() && f.Strip.Selecting());
  EXPECT_EQ(f.Strip.HighlightStart(), THeaderStrip::kNoHighlight);
  f.Strip.MouseMove(f.At(61)); // same item: nothing new
  f.Strip.MouseMove(f.At(90));
  f.Strip.MouseMove(f.At(20));
  f.Strip.LeftButtonUp(f.At(20));
  // The owner gets the lower index first: the anchor stays 1 while the pointer goes to item 0,
  // which is reported as (0, 1). The move to 61 stays within item 1 and adds nothing.
  EXPECT_EQ(f.Ranges, (std::vector<std::pair<int, int>>{{1, 1}, {1, 4}, {0, 1}}));
  EXPECT_EQ(f.Strip.SelAnchor(), 1);
  EXPECT_EQ(f.Strip.SelCurrent(), 0);
  EXPECT_EQ(f.SelectionChanges, 3);
  EXPECT_FALSE(f.Strip.Tracking() || f.Strip.Selecting());
  EXPECT_TRUE(f.Strip.IsSelected(0) && f.Strip.IsSelected(1) && !f.Strip.IsSelected(4));

  // Shift extends from the anchor; a press off every item clears.
  f.Strip.LeftButtonDown(f.At(90), true);
  f.Strip.LeftButtonUp(f.At(90));
  EXPECT_EQ(f.Strip.SelAnchor(), 1);
  EXPECT_EQ(f.Strip.SelCurrent(), 4);
  // Position 3 lies in the leading area, which is no item, so the selection goes and no tracking
  // starts.
  f.Strip.LeftButtonDown(f.At(3), false);
  EXPECT_EQ(f.Strip.SelAnchor(), -1);
  EXPECT_FALSE(f.Strip.Tracking());
  EXPECT_EQ(f.Notes.back(), "mousedown:pos=3.7");
}

TEST(HeaderStrip, SelectingNearTheEndsAsksTheOwnerToScroll) {
  for (bool horizontal : {true, false}) {
    THeaderFixture f(horizontal);
    // The length of 100 follows the strip's own axis, so the far end is at 100 in both
    // orientations.
    f.View.Size = horizontal ? QSize(100, 20) : QSize(20, 100);
    f.SetSizes(0, {30, 30, 30, 30});
    f.Strip.SetScrollOffset(-20);
    f.Strip.LeftButtonDown(f.At(30), false);
    // Drops the note of the press, so that the comparison sees the scroll requests alone.
    f.Notes.clear();
    f.Strip.MouseMove(f.At(6));  // towards the start, not yet near it
    f.Strip.MouseMove(f.At(4));  // near the start
    f.Strip.MouseMove(f.At(94)); // away from the far end
    f.Strip.MouseMove(f.At(96)); // near the far end
    // Unlike the selection event, which is held back while the item stays the same, a scroll
    // request is repeated for a move to the same place.
    f.Strip.MouseMove(f.At(96)); // standing there
    const std::string start = horizontal ? "scroll:left" : "scroll:top";
    const std::string end = horizontal ? "scroll:right" : "scroll:bottom";
    EXPECT_EQ(f.Notes, (std::vector<std::string>{start, end, end}));
  }
}

TEST(HeaderStrip, DoubleClickOnABorderAndTheReleaseAfterIt) {
  THeaderFixture f;
  f.SetSizes(10, kStored);
  f.Strip.LeftButtonDown(f.At(49), false);
  f.Strip.LeftButtonUp(f.At(49));
  f.Strip.DoubleClick(f.At(49));
  f.Strip.LeftButtonUp(f.At(49));
  f.Strip.DoubleClick(f.At(30)); // inside an item: no border
  // The release after the double click on the border reported no range. This one, at 60 in item 1,
  // reports the single range (0, 1).
  f.Strip.LeftButtonUp(f.At(60));
  EXPECT_EQ(f.DblClicked, (std::vector<int>{1}));
  EXPECT_EQ(f.Ranges, (std::vector<std::pair<int, int>>{{0, 1}}));
}

TEST(HeaderStrip, RightPressKeepsASelectionItFallsIn) {
  THeaderFixture f;
  f.SetSizes(10, kStored);
  f.Strip.SetSelection(0, 1);
  f.Strip.SetHighlightRange(4, 1);
  // 60 is in item 1, inside the selection, so selection and highlight both stay. 90 is in item 4,
  // outside it, and starts a new selection there.
  f.Strip.RightButtonDown(f.At(60));
  EXPECT_EQ(f.Strip.SelCurrent(), 1);
  EXPECT_EQ(f.Strip.SelAnchor(), 0);
  EXPECT_EQ(f.Strip.HighlightStart(), 4);
  f.Strip.RightButtonDown(f.At(90));
  EXPECT_EQ(f.Strip.SelAnchor(), 4);
  EXPECT_EQ(f.Strip.HighlightStart(), THeaderStrip::kNoHighlight);
  f.Strip.RightButtonDown(f.At(49)); // on a border: nothing more
  // The press on the border sets DragBorder but raises no OnRightClick. It still sends its note,
  // which brings the notes to three.
  EXPECT_EQ(f.RightClicks, (std::vector<QPoint>{f.At(60), f.At(90)}));
  EXPECT_EQ(f.Strip.DragBorder(), 1);
  EXPECT_EQ(f.Notes.size(), 3u);
}

TEST(HeaderStrip, CloseButtonAtTheFarEnd) {
  for (bool horizontal : {true, false}) {
    THeaderFixture f(horizontal);
    f.View.Size = horizontal ? QSize(200, 20) : QSize(20, 200);
    // The second item covers 100 to 200 and so lies under the button. A press there would select
    // it if the button did not come first.
    f.SetSizes(0, {100, 100});
    f.Strip.ShowCloseButton = true;
    // The button is 16 pixels square: 200 - 16 = 184 along the strip and (20 - 16) / 2 = 2 across
    // it.
    EXPECT_EQ(f.Strip.CloseButtonRect(),
              horizontal ? QRect(184, 2, 16, 16) : QRect(2, 184, 16, 16));
    const QPoint on = horizontal ? QPoint(190, 10) : QPoint(10, 190);
    f.View.Clear();
    f.Strip.MouseMove(on - QPoint(20, 20)); // off it
    EXPECT_EQ(f.View.All, 0);
    f.Strip.MouseMove(on);
    f.Strip.MouseMove(on);
    EXPECT_TRUE(f.Strip.CloseButtonHot());
    f.Strip.MouseMove(on - QPoint(20, 20));
    // The three moves since the last check add three full repaints, although the second of them
    // finds the button hot already.
    EXPECT_EQ(f.View.All, 3);
    f.Strip.LeftButtonDown(on, false);
    EXPECT_FALSE(f.Strip.Tracking());
    EXPECT_EQ(f.Strip.SelAnchor(), -1);
    EXPECT_EQ(f.Notes.back(), "clickclosebtn:");
    EXPECT_EQ(f.Ranges.size(), 0u);
  }
}

} // namespace
