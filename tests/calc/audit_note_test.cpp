/*
 * Runs the audit notes of a task against real files in a temporary folder: a notes definition
 * under the program folder and a built task whose checks have numbered tags. Opening the task
 * makes the notes report and binds it to the AUDITNOTE_SYS table in the task's main data folder.
 * Notes are then written and read for the unit and period in the task's context, so SetUnit
 * decides which notes a call sees. InstallAuditNotes registers a maker outside the task, which the
 * fixture takes back at the end.
 */
#include "calc/audits/audit_note.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

using taskmodel::TReport;

// Builds a unit list, a fixed report and a planar report. Without checks, the reports are the same
// but there is nothing to number, so such a task asks for no notes.
samples::builder::BuiltTask NoteTaskSpec(bool withChecks) {
  samples::builder::BuiltTask spec;
  spec.name = withChecks ? "NOTES" : "PLAIN";
  spec.caption = "审核说明任务";
  samples::builder::BuiltReport units{
      "DWB", "单位", taskmodel::rkFixed, {{"单位名称", taskmodel::dtChar, 40, 0}}, {}};
  samples::builder::BuiltReport fixed{
      "ZCB", "资产表", taskmodel::rkFixed, {{"资产"}, {"负债"}}, {}};
  samples::builder::BuiltReport planar{
      "MXB", "明细表", taskmodel::rkPlanar, {{"项目", taskmodel::dtChar, 20, 0}, {"金额"}}, {}};
  if (withChecks) {
    fixed.checks = {{"B2>=0", "资产非负"}, {"B3>=0", "负债非负"}};
    planar.checks = {{"B3>=0", "金额非负"}};
  }
  spec.reports = {units, fixed, planar};
  return spec;
}

// Gives every check of the task's data reports a numbered tag
// ("SH00000001", ...), as the design program does for checks that take
// notes.
void NumberCheckTags(const std::filesystem::path &taskFolder) {
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task(&loader);
  task.OpenFolder(fs::FromNative(taskFolder.string()), true);
  int number = 0;
  // The number runs on across the reports, so no two checks share a tag: the two of ZCB and the
  // one of MXB get 1 to 3.
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    TReport &report = *taskmodel::FileReportOf(task, task.DataReports.Name(i));
    // Index 0 is the built-in item, which keeps its own tag.
    for (int j = 1; j < report.AuditItems.Count(); ++j) {
      char tag[16];
      // Two letters and eight digits make 10 characters plus the terminator, which fits the 16
      // bytes.
      std::snprintf(tag, sizeof tag, "SH%08d", ++number);
      report.AuditItems.At(j)->SetTag(tag);
    }
  }
  // The tags must reach the disk, because Open loads the task afresh from its folder.
  task.SaveTaskAndReports();
}

class AuditNoteTest : public ::testing::Test {
protected:
  // The definition and the numbered checks have to be in place before Open, since the notes report
  // is made while the task opens. NumberCheckTags opens the task too, but before InstallAuditNotes
  // is called.
  AuditNoteTest() {
    program = fs::FromNative((dir.path() / "prog").string());
    calc::WriteAuditNoteDefinition(calc::TAuditNote::RpfPath(program));
    folder = samples::builder::BuildTask(dir.path(), NoteTaskSpec(true));
    NumberCheckTags(folder);
    calc::InstallAuditNotes(program);
  }
  ~AuditNoteTest() override {
    // Closes the task while the maker is still registered; the maker must then be cleared, or it
    // would stay in force for later tests in the same process.
    task.reset();
    taskmodel::RegisterAuditNoteMaker(nullptr);
  }

  // The old task is dropped before the folder is opened again, so references from Report or Notes
  // are dead after this call. The new task is stored in the member before OpenFolder runs, so it
  // stays reachable when opening throws.
  void Open(const std::filesystem::path &taskFolder) {
    task.reset();
    task = std::make_unique<taskmodel::TTask>(&loader);
    task->OpenFolder(fs::FromNative(taskFolder.string()), true);
    task->DataSets().SelectDataSet(taskmodel::MainDataSetName);
    SetUnit("U1", "202401--");
  }
  void SetUnit(const std::string &unit, const std::string &bbq) {
    task->Context().CurrentUnitId = unit;
    task->Context().CurrentBbq = bbq;
    task->Context().CurrentBtype = "0";
  }
  TReport &Report(const std::string &name) { return *taskmodel::FileReportOf(*task, name); }
  // Dereferences without a check, so it may be called only when the open task has a notes report.
  calc::TAuditNote &Notes() { return *calc::AuditNoteOf(*task); }
  // A note on the check at `index` of the report.
  void Write(const std::string &report, int index, const std::string &rowKey,
             const std::string &explanation) {
    // Index 1 is the first numbered check. Tag and formula are copied from the item because both
    // are part of what finds the note again.
    const taskmodel::TAuditItem &item = *Report(report).AuditItems.At(index);
    calc::TAuditNoteEntry entry;
    entry.Tag = item.audittag;
    entry.Formula = item.zz;
    entry.RowKey = rowKey;
    entry.Message = item.note;
    entry.Explanation = explanation;
    Notes().WriteNote(Report(report), entry);
  }
  std::string TablePath() const {
    return (folder / "data" / "main" / "AUDITNOTE_SYS.Dbf").string();
  }

  // Declared first and so destroyed last: the task and its loader are gone before the folder is
  // removed.
  testsupport::TempDir dir;
  std::string program;
  std::filesystem::path folder;
  taskmodel::TReportFileLoader loader;
  std::unique_ptr<taskmodel::TTask> task;
};

TEST_F(AuditNoteTest, TaskMakesItsNotesReportOnceAndNeverWritesIt) {
  Open(folder);
  calc::TAuditNote *notes = calc::AuditNoteOf(*task);
  ASSERT_NE(notes, nullptr);
  EXPECT_TRUE(task->Options().Option.NeedAuditNote);
  task->Reports().EnsureAuditNote();
  // A second call must keep the existing report, as the same pointer shows.
  EXPECT_EQ(calc::AuditNoteOf(*task), notes);
  rtl::TStringList names;
  task->Reports().CollectReportNames(names);
  // The notes report is left out of the collected names, and the save below writes no report file
  // for it.
  EXPECT_EQ(names.IndexOf(taskmodel::AuditNoteReportName), -1);
  task->SaveTaskAndReports();
  EXPECT_FALSE(std::filesystem::exists(folder / "_Reports" / "AUDITNOTE_SYS.RPF"));
}

TEST_F(AuditNoteTest, NoNotesWithoutDefinitionOrNumberedChecks) {
  const std::filesystem::path plain = samples::builder::BuildTask(dir.path(), NoteTaskSpec(false));
  Open(plain);
  EXPECT_EQ(task->Reports().AuditNoteReport(), nullptr);
  // Removed only after the first case, so each case lacks one condition: the plain task has a
  // definition but no numbered checks, the other has the checks but no definition.
  std::filesystem::remove(fs::ToNative(calc::TAuditNote::RpfPath(program)));
  Open(folder);
  EXPECT_EQ(task->Reports().AuditNoteReport(), nullptr);
}

TEST_F(AuditNoteTest, NotesAreKeptPerUnitPeriodAndVariableRow) {
  Open(folder);
  Write("ZCB", 1, "", "原因甲");
  Write("MXB", 1, "第一行", "行一");
  Write("MXB", 1, "第二行", "行二");
  calc::TAuditNote &notes = Notes();
  // The indexes 7 and -1 lie outside the report's checks and give an empty note instead of an
  // error.
  struct Case {
    std::string unit, bbq, report;
    int index;
    std::string rowKey, note;
  } cases[] = {
      {"U1", "202401--", "ZCB", 1, "", "原因甲"},
      {"U1", "202401--", "ZCB", 1, "任意行", "原因甲"}, // fixed: the row key is no part
      {"U1", "202401--", "ZCB", 2, "", ""},
      {"U1", "202401--", "ZCB", 7, "", ""},
      {"U1", "202401--", "ZCB", -1, "", ""},
      {"U2", "202401--", "ZCB", 1, "", ""},
      {"U1", "202402--", "ZCB", 1, "", ""},
      {"U1", "202401--", "MXB", 1, "第一行", "行一"},
      {"U1", "202401--", "MXB", 1, "第二行", "行二"},
      {"U1", "202401--", "MXB", 1, "第三行", ""},
  };
  for (const Case &c : cases) {
    SetUnit(c.unit, c.bbq);
    EXPECT_EQ(notes.NoteOf(Report(c.report), c.index, c.rowKey), c.note)
        << c.unit << " " << c.bbq << " " << c.report << " " << c.index << " " << c.rowKey;
  }

  // Writing again replaces the note's texts; the table keeps one record.
  SetUnit("U1", "202401--");
  Write("ZCB", 1, "", "原因乙");
  calc::TAuditNoteEntry entry;
  const taskmodel::TAuditItem &item = *Report("ZCB").AuditItems.At(1);
  ASSERT_TRUE(notes.ReadNote(Report("ZCB"), item.audittag, "", item.zz, entry));
  EXPECT_EQ(entry.Explanation, "原因乙");
  EXPECT_EQ(entry.ReportName, "ZCB");
  EXPECT_EQ(entry.Formula, item.zz);
  EXPECT_EQ(entry.Message, "资产非负");
  // The entry passed to WriteNote had no Modified value, so the 19 characters were filled in on
  // writing.
  EXPECT_EQ(entry.Modified.size(), 19u);

  // Another program reads the notes as written: key fields, ISHJ "0",
  // tag, upper-cased report name, formula and the memo explanation.
  const std::string tag = item.audittag, formula = item.zz;
  // Closes the table before another program opens it.
  task.reset();
  const std::string rows = testsupport::DbfPeerOutput("dbf", TablePath());
  std::size_t lines = 0;
  for (std::size_t at = rows.find('\n'); at != std::string::npos; at = rows.find('\n', at + 1))
    ++lines;
  // Three records: one for ZCB, whose second text replaced the first, and one for each of the two
  // MXB rows.
  EXPECT_EQ(lines, 3u) << rows;
  EXPECT_NE(rows.find("202401--|U1|0|||0|" + tag + "|ZCB|"), std::string::npos) << rows;
  EXPECT_NE(rows.find("|" + formula + "|资产非负|原因乙|"), std::string::npos) << rows;
  EXPECT_NE(rows.find("|第二行|B3>=0|金额非负|行二|"), std::string::npos) << rows;
}

TEST_F(AuditNoteTest, PassedChecksAndPackingDropNotes) {
  Open(folder);
  Write("ZCB", 1, "", "甲");
  Write("ZCB", 2, "", "乙");
  calc::TAuditNote &notes = Notes();
  TReport &zcb = Report("ZCB");
  // Names the check by index and formula, and must leave the note of check 2 in the same report
  // alone.
  notes.DeleteNotes(zcb, 1, zcb.AuditItems.At(1)->zz, "");
  EXPECT_EQ(notes.NoteOf(zcb, 1, ""), "");
  EXPECT_EQ(notes.NoteOf(zcb, 2, ""), "乙");

  // A report the task no longer has keeps its notes; an edited check
  // loses them; an unchanged one keeps them.
  Write("ZCB", 1, "", "甲");
  // Never added to the task, so Pack finds no report of that name to compare the formula with.
  TReport gone(nullptr);
  gone.Name = "GONE";
  calc::TAuditNoteEntry old;
  old.Tag = "SH00000001";
  old.Formula = "A1>0";
  old.Explanation = "旧表";
  notes.WriteNote(gone, old);
  // The old formula is kept because the lookup after Pack needs it: the note was stored under that
  // text.
  const std::string before = zcb.AuditItems.At(1)->zz;
  zcb.AuditItems.At(1)->zz = "B2>=1";
  notes.Pack();
  // B2>=0 is no longer the formula of any ZCB check, so its note is stale and gone.
  EXPECT_FALSE(notes.Find(zcb, zcb.AuditItems.At(1)->audittag, "", before));
  EXPECT_EQ(notes.NoteOf(zcb, 2, ""), "乙");
  calc::TAuditNoteEntry kept;
  EXPECT_TRUE(notes.ReadNote(gone, old.Tag, "", old.Formula, kept));
  EXPECT_EQ(kept.Explanation, "旧表");
}

TEST_F(AuditNoteTest, OlderFileNamesAreRenamedOnBinding) {
  Open(folder);
  Write("ZCB", 1, "", "迁移");
  task.reset();
  const std::filesystem::path data = folder / "data" / "main";
  for (const auto &entry : std::filesystem::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    // AUDITNOTE_SYS is 13 characters long, so substr(13) keeps the dot and the extension. A
    // renamed file no longer has the prefix, so it is passed over if the iterator meets it again.
    if (name.starts_with("AUDITNOTE_SYS."))
      std::filesystem::rename(entry.path(), data / ("AUDITNOTE-SYS" + name.substr(13)));
  }
  const std::string rpf = fs::ToNative(calc::TAuditNote::RpfPath(program));
  std::filesystem::rename(rpf, std::filesystem::path(rpf).parent_path() / "AUDITNOTE-SYS.RPF");

  // Opening has to restore both the definition and the table to the underscore names and still
  // find the note written before.
  Open(folder);
  EXPECT_TRUE(std::filesystem::exists(rpf));
  EXPECT_TRUE(std::filesystem::exists(TablePath()));
  EXPECT_EQ(Notes().NoteOf(Report("ZCB"), 1, ""), "迁移");
}

TEST_F(AuditNoteTest, MissingTitledCellStopsTheBinding) {
  const std::string rpf = calc::TAuditNote::RpfPath(program);
  TReport definition(nullptr);
  taskmodel::LoadReportFromFile(definition, rpf);
  // The title stays but the field name changes, so binding no longer finds the cell it needs for
  // the explanation.
  definition.DataCellByTitle("情况说明")->EditExtras().DBFieldName = "说明";
  taskmodel::SaveReportToFile(definition, rpf);
  try {
    Open(folder);
    // FAIL returns from the test and throws nothing, so the handler below sees just the error of
    // opening.
    FAIL() << "opened";
  } catch (const std::exception &e) {
    EXPECT_EQ(std::string(e.what()), "情况说明表元 havn't  assigned!");
  }
  // The task that failed to open is still held in the member, and its option must not claim that
  // notes are in use.
  EXPECT_FALSE(task->Options().Option.NeedAuditNote);
}

} // namespace
