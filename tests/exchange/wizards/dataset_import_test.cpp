// Data-set packages: a standard zip unpacked beside itself and read through
// its ExportConfig.ini; hostile entry names never write outside the folder.
#include "exchange/wizards/dataset_export.h"
#include "exchange/wizards/dataset_import.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "tests/exchange/server_double.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace datasetimporttest {
namespace {

namespace wz = exchange::wizards;
namespace stdfs = std::filesystem;

// Expected folders, file paths and messages are built with this too, so they compare equal to what
// the import returns.
std::string Sys(const stdfs::path &p) {
  return fs::FromNative(p.string());
}

// Runs the Python script with the zip file's path as its argument.
void RunZipScript(const stdfs::path &file, const std::string &script) {
  testsupport::WriteFileBytes(file.parent_path() / "make.py", script);
  // Both paths stand in single quotes for the shell, so they must not contain one themselves.
  testsupport::RunCommandOutput(testsupport::PythonPath() + " '" +
                                (file.parent_path() / "make.py").string() + "' '" + file.string() +
                                "'");
  // An ASSERT in a helper returns from the helper alone; the calling test goes on and fails at its
  // own checks.
  ASSERT_TRUE(stdfs::exists(file));
}

// Writes a zip with Python's zipfile: entries as name -> bytes (Python
// literals).
void MakeZip(const stdfs::path &file, const std::string &entries) {
  // The entries text is pasted in as the body of a Python list. Each entry is written through its
  // own ZipInfo, whose compression setting counts and is stored by default; MakeLyingZip passes
  // plain names and so gets deflated members.
  const std::string script = "import zipfile,sys\n"
                             "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                             "for n,b in [" +
                             entries +
                             "]:\n"
                             "  z.writestr(zipfile.ZipInfo(n),b)\n"
                             "z.close()\n";
  RunZipScript(file, script);
}

TEST(DataSetImport, APackageUnpacksBesideItselfAndListsThePackagesPresent) {
  testsupport::TempDir dir;
  const stdfs::path file = dir.path() / "A1.exg";
  // The first line of the ini is the data-set name and the others are package paths from the
  // exporting machine. Just the last part of a path is looked up in the unpacked folder:
  // D:\out\x.PAT is found as x.PAT, while gone.PAT is not in the zip and is dropped from the list.
  MakeZip(file,
          "('ExportConfig.ini',b'2024\\r\\nD:\\\\out\\\\x.PAT\\r\\nD:\\\\out\\\\gone.PAT\\r\\n"
          "y.WDT\\r\\n'),('x.PAT',b'px'),('y.WDT',b'py')");
  // A stale unpack folder is replaced.
  testsupport::WriteFileBytes(dir.path() / "A1temp" / "old" / "stale.PAT", "s");
  const wz::TDataSetPackage package = wz::PrepareDataSetPackage(Sys(file));
  EXPECT_EQ(package.Folder, Sys(dir.path() / "A1temp"));
  EXPECT_EQ(package.DataSetName, "2024");
  EXPECT_EQ(package.Files, (std::vector<std::string>{Sys(dir.path() / "A1temp" / "x.PAT"),
                                                     Sys(dir.path() / "A1temp" / "y.WDT")}));
  EXPECT_FALSE(stdfs::exists(dir.path() / "A1temp" / "old"));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.path() / "A1temp" / "y.WDT"), "py");

  // With true the folder is emptied but stays; with false it goes as well.
  wz::DeleteFolderTree(package.Folder, true);
  EXPECT_TRUE(stdfs::exists(dir.path() / "A1temp"));
  EXPECT_FALSE(stdfs::exists(dir.path() / "A1temp" / "x.PAT"));
  wz::DeleteFolderTree(package.Folder, false);
  EXPECT_FALSE(stdfs::exists(dir.path() / "A1temp"));
}

TEST(DataSetImport, BadPackagesAreRefusedWithTheirMessages) {
  testsupport::TempDir dir;
  // The three zips below fail differently but share one message: an ini that lists no package, no
  // ini at all, and an ini without content. The junk file cannot be opened as a zip and gets the
  // decoding message.
  MakeZip(dir.path() / "one.EXG", "('ExportConfig.ini',b'2024\\r\\n'),('x.PAT',b'px')");
  MakeZip(dir.path() / "none.EXG", "('x.PAT',b'px')");
  MakeZip(dir.path() / "empty.EXG", "('ExportConfig.ini',b''),('ds.PAT',b'px')");
  testsupport::WriteFileBytes(dir.path() / "junk.EXG", "not a zip");
  const std::pair<const char *, std::string> cases[] = {
      {"missing.EXG", "数据包 " + Sys(dir.path() / "missing.EXG") + "不存在"},
      {"one.EXG", "数据包格式异常"},
      {"none.EXG", "数据包格式异常"},
      {"empty.EXG", "数据包格式异常"},
      {"junk.EXG", "数据包解码异常"},
  };
  // The lambda takes name as a copy of its own because a structured binding cannot be captured
  // directly before C++20.
  for (const auto &[name, message] : cases)
    EXPECT_EQ(testsupport::FailureText(
                  [&, name = name] { wz::PrepareDataSetPackage(Sys(dir.path() / name)); }),
              message)
        << name;
  // A refused package leaves nothing unpacked beside it.
  for (const char *folder : {"onetemp", "nonetemp", "emptytemp", "junktemp"})
    EXPECT_FALSE(stdfs::exists(dir.path() / folder)) << folder;
}

TEST(DataSetImport, HostileEntriesNeverWriteOutsideTheFolder) {
  testsupport::TempDir dir;
  // Python expressions of the hostile entry's name, and the message.
  const std::pair<std::string, std::string> hostile[] = {
      {"'../evil.PAT'", "数据包中的文件名不合法："},
      {"'a/../../evil.PAT'", "数据包中的文件名不合法："},
      {"'/tmp/evil.PAT'", "数据包中的文件名不合法："},
      {"'C:evil.PAT'", "数据包中的文件名不合法："},
      {"'..\\\\evil.PAT'", "数据包中的文件名不合法："},
      {"'sub/CON.PAT'", "数据包中的文件名不合法："},
      {"'a\\x01.PAT'", "数据包中的文件名不合法："},
      {"'n'*4000+'.PAT'", "数据包中的文件名不合法："},
      {"'OK.pat'", "数据包中的文件重复："},
  };
  for (const auto &[name, expected] : hostile) {
    SCOPED_TRACE(name);
    const stdfs::path file = dir.path() / "in" / "H.EXG";
    stdfs::create_directories(file.parent_path());
    // The bad entry comes last, behind two good ones, so a missing Htemp afterwards shows that the
    // good ones were not left behind either. OK.pat clashes with ok.PAT because names are compared
    // without regard to case.
    MakeZip(file, "('ExportConfig.ini',b'2024\\r\\nok.PAT\\r\\n'),('ok.PAT',b'ok'),(" + name +
                      ",b'bad')");
    std::string folder, message;
    // This function reports failure through its result and the message, whereas
    // PrepareDataSetPackage throws.
    EXPECT_FALSE(wz::UnpackDataSetPackage(Sys(file), folder, message));
    EXPECT_TRUE(message.starts_with(expected)) << message;
    // The package would unpack into in/Htemp, so ../evil.PAT would land in the folder in; its
    // parent is checked as well, for a name that climbs one level further.
    EXPECT_FALSE(stdfs::exists(dir.path() / "evil.PAT"));
    EXPECT_FALSE(stdfs::exists(dir.path() / "in" / "evil.PAT"));
    EXPECT_FALSE(stdfs::exists(file.parent_path() / "Htemp"));
  }
  // Caps on the count and the unpacked size.
  const stdfs::path big = dir.path() / "B.EXG";
  // The two entries hold 14 and 5000 bytes. The limits are a count and a total size: {10, 1000}
  // fails on the size, {1, 1 << 20} on the count, and the default limits let the same file
  // through.
  MakeZip(big, "('ExportConfig.ini',b'2024\\r\\nok.PAT\\r\\n'),('ok.PAT',b'x'*5000)");
  std::string folder, message;
  EXPECT_FALSE(wz::UnpackDataSetPackage(Sys(big), folder, message, {10, 1000}));
  EXPECT_EQ(message, "数据包解开后过大");
  EXPECT_FALSE(wz::UnpackDataSetPackage(Sys(big), folder, message, {1, 1 << 20}));
  EXPECT_EQ(message, "数据包中的文件过多");
  EXPECT_TRUE(wz::UnpackDataSetPackage(Sys(big), folder, message));
}

// What the export writes, the import reads back: one entry per file name
// (a later file of the same name in the earlier one's place), deflated.
TEST(DataSetImport, AnExportedArchiveIsReadBack) {
  testsupport::TempDir dir;
  const std::string gbkName = "税表.PAT";
  // Splitting the path at the last backslash byte would cut inside this name's second character
  // and leave an empty file name, so the export has to step over whole characters.
  const std::string backslashEnd = "表刓"; // its last byte is "\\"
  testsupport::WriteFileBytes(dir.path() / "a" / "ExportConfig.ini", "2024\r\nx.PAT\r\n");
  testsupport::WriteFileBytes(dir.path() / "a" / "x.PAT", "old");
  // Differs from a/x.PAT in case alone, so the archive must treat the two as one name and keep
  // this later content.
  testsupport::WriteFileBytes(dir.path() / "b" / "X.pat", std::string(70000, 'x'));
  testsupport::WriteFileBytes(dir.path() / "a" / fs::ToNative(gbkName), "gbk");
  testsupport::WriteFileBytes(dir.path() / "a" / fs::ToNative(backslashEnd), "file");
  const std::string archive = Sys(dir.path() / "E.EXG");
  wz::WriteDatasetArchive(
      archive, {Sys(dir.path() / "a" / "ExportConfig.ini"), Sys(dir.path() / "a" / "x.PAT"),
                Sys(dir.path() / "a") + "\\" + gbkName, Sys(dir.path() / "b" / "X.pat"),
                Sys(dir.path() / "a") + "\\" + backslashEnd});
  const wz::TDataSetPackage package = wz::PrepareDataSetPackage(archive);
  EXPECT_EQ(package.DataSetName, "2024");
  // The ini lists x.PAT, and it is found although the entry may carry the other spelling; the
  // other two files are unpacked but not listed.
  ASSERT_EQ(package.Files.size(), 1u);
  EXPECT_EQ(fs::ReadFile(package.Files[0]), std::string(70000, 'x'));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.path() / "Etemp" / fs::ToNative(gbkName)), "gbk");
  EXPECT_EQ(fs::ReadFile(Sys(dir.path() / "Etemp") + "\\" + backslashEnd), "file");
  // None means that each member passed its checksum. The pairs are name length and method, 8 being
  // deflate: ExportConfig.ini has 16 characters, the merged x.PAT keeps second place with 5, and
  // the Chinese names count 8 and 4 because zipfile reads their GBK bytes as one character each.
  EXPECT_EQ(testsupport::RunCommandOutput(
                testsupport::PythonPath() +
                " -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); print(z.testzip(), "
                "[(len(i.filename), i.compress_type) for i in z.infolist()])\" '" +
                (dir.path() / "E.EXG").string() + "'"),
            "None [(16, 8), (5, 8), (8, 8), (4, 8)]\n");
}

// Writes a deflated package whose directory declares `declared` bytes for
// the member "ok.PAT" holding `count` bytes "x".
void MakeLyingZip(const stdfs::path &file, long count, unsigned long declared) {
  // The uncompressed size is stored twice, so both copies are overwritten: at offset 22 of the
  // member's local header and at offset 24 of its record in the central directory. The loop walks
  // the directory records by signature and changes the one named ok.PAT. The fields are 32 bits
  // wide, so declared must stay below 4 GiB; 3UL << 30 fits.
  const std::string script =
      "import zipfile,sys,struct\n"
      "p=sys.argv[1]\n"
      "z=zipfile.ZipFile(p,'w',zipfile.ZIP_DEFLATED)\n"
      "z.writestr('ExportConfig.ini',b'2024\\r\\nok.PAT\\r\\n')\n"
      "z.writestr('ok.PAT',b'x'*" +
      std::to_string(count) +
      ")\n"
      "z.close()\n"
      "d=bytearray(open(p,'rb').read())\n"
      "struct.pack_into('<I',d,zipfile.ZipFile(p).getinfo('ok.PAT').header_offset+22," +
      std::to_string(declared) +
      ")\n"
      "i=d.find(b'PK\\x01\\x02')\n"
      "while i>=0:\n"
      "  n=struct.unpack_from('<H',d,i+28)[0]\n"
      "  if d[i+46:i+46+n]==b'ok.PAT': struct.pack_into('<I',d,i+24," +
      std::to_string(declared) +
      ")\n"
      "  i=d.find(b'PK\\x01\\x02',i+4)\n"
      "open(p,'wb').write(d)\n";
  RunZipScript(file, script);
}

// The sizes the directory declares are checked before anything is written,
// and a member stops where its declared size ends.
TEST(DataSetImport, DeclaredSizesBoundWhatIsUnpacked) {
  testsupport::TempDir dir;
  // The first case declares 3 GiB for 5000 bytes, which the compressed data cannot yield. The
  // second declares 100 bytes for a member that inflates to 1 MiB, so it shows up while the member
  // is being unpacked.
  const struct {
    const char *what;
    long count;
    unsigned long declared;
  } cases[] = {
      {"declares more than its bytes can hold", 5000, 3UL << 30},
      {"gives more than it declares", 1L << 20, 100},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const stdfs::path file = dir.path() / "L.EXG";
    MakeLyingZip(file, c.count, c.declared);
    std::string folder, message;
    EXPECT_FALSE(wz::UnpackDataSetPackage(Sys(file), folder, message));
    EXPECT_EQ(message, "数据包解开后过大");
    // Holds for both cases, so a member that is given up part-way must not leave its folder
    // behind.
    EXPECT_FALSE(stdfs::exists(dir.path() / "Ltemp"));
  }
}

// A data-set name from the package becomes a folder of the task: anything
// but a plain name refuses the package and leaves nothing behind.
TEST(DataSetImport, ADataSetNameThatIsNoPlainNameIsRefused) {
  testsupport::TempDir dir;
  // The names are escaped twice, for C++ and for the Python literal they end up in: four
  // backslashes here are one in the ini, and \\x01 becomes a control character.
  const char *names[] = {"..\\\\..\\\\..\\\\tmp\\\\x", "a/b", "C:x", "..", "set\\x01",
                         "x\\\\data\\\\main"};
  for (const char *name : names) {
    SCOPED_TRACE(name);
    const stdfs::path file = dir.path() / "N.EXG";
    MakeZip(file,
            "('ExportConfig.ini',b'" + std::string(name) + "\\r\\nok.PAT\\r\\n'),('ok.PAT',b'ok')");
    // The ini is otherwise valid and its package ok.PAT is present, so the name alone causes the
    // refusal.
    const std::string error =
        testsupport::FailureText([&] { wz::PrepareDataSetPackage(Sys(file)); });
    EXPECT_TRUE(error.starts_with("数据包中的数据集名称不合法：")) << error;
    EXPECT_FALSE(stdfs::exists(dir.path() / "Ntemp"));
  }
}

} // namespace
} // namespace datasetimporttest
