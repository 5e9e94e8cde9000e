/*
 * Exercises the desktop file helpers against real files in a temporary directory: listing, unique
 * folder names, deletion, picture lookup and printing. Printing is observed through a shell script
 * placed first on PATH, which copies what it was handed. The last test sends requests to channel
 * peers and checks which of them count as running copies. Paths are built natively and turned into
 * backslash form by Sys before they reach the code under test.
 */
#include "taskmodel/desktop/desktop_files.h"
#include "taskmodel/desktop/running_copies.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "common/files/file_paths.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/rtl/string_list.h"
#include "tests/support/channel_peer.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

using testsupport::ChannelPeer;
using testsupport::TempDir;

TEST(ChannelPeer, Serve) {
  testsupport::ServeChannelPeerIfAsked();
}

std::string Sys(const std::filesystem::path &p) {
  return fs::FromNative(p.string());
}

TEST(DesktopFiles, ListingFollowsTheFilterAndRecursesRegardless) {
  TempDir dir;
  testsupport::WriteFileBytes(dir.path() / "a.RPF", "");
  testsupport::WriteFileBytes(dir.path() / "b.txt", "");
  testsupport::WriteFileBytes(dir.path() / "sub" / "c.rpf", "");
  testsupport::WriteFileBytes(dir.path() / "sub" / "deep" / "d.RPF", "");
  // A link back up the tree is not walked again and again.
  std::filesystem::create_directory_symlink(dir.path(), dir.path() / "sub" / "loop");
  const std::string root = Sys(dir.path());
  std::vector<std::string> asked;
  // Records each question as folder|name, so the test can see what the lister passes in. The
  // extension test must ignore case, as a.RPF has to match .rpf.
  auto rpfOnly = [&asked](const std::string &folder, const std::string &name) {
    asked.push_back(folder + "|" + name);
    return common::HasFileExt(name, ".rpf");
  };
  rtl::TStringList names;
  // The filter refuses sub and deep, yet c.rpf and d.RPF below them are still found.
  ListDirectoryFiles(root, names, false, rpfOnly, true);
  EXPECT_EQ(names.Text(), "a.RPF\r\nc.rpf\r\nd.RPF\r\n");
  EXPECT_NE(std::find(asked.begin(), asked.end(), root + "\\sub\\|deep"), asked.end());

  rtl::TStringList full;
  // The trailing backslash on the root must not be doubled in the full path.
  ListDirectoryFiles(root + "\\", full, true, rpfOnly, false);
  ASSERT_EQ(full.Count(), 1);
  EXPECT_EQ(full[0], root + "\\a.RPF");

  rtl::TStringList all;
  // Without a filter the folder sub is listed too, but not entered.
  ListDirectoryFiles(root, all, false, nullptr, false);
  EXPECT_EQ(all.Text(), "a.RPF\r\nb.txt\r\nsub\r\n");
}

TEST(DesktopFiles, UniqueFolderNamesAndSilentDeletes) {
  TempDir dir;
  const std::string root = Sys(dir.path());
  const std::string data = root + "\\data";
  // While data does not exist its own path comes back; once it does and bak1 is taken, the next
  // number gives bak2.
  EXPECT_EQ(UniqueFolderName(data, "bak"), data + "\\");
  std::filesystem::create_directories(dir.path() / "data" / "x");
  std::filesystem::create_directories(dir.path() / "data" / "bak1");
  EXPECT_EQ(UniqueFolderName(data, "bak"), data + "\\bak2");

  DeleteFolderSilently(data + "\\");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data"));
  testsupport::WriteFileBytes(dir.path() / "f.txt", "x");
  DeletePathSilently(root + "\\f.txt");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "f.txt"));
}

TEST(DesktopFiles, PicturesBesideAFolder) {
  TempDir dir;
  const std::string root = Sys(dir.path());
  EXPECT_EQ(ImagePathInFolder(root, "logo"), "");
  testsupport::WriteFileBytes(dir.path() / "logo.bmp", "");
  testsupport::WriteFileBytes(dir.path() / "logo.gif", "");
  // With both logo.bmp and logo.gif present, the gif wins.
  EXPECT_EQ(ImagePathInFolder(root, "logo"), root + "\\logo.gif");
}

// Puts a print command of the test's own first on the search path.
class FakePrinter {
public:
  // The script exits with 9 unless its first argument is --, copies the file named by the second
  // into printed, notes that path in given, then exits with exitCode.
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
    setenv("PATH", (dir_.path().string() + ":" + saved_).c_str(), 1);
  }
  // Runs before dir_ is destroyed, so PATH stops naming the folder before it goes.
  ~FakePrinter() { setenv("PATH", saved_.c_str(), 1); }
  std::string Printed() const { return testsupport::ReadFileBytes(dir_.path() / "printed"); }
  // The path the command was given.
  std::filesystem::path Given() const {
    // echo ended the path with a newline, which is cut off here.
    std::string given = testsupport::ReadFileBytes(dir_.path() / "given");
    return given.substr(0, given.size() - 1);
  }

private:
  TempDir dir_;
  std::string saved_;
};

TEST(DesktopFiles, LinesArePrintedFromAPrivateFileThatGoesAfterwards) {
  FakePrinter printer(0);
  rtl::TStringList lines;
  // An empty list reports false even though the fake command would succeed.
  EXPECT_FALSE(PrintLinesAsText(lines));
  lines.Add("第一行");
  lines.Add("-x; rm -rf /");
  EXPECT_TRUE(PrintLinesAsText(lines));
  EXPECT_EQ(printer.Printed(), "第一行\r\n-x; rm -rf /\r\n");
  const std::filesystem::path given = printer.Given();
  EXPECT_EQ(given.parent_path(), std::filesystem::path(fs::ToNative(fs::PrivateTempDir())));
  EXPECT_FALSE(std::filesystem::exists(given));
  EXPECT_FALSE(ShellPrintFile("C:\\no\\such\\file.txt"));
}

TEST(DesktopFiles, AFailedPrintIsReported) {
  FakePrinter printer(1);
  rtl::TStringList lines;
  lines.Add("x");
  EXPECT_FALSE(PrintLinesAsText(lines));
}

TEST(DesktopFiles, RunningCopiesAreThoseThatAnswerWho) {
  EXPECT_EQ(InstanceRequest("who", ""), "cmd=who;param=");
  EXPECT_EQ(InstanceRequest("locate", "bbh=a=b"), "cmd=locate;param=\"bbh=a=b\"");
  const std::string kind = testsupport::UniqueChannelKind("copies");
  ChannelPeer copy(kind, "ostrel");
  ChannelPeer stranger(kind, "brannick");
  // Shares the channel kind with copy but differs in its second argument, and must be left out.
  std::vector<std::string> copies = {"stale"};
  // The stale entry must vanish: the result replaces the list.
  FindRunningCopies(copies, kind);
  EXPECT_EQ(copies, std::vector<std::string>{copy.Name()});
  EXPECT_EQ(SendCopyDataText(copy.Name(), InstanceRequest("activetask", "")),
            "got:cmd=activetask;param=");
  EXPECT_EQ(SendCopyDataText(kind + ".1", "x"), "");
}

} // namespace
} // namespace taskmodel
