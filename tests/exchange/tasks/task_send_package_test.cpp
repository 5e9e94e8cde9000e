/*
 * Packs a sample task folder into a send package and checks what comes out again: header fields,
 * written files, refusals and the proposed folder name. The fixture tests start from a package
 * made of a real folder, while the hostile tests assemble archives entry by entry and expect
 * ExtractTaskPackageFile to throw. Extraction calls the confirm callback after reading the
 * package's contents and before writing them, and the tests use it as their probe: it records what
 * would be asked, declines, proves it was not reached, or swaps the package underneath. After a
 * refused extraction the disk is checked too, since a message alone would not show that nothing
 * was written.
 */
#include "exchange/tasks/task_send_package.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/archive/file_zip.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_registration.h"
#include "tests/support/temp_dir.h"

namespace {

using exchange::tasks::TTaskPackageContents;
using exchange::tasks::TTaskPackageExtractOptions;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

std::string SysPath(const std::filesystem::path &path) {
  return fs::FromNative(path.string());
}

// The demo task, registered here, with an upgrade script and a resource
// that names this installation's paths.
class TaskSendPackageTest : public ::testing::Test {
protected:
  // The extra files have to be written before the task is packed. Each takes a different way,
  // which the unpacking test relies on: the script arrives as it is, sdmsDataPath.ini arrives
  // empty and big.dbf is left out.
  void SetUp() override {
    const samples::builder::BuiltTask demo = samples::builder::DemoTask();
    folder = samples::builder::BuildTask(dir.path() / "src", demo);
    samples::builder::RegisterOwnUnit(folder, demo.units.front());
    WriteFileBytes(folder / "_script" / "up" / "step.sct", "run");
    WriteFileBytes(folder / "_Resource" / "sdmsDataPath.ini", "path=D:\\here");
    WriteFileBytes(folder / "_Resource" / "big.dbf", "x");
    task.OpenFolder(SysPath(folder), true);
    package = dir.path() / "send.QSK";
    exchange::tasks::WriteTaskSendPackageFile(task, SysPath(package), nullptr,
                                              "isPublishAnalyser=false");
  }

  // Declared first and so destroyed last, after the task that was opened on a folder inside it.
  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::filesystem::path package;
  // Has to stand before task, which is built with its address; in this order the loader also
  // outlives the task.
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task{&loader};
};

// Extracts into the same target twice, first declined and then accepted, so both answers are
// tested on one package and one set of options.
TEST_F(TaskSendPackageTest, PackedTaskUnpacksAfterConfirmationAndOpensAsTheSameTask) {
  const auto header = exchange::tasks::ReadTaskSendPackageHeaderFile(SysPath(package));
  // The full stop belongs to the mark: the "wrong mark" case below drops just that character and
  // is refused.
  EXPECT_EQ(header.id, "quill mark task.");
  EXPECT_EQ(header.guid, task.RegInfo.Guid);
  EXPECT_EQ(header.majorVersion, task.RegInfo.MainVersion);
  EXPECT_EQ(header.caption, "税收调查演示任务");
  // Only the last part of the source path travels, and a name that is already usable is proposed
  // unchanged.
  EXPECT_EQ(header.taskdir, folder.filename().string());
  EXPECT_EQ(exchange::tasks::ProposedTaskFolderName(header), folder.filename().string());

  // Declined: nothing is written.
  const std::filesystem::path target = dir.path() / "second" / "Demo.QRP";
  TTaskPackageContents seen;
  TTaskPackageExtractOptions options;
  options.sender = "county@office";
  // Keeps a copy because the contents are checked after the call has returned. Declining makes the
  // extraction return false; it does not throw, unlike a refused package.
  options.confirm = [&](const TTaskPackageContents &contents) {
    seen = contents;
    return false;
  };
  EXPECT_FALSE(
      exchange::tasks::ExtractTaskPackageFile(SysPath(package), nullptr, SysPath(target), options));
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(seen.sender, "county@office");
  EXPECT_EQ(seen.header.guid, task.RegInfo.Guid);
  // Comparing the whole vector also proves that no other file of the demo task is listed as a
  // script. Names are relative to the task folder and use backslashes.
  EXPECT_EQ(seen.scripts, std::vector<std::string>{"_script\\up\\step.sct"});
  EXPECT_NE(std::find(seen.formulas.begin(), seen.formulas.end(), "task.prj"), seen.formulas.end());
  EXPECT_GT(seen.bytes, 0);

  options.confirm = [](const TTaskPackageContents &) { return true; };
  ASSERT_TRUE(
      exchange::tasks::ExtractTaskPackageFile(SysPath(package), nullptr, SysPath(target), options));
  taskmodel::TTask copy{&loader};
  copy.OpenFolder(SysPath(target), true);
  EXPECT_EQ(copy.TaskCaption, task.TaskCaption);
  EXPECT_EQ(copy.RegInfo.Guid, task.RegInfo.Guid);
  EXPECT_EQ(copy.DataReports.Count(), task.DataReports.Count());
  // The guid travels with the task but the user list does not, so the copy starts with nobody
  // registered.
  EXPECT_EQ(copy.RegInfo.UserList.Count(), 0);
  EXPECT_EQ(ReadFileBytes(target / "_Resource" / "sdmsDataPath.ini"), "");
  EXPECT_EQ(ReadFileBytes(target / "_script" / "up" / "step.sct"), "run");
  EXPECT_FALSE(std::filesystem::exists(target / "_Resource" / "big.dbf"));
  EXPECT_FALSE(std::filesystem::exists(target / "data"));
}

TEST_F(TaskSendPackageTest, HeaderKeepsItsLinesAndAnotherArchiveIsNoTaskPackage) {
  const std::string text = exchange::tasks::WriteTaskSendPackageHeader(task);
  // The id line is 19 characters long, so a carriage return as the 20th proves that the id comes
  // first and holds nothing more.
  EXPECT_EQ(text.substr(0, 20), "id=quill mark task.\r");
  // The leading line break pins each name to the start of a line. The first two texts also pin the
  // end, so parentMV must be present but empty; of sourceMV only the name is checked.
  for (const char *line : {"\r\nisinHerited=false\r\n", "\r\nparentMV=\r\n", "\r\nsourceMV="})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // Names match whatever their case, and only the first equals sign splits a line, so
  // "Caption=a=b" gives "a=b". The last line needs no line break.
  const auto parsed =
      exchange::tasks::ParseTaskSendPackageHeader("ISINHERITED=true\r\nCaption=a=b");
  EXPECT_TRUE(parsed.isinHerited);
  EXPECT_EQ(parsed.caption, "a=b");

  const std::string other = SysPath(dir.path() / "other.zip");
  {
    // The inner block destroys the archive object before the file is read.
    common::TFileZip archive(other);
    archive.SetHeader("id=something else");
    archive.Pack();
  }
  try {
    exchange::tasks::ReadTaskSendPackageHeaderFile(other);
    ADD_FAILURE() << "read";
  } catch (const std::exception &e) {
    EXPECT_STREQ(e.what(), "非法任务包！");
  }
}

// One refused package: how it is made and the message it gets.
struct HostileCase {
  // Also becomes the package's file name, so it may hold only characters allowed there.
  const char *what;
  std::vector<std::string> names; // entries, each holding "x"
  // Valid by default, so that a case is refused for its names or limits and not for its mark.
  std::string header = "id=quill mark task.";
  // When not empty it wins over oldLayout and names; oldLayout in turn ignores names and packs a
  // single task.prj.
  std::string rawBytes; // instead of an archive
  bool oldLayout = false;
  // The real limits are the defaults; cases lower them so that a small package can exceed them.
  int maxEntries = exchange::tasks::kMaxTaskPackageEntries;
  std::int64_t zeroBytes = 0; // one more entry of that many zero bytes
  std::int64_t maxBytes = exchange::tasks::kMaxTaskPackageBytes;
  // Part of the expected text, searched for inside what(). Every case has to set it, as a missing
  // one would be a null pointer.
  const char *message;
};

TEST(TaskSendPackageHostile, HostilePackagesAreRefusedBeforeAskingAndWriteNothing) {
  testsupport::TempDir dir;
  WriteFileBytes(dir.path() / "x", "x");
  const std::string one = SysPath(dir.path() / "x");
  // Each case breaks one rule. "TASK.INI" repeats "task.ini" although the case differs; "no
  // archive" has the signature of a zip file with no archive behind it; "too many" holds four
  // entries against a limit of 3; "bomb" holds 8 << 20 = 8388608 zero bytes against 1 << 20 =
  // 1048576.
  const HostileCase cases[] = {
      {.what = "climbs out",
       .names = {"task.prj", "..\\evil.txt"},
       .message = "压缩包中的文件名不合法"},
      {.what = "climbs out inside",
       .names = {"_Resource\\..\\..\\evil.txt"},
       .message = "压缩包中的文件名不合法"},
      {.what = "absolute",
       .names = {"task.prj", "\\etc\\evil.txt"},
       .message = "任务包中的文件名不合法"},
      {.what = "absolute with slashes",
       .names = {"//server/share/evil.txt"},
       .message = "压缩包中的文件名不合法"},
      {.what = "drive", .names = {"C:\\evil.txt"}, .message = "压缩包中的文件名不合法"},
      {.what = "device",
       .names = {"task.prj", "_Resource\\con.ini"},
       .message = "压缩包中的文件名不合法"},
      {.what = "device folder", .names = {"LPT1\\a.txt"}, .message = "压缩包中的文件名不合法"},
      {.what = "second task.ini",
       .names = {"task.ini", "_Resource\\a.txt", "TASK.INI"},
       .message = "压缩包中的文件重复"},
      {.what = "re-code journal",
       .names = {"task.prj", "UnitRecode-7-1.jnl"},
       .message = "任务包中带有单位代码修改日志"},
      {.what = "wrong mark",
       .names = {"task.prj"},
       .header = "id=quill mark task",
       .message = "这不是一个合法的任务包！"},
      {.what = "no archive",
       .names = {},
       .rawBytes = std::string("PK\x03\x04 zip", 8),
       .message = "此文件不是一个压缩文件"},
      {.what = "server package",
       .names = {"task.prj"},
       .oldLayout = true,
       .message = "此文件不是一个压缩文件"},
      {.what = "too many",
       .names = {"a", "b", "c", "d"},
       .maxEntries = 3,
       .message = "任务包中的文件过多"},
      {.what = "bomb",
       .names = {"task.prj"},
       .zeroBytes = 8 << 20,
       .maxBytes = 1 << 20,
       .message = "超出允许的大小"},
  };
  for (const HostileCase &c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path package = dir.path() / (std::string(c.what) + ".QSK");
    const std::string path = SysPath(package);
    if (!c.rawBytes.empty()) {
      WriteFileBytes(package, c.rawBytes);
    } else if (c.oldLayout) {
      common::TFileZipOld archive(path);
      archive.SetHeader(c.header);
      archive.AddFile(one, "task.prj");
      archive.Pack();
    } else {
      // Packing stands outside the try block, so an exception from the packer fails the test and
      // cannot pass for a refusal.
      common::TFileZip archive(path);
      archive.SetHeader(c.header);
      for (const std::string &name : c.names)
        archive.AddFile(one, name);
      if (c.zeroBytes > 0) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when AddFile names it.
        std::ofstream(dir.path() / "zeros", std::ios::binary)
            << std::string(static_cast<std::size_t>(c.zeroBytes), '\0');
        archive.AddFile(SysPath(dir.path() / "zeros"), "_Resource\\zeros.ini");
      }
      archive.Pack();
    }
    // The parent folder "in" does not exist either. From here "..\evil.txt" would land in "in", so
    // checking that "in" is absent covers the escaped file, the target and its parent at once.
    const std::filesystem::path target = dir.path() / "in" / "T.QRP";
    TTaskPackageExtractOptions options;
    options.maxEntries = c.maxEntries;
    options.maxBytes = c.maxBytes;
    bool asked = false;
    // Assigns and agrees in one step: a package that wrongly got this far would really be unpacked
    // and be seen by the checks below.
    options.confirm = [&](const TTaskPackageContents &) { return asked = true; };
    try {
      exchange::tasks::ExtractTaskPackageFile(path, nullptr, SysPath(target), options);
      ADD_FAILURE() << "unpacked";
    } catch (const std::exception &e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(asked);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "in"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "evil.txt"));
  }
}

TEST(TaskSendPackageHostile, LinksAndAPackageChangedAfterConfirmationWriteNothingElsewhere) {
  testsupport::TempDir dir;
  WriteFileBytes(dir.path() / "x", "x");
  const std::string package = SysPath(dir.path() / "p.QSK");
  // Packs under another name and then copies the bytes over p.QSK. The archive object is still
  // alive while "packed" is read, so Pack itself must have written everything.
  const auto pack = [&](const std::vector<std::string> &names) {
    common::TFileZip archive(SysPath(dir.path() / "packed"));
    archive.SetHeader("id=quill mark task.");
    for (const std::string &name : names)
      archive.AddFile(SysPath(dir.path() / "x"), name);
    archive.Pack();
    // Rewritten in place, as a file open for reading sees it.
    std::ofstream(dir.path() / "p.QSK", std::ios::binary | std::ios::trunc)
        << ReadFileBytes(dir.path() / "packed");
  };
  pack({"task.prj", "_Resource\\a.ini"});
  const auto refused = [&](const std::filesystem::path &target, const char *message,
                           const TTaskPackageExtractOptions &options) {
    try {
      exchange::tasks::ExtractTaskPackageFile(package, nullptr, SysPath(target), options);
      ADD_FAILURE() << "unpacked";
    } catch (const std::exception &e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  };

  // A folder inside the target that leads elsewhere.
  std::filesystem::create_directories(dir.path() / "outside");
  std::filesystem::create_directories(dir.path() / "T.QRP");
  std::filesystem::create_directory_symlink(dir.path() / "outside",
                                            dir.path() / "T.QRP" / "_Resource");
  refused(dir.path() / "T.QRP", "压缩包中的文件名不合法", {});
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "outside"));
  // task.prj is harmless and comes first in the archive, yet it must be missing too: the entries
  // are checked before the first one is written.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "T.QRP" / "task.prj"));

  // The target itself leading elsewhere.
  std::filesystem::create_directory_symlink(dir.path() / "outside", dir.path() / "L.QRP");
  refused(dir.path() / "L.QRP", "任务目录是一个链接", {});
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "outside"));

  // What was confirmed is what gets written: a script slipped in after
  // the question stops the unpacking.
  TTaskPackageExtractOptions options;
  // Runs while the unpacking waits for its answer: the question saw two entries and no script, and
  // the file then holds three entries.
  options.confirm = [&](const TTaskPackageContents &contents) {
    EXPECT_TRUE(contents.scripts.empty());
    pack({"task.prj", "_script\\evil.sct", "_Resource\\a.ini"});
    return true;
  };
  refused(dir.path() / "N.QRP", "任务包在解压缩时被改动", options);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "N.QRP" / "_script"));
  // task.prj is in both versions of the package and is still not written.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "N.QRP" / "task.prj"));
}

TEST(TaskSendPackageNames, ProposedFolderIsOneNameEndingInTheTaskExtension) {
  // The last part of the path counts, without characters that file names cannot hold: "a/b:c*.QRP"
  // gives "b:c*.QRP" and then "bc.QRP". The extension is added only if missing, in whatever case,
  // and names with nothing usable, such as ".." or the device name CON, become "TASK.QRP".
  struct Case {
    const char *taskdir, *folder;
  } const cases[] = {{"Demo.QRP", "Demo.QRP"},    {"demo.qrp", "demo.qrp"},
                     {"Demo", "Demo.QRP"},        {"..\\..\\Windows", "Windows.QRP"},
                     {"C:\\x\\y.QRP\\", "y.QRP"}, {"a/b:c*.QRP", "bc.QRP"},
                     {"..", "TASK.QRP"},          {"", "TASK.QRP"},
                     {"CON.QRP", "TASK.QRP"},     {"税收.QRP", "税收.QRP"}};
  for (const Case &c : cases) {
    exchange::tasks::TTaskPackageHeader header;
    header.taskdir = c.taskdir;
    EXPECT_EQ(exchange::tasks::ProposedTaskFolderName(header), c.folder) << c.taskdir;
  }
}

} // namespace
