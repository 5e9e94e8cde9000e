#include "taskmodel/codes/code_group_editor.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "taskmodel/codes/code_group_options.h"
#include "tests/support/code_file_builder.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;
using TRow = TCodeGroupEditorRules::TRow;

// The system's path of a GBK name in a temporary folder, and its native
// (UTF-8) form.
std::string EditorSysPath(const testsupport::TempDir &dir, const std::string &name) {
  return fs::FromNative(dir.path().string()) + "\\" + name;
}
std::filesystem::path EditorNativePath(const testsupport::TempDir &dir, const std::string &name) {
  return fs::ToNative(EditorSysPath(dir, name));
}

TRow EditorRow(const std::string &code, const std::string &text = "文字") {
  TRow row(11);
  row[0] = code;
  row[1] = text;
  return row;
}

// A folder holding 行政区划 (2-2-2) and 行业 (2), and the rules opened on it.
struct EditorFolder {
  EditorFolder() {
    Write("行政区划.COD",
          testsupport::SegmentCodeFile({2, 2, 2}, {{"120000", {"天津"}}, {"110000", {"北京"}}}));
    Write("行政区划.CO$", testsupport::CodeOptionsFile(testsupport::DefaultCodeCaptionLines(), {}));
    Write("行业.COD", testsupport::SegmentCodeFile({2}, {{"01", {"农业"}}}));
    rules.OpenFolder(Folder());
  }
  void Write(const std::string &name, const std::string &bytes) {
    WriteFileBytes(Native(name), bytes);
  }
  std::filesystem::path Native(const std::string &name) const {
    return EditorNativePath(dir, name);
  }
  std::string Folder() const { return fs::FromNative(dir.path().string()); }

  testsupport::TempDir dir;
  TCodeGroupEditorRules rules;
};

TEST(CodeGroupEditor, ReadingSortsAndDropsBlankAndRepeatedCodes) {
  EXPECT_EQ(TidyCodeGroupLines(
                {"2\t2", "0102\tb", "", "0101\ta", "  ", "0101\tagain", "AB01\tx", "ab01\ty"}),
            (std::vector<std::string>{"2\t2", "0101\ta", "0102\tb", "AB01\tx"}));
  testsupport::TempDir dir;
  const struct {
    const char *bytes;
    bool valid;
  } files[] = {{"2\t2\r\n01\ta\r\n", true}, {" 3 \r\n", true},
               {"2\tx\r\n", false},         {"0\r\n", false},
               {"\r\n2\r\n", false},        {"", false}};
  for (const auto &f : files) {
    WriteFileBytes(dir.path() / "g.txt", f.bytes);
    EXPECT_EQ(IsValidCodeFile(fs::FromNative(dir.file("g.txt"))), f.valid) << f.bytes;
  }
  EXPECT_FALSE(IsValidCodeFile(fs::FromNative(dir.file("missing.txt"))));
}

TEST(CodeGroupEditor, GridRowsFollowTheStructure) {
  EditorFolder f;
  f.rules.SelectGroup("行政区划");
  ASSERT_EQ(f.rules.TotalLength(), 6);
  EXPECT_EQ(f.rules.StructureText(), "2-2-2");
  const struct {
    const char *what;
    std::vector<TRow> rows;
    int index;
    std::string message;
    int col;
  } cases[] = {
      {"short code", {EditorRow("1101")}, 0, "第1个代码不符合结构(长度为：6位)！", 1},
      {"same code twice",
       {EditorRow("110000"), EditorRow("110000")},
       1,
       "代码\"110000\"已存在！",
       1},
      {"same code in other case",
       {EditorRow("11000A"), EditorRow("11000a")},
       1,
       "代码\"11000a\"已存在！",
       1},
      {"blank in the code", {EditorRow("11 000")}, 0, "代码中不能包含\" \"(空格)", 1},
      {"no code", {EditorRow("", "北京")}, 0, "代码不能为空!", 1},
      {"no text", {EditorRow("110000", "")}, 0, "文字串至少有一项不为空!", 2},
      {"good", {EditorRow("110000")}, 0, "", 1},
  };
  for (const auto &c : cases) {
    const TCodeEditError error = f.rules.CheckRow(c.rows, c.index, false);
    EXPECT_EQ(error.Message, c.message) << c.what;
    if (error) {
      EXPECT_EQ(error.Col, c.col) << c.what;
    }
  }
  const std::vector<TRow> empty{TRow(11)};
  EXPECT_FALSE(f.rules.CheckRow(empty, 0, false));
  EXPECT_EQ(f.rules.CheckRow(empty, 0, true).Message, "代码和文字不能为空！");
}

TEST(CodeGroupEditor, ApplyingTheGridSortsAndStopsAtTheFirstBadRow) {
  EditorFolder f;
  f.rules.SelectGroup("行政区划");
  std::vector<TRow> rows = f.rules.GridRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "110000");
  rows.push_back(EditorRow("1301"));
  rows.push_back(TRow(11)); // an empty last row does not count
  const TCodeEditError error = f.rules.ApplyGrid(rows, true);
  EXPECT_EQ(error.Message, "第3个代码有错误：第3个代码不符合结构(长度为：6位)！");
  EXPECT_EQ(f.rules.Lines().size(), 3u) << "nothing applied";

  rows[2] = EditorRow("100000", "首都");
  ASSERT_FALSE(f.rules.ApplyGrid(rows, true));
  EXPECT_EQ(f.rules.Lines(),
            (std::vector<std::string>{"2\t2\t2", "100000\t首都", "110000\t北京", "120000\t天津"}));

  // Leaving an edited row: the line of its old code is replaced.
  f.rules.ApplyRow("120000", EditorRow("090000", "天津"));
  EXPECT_EQ(f.rules.Lines()[1], "090000\t天津");
  EXPECT_EQ(f.rules.Scratch().CodeAt(0), "090000");
  f.rules.DeleteCode("090000");
  EXPECT_EQ(f.rules.Lines().size(), 3u);
  f.rules.ClearCodes();
  EXPECT_EQ(f.rules.Lines(), (std::vector<std::string>{"2\t2\t2"}));
}

TEST(CodeGroupEditor, TextRules) {
  const struct {
    const char *what;
    std::vector<std::string> lines;
    std::string message;
    int row;
  } cases[] = {
      {"blank in a code", {"2\t2", "1 01\tX"}, "代码中不能包含\" \"(空格)", 1},
      {"bad structure", {"2\tx", "0101\tX"}, CodeStructureErrorText, 0},
      {"zero length", {"2\t0"}, CodeStructureErrorText, 0},
      {"short code", {"2\t2", "0101\ta", "", "010\tb"}, "第2个代码不符合结构(长度为：4位)！", 2},
      {"code twice", {"2\t2", "010A\ta", "010a\tb"}, "代码010a已经存在!", 2},
      {"no text", {"2\t2", "0101", "0102\t\t"}, "代码0101对应的文字串至少应该有一段不为空!", 1},
      {"only blank lines", {"", "  "}, "", -1},
      {"good", {"2\t2", "0102\tb", "0101\t\ta"}, "", -1},
  };
  for (const auto &c : cases) {
    const TCodeEditError error = TCodeGroupEditorRules::CheckText(c.lines);
    EXPECT_EQ(error.Message, c.message) << c.what;
    EXPECT_EQ(error.Row, c.row) << c.what;
  }
  EditorFolder f;
  f.rules.SelectGroup("行业");
  ASSERT_FALSE(f.rules.ApplyText({"2", "", "02\t工业", "01\t农业"}));
  EXPECT_EQ(f.rules.Lines(), (std::vector<std::string>{"2", "01\t农业", "02\t工业"}));
}

TEST(CodeGroupEditor, StructureDialogTexts) {
  const struct {
    const char *text;
    std::vector<int> lengths;
    std::vector<std::string> errors;
  } cases[] = {
      {"3-2-1", {3, 2, 1}, {}},
      {" 2 ", {2}, {}},
      {"3--1", {}, {"数据格式不正确!"}},
      {"3-0", {}, {"代码段长度不能为空！!"}},
      {"-3", {}, {"数据格式不正确!", "代码段长度不能为空！!"}},
      {"1-1-1-1-1-1-1-1-1-1-1-1", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {}},
  };
  for (const auto &c : cases) {
    const TCodeStructure s = ParseCodeStructure(c.text);
    EXPECT_EQ(s.Lengths, c.lengths) << c.text;
    EXPECT_EQ(s.Errors, c.errors) << c.text;
  }
  for (char c : std::string("~`!@#$%^&*()_-+={}[]\"':;<,>.?/|\\"))
    EXPECT_TRUE(IsRefusedGroupNameChar(c)) << c;
  EXPECT_FALSE(IsRefusedGroupNameChar('A'));
  EXPECT_FALSE(IsRefusedGroupNameChar('\xB9'));
  EXPECT_EQ(CodeStructureText("3\t2\t1\t"), "3-2-1");
  EXPECT_EQ(CodeStructureLine({3, 2, 1}), "3\t2\t1");

  std::vector<std::string> captions = DefaultCodeCaptions();
  int index = 0;
  EXPECT_EQ(CheckCodeCaptions(captions, index), "");
  captions[3] = "  ";
  EXPECT_EQ(CheckCodeCaptions(captions, index), "辅文字串1 不能为空！");
  EXPECT_EQ(index, 3);
}

TEST(CodeGroupEditor, FindingACodeByItsBeginningOrItsEnd) {
  const std::vector<std::string> codes{"110000", "110101", "120001", "130101"};
  EXPECT_EQ(FindCodeByEntry(codes, " 01"), 1) << "a blank first: the end";
  EXPECT_EQ(FindCodeByEntry(codes, "11"), 0);
  EXPECT_EQ(FindCodeByEntry(codes, "12 "), 2) << "trimmed at the right";
  EXPECT_EQ(FindCodeByEntry(codes, "99"), -1);
  EXPECT_EQ(CodeNotFoundText("99"), "没找到与 \"99\" 匹配的代码！");
}

TEST(CodeGroupEditor, GroupsAreAddedRestructuredAndDeletedOnDisk) {
  EditorFolder f;
  ASSERT_EQ(f.rules.GroupCount(), 2);
  EXPECT_EQ(f.rules.AddGroup("行业", {2}), "行业 已存在！");
  EXPECT_EQ(f.rules.AddGroup("..", {2}), ".. 已存在！") << "never a name outside the folder";
  EXPECT_EQ(f.rules.AddGroup("新组", {3, 1}), "");
  EXPECT_EQ(f.rules.Current(), "新组");
  EXPECT_EQ(f.rules.Lines(), (std::vector<std::string>{"3\t1"}));
  EXPECT_FALSE(std::filesystem::exists(f.Native("新组.COD"))) << "written only when saved";
  f.rules.SaveCurrent();
  EXPECT_EQ(ReadFileBytes(f.Native("新组.COD")), "3\t1\r\n");

  f.rules.SelectGroup("行政区划");
  EXPECT_THROW(f.rules.RestructureCurrent("行业", {2, 2}), rtl::Exception);
  f.rules.RestructureCurrent("区划", {2, 4});
  EXPECT_EQ(f.rules.Current(), "区划");
  EXPECT_EQ(f.rules.Lines().front(), "2\t4");
  EXPECT_TRUE(std::filesystem::exists(f.Native("区划.COD")));
  EXPECT_TRUE(std::filesystem::exists(f.Native("区划.CO$")));
  EXPECT_FALSE(std::filesystem::exists(f.Native("行政区划.COD")));

  f.rules.DeleteGroup("区划");
  EXPECT_FALSE(std::filesystem::exists(f.Native("区划.COD")));
  EXPECT_FALSE(std::filesystem::exists(f.Native("区划.CO$")));
  EXPECT_EQ(f.rules.GroupCount(), 2);
  EXPECT_EQ(f.rules.Current(), f.rules.GroupName(0));
}

TEST(CodeGroupEditor, ImportsAskBeforeReplacingAndRenameFromOtherTasks) {
  EditorFolder f;
  testsupport::TempDir other;
  WriteFileBytes(EditorNativePath(other, "行政区划.txt"), "2\t2\t2\r\n310000\t上海\r\n");
  WriteFileBytes(EditorNativePath(other, "行业.COD"), "2\r\n09\t其他\r\n");
  WriteFileBytes(EditorNativePath(other, "bad.txt"), "x\r\n");
  const std::string text = EditorSysPath(other, "行政区划.txt");

  std::vector<std::string> asked;
  auto no = [&](const std::string &q) {
    asked.push_back(q);
    return false;
  };
  EXPECT_EQ(f.rules.ImportFile(text, no), "");
  EXPECT_EQ(asked, (std::vector<std::string>{"代码组:\"行政区划\"已存在,要强行覆盖吗?"}));
  f.rules.SelectGroup("行政区划");
  EXPECT_EQ(f.rules.Lines().size(), 3u) << "No leaves the group";
  EXPECT_EQ(f.rules.ImportFile(text, [](const std::string &) { return true; }), "行政区划");
  EXPECT_EQ(f.rules.Lines(), (std::vector<std::string>{"2\t2\t2", "310000\t上海"}));

  try {
    f.rules.ImportFile(EditorSysPath(other, "bad.txt"), no);
    FAIL() << "no exception";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message,
              fs::ShownPath(EditorSysPath(other, "bad.txt")) + "\r\n不是合法的代码文件！");
  }

  EXPECT_EQ(f.rules.ImportAsNew(EditorSysPath(other, "行业.COD")), "行业_1");
  EXPECT_EQ(ReadFileBytes(f.Native("行业_1.COD")), "2\r\n09\t其他\r\n");
  EXPECT_EQ(f.rules.ImportAsNew(EditorSysPath(other, "行业.COD")), "行业_2");

  testsupport::TempDir library;
  const std::string lib = fs::FromNative(library.path().string());
  EXPECT_TRUE(f.rules.SaveToLibrary(lib, no));
  EXPECT_FALSE(f.rules.SaveToLibrary(lib, no)) << "an existing library group is kept on No";
  EXPECT_TRUE(std::filesystem::exists(EditorNativePath(library, "行业_2.COD")));
}

} // namespace
} // namespace taskmodel
