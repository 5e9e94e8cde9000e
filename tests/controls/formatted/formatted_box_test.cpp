/*
 * Tests the base class of the boxes laid over data cells, using a fake cell and a subclass that
 * logs the hooks the base calls. Property changes are checked through that log, callbacks through
 * captured locals, and painting through pixels of a grabbed image. Boxes have two kinds of
 * lifetime here: stack boxes that are never wrapped in a counted reference, and heap boxes owned
 * by TIntfRef, whose last release deletes them. The class collection ties the parts together by
 * asking each registered class whether it accepts a cell and building a box from the first that
 * does.
 */
#include "controls/formatted/formatted_box.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <string>
#include <vector>

#include "platform/gui/font_service.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace {

using namespace controls;

// A data cell as the boxes see it: its type letter decides which box
// serves it.
class TFakeCell : public IFormatedBoxCell {
public:
  TFakeCell(char type, std::string value) : type(type), value(std::move(value)) {}
  std::string ValueText() const override { return value; }
  char type;
  std::string value;
};

// Logs what the base class calls; paints a frame in the background colour.
class TLoggingBox : public TFormatedBox {
public:
  using TFormatedBox::TFormatedBox;
  // The cast is unchecked and holds only because each cell passed in these tests is a TFakeCell.
  static bool Accepts(const IFormatedBoxCell &cell) {
    return static_cast<const TFakeCell &>(cell).type == 'L';
  }
  void PaintTo(QPainter &painter, const QRect &rect, float scaleX, float scaleY,
               std::int32_t drawState) override {
    // std::to_string writes a float with six decimals, so a scale of 2 is logged as "2.000000".
    // The painting test compares that exact text.
    log.push_back("PaintTo " + std::to_string(scaleX) + " " + std::to_string(drawState));
    // Uses the brush the painter arrives with and sets none of its own.
    painter.fillRect(rect, painter.brush());
    (void)scaleY;
  }
  // LeaveBy and Commit let a test trigger the moves and text commits that a real box would start
  // from its own input handling.
  void LeaveBy(std::string_view direction) { Navigate(direction); }
  void Commit() { DoTextChange(); }
  std::vector<std::string> log;

protected:
  // The font and colour hooks log first and then hand on to the base class. LayoutChanged only
  // logs.
  void FontChanged() override {
    log.push_back("font");
    TFormatedBox::FontChanged();
  }
  void ColorChanged() override {
    log.push_back("color");
    TFormatedBox::ColorChanged();
  }
  void LayoutChanged() override { log.push_back("layout"); }
};

// Accepts each cell, so it has to be registered after narrower classes or it would hide them.
class AnyBox : public TLoggingBox {
public:
  using TLoggingBox::TLoggingBox;
  static bool Accepts(const IFormatedBoxCell &) { return true; }
};

class FormatedBox : public ::testing::Test {
protected:
  // Creating the application here is early enough because the boxes are built inside the test
  // bodies, not as fixture members.
  void SetUp() override { testsupport::EnsureApplication("controls_tests"); }
};

TEST_F(FormatedBox, StartsAsTheDefaultsSay) {
  // FreeOnRelease is on by default, so a box on the stack must not be put into a TIntfRef: the
  // last release would delete an object that was never allocated with new.
  TLoggingBox box;
  EXPECT_EQ(box.size(), QSize(100, 100));
  EXPECT_EQ(box.GetFont(), gui::DefaultGuiFont());
  EXPECT_EQ(box.font(), gui::DefaultGuiFont());
  EXPECT_EQ(box.GetScale(), MakeScale(1.0f, 1.0f));
  EXPECT_TRUE(box.Line().IsNone());
  EXPECT_EQ(box.Line(), box.PreviousLine());
  EXPECT_TRUE(box.FreeOnRelease());
  EXPECT_TRUE(box.Available());
  EXPECT_TRUE(box.CanEdit());
  EXPECT_EQ(box.GetData(), nullptr);
}

TEST_F(FormatedBox, ChangesNotifyOnlyWhenSomethingChanged) {
  TLoggingBox box;
  box.SetColor(0);                     // the colour it has: nothing
  box.SetColor(gui::RGB(255, 255, 0)); // once
  box.SetColor(gui::RGB(255, 255, 0));
  QFont same = gui::DefaultGuiFont();
  box.SetFont(same); // equal in every attribute: nothing
  QFont bold = same;
  bold.setBold(true);
  box.SetFont(bold);
  box.SetLayout({3, 1}); // the layout always tells
  box.SetLayout({3, 1});
  EXPECT_EQ(box.log, (std::vector<std::string>{"color", "font", "layout", "layout"}));
  EXPECT_EQ(box.GetColor(), gui::RGB(255, 255, 0));
  EXPECT_EQ(box.font(), bold); // the window's font follows
  EXPECT_EQ(box.GetLayout(), (TBoxLayout{3, 1}));

  box.log.clear();
  box.SetText("T");
  box.SetText("T");
  box.SetScale(MakeScale(1.5f, 2.0f));
  box.SetScaleX(1.5f);
  box.SetDrawState(2);
  EXPECT_TRUE(box.log.empty()); // text, scale and state repaint, no notices
  EXPECT_EQ(box.GetText(), "T");
  EXPECT_EQ(box.GetScaleY(), 2.0f);
  EXPECT_EQ(box.DrawState(), 2);

  // The fields start with colour, width and style. Setting a line moves the one before it to
  // PreviousLine, here still none.
  TBoxLine red{gui::RGB(255, 0, 0), 2, 0, {1, 2, 3, 4, 5, 6}};
  box.SetLine(red);
  EXPECT_EQ(box.Line(), red);
  EXPECT_TRUE(box.PreviousLine().IsNone());
}

TEST_F(FormatedBox, CallbacksReachTheirOwners) {
  TLoggingBox box;
  bool allow = true;
  // The handler reads allow by reference, so changing the local below changes the answer without
  // setting the handler again.
  box.SetOnCanEdit([&](TWindow *sender, bool &a) {
    EXPECT_EQ(sender, &box);
    a = allow;
  });
  allow = false;
  EXPECT_FALSE(box.CanEdit());

  int owner = 0;
  std::vector<std::string> moves;
  // The pointer given with the callback comes back unchanged as its first argument. An empty
  // direction is passed on like any other.
  box.SetNavigator(
      [&](void *data, IFormatedBox *b, std::string_view direction) {
        EXPECT_EQ(data, &owner);
        EXPECT_EQ(b, static_cast<IFormatedBox *>(&box));
        moves.emplace_back(direction);
      },
      &owner);
  box.LeaveBy("left");
  box.LeaveBy("");
  EXPECT_EQ(moves, (std::vector<std::string>{"left", ""}));

  box.SetText("1,3");
  std::string seen;
  box.SetOnTextChange([&](IFormatedBox *, std::string &text, bool &) { seen = text; });
  box.Commit();
  EXPECT_EQ(seen, "1,3");
}

TEST_F(FormatedBox, TheLastReleaseDestroysTheBox) {
  // QPointer watches the box without counting as a reference. The two TIntfRef objects take the
  // count to 2, the end of the block brings it to 0, and the box is deleted there and then, which
  // clears the pointer.
  QPointer<TLoggingBox> box = new TLoggingBox;
  {
    lib::TIntfRef<IFormatedBox> first(box.data());
    lib::TIntfRef<IFormatedBox> second = first;
    EXPECT_EQ(box->RefCount(), 2);
  }
  EXPECT_TRUE(box.isNull());
}

TEST_F(FormatedBox, TheFirstRegisteredClassThatAcceptsACellWins) {
  TFormatedBoxClassCollection classes;
  TFakeCell logical('L', "T"), text('C', "abc");
  EXPECT_EQ(classes.FindClass(logical), nullptr);
  classes.Add(FormatedBoxClassOf<TLoggingBox>("TBoolBox"));
  classes.Add(FormatedBoxClassOf<AnyBox>("TAnyBox"));
  EXPECT_EQ(classes.Count(), 2);
  EXPECT_EQ(classes.Items(1).Name, "TAnyBox");
  EXPECT_THROW(classes.Items(2), rtl::Exception);
  // Both classes accept the 'L' cell, so registration order decides. The 'C' cell fails the first
  // test and falls through to the second class.
  EXPECT_EQ(classes.FindClass(logical)->Name, "TBoolBox");
  EXPECT_EQ(classes.FindClass(text)->Name, "TAnyBox");

  TFormatedBoxClassCollection boolOnly;
  boolOnly.Add(FormatedBoxClassOf<TLoggingBox>("TBoolBox"));
  EXPECT_FALSE(CreateFormatedBox(text, boolOnly)); // edited as plain text
  // The new box takes its text from the cell and keeps the cell's address, so the cell must
  // outlive it. It does here, since locals are destroyed in reverse order.
  lib::TIntfRef<IFormatedBox> box = CreateFormatedBox(logical, boolOnly);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->GetData(), &logical);
  EXPECT_EQ(box->GetText(), "T");
  EXPECT_EQ(box->GetParentHandle(), nullptr);
  EXPECT_NE(dynamic_cast<TLoggingBox *>(box->Window()), nullptr);
}

// Records the presses that reach it.
class TClickTarget : public QWidget {
public:
  std::vector<QPoint> presses, releases;

protected:
  void mousePressEvent(QMouseEvent *e) override { presses.push_back(e->position().toPoint()); }
  void mouseReleaseEvent(QMouseEvent *e) override { releases.push_back(e->position().toPoint()); }
};

TEST_F(FormatedBox, ClicksGoOnToTheCellBeneath) {
  TClickTarget sheet;
  sheet.resize(300, 200);
  auto *box = new TLoggingBox;
  // Declared after sheet so that the reference lets go of the box first. A parent widget deletes
  // its children, and destroying the sheet earlier would leave ref pointing at a deleted box.
  lib::TIntfRef<IFormatedBox> ref(box);
  ref->SetParentHandle(&sheet);
  EXPECT_FALSE(box->isWindow());
  box->SetBounds(40, 30, 80, 20);
  sheet.show();
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 6));
  QTest::mouseClick(box, Qt::RightButton, {}, QPoint(5, 6)); // only the left button
  QCoreApplication::processEvents();
  // The position is translated into the sheet: 40 + 5 = 45 and 30 + 6 = 36.
  EXPECT_EQ(sheet.presses, (std::vector<QPoint>{{45, 36}}));
  EXPECT_EQ(sheet.releases, (std::vector<QPoint>{{45, 36}}));
}

QRgb PixelOf(QWidget &widget, int x, int y) {
  // grab() renders the widget without its being shown. Pixel and widget coordinates agree only at
  // a device pixel ratio of 1.
  return widget.grab().toImage().pixel(x, y);
}

TEST_F(FormatedBox, PaintingFillsInTheColourAndDrawsTheLineAcrossTheMiddle) {
  TLoggingBox box;
  box.resize(60, 25);
  box.SetColor(gui::RGB(0, 0, 255));
  box.SetScale(MakeScale(2.0f, 2.0f));
  box.SetDrawState(1);
  EXPECT_EQ(PixelOf(box, 30, 5), qRgb(0, 0, 255));
  EXPECT_EQ(box.log.back(), "PaintTo 2.000000 1");
  // A line of width 0 or clear style is none.
  for (const TBoxLine &none :
       {TBoxLine{gui::RGB(255, 0, 0), 0, 0, {}}, TBoxLine{gui::RGB(255, 0, 0), 3, 5, {}}}) {
    box.SetLine(none);
    // Looks at the very row that turns red below, so a line drawn by mistake would be noticed.
    EXPECT_EQ(PixelOf(box, 30, 12), qRgb(0, 0, 255));
  }
  box.SetLine({gui::RGB(255, 0, 0), 1, 0, {}});
  EXPECT_EQ(PixelOf(box, 30, 12), qRgb(255, 0, 0)); // (0 + 25) / 2 = 12.5, to even
  EXPECT_EQ(PixelOf(box, 30, 13), qRgb(0, 0, 255));
  // The base box alone: its colour and line (the sheet's picture
  // "TFormatedBox" shows a box with its buttons).
  EXPECT_TRUE(testsupport::SavePicture(box, "TFormatedBox_fill_and_line"));
}

} // namespace
