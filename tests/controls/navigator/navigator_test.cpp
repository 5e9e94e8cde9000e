/*
 * Covers the record navigator from its button pictures to its clicks. The fixture places a
 * navigator of zero width on a visible sheet and records the indexes it reports. Choosing the
 * visible buttons makes it arrange them and set its own width, 20 pixels a button, while a hidden
 * navigator puts this off until it is shown. Tips are checked through the shared tool tip window,
 * and owner drawing through a grabbed picture.
 */
#include "controls/navigator/nav_images.h"
#include "controls/navigator/navigator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHelpEvent>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <set>
#include <vector>

#include "controls/hints/tool_tip.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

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
    // The set keeps one copy of equal pixel data, so two buttons with the same picture would bring
    // the final count below 8.
    faces.insert(QByteArray(reinterpret_cast<const char *>(face.constBits()), face.sizeInBytes()));
    // 128 to 135 give the same faces as 0 to 7, while 8 and 127 give a null image.
    EXPECT_EQ(images.GetImage(i + 128), face) << i;
  }
  EXPECT_EQ(faces.size(), 8u);
  EXPECT_TRUE(images.GetImage(8).isNull());
  EXPECT_TRUE(images.GetImage(127).isNull());
}

class Navigator : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("controls_tests");
    sheet_ = std::make_unique<QWidget>();
    sheet_->resize(300, 100);
    sheet_->show();
    navigator_ = new TNavigator(sheet_.get());
    // Only the place and the height of 18 are set here; the width of 0 is replaced when the
    // buttons are arranged.
    navigator_->setGeometry(10, 10, 0, 18);
    navigator_->OnButtonClick = [this](TNavigator *, int index) { clicks_.push_back(index); };
  }
  void TearDown() override { GetToolTipWindow().hide(); }

  // Lets the toolkit run until the condition holds; false when it never does.
  static bool ProcessUntil(const std::function<bool()> &done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
      QTest::qWait(10);
    // Asked once more after the loop, so a condition met during the last wait still counts even if
    // the five seconds are over.
    return done();
  }

  std::unique_ptr<QWidget> sheet_;
  // Not owned here: the sheet is its parent, so the pointer is good only as long as sheet_ lives.
  TNavigator *navigator_ = nullptr;
  std::vector<int> clicks_;
};

TEST_F(Navigator, ShowsTheAskedButtonsSideBySideAndReportsClicksByIndex) {
  // Qt leaves a child hidden when it is made after its parent was shown. Nothing here calls show,
  // so the navigator must do it itself.
  EXPECT_TRUE(navigator_->isVisible());
  EXPECT_EQ(navigator_->Button(0), nullptr); // made at the first arranging
  navigator_->SetVisibleButtons(TNavButtonSet().set(nbPrior).set(nbNext).set(nbPost));
  EXPECT_EQ(navigator_->width(), 60);
  EXPECT_EQ(navigator_->geometry().topLeft(), QPoint(10, 10));
  // Arranging makes all eight buttons, also those not asked for, which merely stay hidden.
  for (int i = 0; i < 8; ++i)
    ASSERT_NE(navigator_->Button(i), nullptr) << i;
  EXPECT_FALSE(navigator_->Button(nbFirst)->isVisible());
  // Places count shown buttons only: prior is at 0, next at 20 and post at 40, whatever their
  // indexes are.
  EXPECT_EQ(navigator_->Button(nbNext)->geometry(), QRect(20, 0, 20, 18));
  EXPECT_EQ(navigator_->Button(nbPost)->geometry(), QRect(40, 0, 20, 18));
  EXPECT_EQ(navigator_->Button(nbPost)->Index, nbPost);
  EXPECT_EQ(navigator_->Button(nbPost)->Navigator, navigator_);

  QTest::mouseClick(navigator_->Button(nbNext)->Button(), Qt::LeftButton);
  QTest::mouseClick(navigator_->Button(nbPost)->Button(), Qt::LeftButton);
  EXPECT_EQ(clicks_, (std::vector<int>{nbNext, nbPost}));

  navigator_->SetVisibleButtons(TNavButtonSet().set());
  EXPECT_EQ(navigator_->width(), 160);
  EXPECT_TRUE(testsupport::SavePicture(*navigator_, "TNavigator"));
  navigator_->SetVisibleButtons(TNavButtonSet());
  EXPECT_EQ(navigator_->width(), 0);
}

TEST_F(Navigator, EveryButtonHasItsTip) {
  navigator_->SetVisibleButtons(TNavButtonSet().set());
  // In index order, since each text is compared with the button of the same index.
  const char *const tips[] = {"第一页", "前一行", "下一行", "最后一页",
                              "插 入",  "删除",   "录入",   "保存"};
  for (int i = 0; i < 8; ++i) {
    QWidget *button = navigator_->Button(i)->Button();
    QHelpEvent hover(QEvent::ToolTip, QPoint(3, 3), button->mapToGlobal(QPoint(3, 3)));
    QCoreApplication::sendEvent(button, &hover);
    EXPECT_EQ(GetToolTipWindow().TipText(), tips[i]) << i;
  }
}

TEST_F(Navigator, AHiddenNavigatorArrangesOnceShown) {
  navigator_->hide();
  navigator_->SetVisibleButtons(TNavButtonSet().set(nbInsert).set(nbDelete));
  // Runs the event loop for a while to prove that a hidden navigator makes no buttons even when
  // given time.
  QTest::qWait(120);
  EXPECT_EQ(navigator_->Button(nbInsert), nullptr);
  navigator_->show();
  // The arranging may come from the event loop after show returns, so the width is polled instead
  // of read at once.
  EXPECT_TRUE(ProcessUntil([this] { return navigator_->width() == 40; }));
  EXPECT_EQ(navigator_->Button(nbDelete)->geometry(), QRect(20, 0, 20, 18));
}

TEST_F(Navigator, AButtonFaceCanBeDrawnByItsOwner) {
  navigator_->SetVisibleButtons(TNavButtonSet().set(nbFirst));
  TNavButton *button = navigator_->Button(nbFirst);
  int drawn = 0;
  button->OnDrawItem = [&](TNavButton *sender, QPainter &painter, const QRect &rect, bool) {
    EXPECT_EQ(sender, button);
    painter.fillRect(rect, Qt::red);
    ++drawn;
  };
  // Grabbing paints the button into a picture within the call, so the handler has run by the next
  // line.
  const QImage face = button->grab().toImage();
  EXPECT_GT(drawn, 0);
  // The middle of a 20 by 18 button, where the owner's red must not be painted over.
  EXPECT_EQ(face.pixelColor(10, 9), QColor(Qt::red));
}

} // namespace
