/*
 * Drives the formula box by key strokes, caret moves and menu actions and checks what it shows in
 * return. Token colours are read from the text layout, while the bracket pair is seen both through
 * ActiveBrackets and as extra selections. Hints are asked for by character position, first with
 * the box's own texts and then with a callback in place. Positions throughout are zero-based
 * character positions in a single line of text.
 */
#include "calc/forms/exp_edit.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "platform/gbk/qstring_codec.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace {

using calc::TTokenStyle;
using calc::forms::TExpEdit;

class ExpEditTest : public ::testing::Test {
protected:
  // Qt needs an application object before the first widget is made, so it is set up once ahead of
  // the tests.
  static void SetUpTestSuite() { testsupport::EnsureApplication("calcforms_tests"); }

  // Colour and weight the box gave the character at the position.
  std::pair<QColor, bool> FormatAt(TExpEdit &edit, int position) {
    // Only the first block is searched, so the text under test must be one line.
    const QTextBlock block = edit.document()->firstBlock();
    for (const QTextLayout::FormatRange &range : block.layout()->formats())
      if (position >= range.start && position < range.start + range.length)
        return {range.format.foreground().color(), range.format.fontWeight() == QFont::Bold};
    // An invalid colour means that no format covers the position, which differs from a format that
    // is explicitly black.
    return {QColor(), false};
  }
};

TEST_F(ExpEditTest, TypingColoursEveryTokenByItsKind) {
  TExpEdit edit;
  edit.show();
  QTest::keyClicks(edit.viewport(), QStringLiteral("SUM (A1+12)&\"ab"));
  const QColor black(Qt::black);
  struct Case {
    int position;
    QColor color;
    bool bold;
  } cases[] = {
      {0, black, true},               // SUM
      {3, black, true},               // the blank belongs to the function name
      {4, black, false},              // "(" keeps the default colour
      {5, black, false},              // A1
      {7, QColor(255, 0, 0), false},  // +
      {8, QColor(0, 128, 0), false},  // 12
      {12, QColor(0, 0, 255), false}, // an unclosed text runs to the end
      {14, QColor(0, 0, 255), false},
  };
  for (const Case &c : cases) {
    const auto [color, bold] = FormatAt(edit, c.position);
    EXPECT_EQ(color, c.color) << c.position;
    EXPECT_EQ(bold, c.bold) << c.position;
  }
  EXPECT_EQ(edit.Text(), "SUM (A1+12)&\"ab");

  // The new colour must reach text that is already in the box, without another SetText.
  edit.SetTokenColor(TTokenStyle::Symbol, QColor(1, 2, 3));
  EXPECT_EQ(FormatAt(edit, 5).first, QColor(1, 2, 3));
  edit.SetText("SUM (A1");
  testsupport::SavePicture(edit, "TExpEdit");
}

TEST_F(ExpEditTest, BracketPairAtTheCaretLightsUp) {
  TExpEdit edit;
  edit.SetText("IF(A1>(B1),1,2)");
  QTextCursor cursor = edit.textCursor();
  // Position 15 lies behind the last bracket. The pair is reported as the bracket at the caret,
  // 14, then its partner, 2; the inner pair at 6 and 9 has to be skipped as nested.
  cursor.setPosition(15);
  edit.setTextCursor(cursor);
  EXPECT_EQ(edit.ActiveBrackets(), std::make_pair(14, 2));
  ASSERT_EQ(edit.extraSelections().size(), 2);
  EXPECT_EQ(edit.extraSelections()[0].format.foreground().color(), QColor(0, 255, 0));
  // Between "A" and "1" the caret touches no bracket, so the earlier highlight must go away.
  cursor.setPosition(4);
  edit.setTextCursor(cursor);
  EXPECT_EQ(edit.ActiveBrackets(), std::nullopt);
  EXPECT_TRUE(edit.extraSelections().isEmpty());

  // Positions count characters, not GBK bytes.
  edit.SetText("金额+(A1)");
  // The caret stands behind the closing bracket at 6, whose partner is at 3. Counted in GBK bytes,
  // with two for each Chinese character, they would be 8 and 5.
  cursor.setPosition(7);
  edit.setTextCursor(cursor);
  EXPECT_EQ(edit.ActiveBrackets(), std::make_pair(6, 3));
}

TEST_F(ExpEditTest, HintsAndContextMenu) {
  TExpEdit edit;
  edit.SetText("金额+LEFT (B1,2)");
  // Position 4 is the "E" of LEFT, so a place inside the name is enough to find the function.
  EXPECT_EQ(edit.HintAtChar(4), "LEFT(C,I) C");
  EXPECT_EQ(edit.HintAtChar(9), ""); // B1: no hint of its own
  edit.OnTokenHint = [](const std::string &text, bool isFunction) {
    return text + (isFunction ? "()" : "");
  };
  EXPECT_EQ(edit.HintAtChar(9), "B1");

  // The caller owns the menu, hence the unique_ptr.
  std::unique_ptr<QMenu> menu(edit.CreateEditMenu());
  const auto actions = menu->actions();
  ASSERT_EQ(actions.size(), 5);
  EXPECT_EQ(gbk::FromQString(actions[0]->text()), "剪切(&T)");
  EXPECT_EQ(gbk::FromQString(actions[4]->text()), "全选(&A)");
  EXPECT_FALSE(actions[0]->isEnabled());
  EXPECT_TRUE(actions[2]->isEnabled());
  EXPECT_TRUE(actions[4]->isEnabled());

  QTextCursor cursor = edit.textCursor();
  cursor.setPosition(2);
  // Positions 2 to 8 cover "+LEFT " with its trailing blank, six characters, so "金额(B1,2)" remains
  // after the delete.
  cursor.setPosition(8, QTextCursor::KeepAnchor);
  edit.setTextCursor(cursor);
  // The first menu was made while nothing was selected, so a new one is built to see the states
  // for this selection.
  menu.reset(edit.CreateEditMenu());
  EXPECT_TRUE(menu->actions()[3]->isEnabled());
  menu->actions()[3]->trigger(); // delete removes exactly the selection
  EXPECT_EQ(edit.Text(), "金额(B1,2)");
}

} // namespace
