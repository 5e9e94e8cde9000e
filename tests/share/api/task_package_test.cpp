/*
 * Checks what goes into a task package and how task files and folders are recognised. The fixture
 * builds a task folder with two reports, sample resources, a registration file and a login, and
 * opens it. PackAndUnpack then sends the task through a real archive, so the tests look at
 * unpacked files on disk and open the packed task as a new one. The open task and its folder must
 * come out of the packing unchanged.
 */
#include "taskmodel/task_tools/task_package.h"

#include <gtest/gtest.h>

#include "common/archive/file_zip.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/support/rpf_builder.h"
#include "tests/support/task_prj_builder.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

using namespace testsupport;

// A task of one data report and one analysis report with a login and
// resources of every kind the package takes or leaves.
class TaskPackageTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrjFields prj;
    prj.reports = {"ZCB", "FXB"};
    prj.unitReport = "ZCB";
    folder = MakeTaskFolder(dir.path(), "PKG", BuildTaskPrj(prj), {});
    RpfFields data;
    data.extProps = {CanonicalExtProps(false)};
    WriteFileBytes(folder / "_Reports" / "ZCB.RPF", BuildRpf(data));
    RpfFields analysis;
    // This kind marks the analysis report, which is packed only on request.
    analysis.kindCode = 2;
    WriteFileBytes(folder / "_Reports" / "FXB.RPF", BuildRpf(analysis));
    // Only the presence of these files is checked later, so one letter is enough as content.
    for (const char *file :
         {"_Resource/HY.COD", "_Resource/big.dbf", "_Resource/_olap/cube.txt", "_Chart/bar.cht",
          "_Chart/bar.bak", "_script/a/run.txt", "desktop.ini", "data/main/ZCB.dbf"})
      WriteFileBytes(folder / file, "x");
    // The package has to keep the Guid and drop the user list, so both are given here.
    WriteFileBytes(folder / "task.ini", "[任务注册信息]\r\nGuid={G}\r\nuserlist=U1,U2\r\n");
    task.OpenFolder(fs::FromNative(folder.string()), true);
    // The login is set on the open task, so the package must leave out what the task holds in
    // memory as well as what lies in its folder.
    task.SetRegUser("admin");
    task.SetRegPassword("secret");
    task.SetPasswordNeeded(true);
  }

  // Packs and unpacks; the folder the package was unpacked into.
  std::filesystem::path PackAndUnpack(bool includeAnalysis, const std::string &name) {
    const std::string archivePath = fs::FromNative(dir.file(name + ".pkg"));
    {
      // The inner block destroys the archive object before the same file is opened for unpacking.
      common::TFileZip archive(archivePath);
      // The last argument is a scratch folder. Its name comes from the package name, so two
      // packings in one test do not share it.
      PackTaskDefinition(task, archive, includeAnalysis,
                         fs::FromNative(dir.file(name + "_scratch")));
      archive.Pack();
    }
    common::TFileUnZip unzip(archivePath);
    unzip.ExtractAll(fs::FromNative(dir.file(name)));
    return dir.path() / name;
  }

  // The task points to the loader and works in the folder below dir, so it is declared last and
  // destroyed first.
  TempDir dir;
  std::filesystem::path folder;
  TReportFileLoader loader;
  TTask task{&loader};
};

TEST_F(TaskPackageTest, PackageHoldsTheTaskWithoutItsLoginOrUnits) {
  for (bool analysis : {false, true}) {
    SCOPED_TRACE(analysis);
    // The two runs need different names, or the files of one would show up in the checks of the
    // other.
    auto unpacked = PackAndUnpack(analysis, analysis ? "full" : "data");
    TTask packed;
    // Opened without a loader, as only the login and the report lists are looked at.
    packed.Open(fs::FromNative((unpacked / "task.prj").string()), false);
    EXPECT_EQ(packed.RegUser(), "");
    EXPECT_FALSE(packed.IsPasswordNeeded());
    EXPECT_FALSE(packed.RegPasswordMatches("secret"));
    EXPECT_EQ(packed.DataReports.Count() + packed.OtherReports.Count(), analysis ? 2 : 1);
    EXPECT_EQ(packed.DataReports.Name(0), "ZCB");
    TRegisterInfo registration;
    registration.LoadRegistration(fs::FromNative((unpacked / "task.ini").string()));
    EXPECT_EQ(registration.Guid, "{G}");
    EXPECT_EQ(registration.UserList.Count(), 0);

    struct Entry {
      const char *path;
      bool packed;
    };
    // Large tables, backup files and the data folder stay out in both runs, while the analysis
    // report and _olap follow the flag. sdmsDataPath.ini and analyse.ini were not written by the
    // fixture, so the packing has to add them.
    const Entry entries[] = {{"_Reports/ZCB.RPF", true},
                             {"_Reports/FXB.RPF", analysis},
                             {"_Resource/HY.COD", true},
                             {"_Resource/big.dbf", false},
                             {"_Resource/_olap/cube.txt", analysis},
                             {"_Resource/sdmsDataPath.ini", true},
                             {"_Resource/analyse.ini", true},
                             {"_Chart/bar.cht", true},
                             {"_Chart/bar.bak", false},
                             {"_script/a/run.txt", true},
                             {"desktop.ini", true},
                             {"data/main/ZCB.dbf", false}};
    for (const Entry &e : entries)
      EXPECT_EQ(std::filesystem::exists(unpacked / e.path), e.packed) << e.path;
  }
  // The open task keeps its login and its registration file.
  EXPECT_EQ(task.RegUser(), "admin");
  // Clearing the login for the package must not reach the open task, and the user list must still
  // be in its own task.ini.
  EXPECT_TRUE(task.RegPasswordMatches("secret"));
  EXPECT_NE(ReadFileBytes(folder / "task.ini").find("U1,U2"), std::string::npos);
}

// Both answers need a folder ending in .qrp, in any case, that really holds a TASK.PRJ. A.DAT has
// the file but the wrong ending, and E.QRP has the ending but no file.
TEST(TaskPaths, TaskFilesAndFoldersAreKnownByNameAndFile) {
  TempDir dir;
  WriteFileBytes(dir.path() / "A.QRP" / "TASK.PRJ", "x");
  WriteFileBytes(dir.path() / "b.qrp" / "TASK.PRJ", "x");
  WriteFileBytes(dir.path() / "A.DAT" / "TASK.PRJ", "x");
  std::filesystem::create_directories(dir.path() / "E.QRP");
  const std::string root = fs::FromNative(dir.path().string()) + "\\";
  struct Case {
    std::string path;
    bool file, folder;
  };
  // A closing backslash is accepted for a folder, and task.prj is found although the file on disk
  // is written in capitals.
  const Case cases[] = {
      {root + "A.QRP\\TASK.PRJ", true, false}, {root + "A.QRP", false, true},
      {root + "A.QRP\\", false, true},         {root + "b.qrp\\task.prj", true, false},
      {root + "b.qrp", false, true},           {root + "A.DAT\\TASK.PRJ", false, false},
      {root + "A.DAT", false, false},          {root + "E.QRP", false, false},
      {root + "E.QRP\\TASK.PRJ", false, false}};
  for (const Case &c : cases) {
    EXPECT_EQ(IsTaskFile(c.path), c.file) << c.path;
    EXPECT_EQ(IsTaskFolder(c.path), c.folder) << c.path;
  }
}

} // namespace
} // namespace taskmodel
