/*
 * Checks the helpers around task folders: cutting texts and task ids, listing and deleting files,
 * reading the period kind of another task, printing lines and talking to running copies. The
 * helpers take and give paths with backslashes, while the tests build their files through
 * std::filesystem, so Sys converts between the two. Printing is tested with a script that takes
 * the place of the lp command, and running copies are played by channel peers.
 */
#include "taskmodel/desktop/desktop_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "common/files/folder_tree.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"
#include "taskmodel/task_files/task_prj.h"
#include "taskmodel/text/period_codes.h"
#include "tests/support/channel_peer.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

using testsupport::ChannelPeer;
using testsupport::TempDir;

TEST(ChannelPeer, Serve) {
  testsupport::ServeChannelPeerIfAsked();
}

// Gives a native path in the backslash form that the helpers expect.
std::string Sys(const std::filesystem::path &p) {
  return fs::FromNative(p.string());
}

TEST(TaskHelpers, TextPieces) {
  // The flag decides only about the blank: the tab and the byte 1 go in both cases.
  EXPECT_EQ(StripControlChars("a\tb c\x01中", true), "ab c中");
  EXPECT_EQ(StripControlChars("a\tb c\x01中", false), "abc中");
  EXPECT_EQ(RemoveBlanks(" x y\r\n"), "xy");
  // The first and last characters are dropped whatever they are, so a text of two characters
  // becomes empty.
  EXPECT_EQ(StripOuterChars("ab"), "");
  EXPECT_EQ(StripOuterChars("abc"), "b");
  EXPECT_EQ(StripOuterChars("[x,y]"), "x,y");

  for (const char *yes : {"_a", "a1", "Zz", "中"})
    EXPECT_TRUE(IsIdentStart(yes)) << yes;
  for (const char *no : {"", "1a", " a", "."})
    EXPECT_FALSE(IsIdentStart(no)) << no;
  for (char c : std::string("CDEILMN"))
    EXPECT_TRUE(IsDataTypeLetter(c)) << c;
  // The length 4 is given so that the zero byte is tested too. A lower-case c is refused although
  // C is a type letter.
  for (char c : std::string("cXB\0", 4))
    EXPECT_FALSE(IsDataTypeLetter(c)) << int(c);

  EXPECT_EQ(BaseNameUpper("D:\\T\\abc.rpf"), "ABC");
  EXPECT_EQ(BaseNameUpper("表一.rpf"), "表一");
  // A name without an extension gives an empty result, not ABC.
  EXPECT_EQ(BaseNameUpper("abc"), "");

  // Each part of an id is 38 characters long, here 1 + 36 + 1 with the braces, and the id is split
  // by these widths alone. A shorter id fills the parts from the left, so 12 after the guid
  // becomes the second part and the third stays empty.
  const std::string guid = "{" + std::string(36, 'G') + "}";
  const std::string main(38, '1'), second(38, '2');
  const std::string id = MakeTaskId(guid, main, second);
  std::string a, b, c;
  SplitTaskId(id, a, b, c);
  EXPECT_EQ(a, guid);
  EXPECT_EQ(b, main);
  EXPECT_EQ(c, second);
  SplitTaskId(guid + "12", a, b, c);
  EXPECT_EQ(b, "12");
  EXPECT_EQ(c, "");
  EXPECT_EQ(TaskFilePath("D:\\T.QRP"), "D:\\T.QRP\\TASK.PRJ");
  EXPECT_EQ(TaskFilePath("D:\\T.QRP\\"), "D:\\T.QRP\\TASK.PRJ");
}

TEST(TaskHelpers, ListingFollowsTheFilterAndRecursesRegardless) {
  TempDir dir;
  testsupport::WriteFileBytes(dir.path() / "a.RPF", "");
  testsupport::WriteFileBytes(dir.path() / "b.txt", "");
  testsupport::WriteFileBytes(dir.path() / "sub" / "c.rpf", "");
  testsupport::WriteFileBytes(dir.path() / "sub" / "deep" / "d.RPF", "");
  // A link back up the tree is not walked again and again.
  std::filesystem::create_directory_symlink(dir.path(), dir.path() / "sub" / "loop");
  const std::string root = Sys(dir.path());
  std::vector<std::string> asked;
  // Records each question so that the test can see what the listing passes to its filter.
  auto rpfOnly = [&asked](const std::string &folder, const std::string &name) {
    asked.push_back(folder + "|" + name);
    return common::HasFileExt(name, ".rpf");
  };
  rtl::TStringList names;
  ListDirectoryFiles(root, names, false, rpfOnly, true);
  // The filter refuses the folders sub and deep, yet their files are listed: it decides what is
  // named and not where the listing goes.
  EXPECT_EQ(names.Text(), "a.RPF\r\nc.rpf\r\nd.RPF\r\n");
  // Folders are put to the filter as well, and the parent is passed with a closing backslash.
  EXPECT_NE(std::find(asked.begin(), asked.end(), root + "\\sub\\|deep"), asked.end());

  rtl::TStringList full;
  // The closing backslash of the root must not be doubled in the full path. Without recursion the
  // files below sub are left out.
  ListDirectoryFiles(root + "\\", full, true, rpfOnly, false);
  ASSERT_EQ(full.Count(), 1);
  EXPECT_EQ(full[0], root + "\\a.RPF");

  rtl::TStringList all;
  // With no filter everything in the folder is named, the subfolder sub included.
  ListDirectoryFiles(root, all, false, nullptr, false);
  EXPECT_EQ(all.Text(), "a.RPF\r\nb.txt\r\nsub\r\n");
}

TEST(TaskHelpers, UniqueFolderNamesAndSilentDeletes) {
  TempDir dir;
  const std::string root = Sys(dir.path());
  const std::string data = root + "\\data";
  // While the folder does not exist, its own name is free and comes back with a closing backslash.
  // Once it exists, a numbered folder inside it is proposed, and as bak1 is taken the answer is
  // bak2.
  EXPECT_EQ(UniqueFolderName(data, "bak"), data + "\\");
  std::filesystem::create_directories(dir.path() / "data" / "x");
  std::filesystem::create_directories(dir.path() / "data" / "bak1");
  EXPECT_EQ(UniqueFolderName(data, "bak"), data + "\\bak2");

  // The folder still holds x and bak1, so the deletion has to take the content along.
  DeleteFolderSilently(data + "\\");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data"));
  testsupport::WriteFileBytes(dir.path() / "f.txt", "x");
  DeletePathSilently(root + "\\f.txt");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "f.txt"));
}

TEST(TaskHelpers, PicturesBesideAFolder) {
  TempDir dir;
  const std::string root = Sys(dir.path());
  EXPECT_EQ(ImagePathInFolder(root, "logo"), "");
  testsupport::WriteFileBytes(dir.path() / "logo.bmp", "");
  testsupport::WriteFileBytes(dir.path() / "logo.gif", "");
  // With both pictures present, the .gif is taken before the .bmp.
  EXPECT_EQ(ImagePathInFolder(root, "logo"), root + "\\logo.gif");
}

TEST(TaskHelpers, PeriodKindOfAnotherTask) {
  TempDir dir;
  TTaskHeader header;
  // The file holds nothing but a header, so the period kind must be readable without the rest of a
  // task file.
  header.BbqKind = Pro_Type_10Days;
  rtl::TMemoryStream stream;
  WriteTaskHeader(stream, header);
  testsupport::WriteFileBytes(dir.path() / "TASK.PRJ", stream.DataString());
  const std::string file = Sys(dir.path() / "TASK.PRJ");
  EXPECT_EQ(TaskPeriodKindOfFile(file), Pro_Type_10Days);

  // With only the first 60 bytes left the header is incomplete, and this has to raise the
  // damaged-file text instead of returning some kind.
  testsupport::WriteFileBytes(dir.path() / "TASK.PRJ", stream.DataString().substr(0, 60));
  try {
    TaskPeriodKindOfFile(file);
    ADD_FAILURE() << "a cut file was read";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, TaskFileDamagedText);
  }
  const std::string missing = Sys(dir.path() / "none" / "TASK.PRJ");
  try {
    TaskPeriodKindOfFile(missing);
    ADD_FAILURE() << "a missing file was read";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "找不到任务文件:" + missing + ",可能任务已被移走或者网络未连通!");
  }
}

// Puts a print command of the test's own first on the search path.
class FakePrinter {
public:
  // The script ends with 9 unless its first argument is "--", which keeps a file name from being
  // read as an option. It then copies the file to "printed", notes the path in "given" and ends
  // with exitCode. The copy is needed because the real file is gone once printing returns.
  explicit FakePrinter(int exitCode) {
    const std::filesystem::path script = dir_.path() / "lp";
    testsupport::WriteFileBytes(script, "#!/bin/sh\n[ \"$1\" = \"--\" ] || exit 9\n"
                                        "cp \"$2\" \"" +
                                            (dir_.path() / "printed").string() +
                                            "\"\necho \"$2\" >\"" +
                                            (dir_.path() / "given").string() + "\"\nexit " +
                                            std::to_string(exitCode) + "\n");
    chmod(script.c_str(), 0700);
    const char *path = std::getenv("PATH");
    saved_ = path ? path : "";
    // The old path stays behind the new folder because the script itself needs cp. The destructor
    // puts the saved value back for the tests that follow.
    setenv("PATH", (dir_.path().string() + ":" + saved_).c_str(), 1);
  }
  ~FakePrinter() { setenv("PATH", saved_.c_str(), 1); }
  std::string Printed() const { return testsupport::ReadFileBytes(dir_.path() / "printed"); }
  // The path the command was given.
  std::filesystem::path Given() const {
    std::string given = testsupport::ReadFileBytes(dir_.path() / "given");
    // Drops the line end that echo added.
    return given.substr(0, given.size() - 1);
  }

private:
  TempDir dir_;
  std::string saved_;
};

TEST(TaskHelpers, LinesArePrintedFromAPrivateFileThatGoesAfterwards) {
  FakePrinter printer(0);
  rtl::TStringList lines;
  // An empty list prints nothing and returns false, even with a working printer.
  EXPECT_FALSE(PrintLinesAsText(lines));
  lines.Add("第一行");
  // Looks like an option and a shell command at once; it must reach the printer as plain text.
  lines.Add("-x; rm -rf /");
  EXPECT_TRUE(PrintLinesAsText(lines));
  EXPECT_EQ(printer.Printed(), "第一行\r\n-x; rm -rf /\r\n");
  const std::filesystem::path given = printer.Given();
  EXPECT_EQ(given.parent_path(), std::filesystem::path(fs::ToNative(fs::PrivateTempDir())));
  EXPECT_FALSE(std::filesystem::exists(given));
  EXPECT_FALSE(ShellPrintFile("C:\\no\\such\\file.txt"));
}

TEST(TaskHelpers, AFailedPrintIsReported) {
  // The script copies the file as usual and then ends with 1, so the result has to come from the
  // exit code.
  FakePrinter printer(1);
  rtl::TStringList lines;
  lines.Add("x");
  EXPECT_FALSE(PrintLinesAsText(lines));
}

TEST(TaskHelpers, RunningCopiesAreThoseThatAnswerWho) {
  EXPECT_EQ(InstanceRequest("who", ""), "cmd=who;param=");
  // A value is put in quotes, so its own equal signs cannot be confused with those of the request.
  // An empty value gets no quotes.
  EXPECT_EQ(InstanceRequest("locate", "bbh=a=b"), "cmd=locate;param=\"bbh=a=b\"");
  const std::string kind = testsupport::UniqueChannelKind("copies");
  ChannelPeer copy(kind, "ostrel");
  // Both peers listen under the same kind and differ only in the second argument, so the list must
  // depend on what they answer and not on their being there.
  ChannelPeer stranger(kind, "brannick");
  // The old entry must be gone afterwards: the list is replaced, not extended.
  std::vector<std::string> copies = {"stale"};
  FindRunningCopies(copies, kind);
  EXPECT_EQ(copies, std::vector<std::string>{copy.Name()});
  EXPECT_EQ(SendCopyDataText(copy.Name(), InstanceRequest("activetask", "")),
            "got:cmd=activetask;param=");
  // When nobody answers under a name, the reply is empty.
  EXPECT_EQ(SendCopyDataText(kind + ".1", "x"), "");
}

} // namespace
} // namespace taskmodel
