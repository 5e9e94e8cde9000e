#include "units/codes/unit_code_edit.h"

#include "platform/fs/path.h"
#include "platform/xbase/code4.h"
#include "platform/xbase/file_io.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/recode_journal.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "tests/support/temp_dir.h"
#include "units/registry/reg_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace units {
namespace {

// Answers the dialog's questions from fixed sets and keeps the notices for comparison. P2 is the
// one summary unit, TAKEN the one code already in use, and BAD the one code the entry check
// refuses.
struct CodeEditHost : IModifyUnitCodeHost {
  void Notice(const std::string &text) override { notices.push_back(text); }
  bool CheckUnitEntry(const std::string &code, const std::string &, const std::string &) override {
    checked.push_back(code);
    return code != "BAD";
  }
  bool IsSummaryUnit(const std::string &code) override { return summaries.count(code) > 0; }
  bool UnitInDirectory(const std::string &code) override { return existing.count(code) > 0; }
  std::vector<std::string> notices, checked;
  std::set<std::string> summaries{"P2"}, existing{"TAKEN"};
};

// A form in which nothing has been changed yet: the new codes equal the old ones. Each case then
// alters what it is about, so a refusal can be traced to that alteration.
TModifyUnitCodeForm Form() {
  TModifyUnitCodeForm form;
  form.CurrentUnitCode = "C1";
  form.CurrentParentCode = "P1";
  form.NewParentCode = "P1";
  form.OldTaxpayerNo = form.NewTaxpayerNo = "C1";
  form.UnitName = "企业(甲)";
  return form;
}

TEST(UnitCodeEdit, OkChecksTheNewCodesBeforeAnythingIsWritten) {
  const struct {
    const char *taxpayer, *credit, *parent;
    bool closes;
    std::string notice;
  } cases[] = {
      {"C1", "", "P1", true, ""}, // nothing changed
      {"", "", "P1", false, "纳税人识别号" + std::string(BothCodesEmptyText)},
      {"C2", "", "P1", true, ""},
      {"BAD", "", "P1", false, ""}, // the entry check's own box
      {"C1", "91350100M000100Y4", "P1", false, CreditLengthText + std::string("18")},
      {"C1", "91350100M000100Y44", "P1", false, CreditInvalidText},
      {"C1", "91350100M000100Y43", "P1", true, ""},
      {"C1", "", "PX", false, ParentNotSummaryText},
      {"C1", "", "P2", true, ""},
      {"C1", "", "OWN", true, ""},    // under the own unit
      {"OWN", "", "OWNUP", true, ""}, // the own unit back home
      {"TAKEN", "", "P1", false, UnitExistsAlreadyText},
  };
  // The credit code ending in Y4 has 17 characters, and its notice names the 18 wanted. Y44 has
  // the right length but a wrong check character. OWN and OWNUP are accepted although the host
  // does not know them as summary units: the own unit may be a parent, and may itself go back
  // under its own parent.
  for (const auto &c : cases) {
    TModifyUnitCodeForm form = Form();
    form.NewTaxpayerNo = c.taxpayer;
    form.NewCreditCode = c.credit;
    form.NewParentCode = c.parent;
    CodeEditHost host;
    EXPECT_EQ(ModifyUnitCodeCloseQuery(form, host, "纳税人识别号", "OWN", "OWNUP"), c.closes)
        << c.taxpayer << c.credit << c.parent;
    // The BAD case closes nothing and leaves no notice here, because the host's entry check shows
    // its own message.
    EXPECT_EQ(host.notices.empty() ? std::string() : host.notices[0], c.notice)
        << c.taxpayer << c.credit << c.parent;
  }
  TModifyUnitCodeForm form = Form();
  form.NewCreditCode = "91350100M000100Y43";
  // A credit code, when entered, becomes the unit code in place of the taxpayer number, which is
  // still C1 in this form.
  EXPECT_EQ(form.NewUnitCode(), "91350100M000100Y43");
  const taskmodel::TUnitCodeChange change = form.Change();
  EXPECT_EQ(change.OldId + ">" + change.NewId, "C1>91350100M000100Y43");
  EXPECT_EQ(ModifyUnitCodeQuestion("纳税人识别号"),
            "修改纳税人识别号是非常危险的，请仔细斟酌！确定要修改吗？");
}

} // namespace
} // namespace units

namespace units {
namespace {

// A survey task registered for the top unit: the unit list flags A for
// 国税 ("010") and B for 地税 ("001"); both offices hold copies of every
// unit's records.
class TaxOfficeRecode : public ::testing::Test {
protected:
  void SetUp() override {
    samples::builder::BuiltTask spec;
    spec.name = "TAXRECODE";
    spec.caption = "分局";
    spec.reports = {
        {"DW",
         "单位",
         taskmodel::rkFixed,
         {{"名称", taskmodel::dtChar, 20, 0},
          {"分库", taskmodel::dtChar, 3, 0, "", "", taskmodel::DefaultTaxOfficeCellTitle}},
         {}},
        {"R1", "表一", taskmodel::rkFixed, {{"金额", taskmodel::dtNumeric, 10, 2}}, {}}};
    spec.units = {{"A", "甲", "", "0"}, {"B", "乙", "", "0"}};
    spec.periods = {"202401--", "202402--"};
    // The unit report gets the office flags, "010" for A and "001" for B; the other report gets a
    // plain amount.
    spec.values = [](const samples::builder::BuiltReport &report,
                     const samples::builder::BuiltUnit &unit, const std::string &) {
      if (report.name == "DW")
        return std::vector<std::string>{unit.name, unit.code == "A" ? "010" : "001"};
      return std::vector<std::string>{"1"};
    };
    folder = samples::builder::BuildTask(dir.path(), spec);
    // The rule is program-wide, hence the reset in TearDown. Together with the task tag and the
    // user id set below it makes the task count as belonging to the top unit, which the first test
    // asserts before relying on it.
    taskmodel::RegisterAreaCodeRule([](std::string_view) { return std::string("000000"); });
    task.OpenFolder(fs::FromNative(folder.string()), true);
    task.Options().TaskTag = "SDMS";
    task.RegInfo.UserId = "000000000";
    for (int i = 0; i < task.DataReports.Count(); ++i) {
      auto *report = dynamic_cast<taskmodel::TFileTaskReport *>(task.Reports().DataReport(i));
      // The report works on the fixture's engine, so it has to be given before the table is
      // opened.
      report->SetTableEngine(&engine);
      report->OpenTable(task.Paths().DataSetPath());
      taskmodel::TRpDataset &main = report->Table()->Table();
      for (const char *office : {"国税", "地税"}) {
        // Both offices get both units whatever their flags say. A change that ignored the flags
        // would therefore find records to alter in the wrong office and be noticed.
        taskmodel::TRpDataset *copy = report->OpenTaxOfficeTable(office, false);
        for (const std::string &bbq : spec.periods)
          for (const char *unit : {"A", "B"})
            taskmodel::CopyUnitRecordToDataSet(report->Report(), main, *copy,
                                               {bbq, unit, "0", "", ""}, kWidth);
      }
    }
  }
  void TearDown() override { taskmodel::RegisterAreaCodeRule(nullptr); }

  // "<office> <report> <bbq> <code>" of every record of the offices.
  std::set<std::string> OfficeRecords() {
    // Relies on SetUp having opened the office tables. The code is written last in the line so
    // that a test can exchange it by replacing the last character.
    std::set<std::string> lines;
    for (int i = 0; i < task.DataReports.Count(); ++i) {
      auto *report = dynamic_cast<taskmodel::TFileTaskReport *>(task.Reports().DataReport(i));
      for (const char *office : {"国税", "地税"}) {
        taskmodel::TRpDataset *t = report->DatasetOf(office, false);
        for (t->First(); !t->Eof(); t->Next())
          lines.insert(std::string(office) + " " + report->Name() + " " + t->GetFieldText("BBQ") +
                       " " + t->GetFieldText("USERID"));
      }
    }
    return lines;
  }

  static constexpr int kWidth = 18;
  testsupport::TempDir dir;
  std::filesystem::path folder;
  // Declared before the task, so it is destroyed after it: the task's reports hold a pointer to
  // this engine, and the task one to the loader.
  xbase::Code4 engine;
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task{&loader};
};

TEST_F(TaxOfficeRecode, TheOfficesTheUnitIsFlaggedForFollowTheNewCode) {
  ASSERT_TRUE(task.Context().IsSdmsTopUnit());
  EXPECT_TRUE(InTaxOfficeFamily(task));
  task.DataSetName = "外税";
  EXPECT_TRUE(InTaxOfficeFamily(task));
  task.DataSetName = taskmodel::MainDataSetName;
  const std::set<std::string> before = OfficeRecords();
  // Two offices, two reports, two periods and two units give 16 lines. As a set would merge equal
  // lines, the count also proves them distinct.
  ASSERT_EQ(before.size(), 2u * 2u * 2u * 2u);

  taskmodel::TUnitCodeTables like;
  like.UnitCodeWidth = kWidth;
  like.BbqKind = task.BbqKind;
  taskmodel::TUnitCodeChange change;
  change.OldId = change.OldTaxpayerCode = "A";
  change.NewId = change.NewTaxpayerCode = "Z";
  const std::vector<std::string> periods = {"202401--", "202402--"};
  // The flags "010" select 国税 alone, and the names of the changed offices are returned.
  EXPECT_EQ(ChangeUnitCodesInTaxOffices(task, "010", periods, like, change),
            std::vector<std::string>{"国税"});
  std::set<std::string> after;
  for (std::string line : before) {
    // Four of the 16 lines change, A in two reports and two periods, for example "国税 DW 202401--
    // A" to "国税 DW 202401-- Z". The lines of 地税 must stay as they were.
    if (line.rfind("国税", 0) == 0 && line.back() == 'A')
      line.back() = 'Z';
    after.insert(line);
  }
  EXPECT_EQ(OfficeRecords(), after);
  // A unit flagged for no office changes no office.
  EXPECT_TRUE(ChangeUnitCodesInTaxOffices(task, "000", periods, like, change).empty());
}

// A re-code killed half way is rolled back when the task opens again.
TEST_F(TaxOfficeRecode, OpeningTheTaskRollsBackARecodeAKilledProgramLeft) {
  const std::string root = task.Paths().DataSetPath();
  auto codes = [&] {
    std::multiset<std::string> found;
    // A new engine for each call, so the records are read through freshly opened tables and not
    // through those the fixture holds open.
    xbase::Code4 code;
    for (const char *name : {"DW", "R1"})
      for (auto &t : taskmodel::OpenTablesOfAllDataSets(code, task.Paths().DataRootPath(), name))
        if (t->FileName().rfind(root, 0) == 0)
          for (t->First(); !t->Eof(); t->Next())
            found.insert(t->GetFieldText("USERID"));
    return found;
  };
  const std::multiset<std::string> before = codes();
  ASSERT_EQ(before.count("A"), 4u);
  const pid_t pid = fork();
  if (pid == 0) {
    xbase::Code4 code;
    std::vector<std::unique_ptr<taskmodel::TRpDataset>> all;
    std::vector<taskmodel::TRpDataset *> tables;
    for (const char *name : {"DW", "R1"})
      for (auto &t : taskmodel::OpenTablesOfAllDataSets(code, task.Paths().DataRootPath(), name))
        if (t->FileName().rfind(root, 0) == 0) {
          // The plain pointer is taken before the move empties t. The table itself does not move,
          // so the pointer stays valid as long as the vector "all" owns it.
          tables.push_back(t.get());
          all.push_back(std::move(t));
        }
    taskmodel::TUnitRecode change;
    change.OldId = "A";
    change.NewId = "Z";
    change.UnitCodeWidth = kWidth;
    change.BbqKind = task.BbqKind;
    change.JournalFolder = task.Paths().TaskFolder();
    // Killed after the journal and the first changes.
    xbase::io::killBeforeChange = 8;
    taskmodel::RecodeUnitInTables(tables, {tables.front()}, change);
    // Reached only if the re-code ran to its end; the parent then sees a normal exit and the
    // WIFSIGNALED assertion fails.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Proves that some changes had reached the files. Without this the comparison after reopening
  // could pass with nothing rolled back.
  EXPECT_NE(codes(), before);
  taskmodel::TTask reopened(&loader);
  reopened.OpenFolder(fs::FromNative(folder.string()), false);
  EXPECT_EQ(codes(), before);
  // The journal must be gone after the rollback; rfind gives 0 exactly when the name begins with
  // the prefix.
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    EXPECT_NE(entry.path().filename().string().rfind(taskmodel::RecodeJournalPrefix, 0), 0u);
}

} // namespace
} // namespace units
