/*
 * Checks the text and geometry rules behind a segmented code entry as plain functions, with no
 * window on the screen. Most tests walk a table of cases: each row builds a segment state, passes
 * it to one function and compares the text, caret or move that results. Text lengths and caret
 * positions count bytes, so a double-byte character takes two places and must be kept whole. The
 * tests share no state except the character filter for taxpayer codes, and they can run in any
 * order.
 */
#include "controls/codes/code_segments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/entry/entry_rules.h"
#include "controls/window/virtual_keys.h"

namespace {

using namespace controls;

// Digits and upper-case letters, as the taxpayer codes have them.
bool CodeCharacters(std::string_view, std::string_view, std::string_view ch) {
  // The length test also refuses double-byte characters, which arrive here as two bytes.
  return ch.size() == 1 && ((ch[0] >= '0' && ch[0] <= '9') || (ch[0] >= 'A' && ch[0] <= 'Z'));
}

TEST(CodeSegments, TypingFillsASegmentAndMovesOnWhenFull) {
  struct Case {
    const char *text;
    int selStart, selEnd;
    const char *ch;
    int maxLength;
    std::uint32_t style;
    const char *expected; // text afterwards, "|" marks the caret
    bool inserted, moveNext;
  };
  const Case cases[] = {
      {"12", 2, 2, "3", 6, 0, "123|", true, false},
      {"12345", 5, 5, "6", 6, 0, "123456|", true, true},       // now full: on to the next
      {"123456", 6, 6, "7", 6, 0, "123456|", false, true},     // no room: lost, on to the next
      {"123456", 0, 6, "9", 6, 0, "9|", true, false},          // the selection is replaced
      {"1245", 2, 2, "3", 6, 0, "123|45", true, false},        // inserted at the caret
      {"12", 2, 2, "a", 6, 0, "12|", false, false},            // refused by the filter
      {"12", 2, 2, "a", 6, ES_UPPERCASE, "12A|", true, false}, // made upper case first
      {"1", 1, 1, "X", 6, ES_NUMBER, "1|", false, false},
      {"1", 1, 1, "2", 6, ES_READONLY, "1|", false, false},
      {"1", 1, 1, "税", 2, 0, "1|", false, true}, // a character is never split
  };
  for (const Case &c : cases) {
    TSegmentText segment{c.text, c.selStart, c.selEnd};
    // The double-byte row runs without a filter, because CodeCharacters would refuse the character
    // for its size. With the filter gone, the refusal can come only from the length: 1 byte plus 2
    // is more than 2.
    const TCharFilter filter = std::string_view(c.ch) == "税" ? TCharFilter() : CodeCharacters;
    // Upper-casing comes before the filter, so "a" gets in under ES_UPPERCASE. A refusal by filter
    // or style keeps the focus where it is, while a lack of room moves on.
    const TTypeResult result = TypeIntoSegment(segment, c.ch, c.maxLength, c.style, filter);
    std::string shown = segment.Text;
    // The mark goes into a copy, at the byte offset of the selection's end.
    shown.insert(static_cast<std::size_t>(segment.SelEnd), "|");
    EXPECT_EQ(shown, c.expected) << c.text << " + " << c.ch;
    EXPECT_EQ(result.Inserted, c.inserted) << c.text << " + " << c.ch;
    EXPECT_EQ(result.MoveNext, c.moveNext) << c.text << " + " << c.ch;
  }
}

TEST(CodeSegments, FilterSeesTheTextBeforeAndAfter) {
  std::vector<std::string> seen;
  // The filter is given the text as it is, the text as it would become, and the character itself.
  const TCharFilter filter = [&](std::string_view old, std::string_view next, std::string_view ch) {
    seen.push_back(std::string(old) + ">" + std::string(next) + ":" + std::string(ch));
    return true;
  };
  // The caret starts between A and C. After "B" it stands behind the B, so the second character is
  // tried at "AB" and "C". The filter sees that attempt too, although the length then refuses it.
  TSegmentText segment{"AC", 1, 1};
  TypeIntoSegment(segment, "B", 4, 0, filter);
  TypeIntoSegment(segment, "税", 4, 0, filter);
  EXPECT_EQ(seen, (std::vector<std::string>{"AC>ABC:B", "ABC>AB税C:税"}));
  EXPECT_EQ(segment.Text, "ABC"); // five bytes would not fit
}

TEST(CodeSegments, PasteTypesTheFirstLine) {
  struct Case {
    const char *text;
    const char *pasted;
    const char *expected;
    bool moveNext;
  };
  const Case cases[] = {
      {"", "12AB90", "12AB", true},       // cut to the segment
      {"", "1a2-3\r\n456", "123", false}, // invalid characters dropped, one line
      {"9", "", "9", false},
      {"", "ab", "", false},
  };
  for (const Case &c : cases) {
    // The caret starts behind the existing text, so pasted characters are appended.
    TSegmentText segment{c.text, static_cast<int>(std::string_view(c.text).size()),
                         static_cast<int>(std::string_view(c.text).size())};
    // Characters the filter refuses use up no room. From "1a2-3" three characters remain in a
    // segment of four, so there is no move to the next one.
    const TTypeResult result = PasteIntoSegment(segment, c.pasted, 4, 0, CodeCharacters);
    EXPECT_EQ(segment.Text, c.expected) << c.pasted;
    EXPECT_EQ(result.MoveNext, c.moveNext) << c.pasted;
  }
}

TEST(CodeSegments, KeysCrossSegmentBorders) {
  struct Case {
    std::uint16_t key;
    int selStart, selEnd;
    bool hasPrevious, hasNext;
    TSegmentMove expected;
  };
  using M = TSegmentMove;
  // Left looks at the start of the selection and Right at its end, so both leave a segment even
  // with text selected. Backspace moves back only from an empty selection at 0, since otherwise it
  // has something to delete. Without a neighbour on that side the key stays.
  const Case cases[] = {
      {VK_LEFT, 0, 0, true, true, M::Previous}, {VK_LEFT, 0, 2, true, true, M::Previous},
      {VK_LEFT, 1, 1, true, true, M::Stay},     {VK_LEFT, 0, 0, false, true, M::Stay},
      {VK_BACK, 0, 0, true, true, M::Previous}, {VK_BACK, 0, 2, true, true, M::Stay},
      {VK_BACK, 1, 1, true, true, M::Stay},     {VK_RIGHT, 3, 3, true, true, M::Next},
      {VK_RIGHT, 1, 3, true, true, M::Next},    {VK_RIGHT, 2, 2, true, true, M::Stay},
      {VK_RIGHT, 3, 3, true, false, M::Stay},   {VK_DELETE, 0, 0, true, true, M::Stay},
  };
  for (const Case &c : cases) {
    const TSegmentText segment{"123", c.selStart, c.selEnd};
    EXPECT_EQ(SegmentKeyMove(c.key, segment, c.hasPrevious, c.hasNext), c.expected)
        << c.key << " at " << c.selStart << "-" << c.selEnd;
  }
}

TEST(CodeSegments, CodesSplitIntoTheSegmentLengths) {
  // A short code leaves the last segments partly filled or empty, but there is still one entry for
  // each length.
  EXPECT_EQ(SplitCode("123456AB90", {6, 2, 4}), (std::vector<std::string>{"123456", "AB", "90"}));
  EXPECT_EQ(SplitCode("12", {1, 3, 2}), (std::vector<std::string>{"1", "2", ""}));
  // What goes beyond the last segment is dropped, here "567".
  EXPECT_EQ(SplitCode("1234567", {2, 2}), (std::vector<std::string>{"12", "34"}));
  // A double-byte character that would straddle a border goes to the next.
  EXPECT_EQ(SplitCode("1税号", {2, 3}), (std::vector<std::string>{"1", "税"}));
}

TEST(CodeSegments, PicksAreCodesCutToTheSegment) {
  // A list entry gives the code before the blank, while a tree entry keeps its whole text up to
  // the limit. Six bytes hold "110 " and one double-byte character. With five, that character
  // would be split, so it is left out. A limit of 0 means no cut.
  EXPECT_EQ(PickedListText("110 北京市", 6), "110");
  EXPECT_EQ(PickedListText("1101011234567", 6), "110101");
  EXPECT_EQ(PickedTreeText("110 北京市", 6), "110 北");
  EXPECT_EQ(PickedTreeText("110 北京市", 5), "110 ");
  EXPECT_EQ(PickedTreeText("110", 0), "110");
}

TEST(CodeSegments, SegmentsLieSideBySide) {
  int client = 0;
  // At 7 pixels a byte the widths are 42, 14 and 28, with one pixel between neighbours: 42 + 1 =
  // 43 and 43 + 14 + 1 = 58. The client width ends at 58 + 28 = 86.
  EXPECT_EQ(LayoutSegments({6, 2, 4}, 7, client),
            (std::vector<TSegmentPlace>{{0, 42}, {43, 14}, {58, 28}}));
  EXPECT_EQ(client, 86);
  EXPECT_TRUE(LayoutSegments({}, 7, client).empty());
  // An empty list of lengths resets the width instead of keeping the 86.
  EXPECT_EQ(client, 0);
  // The list hangs under the edit, one pixel further left, and is at least 300 wide. A wider edit
  // sets the width itself: 400 + 2 = 402.
  EXPECT_EQ(DropDownRect(QRect(100, 50, 42, 20)), QRect(99, 70, 300, 250));
  EXPECT_EQ(DropDownRect(QRect(0, 0, 400, 20)), QRect(-1, 20, 402, 250));
}

} // namespace
