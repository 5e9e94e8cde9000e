/*
 * Tests a code group from reading to use: loading in segment form, where a code's prefix gives its
 * parent, and in tree form, where the indentation does; then lookup, links between codes,
 * conditions, typed input and the filling of code trees. Several tests compare two ways to one
 * result, such as a file against its lines or a first save against a second. Conditions go to an
 * evaluator, which the tests supply as a function with prepared answers. A group object can be
 * loaded again, and the new load replaces its codes and options.
 */
#include "taskmodel/codes/code_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "common/text/string_map.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "taskmodel/codes/code_group_tree.h"
#include "tests/support/code_file_builder.h"
#include "tests/support/memory_tree.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

using testsupport::CodeFileLine;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// The group opens files by system path, while the tests write and read them by native path; this
// converts the second into the first.
std::string CodeSysPath(const testsupport::TempDir &dir, const std::string &name) {
  return fs::FromNative(dir.file(name));
}

// Loads without a file: the text is cut into lines by the string list, so the file reader is not
// involved. FileReadsAsItsLines relies on that to compare the two ways.
void LoadCodeText(TCode &group, const std::string &text, bool treeForm,
                  const std::string &name = "G") {
  rtl::TStringList lines;
  lines.SetText(text);
  group.LoadFromLines(lines, name, treeForm);
}

std::vector<std::string> CodeListStrings(const rtl::TStringList &list) {
  return std::vector<std::string>(list.begin(), list.end());
}

// The divisions example: structure 2-2-2, written in sort order.
std::string DivisionCodeFile() {
  // Unused segments are filled with 00, which sets the level: 110000 is a top code, 110100 lies
  // below it and 110101 below that one.
  return testsupport::SegmentCodeFile(
      {2, 2, 2}, {{"110000", {"北京市"}},
                  {"110100", {"市辖区", "", "BJ"}}, // an empty text between two stays
                  {"110101", {"东城区"}},
                  {"110200", {"县"}},
                  {"120000", {"天津市", "TJ"}}});
}

TEST(CodeGroup, SegmentFileReadsAndWritesBackTheSameBytes) {
  testsupport::TempDir dir;
  const std::string bytes = DivisionCodeFile();
  // A Chinese file name: the system path is GBK, the native one UTF-8.
  const std::string path = fs::FromNative(dir.path().string()) + "\\行政区划.COD";
  WriteFileBytes(fs::ToNative(path), bytes);
  TCode group;
  group.LoadFromFile(path, false);
  EXPECT_EQ(group.Name(), "行政区划");
  EXPECT_EQ(group.CodeCount(), 5);
  EXPECT_EQ(group.LevelCount(), 3);
  EXPECT_EQ(group.TotalLength(), 6);
  EXPECT_EQ(group.SegmentLength(2), 2);
  // Columns count from 0 after the code, so the empty text is column 1 and BJ is column 2.
  EXPECT_EQ(group.GetCodeField("110100", 2), "BJ");
  EXPECT_EQ(group.GetCodeField("110100", 1), "");
  EXPECT_EQ(group.FileText(), bytes);
  group.SaveToFile(CodeSysPath(dir, "copy.COD"));
  EXPECT_EQ(ReadFileBytes(dir.file("copy.COD")), bytes);
}

TEST(CodeGroup, SegmentFormLinksLevelsByPrefix) {
  // Out of order, with blank lines and a trailing tab: the reader sorts.
  TCode group;
  LoadCodeText(group,
               "2\t2\t2\r\n120000\tB\r\n\r\n110101\tA11\t\r\n   \r\n110000\tA\r\n110200\tA2\r\n"
               "110100\tA1\r\n",
               false);
  rtl::TStringList codes;
  group.ListCodes(codes, 0, true);
  EXPECT_EQ(CodeListStrings(codes), (std::vector<std::string>{"110000 A", "110100 A1", "110101 A11",
                                                              "110200 A2", "120000 B"}));
  // The numbers are positions in the sorted list, from 0 for 110000 to 4 for 120000, and -1 means
  // none. The next sibling skips the subtree: 110000 leads to 4, past its three descendants.
  struct Case {
    const char *code;
    int parent, next, prev, firstChild, level;
    bool leaf, top;
  } cases[] = {
      {"110000", -1, 4, -1, 1, 0, false, true},  {"110100", 0, 3, -1, 2, 1, false, false},
      {"110101", 1, -1, -1, -1, 2, true, false}, {"110200", 0, -1, 1, -1, 1, true, false},
      {"120000", -1, -1, 0, -1, 0, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    const int i = group.IndexOfCode(c.code);
    EXPECT_EQ(group.ParentIndex(i), c.parent);
    EXPECT_EQ(group.NextSiblingIndex(i), c.next);
    EXPECT_EQ(group.PrevSiblingIndex(i), c.prev);
    EXPECT_EQ(group.FirstChildIndex(i), c.firstChild);
    EXPECT_EQ(group.LevelOfCode(c.code), c.level);
    EXPECT_EQ(group.IsLeafCode(c.code), c.leaf);
    EXPECT_EQ(group.IsTopCode(c.code), c.top);
  }
  EXPECT_EQ(group.ParentCode("110101"), "110100");
  EXPECT_TRUE(group.DescendsFrom("110000", "110101", true));
  // The last argument chooses between any depth and a direct child. 110101 is two levels below
  // 110000, so false gives no match.
  EXPECT_FALSE(group.DescendsFrom("110000", "110101", false));
  EXPECT_FALSE(group.DescendsFrom("110000", "120000", true));
  // In a leveled group an unknown code is no leaf, while a flat group calls it one.
  EXPECT_FALSE(group.IsLeafCode("999999"));
  EXPECT_EQ(group.LevelOfCode("999999"), -1);

  // The flag self puts the code in front of its descendants. An unknown code gives nothing even
  // with the flag, and an empty code gives the whole group.
  struct Sub {
    const char *code;
    bool self;
    std::vector<std::string> expected;
  } subs[] = {
      {"110100", false, {"110101"}},
      {"110200", false, {}},
      {"110000", true, {"110000", "110100", "110101", "110200"}},
      {"999999", true, {}},
      {"", false, {"110000", "110100", "110101", "110200", "120000"}},
  };
  for (const Sub &s : subs) {
    rtl::TStringList out;
    group.SubCodes(s.code, out, s.self);
    EXPECT_EQ(CodeListStrings(out), s.expected) << s.code;
  }
}

TEST(CodeGroup, OneSegmentMakesAFlatGroupOfLeaves) {
  TCode group;
  LoadCodeText(group, "2\r\n01\tA\r\n02\tB\r\n03\tC\r\n", false);
  EXPECT_TRUE(group.IsFlat());
  EXPECT_TRUE(group.IsLeafCode("02"));
  // A flat group answers true whether or not the code exists, so a true here does not prove that
  // the code is known.
  EXPECT_TRUE(group.IsLeafCode("no such code"));
  EXPECT_EQ(group.ParentCode("02"), "");
  EXPECT_EQ(group.LevelOfCode("02"), 0);
  EXPECT_EQ(group.NextSiblingIndex(1), 2);
  EXPECT_EQ(group.PrevSiblingIndex(1), 0);
  EXPECT_EQ(group.NextSiblingIndex(2), -1);
}

TEST(CodeGroup, LookupIsExactAndFindsEveryCodeOfALargeGroup) {
  TCode group;
  LoadCodeText(group, "2\r\nAB\tx\r\n", false);
  EXPECT_EQ(group.IndexOfCode("AB"), 0);
  EXPECT_EQ(group.IndexOfCode("ab"), -1);
  // Position 7 and column 5 do not exist. Such reads give an empty string, and an unknown code
  // gives a null property, so no exception has to be expected.
  EXPECT_EQ(group.CodeAt(7), "");
  EXPECT_EQ(group.FieldAt(0, 5), "");
  EXPECT_EQ(group.PropertyOf("ab"), nullptr);

  // Codes that differ only in ASCII case are distinct codes, in both forms.
  for (bool treeForm : {false, true}) {
    SCOPED_TRACE(treeForm);
    // Tree form has no structure line, so the line with the segment length is added for segment
    // form alone.
    LoadCodeText(group, std::string(treeForm ? "" : "1\r\n") + "c\t小\r\nC\t大\r\nb\tx\r\n",
                 treeForm);
    ASSERT_GE(group.IndexOfCode("C"), 0);
    ASSERT_GE(group.IndexOfCode("c"), 0);
    // Each code must bring its own text; a search that ignored case could return the text of the
    // other one.
    EXPECT_EQ(group.GetCodeField("C", 0), "大");
    EXPECT_EQ(group.GetCodeField("c", 0), "小");
    EXPECT_EQ(group.IndexOfCode("B"), -1);
  }

  // The 900 codes run from 100000 to 999000, so after sorting the code made from i stands at i -
  // 100: 100000 at 0 and 999000 at 899.
  std::string text = "3\t3\r\n";
  for (int i = 999; i >= 100; --i) // written backwards: the reader sorts
    text += std::to_string(i) + "000\t" + std::to_string(i) + "\r\n";
  LoadCodeText(group, text, false);
  for (int i = 100; i <= 999; ++i)
    ASSERT_EQ(group.IndexOfCode(std::to_string(i) + "000"), i - 100);
}

TEST(CodeGroup, TreeFileKeepsItsOrderNestingAndBytes) {
  testsupport::TempDir dir;
  // The lines take the positions 0 to 5 in the order B, A, A1, A11, A2, C. B stays before A,
  // because tree form keeps the order of the file, and the number after the texts is the depth of
  // the line.
  const std::string bytes = testsupport::TreeCodeFile({{"B", {"乙"}},
                                                       {"A", {"甲"}},
                                                       {"A1", {"甲一", "", "x"}, 1},
                                                       {"A11", {"甲一一"}, 2},
                                                       {"A2", {}, 1},
                                                       {"C", {"丙"}}});
  WriteFileBytes(dir.file("HY.NCD"), bytes);
  TCode group;
  group.LoadFromFile(CodeSysPath(dir, "HY.NCD"), true);
  EXPECT_TRUE(group.IsTreeForm());
  EXPECT_EQ(group.LevelCount(), 3);
  EXPECT_EQ(group.TotalLength(), 3);
  EXPECT_EQ(group.CodeAt(0), "B");
  EXPECT_EQ(group.IndexOfCode("A"), 1); // through the sorted copy
  EXPECT_EQ(group.IndexOfCode("A11"), 3);
  EXPECT_EQ(group.ParentCode("A1"), "A");
  EXPECT_EQ(group.ParentCode("A2"), "A");
  // From A1 at 2 the next sibling is A2 at 4, past the child A11. From A at 1 it is C at 5, past
  // the whole subtree.
  EXPECT_EQ(group.NextSiblingIndex(2), 4);
  EXPECT_EQ(group.PrevSiblingIndex(4), 2);
  EXPECT_EQ(group.NextSiblingIndex(1), 5);
  EXPECT_EQ(group.NextSiblingIndex(4), -1);
  EXPECT_TRUE(group.IsTopCode("C"));
  EXPECT_FALSE(group.IsLeafCode("A1"));
  EXPECT_TRUE(group.IsLeafCode("A11"));
  EXPECT_EQ(group.LevelOfCode("A11"), 2);
  EXPECT_EQ(group.FileText(), bytes);
  group.SaveToFile(CodeSysPath(dir, "back.NCD"));
  EXPECT_EQ(ReadFileBytes(dir.file("back.NCD")), bytes);
}

TEST(CodeGroup, DeeplyIndentedTreeLoadsWithoutRecursion) {
  std::string text;
  const int depth = 3000;
  // Code i is indented by i TABs, so the codes form a single chain. A method that called itself
  // once per level would nest 3000 calls deep here.
  for (int i = 0; i < depth; ++i)
    text += std::string(static_cast<std::size_t>(i), '\t') + "C" + std::to_string(i) + "\r\n";
  TCode group;
  LoadCodeText(group, text, true);
  EXPECT_EQ(group.LevelCount(), depth);
  EXPECT_EQ(group.LevelOfCode("C2999"), depth - 1);
  EXPECT_TRUE(group.DescendsFrom("C0", "C2999", true));
  rtl::TStringList sub;
  group.SubCodes("C2990", sub, false);
  // C2991 to C2999 lie below C2990, which is itself left out by false.
  EXPECT_EQ(sub.Count(), 9);
}

// Whatever a file held, what is written reads back to the same file.
TEST(CodeGroup, WrittenFilesReadBackToTheSameFile) {
  // The explicit length in the row of binary bytes keeps the zero bytes; without it the text would
  // end at the first of them.
  struct Case {
    const char *name;
    std::string text;
    bool treeForm;
  } cases[] = {
      {"out of order, blank lines, trailing tabs",
       "2\t2\r\n0102\tB\t\t\r\n\r\n01\tA\r\n  \r\n0101\r\n", false},
      {"codes differing in case", "1\r\nc\tx\r\nC\ty\r\nb\r\nB\tz\r\n", false},
      {"same code twice", "1\r\nA\t2\r\nA\t1\r\n", false},
      {"binary bytes", std::string("2\r\n\x01\x02\xff\xfe\t\x80\r\n\0\0\t\t", 16), false},
      {"eleven segments", "1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1\r\n0\r\n", false},
      {"lone CR and LF", "1\rA\nB\tx\r\n", false},
      {"tree with jumps in depth", "A\r\n\t\t\tA1\r\n\tA2\r\nB\r\n\t\r\nc\tx\r\nC\r\n", true},
  };
  testsupport::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ext = c.treeForm ? ".NCD" : ".COD";
    TCode group;
    LoadCodeText(group, c.text, c.treeForm);
    group.SaveToFile(CodeSysPath(dir, "G" + ext));
    TCode again;
    again.LoadFromFile(CodeSysPath(dir, "G" + ext), c.treeForm);
    again.SaveToFile(CodeSysPath(dir, "back" + ext));
    // The input text is not compared, since the first load sorts the codes and skips blank lines.
    // The first save is the settled form, and loading and saving that must give the same bytes.
    EXPECT_EQ(ReadFileBytes(dir.file("back" + ext)), ReadFileBytes(dir.file("G" + ext)));
    EXPECT_EQ(again.CodeCount(), group.CodeCount());
  }
}

// A file is cut into lines as a string list cuts a text: every line end
// (CR LF, LF, a lone CR, LF CR), a last line without one, GBK texts and
// codes out of order give the group that the same lines give.
// Tree lines of 1 to 24 bytes (code "K<n>" and filler texts), ended in
// turn by CR LF, LF, CR and LF CR, so that line ends fall on every byte of
// an eight-byte word.
std::string LongCodeLines() {
  const char *const ends[] = {"\r\n", "\n", "\r", "\n\r"};
  std::string text;
  for (int n = 1; n <= 24; ++n) {
    std::string line = "K" + std::to_string(n) + "\t";
    // K1 and its TAB already take 3 bytes, more than the first lines are to have, so the filler
    // count is held at 0 instead of going negative.
    line += std::string(static_cast<std::size_t>(std::max(0, n - static_cast<int>(line.size()))),
                        static_cast<char>('a' + n % 26));
    // Line n is cut to n bytes but to no fewer than 2, which keeps the code whole: n = 1 gives K1,
    // n = 3 gives K3 and its TAB, n = 10 gives K10, a TAB and six fillers.
    text += line.substr(0, static_cast<std::size_t>(std::max(n, 2))) + ends[n % 4];
  }
  return text;
}

// Tree lines of every shape a code may take in its line's first bytes,
// over several thousand bytes: indentation of 0 to 17 TABs, digit codes
// of 1 to 12 bytes (some out of the name order, some prefixes of the code
// before), codes with letters, blanks around or inside a code, codes with
// and without texts, texts of 0 to 40 bytes, blank lines, and each of the
// line ends, so that codes and line ends fall on every place of a 16-byte
// look and of a 64-byte step.
std::string VariedTreeLines() {
  const char *const ends[] = {"\r\n", "\n", "\r", "\r\n\r\n"};
  std::string text;
  std::set<std::string> used; // codes stay unique, so that each is found
  for (int n = 0; n < 700; ++n) {
    // The leading 1 makes the number 13 digits long and keeps the zeros after it, so up to 12
    // digits can be cut from its end. For n = 1 it is 1000000007919, and the last 1 + 1 = 2 digits
    // give the code 19.
    std::string code = std::to_string(1000000000000 + n * 7919 % 1000000);
    code = code.substr(code.size() - static_cast<std::size_t>(1 + n % 12));
    // A code seen before gets Z and n behind it: n = 120 ends in 0 like n = 0 and becomes 0Z120.
    if (!used.insert(code).second)
      code += "Z" + std::to_string(n);
    // The first divisor that fits decides, so a code gets at most one of these changes: n = 221,
    // divisible by 13 and by 17, gets the A and no blank.
    if (n % 13 == 0)
      code = "A" + code;
    else if (n % 17 == 0)
      code = " " + code;
    else if (n % 19 == 0)
      code += "  ";
    else if (n % 23 == 0)
      code.insert(1, " ");
    // Every 31st line has 17 TABs, so its code starts beyond the first 16 bytes; the other lines
    // have 0 to 3.
    std::string line(static_cast<std::size_t>(n % 31 == 0 ? 17 : n % 4), '\t');
    line += code;
    if (n % 5 != 0)
      line += "\t" + std::string(static_cast<std::size_t>(n % 41), static_cast<char>('a' + n % 26));
    if (n % 29 == 0)
      line += "\r\n \t ";
    text += line + ends[n % 4];
  }
  return text;
}

TEST(CodeGroup, FileReadsAsItsLines) {
  // In the row with 62 blanks the digit stands at offset 62, CR at 63 and LF at 64, so the line
  // end lies across the step. The blanks in front of the structure line must not disturb the
  // reading of its number.
  struct Case {
    const char *name;
    std::string text;
    bool treeForm;
  } cases[] = {
      {"every line end", "2\t2\r\n0102\t乙\t\t\n01\t甲\r0101\n\r0201\t丙\tx", false},
      {"first line blank", "\r\n1\r\nA", false},
      {"tree out of order", "Z\t子\n\tZ2\r\n\tZ1\t\\\rA\t甲\n\n\t\tA9\r\n", true},
      {"tree of one line without end", "\t\tX\ty", true},
      {"long lines ending at every place of a word", LongCodeLines(), true},
      // Structure lines ending on both sides of a 64-byte step.
      {"segment lines after a long first line", std::string(70, ' ') + "2\r\n" + LongCodeLines(),
       false},
      {"first line end across 64 bytes", std::string(62, ' ') + "2\r\n" + LongCodeLines(), false},
      {"tree lines of every shape", VariedTreeLines(), true},
      // "9" before "10", "B1" before "a2": by their bytes in order, by
      // name not.
      {"tree digit codes out of the name order",
       "0000000000\tfirst\r\n9\ttext of the code\r\n10\ttext of the code\r\n99999999\t" +
           std::string(40, 'x'),
       true},
      {"tree letter codes out of the name order",
       "0000000000\tfirst\r\nB1\ttext of the code\r\na2\ttext of the code\r\nzzzzzzzz\t" +
           std::string(40, 'x'),
       true},
  };
  testsupport::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The name ends in .COD for both forms, because the treeForm argument tells the loader which
    // form to read.
    WriteFileBytes(dir.file("G.COD"), c.text);
    TCode fromFile;
    fromFile.LoadFromFile(CodeSysPath(dir, "G.COD"), c.treeForm);
    TCode fromLines;
    LoadCodeText(fromLines, c.text, c.treeForm);
    EXPECT_EQ(fromFile.FileText(), fromLines.FileText());
    ASSERT_EQ(fromFile.CodeCount(), fromLines.CodeCount());
    for (int i = 0; i < fromLines.CodeCount(); ++i) {
      const std::string code = fromLines.CodeAt(i);
      // Going from position to code and back has to end at i, which holds because the codes of
      // each row are unique. The lookup is checked for both ways of loading.
      EXPECT_EQ(fromFile.IndexOfCode(code), i);
      EXPECT_EQ(fromLines.IndexOfCode(code), i);
      EXPECT_EQ(fromFile.ParentIndex(i), fromLines.ParentIndex(i));
      for (int column = 0; column < 3; ++column)
        EXPECT_EQ(fromFile.FieldAt(i, column), fromLines.FieldAt(i, column));
    }
  }
}

TEST(CodeGroup, GroupsLoadedAfterALargerOneHoldOnlyTheirOwnCodes) {
  testsupport::TempDir dir;
  std::string large;
  for (int i = 0; i < 2000; ++i)
    large += "\tL" + std::to_string(i) + "\t大\r\n";
  WriteFileBytes(dir.file("L.COD"), large);
  WriteFileBytes(dir.file("S.COD"), "B\ty\r\nA\tx");
  {
    // This group is destroyed before the next load, so storage it gives back may be handed out
    // again with old content in it. None of that may appear in the groups loaded later.
    TCode freed;
    freed.LoadFromFile(CodeSysPath(dir, "L.COD"), true);
    ASSERT_EQ(freed.CodeCount(), 2000);
  }
  TCode reloaded;
  reloaded.LoadFromFile(CodeSysPath(dir, "L.COD"), true);
  // A new group and one that already held the 2000 codes go through the same checks. The new one
  // belongs to the loop, which deletes it at the end of its turn; the other belongs to the test.
  for (TCode *group : {new TCode, &reloaded}) {
    group->LoadFromFile(CodeSysPath(dir, "S.COD"), true);
    // S.COD has no line end after its last line, and FileText adds one.
    EXPECT_EQ(group->FileText(), "B\ty\r\nA\tx\r\n");
    EXPECT_EQ(group->IndexOfCode("A"), 1);
    EXPECT_EQ(group->IndexOfCode("L1"), -1);
    EXPECT_EQ(group->FieldAt(0, 0), "y");
    if (group != &reloaded)
      delete group;
  }
}

TEST(CodeGroup, DamagedFilesGiveMessagesNotCrashes) {
  // A bad structure line raises: a piece that is no number, zero, negative or too large. Damage
  // further down does not, and the codes that can be read are kept, such as both codes when the
  // last line stops after its TAB.
  struct Case {
    const char *name;
    std::string text;
    bool raises;
    int codes;
  } cases[] = {
      {"structure piece no number", "2\tx\r\n01\tA\r\n", true, 0},
      {"zero segment", "2\t0\r\n01\tA\r\n", true, 0},
      {"negative segment", "-2\r\n01\tA\r\n", true, 0},
      {"huge segment", "2\t2147483647\r\n", true, 0},
      {"no number too big", "99999999999\r\n", true, 0},
      {"binary bytes", std::string("2\r\n\x01\x02\xff\xfe\t\x80\r\n\0\0\t\t", 16), false, 1},
      {"cut inside a line", "2\t2\r\n0101\tA\r\n0102\t", false, 2},
      {"empty file", "", false, 0},
      {"eleven segments are cut to ten", "1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1\r\n", false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TCode group;
    if (c.raises) {
      EXPECT_THROW(LoadCodeText(group, c.text, false), rtl::Exception);
      continue;
    }
    EXPECT_NO_THROW(LoadCodeText(group, c.text, false));
    EXPECT_EQ(group.CodeCount(), c.codes);
    EXPECT_LE(group.LevelCount(), kMaxCodeSegments);
  }
  TCode group;
  EXPECT_THROW(LoadCodeText(group, "0\r\n", false), rtl::EConvertError);
  // Loaded a second time because EXPECT_THROW does not hand out the exception. The check above is
  // still needed, since a load that raised nothing would pass through this block unnoticed.
  try {
    LoadCodeText(group, "0\r\n", false);
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, CodeStructureErrorText);
  }
  EXPECT_THROW(group.LoadFromFile("C:\\no\\such\\folder\\X.COD", false), rtl::Exception);
}

TEST(CodeGroup, OptionsFileSetsTheGroupOptions) {
  testsupport::TempDir dir;
  WriteFileBytes(dir.file("G.COD"), "2\r\n01\tA\r\n");
  // The options file is found through the name of the code file; the load below passes no second
  // path.
  WriteFileBytes(dir.file("G.CO$"),
                 testsupport::CodeOptionsFile(
                     testsupport::DefaultCodeCaptionLines(), {{"code.levelName", "省,市"}},
                     {"code.conditionhzexp=L\x01\"@code\"", "code.codesumconditionhzexp=a\\\\b",
                      "code.topcodehzexp=C\x01\"11\"", "code.notshowtopcode=true",
                      "code.allowServerCodeCache=false", "code.condition=left(code,2)"}));
  TCode group;
  group.LoadFromFile(CodeSysPath(dir, "G.COD"), false);
  EXPECT_EQ(group.GroupCondition, "L\x01\"@code\"");
  EXPECT_EQ(group.CodeSumConditionExp, "a\\b"); // unescaped
  EXPECT_EQ(group.TopCodeExp, "C\x01\"11\"");
  EXPECT_EQ(group.Condition, "left(code,2)");
  EXPECT_TRUE(group.HideTopCode);
  EXPECT_FALSE(group.ShowTopCode());
  EXPECT_FALSE(group.AllowServerCache);

  // Loading again without the options file gives the defaults.
  std::filesystem::remove(dir.file("G.CO$"));
  // The same object is loaded again, so an option left over from the first load would show here.
  group.LoadFromFile(CodeSysPath(dir, "G.COD"), false);
  EXPECT_TRUE(group.GroupCondition.empty());
  EXPECT_FALSE(group.HideTopCode);
  EXPECT_TRUE(group.AllowServerCache);
}

// An evaluator that answers from a table and records what it was asked.
struct FakeCodeEvaluator {
  std::map<std::string, std::string> answers;
  std::vector<std::string> asked;
  // The function keeps a pointer to this object, which therefore has to stay alive and in place
  // while a group may still call it. A text missing from the table gives an empty answer, and a
  // condition treats that as not fulfilled.
  TCodeEvaluator Function() {
    return [this](const std::string &report, const std::string &text) {
      asked.push_back(report + "|" + text);
      auto it = answers.find(text);
      return it == answers.end() ? std::string() : it->second;
    };
  }
};

TEST(CodeGroup, ConditionsGetCodesAsQuotedLiterals) {
  TCode group;
  LoadCodeText(group, DivisionCodeFile(), false);
  FakeCodeEvaluator eval;
  group.SetEvaluator(eval.Function());

  // T and TRUE fulfil a condition; true in small letters and an empty answer do not. A bare marker
  // gets quotes around its value, a marker already between quotes gets no second pair, and the
  // parent of a top code is an empty literal.
  struct Case {
    const char *condition;
    const char *code;
    const char *answer;
    const char *expectedText; // what the evaluator sees; "" when not asked
    bool holds;
  } cases[] = {
      {"\"@code\"=\"110100\"", "110100", "T", "\"110100\"=\"110100\"", true},
      {"\"@code\"=\"110100\"", "110100", "TRUE", "\"110100\"=\"110100\"", true},
      {"\"@code\"=\"110100\"", "110100", "true", "\"110100\"=\"110100\"", false},
      {"\"@code\"=\"110100\"", "110100", "", "\"110100\"=\"110100\"", false},
      // A bare marker becomes a literal, never formula text.
      {"@code=@parent", "110101", "T", "\"110101\"=\"110100\"", true},
      {"@rpt+@cell", "110000", "T", "\"R1\"+\"B5\"", true},
      {"\"@parent\"", "110000", "T", "\"\"", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.condition);
    // The table answers the expected text alone, so a marker filled in wrongly gets an empty
    // answer and the condition fails.
    eval.answers = {{c.expectedText, c.answer}};
    eval.asked.clear();
    EXPECT_EQ(group.MatchesCondition(c.code, "R1", false, "B5", c.condition), c.holds);
    EXPECT_EQ(eval.asked, (std::vector<std::string>{std::string("R1|") + c.expectedText}));
  }

  // Values that cannot be literals are never evaluated.
  eval.asked.clear();
  // The quote inside the report name would end the literal early and turn the rest into formula
  // text, so the answer is false without asking. The control byte in the code on the next line is
  // refused in the same way.
  EXPECT_FALSE(group.MatchesCondition("110000", "R\"+1", false, "B5", "@rpt"));
  EXPECT_FALSE(group.EvalCodeExpression("\"@code\"", "x\x01y", "R", "", ""));
  EXPECT_TRUE(eval.asked.empty());

  // A value holding a marker is not substituted again.
  std::string filled;
  // The text is filled in one pass. Replacing @code first and then searching the result for @rpt
  // would give "R|R".
  ASSERT_TRUE(FillCodeMarkers("\"@code|@rpt\"", {{"@code", "@rpt"}, {"@rpt", "R"}}, false, filled));
  EXPECT_EQ(filled, "\"@rpt|R\"");
  // Case is ignored only when asked; "@" as a second byte is no marker.
  ASSERT_TRUE(FillCodeMarkers("@RPT", {{"@rpt", "R"}}, true, filled));
  EXPECT_EQ(filled, "\"R\"");
  ASSERT_TRUE(FillCodeMarkers("@RPT", {{"@rpt", "R"}}, false, filled));
  EXPECT_EQ(filled, "@RPT");
  // In GBK 0x81 is a lead byte and @ can follow it as a second byte, so the two belong to one
  // character and rpt is ordinary text.
  ASSERT_TRUE(FillCodeMarkers("\x81@rpt", {{"@rpt", "R"}}, false, filled));
  EXPECT_EQ(filled, "\x81@rpt");

  // Skipping, an empty condition, no evaluator.
  eval.asked.clear();
  EXPECT_TRUE(group.MatchesCondition("110000", "R1", true, "", "\"@code\"=\"x\""));
  EXPECT_TRUE(group.MatchesCondition("110000", "R1", false, "", ""));
  EXPECT_TRUE(eval.asked.empty());
  TCode bare;
  LoadCodeText(bare, DivisionCodeFile(), false);
  // Without an evaluator the two calls differ: a condition fails, while EvalCodeExpression gives
  // true.
  EXPECT_FALSE(bare.MatchesCondition("110000", "R1", false, "", "\"@code\""));
  EXPECT_TRUE(bare.EvalCodeExpression("\"@code\"", "110000", "R1", "", ""));
}

TEST(CodeGroup, TopCodeLimitsMatchesToItsSubtree) {
  TCode group;
  LoadCodeText(group, DivisionCodeFile(), false);
  FakeCodeEvaluator eval;
  group.SetEvaluator(eval.Function());
  // The markers are written in another letter case here and are still filled in, which gives the
  // text in the table below.
  group.TopCodeExp = "top(\"@RPT\",\"@Cell\")";
  eval.answers = {{"top(\"R1\",\"B5\")", "110100"}};
  EXPECT_EQ(group.TopCodeFor("R1", "B5"), "110100");
  std::vector<std::string> matching;
  // GroupCondition is empty, so the top code is the one limit at work: 110100 and its child 110101
  // remain.
  for (int i = 0; i < group.CodeCount(); ++i)
    if (group.MatchesGroupCondition(group.CodeAt(i), "R1", false, "B5"))
      matching.push_back(group.CodeAt(i));
  EXPECT_EQ(matching, (std::vector<std::string>{"110100", "110101"}));

  eval.answers.clear(); // the top code is empty: nothing matches
  EXPECT_FALSE(group.MatchesGroupCondition("110000", "R1", false, "B5"));
}

TEST(CodeGroup, SumCodesAreNonLeavesWhoseConditionHolds) {
  TCode group;
  LoadCodeText(group, DivisionCodeFile(), false);
  EXPECT_TRUE(group.IsSumCode("110000", "R", "")); // no expression
  // A leaf is no sum code, even when there is no expression to ask.
  EXPECT_FALSE(group.IsSumCode("110101", "R", ""));
  FakeCodeEvaluator eval;
  group.SetEvaluator(eval.Function());
  // The marker @parent at the end is bare, and for the top code 110000 it becomes an empty
  // literal, which gives the text in the table. The text for 110100 is not in the table, so its
  // answer is empty and it is no sum code.
  group.CodeSumConditionExp = "\"@code\"<>\"110100\"@parent";
  eval.answers = {{"\"110000\"<>\"110100\"\"\"", "T"}};
  EXPECT_TRUE(group.IsSumCode("110000", "R", ""));
  EXPECT_FALSE(group.IsSumCode("110100", "R", ""));
  EXPECT_TRUE(group.IsTotalCode("110000"));
}

TEST(CodeGroup, TypedTextTurnsIntoCodesByDisplayFormat) {
  TCode group;
  LoadCodeText(group, DivisionCodeFile(), false);
  // mode says how the typed text is built: 1 is the text, 2 code and text, 3 text and code, 4
  // code(text) and 5 text(code). Mode 0 returns the input as it is. Modes 2 and 3 also take one
  // part alone, as the rows with a bare text or code show, and what is not found gives an empty
  // string.
  struct Case {
    const char *text;
    int mode;
    const char *expected;
  } cases[] = {
      {"110000", 3, "110000"},
      {"北京市", 0, "北京市"},
      {"北京市", 1, "110000"},
      {"无此项", 1, ""},
      {"110100 市辖区", 2, "110100"},
      {"市辖区 110100", 3, "110100"},
      {"北京市", 2, "110000"},
      {"120000(天津市)", 4, "120000"},
      {"北京市(110000)", 5, "110000"},
      {"天津市(999)", 7, ""},
      {"", 5, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(group.InputToCode(c.text, 0, c.mode), c.expected) << c.text << " " << c.mode;
  // CodeOfInput hands back the input when nothing is found, where InputToCode gives an empty
  // string for the same arguments.
  EXPECT_EQ(group.CodeOfInput("无此项", 0, 1), "无此项");
  EXPECT_EQ(group.CodeByField("TJ", 1), "120000");
  // An unknown name keeps its place as an empty entry, so the result ends in a comma.
  EXPECT_EQ(group.CodesOfFieldList("北京市,无此项", 0), "110000,");
  EXPECT_EQ(group.CodesOfFieldList("无此项", 0), "");
  EXPECT_EQ(group.Caption("120000", 0), "天津市");

  common::TStringMap found;
  group.SearchCodes("1101", &found);
  EXPECT_EQ(found.BuildText(), "110100=市辖区\r\n110101=东城区");
  // The map is emptied before the new results go in, since 110100 and 110101 are gone afterwards.
  // This search finds a text, the one before it found codes.
  group.SearchCodes("津", &found,
                    [](const TCode &, const std::string &code) { return code != "110000"; });
  EXPECT_EQ(found.BuildText(), "120000=天津市");
}

TEST(CodeGroup, UnsafeGroupNamesAreRecognised) {
  // Dots are refused when they make up the whole name, as in . and .., but not inside one, as in
  // A.B and a..b. Path separators, the colon, wildcards and control characters are refused at any
  // place shown here.
  for (const char *bad : {"", ".", "..", "..\\x", "a/b", "C:x", "a*b", "a\tb", "a|b"})
    EXPECT_FALSE(IsSafeCodeGroupName(bad)) << bad;
  for (const char *good : {"行业", "A.B", "a..b", "代码_1"})
    EXPECT_TRUE(IsSafeCodeGroupName(good)) << good;
}

// --- Code trees ----------------------------------------------------------------------------

using testsupport::MemoryTree;

void LoadTreeGroup(TCode &group, const std::string &text, bool treeForm) {
  rtl::TStringList lines;
  lines.SetText(text);
  group.LoadFromLines(lines, "G", treeForm);
}

// 110200 has no text, which shows how such an item is labelled, and 130000 has no children, so it
// has no plus sign when the levels are cut.
const char *const kDivisions = "2\t2\t2\r\n110000\t北京\r\n110100\t市辖区\r\n110101\t东城\r\n"
                               "110200\t\r\n120000\t天津\r\n120100\t市辖区\r\n130000\t河北\r\n";

TEST(CodeTree, FillsLevelsTopCodesAndConditions) {
  TCode group;
  LoadTreeGroup(group, kDivisions, false);
  // A plus sign marks an item whose children were left out because of maxLevels. Hiding the top
  // code moves its children up to the first level, and an unknown top code is treated as if none
  // were given.
  struct Case {
    const char *name;
    std::string top;
    bool hideTop;
    int maxLevels;
    std::vector<std::string> expected;
  } cases[] = {
      {"whole tree",
       "",
       false,
       kAllCodeLevels,
       {"110000 北京", "  110100 市辖区", "    110101 东城", "  110200", "120000 天津",
        "  120100 市辖区", "130000 河北"}},
      {"first level only", "", false, 1, {"110000 北京 +", "120000 天津 +", "130000 河北"}},
      {"two levels",
       "",
       false,
       2,
       {"110000 北京", "  110100 市辖区 +", "  110200", "120000 天津", "  120100 市辖区",
        "130000 河北"}},
      {"under a top code",
       "110000",
       false,
       kAllCodeLevels,
       {"110000 北京", "  110100 市辖区", "    110101 东城", "  110200"}},
      {"hidden top code",
       "110000",
       true,
       kAllCodeLevels,
       {"110100 市辖区", "  110101 东城", "110200"}},
      {"unknown top code", "999999", false, 1, {"110000 北京 +", "120000 天津 +", "130000 河北"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one group, so the flag is set for each row, to false as well; otherwise the
    // hidden top code would carry over to the next row.
    group.HideTopCode = c.hideTop;
    MemoryTree tree;
    LoadCodeTree(tree, group, c.top, "", "R", c.maxLevels, 0);
    EXPECT_EQ(tree.Dump(), c.expected);
  }
  group.HideTopCode = false;

  // The codes after a collapsed last child still come.
  TCode lastChild;
  LoadTreeGroup(lastChild,
                "2\t2\t2\r\n110000\t北京\r\n110100\t市辖区\r\n110101\t东城\r\n120000\t天津\r\n",
                false);
  MemoryTree collapsed;
  LoadCodeTree(collapsed, lastChild, "", "", "R", 2, 0);
  EXPECT_EQ(collapsed.Dump(),
            (std::vector<std::string>{"110000 北京", "  110100 市辖区 +", "120000 天津"}));

  // A code whose condition fails goes with its subtree.
  group.GroupCondition = "\"@code\"";
  // The text top is the later TopCodeExp and gives the top code; the other texts are codes in
  // quotes. 110101 would get T, yet it is missing from the tree because its parent 110100 fails.
  group.SetEvaluator([](const std::string &, const std::string &text) {
    if (text == "top")
      return std::string("120000");
    return text == "\"110100\"" || text == "\"130000\"" ? std::string() : std::string("T");
  });
  MemoryTree tree;
  LoadCodeTree(tree, group, "", "", "R", kAllCodeLevels, 0);
  EXPECT_EQ(tree.Dump(), (std::vector<std::string>{"110000 北京", "  110200", "120000 天津",
                                                   "  120100 市辖区"}));

  // The top code from the group's expression.
  group.TopCodeExp = "top";
  MemoryTree fromExpression;
  LoadCodeTree(fromExpression, group, "", "", "R", kAllCodeLevels, 0);
  // The condition is still set, but 120000 and 120100 both pass it.
  EXPECT_EQ(fromExpression.Dump(), (std::vector<std::string>{"120000 天津", "  120100 市辖区"}));
}

TEST(CodeTree, OneLevelGroupsListEveryCodeWithABlank) {
  TCode group;
  LoadTreeGroup(group, "2\r\n01\tA\r\n02\r\n03\t\tx\r\n", false);
  MemoryTree tree;
  FillCodeTree(tree, group, "", "", "", kAllCodeLevels, 0);
  // 02 and 03 have an empty first text, and the blank after the code stays. A group of several
  // levels shows 110200 without that blank.
  EXPECT_EQ(tree.Dump(), (std::vector<std::string>{"01 A", "02 ", "03 "}));
}

TEST(CodeTree, ExpandingLoadsOneLevelAndLocatingOpensTheWay) {
  TCode group;
  LoadTreeGroup(group, kDivisions, false);
  MemoryTree tree;
  // Locating a code depends on this hook: the tree starts with one level, and expanding an item
  // loads the children under it.
  tree.OnExpand = [&](lib::ITreeTarget::TItem item) { LoadCodeTreeChildren(tree, item, group); };
  LoadCodeTree(tree, group, "", "", "", 1, 0);
  lib::ITreeTarget::TItem found = LocateCodeInTree(tree, "110101", &group);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(tree.ItemText(found), "110101 东城");
  EXPECT_EQ(static_cast<void *>(tree.selected), found);
  // The way to 110101 opens 110000 and 110100 and loads all their children, so 110200 appears too.
  // 120000 is not on that way and keeps its plus sign.
  EXPECT_EQ(tree.Dump(),
            (std::vector<std::string>{"110000 北京", "  110100 市辖区", "    110101 东城",
                                      "  110200", "120000 天津 +", "130000 河北"}));
  // Expanding again adds nothing twice.
  tree.Expand(tree.FirstChild(nullptr));
  EXPECT_EQ(tree.Dump().size(), 6u);

  MemoryTree partial; // the parent's item is missing
  group.HideTopCode = true;
  // With the top code hidden, 110100 and 110101 are in the tree but 110000 is not. The way from
  // the top cannot be followed, so the result is null even though the item for 110101 is there.
  LoadCodeTree(partial, group, "110000", "", "", kAllCodeLevels, 0);
  EXPECT_EQ(LocateCodeInTree(partial, "110101", &group), nullptr);
  EXPECT_THROW(LocateCodeInTree(partial, "110101", nullptr), rtl::Exception);
}

TEST(CodeTree, DeepTreeFormGroupsFillWithoutRecursion) {
  std::string text;
  const int depth = 3000;
  // The codes form one chain again, so both filling the tree and locating the last code have to
  // pass through 3000 levels.
  for (int i = 0; i < depth; ++i)
    text += std::string(static_cast<std::size_t>(i), '\t') + "C" + std::to_string(i) + "\r\n";
  TCode group;
  LoadTreeGroup(group, text, true);
  MemoryTree tree;
  LoadCodeTree(tree, group, "", "", "", kAllCodeLevels, 0);
  EXPECT_EQ(tree.Dump().size(), static_cast<std::size_t>(depth));
  EXPECT_NE(LocateCodeInTree(tree, "C2999", &group), nullptr);
}

} // namespace
} // namespace taskmodel
