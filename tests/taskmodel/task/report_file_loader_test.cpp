/*
 * Runs the file-based report loader against whole task folders built on disk. Label, Data, Report
 * and FloatingTable describe reports in memory, and TaskFiles turns them into RPF bytes, writes
 * them into a temporary task folder and keeps the bytes for comparison. The tests open such a
 * folder through a TTask that holds a pointer to the loader, change or damage something, and then
 * check saved bytes, messages or loaded objects. The loader is declared before the tasks that use
 * it, so it outlives them.
 */
#include "taskmodel/task/report_file_loader.h"

#include <gtest/gtest.h>

#include "platform/fs/path.h"
#include "platform/rtl/ini_file.h"
#include "tests/support/code_file_builder.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/rpf_builder.h"
#include "tests/support/stop_progress.h"
#include "tests/support/task_prj_builder.h"

namespace taskmodel {
namespace {

namespace sfs = std::filesystem;
using namespace testsupport;

RpfPosition Label(const std::string &text) {
  RpfPosition p;
  p.main.props = CanonicalCellStyleProps();
  p.main.text = text;
  return p;
}

// The type goes into both the cell properties and the data block, so the two agree on what the
// cell holds.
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
  // The label row is added whatever rows says, so rows has to be at least 1, and it has to fit
  // into 16 bits for the cast below.
  RpfFields f;
  f.kindCode = code;
  f.extProps = {CanonicalExtProps(code == 1 || code == 5)};
  f.fontNames = {"宋体"};
  f.rows = static_cast<std::uint16_t>(rows);
  f.cols = 4;
  f.positions = {Label("项目"), Label("金额"), Label("名称"), Label("日期")};
  // The four labels take positions 0 to 3, so the cell in row r and column c lands at index r * 4
  // + c, the same number it gets as its id. With rows = 3 the ids run from 4 to 11 and the report
  // has 12 positions.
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
  // The link record is one byte followed by seven strings in a fixed order, so the empty ones are
  // written too.
  link.Byte(2);
  for (const char *s : {"[A2]", "h", "", "", "", "", ""})
    link.Str(s);
  // Position 4 follows the four labels, which makes it the first cell of the second row, the one
  // "[A2]" names.
  f.positions[4].main.data.link = link.bytes;
  return f;
}

// The map keeps the bytes as they were written, so a test can tell whether a later save reproduced
// them. The folder lies below dir, so the object has to live as long as its paths are used.
struct TaskFiles {
  TempDir dir;
  sfs::path folder;
  std::map<std::string, std::string> files; // name -> bytes

  TaskFiles() {
    PrjFields prj;
    prj.reports = {"XXB", "ZCB", "MXB", "FDB"};
    folder = MakeTaskFolder(dir.path(), "TEST", BuildTaskPrj(prj), {});
    // The first argument is the kind code stored in the file. The tests below see code 1 come back
    // as rkPlanar and the code 7 of the floating table as rkFloatCalc.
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
  // Read before the opening, so the comparison at the end covers what opening, saving and closing
  // together do to the parameter file.
  const std::string prj = ReadFileBytes(files.folder / "TASK.PRJ");
  TReportFileLoader loader;
  {
    // The inner scope destroys the task before the files are compared, so a write made while
    // closing would show as well.
    TTask task(&loader);
    task.OpenFolder(files.SystemFolder(), true);
    // XXB, ZCB and MXB count as data reports; the floating table FDB goes to the other list.
    ASSERT_EQ(task.DataReports.Count(), 3);
    ASSERT_EQ(task.OtherReports.Count(), 1);
    EXPECT_EQ(task.OtherReports.Name(0), "FDB");
    // The file lists the report as "XXB"; finding it by "xxb" shows that the lookup ignores case.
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

    task.SaveTaskAndReports();
    // FDB is saved explicitly to its own path, and below as a float definition, so both files come
    // from the loaded object.
    task.OtherReports.Report(0)->SaveToFile(task.Paths().ReportFilePath("FDB"));
    SaveFloatDefinition(*floating, task.Paths().TaskFolder());
  }
  EXPECT_EQ(ReadFileBytes(files.folder / "TASK.PRJ"), prj);
  for (const auto &[name, bytes] : files.files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFileBytes(files.folder / "_Reports" / (name + ".RPF")), bytes);
  }
  // The float definition has the same bytes as the report file, under another folder and
  // extension.
  EXPECT_EQ(ReadFileBytes(files.folder / "_Reports" / "float" / "FDB.RP$"), files.files["FDB"]);
}

// The runtime's save writes the report index from the reports it opened,
// and its report lists show them: each analysis report's own detailed
// name, alias, group and visibility, as the design program wrote them,
// never blanks in their place.
TEST(ReportFileLoader, ATaskSaveKeepsTheAnalysisReportsCaptionAliasGroupAndVisibility) {
  TaskFiles files;
  RpfFields floating = FloatingTable();
  floating.detailName = "浮动资产明细";
  floating.alias = "浮动表";
  floating.group = "期末分析";
  floating.visible = 0;
  // Replaces the fixture's FDB file, so the bytes kept in files.files no longer describe it.
  WriteFileBytes(files.folder / "_Reports" / "FDB.RPF", BuildRpf(floating));
  TReportFileLoader loader;
  {
    TTask task(&loader);
    task.OpenFolder(files.SystemFolder(), true);
    const TTaskReport *report = task.OtherReports.Report(task.OtherReports.IndexOf("FDB"));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->Caption(), "浮动资产明细");
    EXPECT_EQ(report->Alias(), "浮动表");
    EXPECT_EQ(report->GroupCaption(), "期末分析");
    EXPECT_FALSE(report->IsVisible());
    std::vector<std::string> texts;
    for (const TListedReport &listed :
         task.Reports().ListReports(1u << rkFloatCalc, lrName | lrAlias | lrCaption))
      texts.push_back(listed.Text);
    // Name, alias and caption are joined in that order. A space follows the name, while nothing
    // stands between alias and caption.
    EXPECT_EQ(texts, std::vector<std::string>{"FDB 浮动表浮动资产明细"});
    task.SaveTaskAndReports();
  }
  // The index is read after the task has closed. The default "?" keeps a missing key apart from a
  // value that was written empty.
  rtl::TIniFile index(fs::FromNative((files.folder / "_Resource" / "analyse.conf").string()));
  EXPECT_EQ(index.ReadString("FDB", "caption", "?"), "浮动资产明细");
  EXPECT_EQ(index.ReadString("FDB", "alias", "?"), "浮动表");
  EXPECT_EQ(index.ReadString("FDB", "group", "?"), "期末分析");
  EXPECT_EQ(index.ReadString("FDB", "visible", "?"), "0");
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
    // The title above is assigned on the report object, and the mark is set separately on its list
    // entry.
    entry->SetChanged(true);
    {
      // A save that fails leaves the old file and the mark.
      FileSizeLimit limit(16);
      // The limit is smaller than the report file, so the write fails. It ends with this scope,
      // which lets the second SaveChanges succeed.
      ASSERT_TRUE(limit.ok());
      EXPECT_THROW(task.SaveChanges(), rtl::Exception);
    }
    EXPECT_TRUE(entry->IsChanged());
    EXPECT_EQ(ReadFileBytes(files.folder / "_Reports" / "ZCB.RPF"), files.files["ZCB"]);
    task.SaveChanges();
    EXPECT_FALSE(task.IsChanged());
  }
  // A second task has nothing in memory from the first, so the new title can only come from the
  // file.
  TTask again(&loader);
  again.OpenFolder(files.SystemFolder(), true);
  EXPECT_EQ(FileReportOf(again, "ZCB")->DetailName, "新标题");
  int kind = -1;
  EXPECT_TRUE(loader.PeekReportKind(again.Paths().ReportFilePath("FDB"), kind));
  EXPECT_EQ(kind, rkFloatCalc);

  WriteFileBytes(files.folder / "_Reports" / "MXB.RPF", files.files["MXB"].substr(0, 100));
  TTask damaged(&loader);
  try {
    damaged.OpenFolder(files.SystemFolder(), true);
    FAIL();
  } catch (const rtl::Exception &e) {
    // The comparison stops at the first line break, so what follows the first line of the message
    // is left open.
    EXPECT_EQ(e.Message.substr(0, e.Message.find("\r\n")), "报表:MXB无法打开,可能已被损坏");
  }
}

// Records the steps of an opening; stops at the step numbered stopAt.
struct StepsSeen : testsupport::StopProgress {
  void SetMessage(const std::string &text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// Report files are read side by side, yet what the opening says and does
// comes in list order, as when they are read in turn: the steps, the
// question about a missing file, the report groups the files name, and the
// message about the first damaged file.
TEST(ReportFileLoader, ReportsReadSideBySideComeOverInListOrder) {
  TempDir dir;
  PrjFields prj;
  prj.reports.clear();
  for (int i = 0; i < 12; ++i)
    prj.reports.push_back("R" + std::to_string(i));
  const sfs::path folder = MakeTaskFolder(dir.path(), "TEST", BuildTaskPrj(prj), {});
  std::vector<std::string> listed;
  for (int i = 0; i < 12; ++i) {
    const std::string name = prj.reports[static_cast<std::size_t>(i)];
    if (i == 3)
      continue; // missing
    // The row count differs for each data report, so a report handed over under the wrong name
    // would show. R10 gets 3 + 10 = 13 rows.
    RpfFields f = Report(0, 3 + i);
    // This holds for i = 1, 5 and 9, which become floating tables with a group of their own.
    if (i % 4 == 1) {
      f = FloatingTable();
      f.group = "组" + std::to_string(i);
    }
    WriteFileBytes(folder / "_Reports" / (name + ".RPF"), BuildRpf(f));
    listed.push_back(name);
  }
  const std::string system = fs::FromNative(folder.string());
  TReportFileLoader loader;
  {
    TTask task(&loader);
    StepsSeen steps;
    std::vector<std::string> asked;
    task.OpenProgress = &steps;
    task.AskYesNo = [&](const std::string &text) {
      asked.push_back(text);
      return true;
    };
    task.OpenFolder(system, true);
    std::vector<std::string> expected;
    // R3 is not in listed, so a missing file must not announce a step.
    for (const std::string &name : listed)
      expected.push_back(OpeningReportText + name);
    expected.push_back(PreparingFormulasText);
    EXPECT_EQ(steps.texts, expected);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("R3.RPF"), std::string::npos);
    std::vector<std::string> groups;
    // The prefix test leaves aside groups the task has from elsewhere.
    for (const auto &group : task.ReportGroups)
      if (group->Name.rfind("组", 0) == 0)
        groups.push_back(group->Name);
    EXPECT_EQ(groups, (std::vector<std::string>{"组1", "组5", "组9"}));
    EXPECT_EQ(task.DataReports.Count() + task.OtherReports.Count(), 11);
    for (const std::string &name : listed) {
      TReport *report = FileReportOf(task, name);
      ASSERT_NE(report, nullptr) << name;
      EXPECT_EQ(report->Name, name);
    }
    EXPECT_EQ(FileReportOf(task, "R10")->RowCount, 13);
  }

  // Two damaged files: the first in the list is the one named.
  for (const char *name : {"R6", "R10"})
    WriteFileBytes(folder / "_Reports" / (std::string(name) + ".RPF"), std::string(40, '\x01'));
  StepsSeen steps;
  TTask damaged(&loader);
  damaged.OpenProgress = &steps;
  damaged.AskYesNo = [](const std::string &) { return true; };
  try {
    damaged.OpenFolder(system, true);
    FAIL();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message.substr(0, e.Message.find("\r\n")), "报表:R6无法打开,可能已被损坏");
  }
  // The last step announced is that of R6, so the opening does not go on to later reports once a
  // damaged one is reached.
  EXPECT_EQ(steps.texts.back(), std::string(OpeningReportText) + "R6");

  // A stop part-way leaves the reports read ahead behind.
  StepsSeen stopping;
  stopping.stopAt = 2;
  TTask stopped(&loader);
  stopped.OpenProgress = &stopping;
  EXPECT_THROW(stopped.OpenFolder(system, true), rtl::ECancelException);
  EXPECT_EQ(stopping.texts.size(), 2u);
}

TEST(ReportFileLoader, DataCellsCheckCodesInTheTasksCodeGroups) {
  TaskFiles files;
  WriteFileBytes(files.folder / "_Resource" / "HY.COD",
                 SegmentCodeFile({2, 2}, {{"01", {"农业"}}, {"0101", {"种植"}}}));
  TReportFileLoader loader;
  TTask task(&loader);
  task.OpenFolder(files.SystemFolder(), true);
  TReport *report = FileReportOf(task, "ZCB");
  ASSERT_NE(report->CodeGroup("HY"), nullptr);
  // The same pointer is expected, so the report uses the task's code group and not a copy.
  EXPECT_EQ(report->CodeGroup("HY"), task.LookupCodeGroup("HY"));
  TDataCell &cell = *report->DataCells.at(2);
  cell.CodeBound = true;
  cell.CodeName = "HY";
  std::string message;
  EXPECT_TRUE(cell.IsValidValue("0101", message));
  // "0109" starts with the listed code 01 but is not listed itself, so a known first segment is
  // not enough.
  EXPECT_FALSE(cell.IsValidValue("0109", message));
  EXPECT_EQ(message, InvalidCodeText);
}

} // namespace
} // namespace taskmodel

namespace taskmodel {
namespace {

TEST(ReportFileLoader, ABuiltReportJoinsTheTaskAndIsSavedWithIt) {
  TaskFiles files;
  TReportFileLoader loader;
  TTask task(&loader);
  task.OpenFolder(files.SystemFolder(), true);
  std::unique_ptr<TReport> built = CreateReport(nullptr);
  built->Name = "QUERY0";
  built->Kind = rkFormatCalc;
  built->SetGridSize(1, 1, 24, 100);
  // Ownership moves to the task here and built is empty afterwards, so the test goes on with the
  // returned reference.
  TReport &report = AddBuiltReport(task, std::move(built));

  EXPECT_EQ(FileReportOf(task, "Query0"), &report);
  EXPECT_EQ(task.OtherReports.Name(task.OtherReports.Count() - 1), "QUERY0");
  EXPECT_NE(task.Reports().ReportIndex().Find("QUERY0"), nullptr);
  rtl::TStringList names;
  task.Reports().CollectReportNames(names);
  EXPECT_GE(names.IndexOf("QUERY0"), 0);
  // It reads the other reports through the task.
  EXPECT_EQ(report.CellValueText("ZCB->A1"), "项目");

  const std::string path = task.Paths().ReportFilePath("QUERY0");
  task.Reports().ReportByName("QUERY0")->SaveToFile(path);
  std::unique_ptr<TReport> read = CreateReport(nullptr);
  // The file is read into a fresh report without a task, so the kind and row count checked below
  // come from the file.
  LoadReportFromFile(*read, path);
  EXPECT_EQ(read->Kind, rkFormatCalc);
  EXPECT_EQ(read->RowCount, 1);
}

} // namespace
} // namespace taskmodel
