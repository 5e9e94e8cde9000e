/*
 * Checks the exchange of audit formulas between a task and a file, and the saving of a task's own
 * checks while another set replaces them. ExportTaskAuditFormulas writes head and checks, and
 * ImportTaskAuditFormulas brings them back through a letter filter, listing those that do not
 * compile. KeepOwnAuditFormulas wraps a callback: it puts the own checks into a temporary file,
 * runs the callback, then reads them back in. Tests set checks as text lines and compare them as
 * tag=formula.
 */
#include "calc/audits/audit_task_exchange.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "calc/audits/task_audit.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "taskmodel/report_files/report_audits.h"
#include "tests/calc/calc_task_fixture.h"

namespace {

class AuditTaskExchangeTest : public calctest::CalcTaskFixture {
protected:
  AuditTaskExchangeTest() { audit = std::make_unique<calc::TTaskAudit>(*calc); }
  // Replaces the report's whole list of checks, so an empty vector leaves no check but the
  // built-in item.
  void SetChecks(const std::string &report, const std::vector<std::string> &lines) {
    rtl::TStringList list;
    for (const std::string &line : lines)
      list.Add(line);
    taskmodel::RebuildAuditItems(Report(report), list);
  }
  // "tag=formula" of the report's checks after the built-in one.
  std::vector<std::string> Checks(const std::string &report) {
    std::vector<std::string> checks;
    const taskmodel::TAuditItemList &items = Report(report).AuditItems;
    for (int i = 1; i < items.Count(); ++i)
      checks.push_back(items.At(i)->audittag + "=" + items.At(i)->zz);
    return checks;
  }
  // The exchange files in the private temporary folder that hold the text.
  static std::vector<std::filesystem::path> TempFilesHolding(const std::string &text) {
    // Matches by content as well as by the audit prefix, because other files may lie in the same
    // folder.
    std::vector<std::filesystem::path> files;
    for (const auto &entry :
         std::filesystem::directory_iterator(fs::ToNative(fs::PrivateTempDir())))
      if (entry.is_regular_file() && entry.path().filename().string().starts_with("audit") &&
          testsupport::ReadFileBytes(entry.path()).find(text) != std::string::npos)
        files.push_back(entry.path());
    return files;
  }
  std::unique_ptr<calc::TTaskAudit> audit;
};

TEST_F(AuditTaskExchangeTest, ExportedChecksComeBackIntoTheTask) {
  task->TaskCaption = "月报";
  // The head's id joins the guid and both version numbers: {G}, 2 and 7 give {G}27, while
  // mainVersion stays 2.
  task->RegInfo.Guid = "{G}";
  task->RegInfo.MainVersion = "2";
  task->RegInfo.SecondVersion = "7";
  task->Options().AuditHash = "H1";
  task->Options().AuditTagPreSet = "SH,JC";
  SetChecks("LRB", {"11A2>0\t\tSH00000001\t正数", "11B2>=0\t\tJC00000002\t非负"});
  // QQ9 is there to make this formula fail to compile on import; the export writes it all the
  // same.
  SetChecks("ZCB", {"11A2+QQ9>0\t\tSH00000003\t合计"});
  Report("LRB").auditTagPreSet = "SH,JC";
  Report("ZCB").auditTagPreSet = "SH";
  EXPECT_EQ(calc::ProposedAuditFileName(*task), "月报的审核公式.txt");

  const std::string file = fs::FromNative(dir.file("checks.txt"));
  calc::ExportTaskAuditFormulas(*task, file, "", false);
  const std::string text = testsupport::ReadFileBytes(dir.file("checks.txt"));
  EXPECT_TRUE(text.starts_with("<head>\r\n\tid={G}27\r\n\tcaption=月报\r\n\tguid={G}\r\n"
                               "\tmainVersion=2\r\n\tauditHash=H1\r\n</head>\r\n"))
      << text;
  EXPECT_NE(text.find("<rpt name=ZCB>\r\n"), std::string::npos);

  // Back in: a check the report lacks replaces the one of its tag; one that
  // does not compile is listed; the filter keeps the other letters out.
  SetChecks("LRB", {"11A2>5\t\tSH00000001\t旧"});
  SetChecks("ZCB", {});
  rtl::TStringList rejected;
  // The filter SH lets SH00000001 and SH00000003 in and keeps JC00000002 out, so LRB ends with one
  // check although two were exported.
  calc::ImportTaskAuditFormulas(*task, *audit, file, "SH", &rejected, true);
  EXPECT_EQ(Checks("LRB"), std::vector<std::string>{"SH00000001=A2>0"});
  // A rejected formula is still stored in the report; the list just names it.
  EXPECT_EQ(Checks("ZCB"), std::vector<std::string>{"SH00000003=A2+QQ9>0"});
  ASSERT_EQ(rejected.Count(), 1);
  EXPECT_TRUE(rejected[0].starts_with("ZCB\t")) << rejected[0];
  EXPECT_TRUE(rejected[0].ends_with("\tSH00000003\tA2+QQ9>0")) << rejected[0];

  std::vector<std::string> told;
  // A missing file raises nothing but is reported once through the callback, and no list for
  // rejected checks is needed.
  calc::ImportTaskAuditFormulas(*task, *audit, fs::FromNative(dir.file("none.txt")), "", nullptr,
                                false, [&](const std::string &m) { told.push_back(m); });
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].starts_with("文件")) << told[0];
}

TEST_F(AuditTaskExchangeTest, OwnChecksSurviveTheReplacementOfAllChecks) {
  // JC marks the checks that are the task's own, so the SH check of LRB belongs to the parent.
  task->Options().AuditTagPre = "JC";
  task->Options().AuditTagPreSet = "SH,JC";
  Report("LRB").auditTagPreSet = "SH,JC";
  SetChecks("LRB", {"11A2>0\t\tSH00000001\t父", "11B2>=0\t\tJC00000002\t自己"});
  std::vector<std::filesystem::path> kept;
  calc::KeepOwnAuditFormulas(
      *task, *audit,
      [&] {
        // Has to look from inside the callback, because the file with the kept checks exists only
        // while the replacement runs.
        kept = TempFilesHolding("JC00000002");
        // The parent's checks take every check's place.
        taskmodel::ClearAllAudits(calc::AuditedDataReports(*task));
        SetChecks("LRB", {"11A2>1\t\tSH00000001\t父新"});
      },
      nullptr);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(kept[0]));
  // The SH check has the parent's new formula A2>1, not the old A2>0, and the own JC check follows
  // it.
  EXPECT_EQ(Checks("LRB"), (std::vector<std::string>{"SH00000001=A2>1", "JC00000002=B2>=0"}));

  // A task without checks of its own letters writes nothing to read back.
  task->Options().AuditTagPre = "KT";
  task->Options().AuditTagPreSet = "SH";
  Report("LRB").auditTagPreSet = "SH";
  // The callback empties LRB, and with KT as the own letters neither the SH nor the JC check may
  // come back.
  calc::KeepOwnAuditFormulas(
      *task, *audit, [&] { SetChecks("LRB", {}); }, nullptr);
  EXPECT_TRUE(Checks("LRB").empty());
}

} // namespace
