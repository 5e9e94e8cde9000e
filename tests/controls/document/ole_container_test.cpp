/*
 * Checks how text is wrapped and shrunk to fit a box, and how an OLE container widget answers
 * double clicks. The wrapping tests run on fixed font metrics, so the expected lines can be worked
 * out by hand. The container tests queue the answers to coming dialogs and then double-click: an
 * empty container takes in a file, a filled one hands a copy to the recording launcher, and a
 * damaged one shows an error.
 */
#include "controls/document/ole_container.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "controls/document/wrapped_text.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/streams.h"
#include "tests/controls/document/recording_launcher.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace controls;

QFont Pixels(int size) {
  QFont font = gui::DefaultGuiFont();
  font.setPixelSize(size);
  return font;
}

TEST(WrappedText, LinesBreakBeforeTheCharacterThatWouldNotFit) {
  gui::TScopedFixedMetrics fixed; // 12 pixels: 6 a byte
  const QFont font = Pixels(12);
  // A line must stay narrower than the width: in 20, three letters take 18 and a fourth would make
  // 24; in 40, three double-byte characters take 36 and a fourth would make 48.
  const std::vector<std::tuple<std::string, int, std::vector<std::string>>> cases = {
      {"abc", 100, {"abc"}},
      {"abc", 18, {"ab", "c"}}, // as wide as the rectangle is too wide
      {"abcdef", 20, {"abc", "def"}},
      {"双击上传文档", 40, {"双击上", "传文档"}},
      {"a双b", 15, {"a", "双", "b"}}, // a double-byte character is never split
  };
  for (const auto &[text, width, lines] : cases)
    EXPECT_EQ(WrapText(font, width, text), lines) << text << " in " << width;
}

TEST(WrappedText, FontShrinksUntilTheLinesFitOrItIsTooSmall) {
  gui::TScopedFixedMetrics fixed;
  // Fixed metrics: a double-byte character is 2 * (pixels / 2) wide.
  struct Case {
    int from;
    QSize size;
    int pixels;
    std::vector<std::string> lines;
  };
  // Six characters in a width of 46: at 12 pixels three take 36 and a fourth would make 48, so two
  // lines of 13 need 26. A height of 24 forces 11 pixels, where a character is 10 wide, four fit a
  // line and two lines of 12 need exactly 24.
  const std::vector<Case> cases = {
      {12, {46, 100}, 12, {"双击上", "传文档"}}, // fits as it is
      {12, {46, 24}, 11, {"双击上传", "文档"}},  // two lines of 12 fit at 11 pixels
      {12, {46, 12}, 11, {"双击..."}},           // 10 pixels are no narrower: cut, "..."
      {8, {40, 9}, 8, {"双击..."}},              // below 7 points nothing shrinks
      {12, {200, 5}, 12, {"双击上传文档"}},      // one line is drawn whatever the height
  };
  for (const Case &c : cases) {
    const TWrappedText layout = LayoutWrappedText(Pixels(c.from), c.size, "双击上传文档");
    EXPECT_EQ(layout.Font.pixelSize(), c.pixels) << c.size.width() << "x" << c.size.height();
    EXPECT_EQ(layout.Lines, c.lines) << c.size.width() << "x" << c.size.height();
    EXPECT_EQ(layout.LineHeight, c.pixels + 1);
  }
}

class OleContainer : public ::testing::Test {
protected:
  void SetUp() override { testsupport::EnsureApplication("controls_tests"); }
  testsupport::TempDir dir;
  testsupport::TRecordingLauncher launcher;
};

TEST_F(OleContainer, DoubleClicksInsertAFileThenOpenItsCopy) {
  const std::string native = dir.file(gbk::ToUtf8("附件说明.txt"));
  testsupport::WriteFileBytes(native, "说明");
  TOleContainer container;
  container.resize(120, 90);
  EXPECT_TRUE(testsupport::SavePicture(container, "TOleContainer_empty"));

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &chooser = dynamic_cast<QFileDialog &>(dialog);
    chooser.selectFile(QString::fromStdString(native));
    // The qualified call bypasses QFileDialog's own accept(), which is protected, and closes the
    // dialog with the file selected above.
    chooser.QDialog::accept();
  });
  QTest::mouseDClick(&container, Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_FALSE(container.Document().IsEmpty());
  EXPECT_EQ(container.Document().FileName(), "附件说明.txt");
  container.SetFocused(true);
  EXPECT_TRUE(testsupport::SavePicture(container, "TOleContainer"));

  // The document is no longer empty, so the same double click now asks before opening. The answer
  // has to be queued before the click.
  dialogs.Then(
      [](QDialog &box) { dynamic_cast<QMessageBox &>(box).button(QMessageBox::Yes)->click(); });
  QTest::mouseDClick(&container, Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_EQ(launcher.opened.size(), 1u);
  EXPECT_EQ(testsupport::ReadFileBytes(launcher.opened[0]), "说明");
}

TEST_F(OleContainer, ADamagedDocumentSaysSoInsteadOfOpening) {
  TOleContainer container;
  // Aspect 1, size 3, then three bytes that are no compound file. The explicit length 8 keeps the
  // zero bytes, the first of which would otherwise end the literal.
  std::string stored = "BDOC" + std::string("\x01\0\0\0\x03\0\0\0", 8) + "abc";
  rtl::TMemoryStream in;
  in.WriteBuffer(stored.data(), static_cast<std::int64_t>(stored.size()));
  in.SetPosition(0);
  // Loading succeeds because the declared size fits; the damage only comes out when the double
  // click needs a copy.
  container.Document().LoadFromStream(in);
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { box.reject(); });
  QTest::mouseDClick(&container, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(launcher.opened.empty());
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(dialogs.texts[0], gbk::ToQString(controls::document::stored::kDamagedDocumentText));
}

} // namespace
