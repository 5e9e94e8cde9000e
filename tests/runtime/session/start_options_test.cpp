// The runtime's command-line forms, the location texts between copies and
// the package test.
#include <gtest/gtest.h>

#include <filesystem>

#include "calc/task/task_calc.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "runtime/session/missing_parts.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/session/start_options.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/reports/report.h"
#include "tests/support/temp_dir.h"

namespace runtime {
namespace {

// Checks how argument lists become start requests, how location texts survive the trip between
// copies, and how the package test hands its work to an installed extractor. The parsing cases use
// real folders in a temporary directory, because the outcome depends on what is on disk. Expected
// task paths pass through this helper: converted to the system form first, then upper-cased. The
// extractor and the report factory are process-wide, so a test that changes one affects the tests
// after it.
std::string SystemPathUpper(const std::string &arg) {
  return rtl::UpperCase(fs::FromCommandLine(arg).value());
}

TEST(StartOptions, CommandLineFormsGiveTheirRequests) {
  testsupport::TempDir dir;
  const std::filesystem::path task =
      samples::builder::BuildTask(dir.path(), samples::builder::DemoTask());
  // Written in lower case: the folder is "Demo.QRP".
  const std::string lower = (dir.path() / "demo.qrp").string();
  // Two near misses: Empty.QRP has the name but no TASK.PRJ, NoExt has the file but not the name.
  // Both must be refused, so neither condition is enough alone.
  std::filesystem::create_directories(dir.path() / "Empty.QRP");
  std::filesystem::create_directories(dir.path() / "NoExt");
  testsupport::WriteFileBytes(dir.path() / "NoExt" / "TASK.PRJ", "x");

  struct Case {
    const char *what;
    std::vector<std::string> args;
    TStartKind kind;
    std::string path;
    std::string bbq, bbh, btype, target;
  };
  // The keys differ in case on purpose: "BBH=1100" must still fill Bbh in the first task row.
  const std::string location = "bbq=202401--\r\nBBH=1100\r\nbtype=0";
  // Blank fields are compared too. A refused folder therefore also drops the location sent with
  // it, and a package's target keeps its case while the package path is upper-cased.
  const std::vector<Case> cases = {
      {"none", {}, TStartKind::Plain, "", "", "", "", ""},
      {"task folder with its place",
       {lower, location},
       TStartKind::TaskFolder,
       SystemPathUpper(lower),
       "202401--",
       "1100",
       "0",
       ""},
      {"trailing backslash kept",
       {lower + "/  "},
       TStartKind::TaskFolder,
       SystemPathUpper(lower + "/"),
       "",
       "",
       "",
       ""},
      {"only the period",
       {task.string(), "bbq=202402--"},
       TStartKind::TaskFolder,
       SystemPathUpper(task.string()),
       "202402--",
       "",
       "",
       ""},
      {"folder without TASK.PRJ",
       {(dir.path() / "Empty.QRP").string(), location},
       TStartKind::Plain,
       "",
       "",
       "",
       "",
       ""},
      {"folder not named .QRP",
       {(dir.path() / "NoExt").string(), location},
       TStartKind::Plain,
       "",
       "",
       "",
       "",
       ""},
      {"missing package stays a package",
       {dir.file("a.qsk"), dir.file("out")},
       TStartKind::TaskPackage,
       SystemPathUpper(dir.file("a.qsk")),
       "",
       "",
       "",
       fs::FromCommandLine(dir.file("out")).value()},
      {"other word", {"hello", location}, TStartKind::Plain, "", "", "", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const TStartOptions options = ParseStartOptions(c.args);
    EXPECT_EQ(options.Kind, c.kind);
    EXPECT_EQ(options.Request.TaskPath, c.path);
    EXPECT_EQ(options.Request.Bbq, c.bbq);
    EXPECT_EQ(options.Request.Bbh, c.bbh);
    EXPECT_EQ(options.Request.Btype, c.btype);
    EXPECT_EQ(options.Request.PackageTarget, c.target);
    // The splash belongs to starts without a path; a task folder or a package in the request
    // suppresses it.
    EXPECT_EQ(options.ShowsSplash(), c.path.empty());
  }

  // A task file counts only in a task folder, whatever its case.
  const auto systemPath = [](const std::filesystem::path &p) { return fs::FromNative(p.string()); };
  // On disk the folder is "Demo.QRP", so this all-capitals spelling passes only if the lookup
  // ignores case in every part of the path.
  EXPECT_TRUE(IsTaskFilePath(SystemPathUpper(lower) + "\\TASK.PRJ"));
  EXPECT_TRUE(IsTaskFilePath(systemPath(task / "task.prj")));
  EXPECT_FALSE(IsTaskFilePath(systemPath(dir.path() / "NoExt" / "TASK.PRJ")));
  EXPECT_FALSE(IsTaskFilePath(systemPath(dir.path() / "Empty.QRP" / "TASK.PRJ")));
  // The task folder itself is not a task file, even though it holds one.
  EXPECT_FALSE(IsTaskFilePath(systemPath(task)));

  // The trailing space after the word must not matter. Both paths land in their own fields rather
  // than in Request, and keep their case.
  const TStartOptions test = ParseStartOptions({"TestLoadQSK ", dir.file("p.qsk"), dir.file("t")});
  EXPECT_EQ(test.Kind, TStartKind::PackageTest);
  EXPECT_TRUE(test.ShowsSplash());
  EXPECT_EQ(test.TestPackage, fs::FromCommandLine(dir.file("p.qsk")).value());
  EXPECT_EQ(test.TestTarget, fs::FromCommandLine(dir.file("t")).value());
}

TEST(StartOptions, LocationTextsCarryQuotedValuesUnchanged) {
  TAppParam sent;
  sent.TaskPath = "C:\\T\\A.QRP\\";
  sent.Bbq = "202401--";
  // The value holds "=" and a line break, the very characters that separate keys and lines, so it
  // survives only if the writer quotes it and the reader undoes that.
  sent.Bbh = "11=00\r\n";
  // A single unpaired quote checks that quotes inside a value are escaped as well.
  sent.Btype = "\"9";
  TAppParam got;
  ReadLocationText(LocationText(sent, true), got, true);
  EXPECT_EQ(got.TaskPath, sent.TaskPath);
  EXPECT_EQ(got.Bbq, sent.Bbq);
  EXPECT_EQ(got.Bbh, sent.Bbh);
  EXPECT_EQ(got.Btype, sent.Btype);
  // Without the file the key is not written.
  EXPECT_EQ(LocationText(sent, false).find("fn="), std::string::npos);
}

TEST(StartOptions, PackageTestUnpacksBesideTheTargetAndOpensTheTask) {
  testsupport::TempDir dir;
  // This part needs a state with no extractor installed. The inner catch checks the message and
  // rethrows; without the rethrow the outer check would see no exception and fail.
  EXPECT_THROW(
      {
        try {
          TestLoadTaskPackage("C:\\x\\Demo.qsk", fs::FromNative(dir.path().string()));
        } catch (const rtl::Exception &e) {
          EXPECT_EQ(std::string(e.what()), MissingPartText(TaskPackageFeature, ExchangePart));
          throw;
        }
      },
      rtl::Exception);

  const std::filesystem::path built =
      samples::builder::BuildTask(dir.path() / "src", samples::builder::DemoTask());
  InstallProgramHooks();
  std::string unpackedTo;
  // Plays the unpacker by copying the built task into the requested folder. It creates the folder
  // first because its parent "out" does not exist yet. It refers to local variables, so it must be
  // replaced before the test ends.
  SetTaskPackageExtractor([&](const std::string &package, const std::string &folder) {
    EXPECT_EQ(package, "C:\\x\\Demo.qsk");
    unpackedTo = folder;
    std::filesystem::create_directories(fs::ToNative(folder));
    std::filesystem::copy(built, fs::ToNative(folder), std::filesystem::copy_options::recursive);
  });
  const std::string target = fs::FromNative((dir.path() / "out").string());
  TestLoadTaskPackage("C:\\x\\Demo.qsk", target);
  // The folder takes the package's base name with the extension exchanged: Demo.qsk under "out"
  // gives "out\Demo.QRP".
  EXPECT_EQ(unpackedTo, target + "\\Demo.QRP");
  // A package whose task does not open raises the task's message.
  SetTaskPackageExtractor([](const std::string &, const std::string &) {});
  EXPECT_THROW(TestLoadTaskPackage("C:\\x\\Other.qsk", target), std::exception);
  SetTaskPackageExtractor(nullptr);
}

// A task opened meanwhile by a part that reads it plainly (a tool, a
// viewer) sets the plain report factory back; the next session's reports
// still calculate.
TEST(SessionReports, CalculateWhateverOpenedATaskBefore) {
  { TOstrelSession first; }
  taskmodel::SetReportFactory(nullptr);
  // An earlier session has already run, so setting the calculating factory once per process would
  // not be enough; each new session has to set it again.
  TOstrelSession session;
  EXPECT_NE(dynamic_cast<calc::TCalcReport *>(taskmodel::CreateReport(nullptr).get()), nullptr);
}

} // namespace
} // namespace runtime
