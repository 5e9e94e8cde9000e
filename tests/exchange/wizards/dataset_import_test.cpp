// Data-set packages: a standard zip unpacked beside itself and read through
// its ExportConfig.ini; hostile entry names never write outside the folder.
#include "exchange/wizards/dataset_import.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "tests/exchange/server_double.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace datasetimporttest {
namespace {

namespace wz = exchange::wizards;
namespace stdfs = std::filesystem;

std::string Sys(const stdfs::path &p) {
  return fs::FromNative(p.string());
}

// Writes a zip with Python's zipfile: entries as name -> bytes (Python
// literals).
void MakeZip(const stdfs::path &file, const std::string &entries) {
  const std::string script = "import zipfile,sys\n"
                             "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                             "for n,b in [" +
                             entries +
                             "]:\n"
                             "  z.writestr(zipfile.ZipInfo(n),b)\n"
                             "z.close()\n";
  testsupport::WriteFileBytes(file.parent_path() / "make.py", script);
  testsupport::RunCommandOutput(testsupport::PythonPath() + " '" +
                                (file.parent_path() / "make.py").string() + "' '" + file.string() +
                                "'");
  ASSERT_TRUE(stdfs::exists(file));
}

TEST(DataSetImport, APackageUnpacksBesideItselfAndListsThePackagesPresent) {
  testsupport::TempDir dir;
  const stdfs::path file = dir.path() / "A1.exg";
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

  wz::DeleteFolderTree(package.Folder, true);
  EXPECT_TRUE(stdfs::exists(dir.path() / "A1temp"));
  EXPECT_FALSE(stdfs::exists(dir.path() / "A1temp" / "x.PAT"));
  wz::DeleteFolderTree(package.Folder, false);
  EXPECT_FALSE(stdfs::exists(dir.path() / "A1temp"));
}

TEST(DataSetImport, BadPackagesAreRefusedWithTheirMessages) {
  testsupport::TempDir dir;
  MakeZip(dir.path() / "one.EXG", "('ExportConfig.ini',b'2024\\r\\n'),('x.PAT',b'px')");
  MakeZip(dir.path() / "none.EXG", "('x.PAT',b'px')");
  testsupport::WriteFileBytes(dir.path() / "junk.EXG", "not a zip");
  const std::pair<const char *, std::string> cases[] = {
      {"missing.EXG", "数据包 " + Sys(dir.path() / "missing.EXG") + "不存在"},
      {"one.EXG", "数据包格式异常"},
      {"none.EXG", "数据包格式异常"},
      {"junk.EXG", "数据包解码异常"},
  };
  for (const auto &[name, message] : cases)
    EXPECT_EQ(testsupport::FailureText(
                  [&, name = name] { wz::PrepareDataSetPackage(Sys(dir.path() / name)); }),
              message)
        << name;
  EXPECT_FALSE(stdfs::exists(dir.path() / "junktemp"));
}

TEST(DataSetImport, HostileEntriesNeverWriteOutsideTheFolder) {
  testsupport::TempDir dir;
  const char *hostile[] = {"../evil.PAT", "a/../../evil.PAT", "/tmp/evil.PAT",
                           "C:evil.PAT",  "..\\\\evil.PAT",   "sub/CON.PAT"};
  for (const char *name : hostile) {
    SCOPED_TRACE(name);
    const stdfs::path file = dir.path() / "in" / "H.EXG";
    stdfs::create_directories(file.parent_path());
    MakeZip(file, "('ExportConfig.ini',b'2024\\r\\nok.PAT\\r\\n'),('ok.PAT',b'ok'),('" +
                      std::string(name) + "',b'bad')");
    std::string folder, message;
    EXPECT_FALSE(wz::UnpackDataSetPackage(Sys(file), folder, message));
    EXPECT_TRUE(message.starts_with("数据包中的文件名不合法：")) << message;
    EXPECT_FALSE(stdfs::exists(dir.path() / "evil.PAT"));
    EXPECT_FALSE(stdfs::exists(dir.path() / "in" / "evil.PAT"));
    EXPECT_FALSE(stdfs::exists(file.parent_path() / "Htemp"));
  }
  // Caps on the count and the unpacked size.
  const stdfs::path big = dir.path() / "B.EXG";
  MakeZip(big, "('ExportConfig.ini',b'2024\\r\\nok.PAT\\r\\n'),('ok.PAT',b'x'*5000)");
  std::string folder, message;
  EXPECT_FALSE(wz::UnpackDataSetPackage(Sys(big), folder, message, {10, 1000}));
  EXPECT_EQ(message, "数据包解开后过大");
  EXPECT_FALSE(wz::UnpackDataSetPackage(Sys(big), folder, message, {1, 1 << 20}));
  EXPECT_EQ(message, "数据包中的文件过多");
  EXPECT_TRUE(wz::UnpackDataSetPackage(Sys(big), folder, message));
}

} // namespace
} // namespace datasetimporttest
