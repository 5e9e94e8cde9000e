/*
 * Checks the widget that draws and operates a row or column header, by its pixels and by its
 * reactions. Drawing tests paint the strip into an image and compare chosen pixels for a style,
 * mostly on headers without text. Interaction tests build a small window of a grid and its two
 * rulers, send it mouse events and check sizes, selection, the guide line and the callbacks. The
 * saved pictures are not compared with anything; the tests check that saving worked.
 */
#include "controls/header/row_col_header.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/pictures.h"
#include "tests/support/pixels.h"
#include "tests/support/qt_application.h"

namespace {

using namespace controls;
using gui::RGB;
using testsupport::ExpectPixels;
using testsupport::Painted;

constexpr gui::TColor kBack = RGB(240, 240, 240);

// Boxes without numbers, so that only the drawing of the boxes is seen.
class TBlankHeader : public TRowColHeader {
public:
  using TRowColHeader::TRowColHeader;
  // Glyphs vary with the fonts installed, so an empty text keeps them off the sampled pixels.
  std::string ItemText(int) const override { return ""; }
};

class RowColHeader : public ::testing::Test {
protected:
  // This is early enough here, because the tests create their widgets in their own bodies and not
  // as fixture members.
  void SetUp() override { testsupport::EnsureApplication("controls_tests"); }

  // Leading area 10, items 30 and 20: 10-40, 40-60.
  static std::unique_ptr<TBlankHeader> Strip(bool horizontal, int style) {
    // No parent is given, so the unique_ptr is the sole owner.
    auto header = std::make_unique<TBlankHeader>(nullptr, horizontal);
    header->BackColor = kBack;
    header->PaintStyle = static_cast<std::uint8_t>(style);
    // The count has to come before the sizes, because setting it zeroes them.
    header->SetItemCount(2);
    header->SetLeadingSize(10);
    header->SetItemSize(0, 30);
    header->SetItemSize(1, 20);
    return header;
  }
  // Paints without showing the widget, so the result does not depend on a window, and the test
  // states the strip's size itself.
  static QImage Paint(const TRowColHeader &header, QSize size) {
    return Painted(size.width(), size.height(), 0,
                   [&](QPainter &painter) { header.PaintStrip(painter, size); });
  }
  // The raised edges follow the system palette, so their expected colours are read from it instead
  // of being written down as numbers.
  static gui::TColor System(QPalette::ColorRole role) {
    return gui::ToColorValue(QPalette().color(role));
  }
};

TEST_F(RowColHeader, FlatAndGridStylesDrawTheirLines) {
  constexpr gui::TColor kEdge = RGB(172, 168, 153);
  constexpr gui::TColor kLine = RGB(1, 2, 3);
  auto flat = Strip(true, THeaderStrip::kStyleFlat);
  flat->LineColor = kLine;
  // Item 0 covers 10 to 39 and item 1 covers 40 to 59, so the end edges are at 39 and 59. The
  // bottom line runs the whole length, including the parts without an item.
  ExpectPixels(Paint(*flat, {80, 20}), {
                                           {10, 5, kEdge},  // item 0's start edge
                                           {39, 5, kEdge},  // its end edge
                                           {20, 19, kLine}, // its bottom
                                           {40, 5, kBack},  // item 1 has no start edge
                                           {59, 5, kEdge},
                                           {5, 19, kLine},  // under the leading area
                                           {70, 19, kLine}, // under the rest
                                           {70, 5, kBack},
                                       });
  // Scrolled by 15: everything 15 to the left.
  flat->SetScrollOffset(-15);
  // The edge at 39 moves to 24 and the one at 59 to 44. Position 25 is the former 40, still
  // without a start edge.
  ExpectPixels(Paint(*flat, {80, 20}), {{24, 5, kEdge}, {44, 5, kEdge}, {25, 5, kBack}});

  // A grid row header: edges above and below, the line on the right; the
  // colours follow visual styles.
  for (bool themed : {true, false}) {
    // In a vertical strip the same sizes run downwards, so item 0 lies at y 10 to 39. The line at
    // x 19 goes on below the last item, which ends at 60, as the pixel at y 70 shows.
    auto grid = Strip(false, THeaderStrip::kStyleGrid);
    grid->ThemeActive = themed;
    const gui::TColor color = themed ? RGB(128, 146, 169) : RGB(192, 192, 192);
    ExpectPixels(
        Paint(*grid, {20, 80}),
        {{5, 10, color}, {5, 39, color}, {19, 20, color}, {5, 20, kBack}, {19, 70, color}});
  }
}

TEST_F(RowColHeader, RaisedStyleMarksHighlightAndSelection) {
  const gui::TColor light = System(QPalette::Light);
  const gui::TColor shadow = System(QPalette::Shadow);
  auto header = Strip(true, THeaderStrip::kStyleRaised);
  header->HighlightColor = RGB(0, 200, 0);
  header->SelectionColor = RGB(0, 0, 200);
  ExpectPixels(
      Paint(*header, {80, 20}),
      {{39, 5, shadow}, {20, 19, shadow}, {10, 5, light}, {20, 5, kBack}, {59, 5, shadow}});

  header->SetHighlightRange(0, 1);
  ExpectPixels(Paint(*header, {80, 20}), {{38, 5, shadow}, // the second pair of edges
                                          {20, 18, shadow},
                                          {20, 0, light},
                                          {20, 5, RGB(0, 200, 0)}, // the fill
                                          {11, 5, kBack}});        // 2 pixels left unfilled
  // Selected: the selection colour wins, then the inside is inverted.
  header->SetSelection(0, 0);
  // Inverting RGB(0, 0, 200) gives 255 - 0, 255 - 0 and 255 - 200, which is RGB(255, 255, 55). The
  // start edge at x 10 lies outside the inverted part and stays light. The highlight is still set
  // on this item, so both colours compete for the fill.
  ExpectPixels(Paint(*header, {80, 20}), {{20, 5, RGB(255, 255, 55)}, {10, 5, light}});
}

TEST_F(RowColHeader, ThemedStyleDrawsBandsAndSeparators) {
  auto header = Strip(true, THeaderStrip::kStyleThemed);
  // Three bands of different shades close the box at the bottom, in rows 17 to 19. The separator
  // stands on item 0's last column, 39.
  ExpectPixels(Paint(*header, {80, 20}), {{20, 19, RGB(203, 199, 184)},
                                          {20, 18, RGB(214, 210, 194)},
                                          {20, 17, RGB(226, 222, 205)},
                                          {39, 5, RGB(202, 198, 175)},
                                          {39, 2, kBack},   // separators are inset 3
                                          {59, 5, kBack}}); // none after the last item
  header->ActiveEdgeColor = RGB(9, 9, 9);
  header->EdgeColor = RGB(7, 7, 7);
  header->SetHighlightRange(0, 1);
  // The highlighted item takes ActiveEdgeColor and not EdgeColor at its end, and its bottom band
  // is gone: (20, 19) shows the background.
  ExpectPixels(Paint(*header, {80, 20}), {{39, 5, RGB(9, 9, 9)}, {20, 19, kBack}});
  // Without visual styles it is the raised style.
  header->ThemeActive = false;
  ExpectPixels(Paint(*header, {80, 20}), {{39, 5, System(QPalette::Shadow)}});
}

TEST_F(RowColHeader, TheNumberBeforeHiddenItemsIsMarked) {
  // Item 0's box drawn with item 1 shown and hidden: only the text differs.
  QImage boxes[2];
  for (bool hidden : {false, true}) {
    // A plain TRowColHeader is needed here, since the drawn number is the thing compared.
    TRowColHeader header(nullptr, true);
    header.SetItemCount(3);
    for (int i = 0; i < 3; ++i)
      header.SetItemSize(i, i == 1 && hidden ? 0 : 40);
    // Hiding item 1 moves item 2 up to x 40, so the comparison is cut down to the first 40 pixels,
    // which are item 0's box in both images.
    boxes[hidden] = Paint(header, {120, 20}).copy(0, 0, 40, 20);
  }
  EXPECT_NE(boxes[0], boxes[1]);
  EXPECT_EQ(TRowColHeader(nullptr, false).ItemText(8), "9");
}

TEST_F(RowColHeader, CloseButtonShowsItsFaceWithoutItsKeyColour) {
  auto header = Strip(true, THeaderStrip::kStyleFlat);
  // MouseMove below gets no size, so the widget itself must have the painted size for the button
  // to be found at the same place.
  header->resize(200, 20);
  QImage face(16, 16, QImage::Format_RGB32);
  face.fill(QColor(255, 0, 255)); // the key, read at (1, 1)
  face.setPixelColor(8, 8, Qt::black);
  QImage hot = face.copy();
  hot.setPixelColor(8, 8, Qt::red);
  header->CloseBitmap = face;
  header->CloseHotBitmap = hot;
  header->ShowCloseButton = true;
  // The button starts at (184, 2), so bitmap pixel (8, 8) lands on (192, 10). The point (185, 5)
  // is bitmap pixel (1, 3), which has the key colour and lets the background through.
  ExpectPixels(Paint(*header, {200, 20}), {{192, 10, 0}, {185, 5, kBack}});
  header->MouseMove(QPoint(190, 10));
  ExpectPixels(Paint(*header, {200, 20}), {{192, 10, RGB(255, 0, 0)}});
}

// A grid window with its two rulers, as the sheets put them.
class THeaderedGrid : public QWidget {
public:
  // The children get this window as their parent, so Qt deletes them with it and the raw pointers
  // need no cleanup.
  THeaderedGrid() {
    resize(330, 240);
    Grid = new QWidget(this);
    Grid->setGeometry(30, 20, 300, 220);
    Columns = new TRowColHeader(this, true);
    // A ruler starts where the grid does along its own axis, at x 30 for the columns and y 20 for
    // the rows. A position along the ruler is therefore the same position in the grid, and the
    // guide needs no shift.
    Columns->setGeometry(30, 0, 300, 20);
    Rows = new TRowColHeader(this, false);
    Rows->setGeometry(0, 20, 30, 220);
    for (TRowColHeader *header : {Columns, Rows}) {
      header->SetItemCount(12);
      for (int i = 0; i < 12; ++i)
        header->SetItemSize(i, header == Columns ? 40 : 20);
      header->SetGuideWindow(Grid);
    }
  }
  QWidget *Grid;
  TRowColHeader *Columns;
  TRowColHeader *Rows;
};

TEST_F(RowColHeader, DraggingABorderDrawsTheGuideAcrossTheGridAndReportsTheRelease) {
  THeaderedGrid window;
  window.show();
  std::vector<bool> resized;
  window.Columns->OnResized = [&](THeaderStrip &, bool horizontal) {
    resized.push_back(horizontal);
  };
  // One handler serves both rulers; its second argument tells columns from rows.
  window.Rows->OnResized = window.Columns->OnResized;
  window.Columns->SetScrollOffset(-15); // the grid is scrolled 15 to the right

  // Border 2 of the columns lies at content 80, client 65.
  QTest::mousePress(window.Columns, Qt::LeftButton, {}, QPoint(64, 10));
  EXPECT_EQ(window.Columns->cursor().shape(), Qt::SizeHorCursor);
  QTest::mouseMove(window.Columns, QPoint(90, 10));
  ASSERT_NE(window.Columns->GuideLine(), nullptr);
  // The guide stands at the pointer, 90, in the grid's coordinates and covers its full height of
  // 220. Column 1 grows by 90 - 64 = 26, from 40 to 66.
  EXPECT_EQ(window.Columns->GuideLine()->geometry(), QRect(90, 0, 1, 220));
  EXPECT_EQ(window.Columns->GetItemSize(1), 66);
  EXPECT_TRUE(resized.empty());
  QTest::mouseRelease(window.Columns, Qt::LeftButton, {}, QPoint(90, 10));
  EXPECT_EQ(window.Columns->GuideLine(), nullptr);
  EXPECT_EQ(resized, std::vector<bool>{true});

  // A row border: the guide runs across the grid's width.
  QTest::mousePress(window.Rows, Qt::LeftButton, {}, QPoint(10, 19));
  // Border 1 of the rows is at 20. Moving from 19 to 31 adds 12, so row 0 grows from 20 to 32.
  QTest::mouseMove(window.Rows, QPoint(10, 31));
  ASSERT_NE(window.Rows->GuideLine(), nullptr);
  EXPECT_EQ(window.Rows->GuideLine()->geometry(), QRect(0, 31, 300, 1));
  QTest::mouseRelease(window.Rows, Qt::LeftButton, {}, QPoint(10, 31));
  EXPECT_EQ(window.Rows->GetItemSize(0), 32);
  EXPECT_EQ(resized, (std::vector<bool>{true, false}));
}

TEST_F(RowColHeader, ClicksSelectAndTheOwnerHearsOfThem) {
  THeaderedGrid window;
  window.show();
  TRowColHeader &columns = *window.Columns;
  std::vector<std::pair<int, int>> ranges;
  std::vector<int> borders;
  std::vector<QPoint> rightClicks;
  columns.OnSelectRange = [&](THeaderStrip &, int first, int last) {
    ranges.emplace_back(first, last);
  };
  columns.OnBorderDblClick = [&](THeaderStrip &, int border) { borders.push_back(border); };
  columns.OnRightClick = [&](THeaderStrip &, QPoint at) { rightClicks.push_back(at); };

  QTest::mouseClick(&columns, Qt::LeftButton, {}, QPoint(60, 10));
  // Columns are 40 wide, so 60 is in item 1 and 180 in item 4, and Shift extends the selection
  // over 1 to 4. The right click at 100 then falls on item 2, inside it.
  QTest::mouseClick(&columns, Qt::LeftButton, Qt::ShiftModifier, QPoint(180, 10));
  EXPECT_EQ(columns.SelAnchor(), 1);
  EXPECT_EQ(columns.SelCurrent(), 4);
  EXPECT_EQ(ranges.front(), std::make_pair(1, 1));
  QTest::mouseClick(&columns, Qt::RightButton, {}, QPoint(100, 10)); // inside: kept
  EXPECT_EQ(columns.SelAnchor(), 1);
  EXPECT_EQ(rightClicks, std::vector<QPoint>{QPoint(100, 10)});

  // 79 is 1 before border 2 at 80. The presses and releases that belong to a double click stay in
  // one place, so the column keeps its 40.
  QTest::mouseDClick(&columns, Qt::LeftButton, {}, QPoint(79, 10));
  EXPECT_EQ(borders, std::vector<int>{2});
  EXPECT_EQ(columns.GetItemSize(1), 40);

  // Pictures of the five styles, with a highlight, a selection and hidden
  // columns (the number before them bold italic).
  auto pictures = std::make_unique<QWidget>();
  // 24 pixels per style for headers 22 high leave a gap of 2 between them.
  pictures->resize(330, 5 * 24);
  for (int style = 0; style < 5; ++style) {
    // The header belongs to its parent widget, which deletes it together with the picture.
    auto *header = new TRowColHeader(pictures.get(), true);
    header->setGeometry(0, style * 24, 330, 22);
    header->PaintStyle = static_cast<std::uint8_t>(style);
    header->SetItemCount(10);
    header->SetLeadingSize(20);
    // Hiding columns 3 and 4 puts the mark on column 2, whose number reads 3 because the texts
    // count from 1.
    for (int i = 0; i < 10; ++i)
      header->SetItemSize(i, i == 3 || i == 4 ? 0 : 40);
    header->SetHighlightRange(1, 1);
    header->SelectionColor = RGB(200, 220, 255);
    header->SetSelection(5, 6);
  }
  EXPECT_TRUE(testsupport::SavePicture(*pictures, "TRowColHeader"));
  EXPECT_TRUE(testsupport::SavePicture(window, "TRowColHeader_Grid"));
}

} // namespace
