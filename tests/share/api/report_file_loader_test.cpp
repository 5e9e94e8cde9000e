/*
 * Builds a complete task folder on disk, opens it through TTask with a TReportFileLoader, and
 * checks the loaded reports and the files written back. TaskFiles keeps the bytes it wrote, so an
 * unchanged save can be compared byte for byte. The later tests change a title, make a save fail,
 * cut a file short and add a code group before opening.
 */
#include "share/api/report_file_loader.h"

#include <gtest/gtest.h>

#include "platform/fs/path.h"
#include "tests/support/code_file_builder.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/rpf_builder.h"
#include "tests/support/task_prj_builder.h"

namespace shareapi {
namespace {

namespace sfs = std::filesystem;
using namespace testsupport;

RpfPosition Label(const std::string &text) {
  RpfPosition p;
  p.main.props = CanonicalCellStyleProps();
  p.main.text = text;
  return p;
}

// Kind 0 marks the position as a data cell; Label leaves the kind at its initial value. The type
// goes into both the data and the cell properties, and the two must agree.
RpfPosition Data(std::int32_t id, std::uint8_t type, bool unitList) {
  RpfPosition p;
  p.main.kind = 0;
  p.main.props = CanonicalDataCellProps(type, unitList);
  p.main.data.id = id;
  p.main.data.type = type;
  return p;
}

// A report of `rows` x 4: a label row, then rows of integer, numeric,
// character and date cells.
RpfFields Report(std::uint8_t code, int rows) {
  RpfFields f;
  f.kindCode = code;
  f.extProps = {CanonicalExtProps(code == 1 || code == 5)};
  f.fontNames = {"宋体"};
  f.rows = static_cast<std::uint16_t>(rows);
  f.cols = 4;
  // Positions run row by row, so the four labels fill row 0 and position 4 is the first data cell.
  // FloatingTable relies on that index, and the ids r * 4 + c follow the same count.
  f.positions = {Label("项目"), Label("金额"), Label("名称"), Label("日期")};
  for (int r = 1; r < rows; ++r)
    for (std::uint8_t c = 0; c < 4; ++c)
      f.positions.push_back(Data(r * 4 + c, c == 0 ? 0 : c == 1 ? 1 : c == 2 ? 3 : 4, code == 4));
  return f;
}

// A floating table: a floating indicator on its first data cell and the
// floating rows in its analysis object.
RpfFields FloatingTable() {
  RpfFields f = Report(7, 2);
  RpfWriter rows, link;
  rows.Int(1);
  rows.Int(1);
  f.analysisObject = rows.bytes;
  link.Byte(2);
  for (const char *s : {"[A2]", "h", "", "", "", "", ""})
    link.Str(s);
  f.positions[4].main.data.link = link.bytes;
  return f;
}

// Owns the temporary folder of a test, so it must outlive the tasks opened from it; the tests
// declare it first.
struct TaskFiles {
  TempDir dir;
  sfs::path folder;
  std::map<std::string, std::string> files; // name -> bytes

  TaskFiles() {
    PrjFields prj;
    prj.reports = {"XXB", "ZCB", "MXB", "FDB"};
    folder = MakeTaskFolder(dir.path(), "TEST", BuildTaskPrj(prj), {});
    // The first argument is the kind code stored in the file. The tests below see 4 as the unit
    // report, 1 as rkPlanar and 7 as rkFloatCalc.
    files["XXB"] = BuildRpf(Report(4, 3));
    files["ZCB"] = BuildRpf(Report(0, 5));
    files["MXB"] = BuildRpf(Report(1, 2));
    files["FDB"] = BuildRpf(FloatingTable());
    for (const auto &[name, bytes] : files)
      WriteFileBytes(folder / "_Reports" / (name + ".RPF"), bytes);
  }
  std::string SystemFolder() const { return fs::FromNative(folder.string()); }
};

TEST(ReportFileLoader, BuilderMadeTaskOpensWholeAndSavesTheSameFiles) {
  TaskFiles files;
  // Read before the task is opened, since the save below writes over the file.
  const std::string prj = ReadFileBytes(files.folder / "TASK.PRJ");
  TReportFileLoader loader;
  {
    TTask task(&loader);
    task.OpenFolder(files.SystemFolder(), true);
    ASSERT_EQ(task.DataReports.Count(), 3);
    ASSERT_EQ(task.OtherReports.Count(), 1);
    EXPECT_EQ(task.OtherReports.Name(0), "FDB");
    TReport *units = FileReportOf(task, "xxb");
    ASSERT_NE(units, nullptr);
    EXPECT_TRUE(units->IsUnitReportName());
    // Five rows less the label row leave 4 x 4 = 16 data cells.
    EXPECT_EQ(FileReportOf(task, "ZCB")->DataCells.size(), 16u);
    EXPECT_EQ(FileReportOf(task, "MXB")->Kind, rkPlanar);
    TReport *floating = FileReportOf(task, "FDB");
    EXPECT_EQ(floating->Kind, rkFloatCalc);
    EXPECT_EQ(floating->LinkedObjects.size(), 1u);
    // Reports find each other through the task.
    EXPECT_EQ(floating->CellValueText("ZCB->A1"), "项目");

    // The other reports are saved separately: FDB goes to its own file and, as a floating table,
    // also to the float folder under the extension RP$. Both must equal the bytes it was built
    // from.
    task.SaveTaskAndReports();
    task.OtherReports.Report(0)->SaveToFile(task.ReportFilePath("FDB"));
    SaveFloatDefinition(*floating, task.TaskFolder());
  }
  EXPECT_EQ(ReadFileBytes(files.folder / "TASK.PRJ"), prj);
  for (const auto &[name, bytes] : files.files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFileBytes(files.folder / "_Reports" / (name + ".RPF")), bytes);
  }
  EXPECT_EQ(ReadFileBytes(files.folder / "_Reports" / "float" / "FDB.RP$"), files.files["FDB"]);
}

TEST(ReportFileLoader, ChangedReportsAreSavedAndADamagedOneStopsTheOpening) {
  TaskFiles files;
  TReportFileLoader loader;
  {
    TTask task(&loader);
    task.OpenFolder(files.SystemFolder(), true);
    TReport *report = FileReportOf(task, "ZCB");
    report->DetailName = "新标题";
    TTaskReport *entry = task.DataReports.Report(task.DataReports.IndexOf("ZCB"));
    // Editing the report object does not go through the entry, so the entry is marked by hand for
    // SaveChanges to pick it up.
    entry->SetChanged(true);
    {
      // A save that fails leaves the old file and the mark.
      FileSizeLimit limit(16);
      ASSERT_TRUE(limit.ok());
      EXPECT_THROW(task.SaveChanges(), rtl::Exception);
    }
    // The mark has to survive the failure, otherwise the next SaveChanges would pass over the
    // report and the edit would be lost.
    EXPECT_TRUE(entry->IsChanged());
    EXPECT_EQ(ReadFileBytes(files.folder / "_Reports" / "ZCB.RPF"), files.files["ZCB"]);
    task.SaveChanges();
    EXPECT_FALSE(task.IsChanged());
  }
  // A second task reads the files anew, which proves that the title reached the disk and not just
  // the first task's memory.
  TTask again(&loader);
  again.OpenFolder(files.SystemFolder(), true);
  EXPECT_EQ(FileReportOf(again, "ZCB")->DetailName, "新标题");
  int kind = -1;
  EXPECT_TRUE(loader.PeekReportKind(again.ReportFilePath("FDB"), kind));
  EXPECT_EQ(kind, rkFloatCalc);

  // Cuts the file to its first 100 bytes, so the report cannot be read to its end.
  WriteFileBytes(files.folder / "_Reports" / "MXB.RPF", files.files["MXB"].substr(0, 100));
  TTask damaged(&loader);
  try {
    damaged.OpenFolder(files.SystemFolder(), true);
    FAIL();
  } catch (const rtl::Exception &e) {
    // Only the first line is compared; what follows the line break may carry further detail.
    EXPECT_EQ(e.Message.substr(0, e.Message.find("\r\n")), "报表:MXB无法打开,可能已被损坏");
  }
}

TEST(ReportFileLoader, DataCellsCheckCodesInTheTasksCodeGroups) {
  TaskFiles files;
  // The group has two levels of two characters, so "0101" lies under "01". It must be on disk
  // before the folder is opened.
  WriteFileBytes(files.folder / "_Resource" / "HY.COD",
                 SegmentCodeFile({2, 2}, {{"01", {"农业"}}, {"0101", {"种植"}}}));
  TReportFileLoader loader;
  TTask task(&loader);
  task.OpenFolder(files.SystemFolder(), true);
  TReport *report = FileReportOf(task, "ZCB");
  ASSERT_NE(report->CodeGroup("HY"), nullptr);
  // Compares pointers: the report hands out the task's own group and not a copy.
  EXPECT_EQ(report->CodeGroup("HY"), task.LookupCodeGroup("HY"));
  TDataCell &cell = *report->DataCells.at(2);
  cell.CodeBound = true;
  cell.CodeName = "HY";
  std::string message;
  EXPECT_TRUE(cell.IsValidValue("0101", message));
  // "0109" has the right length and an existing parent "01", but it is not listed itself and is
  // refused.
  EXPECT_FALSE(cell.IsValidValue("0109", message));
  EXPECT_EQ(message, InvalidCodeText);
}

} // namespace
} // namespace shareapi
