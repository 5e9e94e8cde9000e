// The menu file: its reading, its failures, writing it back, and the
// built-in menus written in the same form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/exception.h"
#include "runtime/window/action_catalogue.h"
#include "runtime/window/menu_file.h"

namespace runtime {
namespace {

// Each call starts with an empty name set, so names read by an earlier call cannot clash with
// these. Tests that read two sections of one file under one set call ReadMenuSection themselves.
std::vector<TMenuEntry> ReadSection(const std::string &text, const char *section) {
  TMenuNames names;
  return ReadMenuSection(MenuFileLines(text), section, names);
}

// Gives the text of the rtl::Exception that stopped the read, or "no error" when the read ends
// normally. An exception of another type passes through and fails the test. The entries read are
// dropped, so a caller that needs them must read again.
std::string ReadFailure(const std::string &text, const char *section = MainMenuSection) {
  try {
    ReadSection(text, section);
  } catch (const rtl::Exception &e) {
    return e.what();
  }
  return "no error";
}

// An array and not a pointer, so that sizeof covers the bytes after the embedded NUL. The text
// mixes CRLF, LF and NUL line ends, and its last line has no line end at all.
constexpr char kMenuFile[] = "<Mainmenu>\r\n"
                             "<mFile Caption=\"任务(&F)\" Command=aClickFile>\r\n"
                             "\t<Caption=\"装入任务\" Command=aloadtask>\r\n"
                             "\t<Caption=\"-\">\r\n"
                             "\t<mSub Caption=\"说 \"\"明\"\"\">\r\n"
                             "\t\t<Caption=\"复制\" Command=acopy>\r\n"
                             "\t</mSub>\r\n"
                             "\t<mEmpty Caption=\"空\">\r\n"
                             "\t</mEmpty>\r\n"
                             "  </mFile>  \r\n"
                             "ab\r\n"
                             "\r\n"
                             "</Mainmenu>\r\n"
                             "<PopuMenu>\r\n"
                             "<Caption=\"粘贴\" Command=aPaste Tag=1>\r\n"
                             "</PopuMenu>\0ignored after a NUL line end\n"
                             "<toolbar>\n"
                             "<tbOpen Caption=\"x\">\n"
                             "\t<Caption=\"打开\" Command=aOpenTask>\n"
                             "</tbOpen>\n"
                             "</toolbar>";

TEST(MenuFile, ReadsNestedItemsAndWritesThemBackTheSame) {
  // A NUL byte ends a line as LF does.
  const std::vector<std::string> lines =
      MenuFileLines(std::string_view(kMenuFile, sizeof(kMenuFile) - 1));
  // Both sections are read under this one set. The second reading further down needs a fresh one,
  // because the written text holds the same names again.
  TMenuNames names;
  const std::vector<TMenuEntry> main = ReadMenuSection(lines, MainMenuSection, names);
  // The closing tag of mFile is found despite the blanks around it, and neither the stray line
  // "ab" nor the empty line after it becomes an item.
  ASSERT_EQ(main.size(), 1u);
  const TMenuEntry &file = main[0];
  EXPECT_EQ(file.Name, "mFile");
  EXPECT_EQ(file.Caption, "任务(&F)");
  EXPECT_EQ(file.Command, "aClickFile");
  ASSERT_EQ(file.Items.size(), 4u);
  EXPECT_TRUE(file.Items[1].IsSeparator());
  // A doubled quote inside a quoted caption stands for one quote, so the file's 说 ""明"" is read as
  // 说 "明".
  EXPECT_EQ(file.Items[2].Caption, "说 \"明\"");
  EXPECT_EQ(file.Items[2].Items.at(0).Command, "acopy");
  EXPECT_TRUE(file.Items[3].Items.empty());
  const std::vector<TMenuEntry> popup = ReadMenuSection(lines, PopupMenuSection, names);
  ASSERT_EQ(popup.size(), 1u);
  EXPECT_EQ(popup[0].Tag, 1);
  // The toolbar section comes after the NUL, so finding it shows that the lines were split beyond
  // that byte.
  EXPECT_TRUE(HasMenuSection(lines, ToolBarSection));

  std::string written;
  WriteMenuSection(MainMenuSection, main, written);
  WriteMenuSection(PopupMenuSection, popup, written);
  // Writing doubles the quotes again and indents by one tab per level: mSub sits inside mFile and
  // gets one tab, its own item two.
  EXPECT_NE(
      written.find("\t<mSub Caption=\"说 \"\"明\"\"\">\r\n\t\t<Caption=\"复制\" Command=acopy>\r\n"
                   "\t</mSub>\r\n"),
      std::string::npos)
      << written;
  TMenuNames again;
  const std::vector<std::string> writtenLines = MenuFileLines(written);
  EXPECT_EQ(ReadMenuSection(writtenLines, MainMenuSection, again), main);
  EXPECT_EQ(ReadMenuSection(writtenLines, PopupMenuSection, again), popup);
  // The first text cannot be compared with the file byte for byte, since stray lines and blanks
  // are not kept. Text that came from the writer must however come out unchanged when read and
  // written once more.
  std::string rewritten;
  WriteMenuSection(MainMenuSection, ReadSection(written, MainMenuSection), rewritten);
  WriteMenuSection(PopupMenuSection, ReadSection(written, PopupMenuSection), rewritten);
  EXPECT_EQ(rewritten, written);
}

TEST(MenuFile, WritesLeavesAndLeavesOutEmptyItems) {
  std::vector<TMenuEntry> items(4);
  // The values are name, caption, command, tag and child items. This leaf loses its name N12 in
  // the text, while mPlain below keeps its name and gets a closing tag though it has no children.
  items[0] = {"N12", "打印全部", "", 0, {}};
  items[1] = {"mPlain", "平", "aCopy", 0, {}};
  // A blank caption without a command leaves the item out together with its child 子. The next item
  // has no caption either but stays, because it has a command.
  items[2] = {"N13", "  ", "", 0, {{"", "子", "aCut", 0, {}}}};
  items[3] = {"N14", "", "aPaste", 0, {}};
  std::string out;
  // Level 1 puts one tab before each line, and no section tags are written around the items.
  WriteMenuItems(items, 1, out);
  EXPECT_EQ(out, "\t<Caption=\"打印全部\">\r\n"
                 "\t<mPlain Caption=\"平\" Command=aCopy>\r\n"
                 "\t</mPlain>\r\n"
                 "\t<Caption=\"\" Command=aPaste>\r\n");
}

TEST(MenuFile, ACommandReadsBackAsItWasWritten) {
  // Besides a plain word, the commands hold a blank or quotes at the start, in the middle or
  // alone, where a careless reading would cut or strip the value.
  for (const char *command : {"aCopy", "x y", "\"q\" r", "a\"b", "\"\""}) {
    std::string written;
    WriteMenuSection(MainMenuSection, {{"N1", "项", command, 0, {}}}, written);
    const std::vector<TMenuEntry> read = ReadSection(written, MainMenuSection);
    ASSERT_EQ(read.size(), 1u) << written;
    EXPECT_EQ(read[0].Command, command) << written;
    std::string rewritten;
    WriteMenuSection(MainMenuSection, read, rewritten);
    EXPECT_EQ(rewritten, written);
  }
}

TEST(MenuFile, BrokenFilesGiveTheirMessages) {
  struct Case {
    const char *text;
    const char *section;
    const char *message; // "" for no items and no error
  };
  // A failure inside an item is reported as the missing end of the item around it. In the fifth
  // case n1 differs from N1 only in letter case, and the message names mX; the same clash at the
  // top level names N1 itself. In the first case the blank before the opening tag keeps the
  // section from being found, which is no error.
  for (const Case &c : std::initializer_list<Case>{
           {" <Mainmenu>\n<Caption=\"a\" Command=aCopy>\n</Mainmenu>\n", MainMenuSection, ""},
           {"<Mainmenu>\n<Caption=\"a\">\n", MainMenuSection, "Eof!"},
           {"<Mainmenu>\n<mFile Caption=\"a\">\n<Caption=\"b\">\n</Mainmenu>\n", MainMenuSection,
            "配置文件错误:找不到\"</mFile>\"标记!"},
           {"<Mainmenu>\n<mFile Caption=\"a\">\n<mTool Caption=\"t\">\n</mFile>\n</Mainmenu>\n",
            MainMenuSection, "配置文件错误:找不到\"</mFile>\"标记!"},
           {"<Mainmenu>\n<N1 Caption=\"a\">\n</N1>\n<mX Caption=\"x\">\n<n1 Caption=\"b\">\n</n1>\n"
            "</mX>\n</Mainmenu>\n",
            MainMenuSection, "配置文件错误:找不到\"</mX>\"标记!"},
           {"<Mainmenu>\n<N1 Caption=\"a\">\n</N1>\n<N1 Caption=\"b\">\n</N1>\n</Mainmenu>\n",
            MainMenuSection, "已经存在名为\"N1\"的菜单项"},
           {"<Mainmenu>\n<1st Caption=\"a\">\n</1st>\n</Mainmenu>\n", MainMenuSection,
            "菜单项名称\"1st\"不合法"},
       }) {
    // An empty expected message is turned into the text ReadFailure gives for a normal end.
    EXPECT_EQ(ReadFailure(c.text, c.section), *c.message ? c.message : "no error") << c.text;
  }
  EXPECT_TRUE(ReadSection(" <Mainmenu>\n</Mainmenu>\n", MainMenuSection).empty());
  // Items before the failure stay.
  TMenuNames names;
  // A read that throws returns nothing, so the entries reach the caller through this list.
  std::vector<TMenuEntry> done;
  EXPECT_THROW(ReadMenuSection(MenuFileLines("<Mainmenu>\n<Caption=\"a\">\n<mB Caption=\"b\">\n"
                                             "<Caption=\"c\">\n"),
                               MainMenuSection, names, &done),
               rtl::Exception);
  // The finished item "a" and mB, which was still open when the text ended. mB also keeps the
  // child it had read by then.
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[1].Items.size(), 1u);
}

// Goes down the whole tree. Entries without a command, such as separators, are passed over, but
// their children are still visited, and a submenu with a command of its own is checked like a
// leaf.
void ExpectKnownCommands(const std::vector<TMenuEntry> &items) {
  for (const TMenuEntry &item : items) {
    if (!item.Command.empty()) {
      EXPECT_GE(ActionIndexOf(item.Command), 0) << item.Command;
    }
    ExpectKnownCommands(item.Items);
  }
}

TEST(MenuFile, BuiltInMenusNameOnlyKnownCommands) {
  TMenuNames names;
  const std::vector<std::string> lines = MenuFileLines(BuiltInMenuText());
  const std::vector<TMenuEntry> main = ReadMenuSection(lines, MainMenuSection, names);
  const std::vector<TMenuEntry> popup = ReadMenuSection(lines, PopupMenuSection, names);
  ASSERT_EQ(main.size(), 8u);
  EXPECT_EQ(main.back().Caption, " 帮助(&H)");
  EXPECT_EQ(main[0].Items[0].Name, "mActiveTasks");
  // An empty popup menu would pass the command check below without a single command having been
  // looked at.
  EXPECT_FALSE(popup.empty());
  ExpectKnownCommands(main);
  ExpectKnownCommands(popup);
}

} // namespace
} // namespace runtime
