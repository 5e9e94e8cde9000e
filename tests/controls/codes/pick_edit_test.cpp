/*
 * Drives a segmented code entry through real Qt key events and checks text, focus, drop-downs and
 * callbacks. The fixture builds a three-part code on a shown and activated form, fills the
 * drop-downs on request and records the segment numbers its callbacks receive. Keys go to a
 * segment's edit even while its list or tree is open, and the segment passes them on. The last
 * test needs no form and checks the segment limit and the layout in fixed font metrics.
 */
#include "controls/codes/pick_edit.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

#include "controls/window/button_list.h"
#include "controls/window/tree_items.h"
#include "controls/window/tree_view.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace {

using namespace controls;

// Types each character where the focus is then, as a keyboard does.
void Type(const QString &text) {
  // The focus is looked up again for each character, because a full segment hands it to the next
  // one in the middle of the text.
  for (const QChar c : text)
    QTest::keyClicks(QApplication::focusWidget(), QString(c));
}

// A taxpayer code of three parts: 6 bytes from a list of regions, 2 from a
// tree of kinds, 4 typed freely.
class CodeEntry : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("controls_tests"); }
  void SetUp() override {
    form.resize(300, 120);
    entry = new TIPEdit(&form);
    entry->move(10, 10);
    entry->resize(10, 22);
    // The last value chooses the drop-down, 1 for the list and 2 for the tree. The second value is
    // the length in bytes.
    TSegmentRecord region{nullptr, 6, 0, 1, 1};
    TSegmentRecord kind{nullptr, 2, 0, 0, 2};
    TSegmentRecord serial{nullptr, 4, 0, 0, 0};
    // Records are passed by pointer because AddSegment writes the new segment's window back into
    // them.
    for (TSegmentRecord *record : {&region, &kind, &serial})
      ASSERT_NE(entry->AddSegment(record), nullptr);
    EXPECT_EQ(region.Window, entry->Segment(1));
    // The entry asks for the contents when a drop-down opens. The type of the window tells list
    // from tree, and the old contents are cleared first so that a repeated request doesn't double
    // the entries.
    entry->OnDropDown = [this](TIPEdit *, int number, TWindow *dropDown) {
      requests.push_back(number);
      if (auto *list = dynamic_cast<TRpListBox *>(dropDown)) {
        list->List()->clear();
        list->AddString("110101 东城区");
        list->AddString("120101 和平区");
      } else if (auto *tree = dynamic_cast<TTreeview *>(dropDown)) {
        tree->Tree()->clear();
        QTreeWidgetItem *group = InsertTreeItem(tree->Tree(), nullptr, "1 企业", nullptr);
        InsertTreeItem(tree->Tree(), group, "11 国有", nullptr);
      }
    };
    entry->OnPicked = [this](TIPEdit *, int number) { picks.push_back(number); };
    form.show();
    form.activateWindow();
    // Qt gives a focus widget only in an active window, so the typing tests depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  void TearDown() override {
    // Segments count from 1. A test that stops at a failed assertion can leave a drop-down open,
    // so all are closed while the entry still exists.
    for (int n = 1; n <= entry->SegmentCount(); ++n)
      entry->Segment(n)->ShowDropDown(false);
  }

  QLineEdit *EditOf(int n) { return entry->Segment(n)->Edit(); }

  QWidget form;
  TIPEdit *entry = nullptr;
  // Numbers as OnDropDown passes them. The region arrives here as 1001, while OnPicked reports the
  // same segment as plain 1.
  std::vector<int> requests;
  std::vector<int> picks;
};

TEST_F(CodeEntry, TextIsSplitIntoTheSegmentsAndJoinedBack) {
  entry->SetText("123456AB90");
  EXPECT_EQ(entry->Segment(1)->GetText(), "123456");
  EXPECT_EQ(entry->Segment(2)->GetText(), "AB");
  EXPECT_EQ(entry->Segment(3)->GetText(), "90");
  EXPECT_EQ(entry->GetText(), "123456AB90");
  EXPECT_EQ(entry->GetTextLength(), 10);
  // Numbers outside 1 to 3 give null, and a record asked for by such a number gives false.
  EXPECT_EQ(entry->Segment(0), nullptr);
  EXPECT_EQ(entry->Segment(4), nullptr);
  TSegmentRecord record;
  EXPECT_FALSE(entry->GetSegmentRecord(4, record));
  ASSERT_TRUE(entry->GetSegmentRecord(2, record));
  EXPECT_EQ(record.Length, 2);
  EXPECT_TRUE(testsupport::SavePicture(form, "TIPEdit"));
}

TEST_F(CodeEntry, TypingRunsOnAndBackspaceComesBack) {
  int changes = 0;
  entry->OnChange = [&](TWindow *) { ++changes; };
  entry->setFocus();
  // Focus given to the whole entry ends up in the first segment's edit.
  ASSERT_TRUE(EditOf(1)->hasFocus());
  // Five of six bytes keep the focus. The sixth fills the segment and moves on at once, without
  // waiting for another key.
  Type(QStringLiteral("11010"));
  EXPECT_TRUE(EditOf(1)->hasFocus());
  Type(QStringLiteral("1"));
  EXPECT_TRUE(EditOf(2)->hasFocus());
  Type(QStringLiteral("AB9"));
  EXPECT_TRUE(EditOf(3)->hasFocus());
  EXPECT_EQ(entry->GetText(), "110101AB9");
  // One change for each character typed, 6 + 2 + 1. Moving between segments adds none.
  EXPECT_EQ(changes, 9);

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  EXPECT_EQ(entry->Segment(3)->GetText(), "");
  EXPECT_TRUE(EditOf(3)->hasFocus());
  // The third segment is empty now, so this Backspace only goes back and deletes nothing from
  // "AB".
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  EXPECT_TRUE(EditOf(2)->hasFocus());
  EXPECT_EQ(entry->GetText(), "110101AB");
  // Right crosses the border at once because Backspace left the caret behind "AB".
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  EXPECT_TRUE(EditOf(3)->hasFocus());
}

TEST_F(CodeEntry, AFilterKeepsInvalidCharactersOut) {
  entry->Segment(3)->SetCharFilter(
      [](std::string_view, std::string_view, std::string_view ch) { return ch != "x"; });
  entry->Segment(3)->SetFocus();
  // The refused "x" neither stops the typing nor moves the focus, so "2" lands right behind "1".
  QTest::keyClicks(EditOf(3), QStringLiteral("1x2"));
  EXPECT_EQ(entry->Segment(3)->GetText(), "12");
}

TEST_F(CodeEntry, ListEntriesPickTheirCode) {
  entry->Segment(1)->SetFocus();
  // With the list closed, Down opens it and selects nothing yet.
  QTest::keyClick(EditOf(1), Qt::Key_Down);
  TPickEdit *region = entry->Segment(1);
  ASSERT_TRUE(region->IsDropped());
  EXPECT_EQ(requests, (std::vector<int>{1001})); // numbered segment
  auto *list = dynamic_cast<TRpListBox *>(region->ActiveDropDown());
  ASSERT_NE(list, nullptr);
  // The list is placed from the edit's rectangle in screen coordinates.
  EXPECT_EQ(list->geometry(),
            DropDownRect(QRect(EditOf(1)->mapToGlobal(QPoint(0, 0)), EditOf(1)->size())));
  EXPECT_TRUE(testsupport::SavePicture(*list, "TPickEdit_List"));
  QTest::keyClick(EditOf(1), Qt::Key_Down); // the arrows go to the list
  EXPECT_EQ(list->GetItemIndex(), 0);
  QTest::keyClick(EditOf(1), Qt::Key_Down);
  // Return takes the second entry, and only the code before its blank goes into the segment.
  QTest::keyClick(EditOf(1), Qt::Key_Return);
  EXPECT_FALSE(region->IsDropped());
  EXPECT_EQ(region->GetText(), "120101");
  EXPECT_EQ(picks, (std::vector<int>{1}));
}

TEST_F(CodeEntry, TreeItemsArePickedWholeAndLeafOnlyKeepsTheTreeOpen) {
  TPickEdit *kind = entry->Segment(2);
  kind->SetLeafOnly(true);
  kind->SetFocus();
  QTest::keyClick(EditOf(2), Qt::Key_Down);
  ASSERT_TRUE(kind->IsDropped());
  EXPECT_EQ(requests, (std::vector<int>{2}));
  auto *tree = dynamic_cast<TTreeview *>(kind->ActiveDropDown());
  ASSERT_NE(tree, nullptr);
  // The root here is the group "1 企业", which has a child and so isn't a leaf.
  tree->Select(tree->GetRoot());
  QTest::keyClick(EditOf(2), Qt::Key_Return);
  EXPECT_TRUE(kind->IsDropped()); // "1 企业" has children
  EXPECT_TRUE(picks.empty());
  kind->SetLeafOnly(false);
  // The same item is still selected, and now Return accepts it.
  QTest::keyClick(EditOf(2), Qt::Key_Return);
  EXPECT_FALSE(kind->IsDropped());
  EXPECT_EQ(kind->GetText(), "1 "); // cut to the segment's two bytes
  EXPECT_EQ(picks, (std::vector<int>{2}));
}

TEST_F(CodeEntry, TypingSelectsTheFirstMatchingEntry) {
  entry->Segment(1)->SetFocus();
  // Typing alone opens the list and selects by prefix: "12" skips "110101" and finds the entry at
  // index 1.
  QTest::keyClicks(EditOf(1), QStringLiteral("12"));
  auto *list = dynamic_cast<TRpListBox *>(entry->Segment(1)->ActiveDropDown());
  ASSERT_TRUE(entry->Segment(1)->IsDropped());
  EXPECT_EQ(list->GetItemIndex(), 1);
  QTest::keyClick(EditOf(1), Qt::Key_Escape);
  EXPECT_FALSE(entry->Segment(1)->IsDropped());
}

TEST_F(CodeEntry, EnterAndEscapeReachTheOwner) {
  std::vector<std::uint16_t> keys;
  entry->OnKey = [&](TIPEdit *, std::uint16_t key) { keys.push_back(key); };
  entry->Segment(3)->SetFocus();
  // The third segment has no drop-down to use these keys, so they reach the owner, as virtual key
  // codes and not as Qt's.
  QTest::keyClick(EditOf(3), Qt::Key_Return);
  QTest::keyClick(EditOf(3), Qt::Key_Escape);
  EXPECT_EQ(keys, (std::vector<std::uint16_t>{VK_RETURN, VK_ESCAPE}));
}

TEST(CodeEntryLimits, TenSegmentsAtMostAndTheLayoutFollowsTheFont) {
  testsupport::EnsureApplication("controls_tests");
  // Declared before the entry, so the fixed metrics outlast it.
  gui::TScopedFixedMetrics fixed; // 宋体 9 points: "K" is 6 pixels
  TIPEdit entry(nullptr);
  // A missing record is refused and takes up none of the ten places.
  EXPECT_EQ(entry.AddSegment(nullptr), nullptr);
  std::vector<TSegmentRecord> records(11, TSegmentRecord{nullptr, 2, 0, 0, 0});
  records[0].Length = 6;
  for (int i = 0; i < 10; ++i)
    EXPECT_NE(entry.AddSegment(&records[static_cast<std::size_t>(i)]), nullptr);
  EXPECT_EQ(entry.AddSegment(&records[10]), nullptr);
  EXPECT_EQ(entry.SegmentCount(), 10);
  // Six bytes take 36 pixels, nine segments of two bytes take 12 each, and nine one-pixel gaps lie
  // between the ten.
  EXPECT_EQ(entry.width(), 36 + 9 * 12 + 9);
  EXPECT_EQ(entry.Segment(2)->x(), 37);
  records[0].Length = 4;
  // The record still holds the window AddSegment stored in it. The shorter segment pulls its
  // neighbours left: 4 * 6 + 1 = 25.
  entry.UpdateSegment(records[0]);
  EXPECT_EQ(entry.Segment(1)->MaxLength(), 4);
  EXPECT_EQ(entry.Segment(2)->x(), 25);
}

} // namespace
