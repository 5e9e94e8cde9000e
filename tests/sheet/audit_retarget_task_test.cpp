// Moving a task's checks into another task by cell identity, and the
// window that lists the checks that do not compile afterwards.
#include "sheet/model/audits/audit_move.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "platform/gbk/qstring_codec.h"
#include "taskmodel/audits/report_audit.h"
#include "taskmodel/report_files/report_audits.h"
#include "sheet/audits/form_invalid_audit.h"
#include "sheet/model/audits/audit_retarget.h"
#include "tests/calc/calc_task_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace {

// A second task made from the same files.
class RetargetTargetTask : public calctest::CalcTaskFixture {
public:
  // Google Test leaves TestBody pure virtual, so this empty override lets the fixture be created
  // as an ordinary member. The framework does not run SetUp or TearDown on such a member, just its
  // constructor and destructor.
  void TestBody() override {}
  using CalcTaskFixture::calc;
  using CalcTaskFixture::Cell;
  using CalcTaskFixture::Report;
};

// Flattens each check to "tag expression | note", so that a whole list compares in one assertion.
std::vector<std::string> CheckLines(taskmodel::TReport &report) {
  std::vector<std::string> lines;
  // Starts at 1 because item 0 is the built-in check, which SetChecks does not supply.
  for (int i = 1; i < report.AuditItems.Count(); ++i) {
    const taskmodel::TAuditItem &item = *report.AuditItems.At(i);
    lines.push_back(item.audittag + " " + item.zz + " | " + item.note);
  }
  return lines;
}

// A definition line holds two leading characters and the expression, an empty field, the tag and
// the note, parted by tabs.
void SetChecks(taskmodel::TReport &report, const std::vector<std::string> &checks) {
  rtl::TStringList lines;
  for (const std::string &check : checks)
    lines.Add(check);
  taskmodel::RebuildAuditItems(report, lines);
}

class AuditRetargetTask : public calctest::CalcTaskFixture {
protected:
  AuditRetargetTask() {
    // Tags SH000001 and SH000005 also exist in the target, so the move has to settle both
    // collisions.
    SetChecks(Report("LRB"), {
                                 "11A2+B2>=C2\t\tSH000001\tsum %B2% short",
                                 "11@-1B2>0\t\tSH000002\tB2 fell",
                                 "11ZCB->A2>0\t\tSH000003\tassets",
                                 "11A2+D2>=B2\t\tSH000004\tD2 part",
                                 "11D2>0\t\tSH000005\tD2 alone",
                                 "10NOFUNC(A2)>0\t\tSH000006\tbroken",
                             });
    SetChecks(target.Report("LRB"),
              {"11A2>1\t\tSH000005\ttarget's own", "11B2>1\t\tSH000001\treplaced"});
  }
  // The target's LRB redesigned: the cell of id 2 is C2 now, of id 3 D2,
  // id 4 is gone and B2 holds integers; in ZCB id 1 moved from A2 to B2.
  void RedesignTarget() {
    // Id 20 matches no cell of the source, so no moved reference can land on B2 any more.
    target.Cell("LRB", "B2").Id = 20;
    target.Cell("LRB", "C2").Id = 2;
    // D2 held id 4 until now; taking id 3 is what leaves id 4 without a cell.
    target.Cell("LRB", "D2").Id = 3;
    target.Cell("LRB", "B2").DataType = taskmodel::dtInteger;
    target.Cell("ZCB", "A2").Id = 100;
    target.Cell("ZCB", "B2").Id = 1;
  }
  RetargetTargetTask target;
};

TEST_F(AuditRetargetTask, ReferencesFollowCellIdsIntoARedesignedTask) {
  RedesignTarget();
  std::string invalid;
  EXPECT_FALSE(sheet::model::RetargetAudits(calc, target.calc, invalid));
  // In A2+B2>=C2, ids 1, 2 and 3 now belong to A2, C2 and D2, giving A2+C2>=D2. In A2+D2>=B2 the
  // lost D2 goes together with its plus sign, leaving A2>=C2. A note follows between percent
  // signs, while the bare "B2 fell" stays.
  EXPECT_EQ(CheckLines(target.Report("LRB")),
            (std::vector<std::string>{
                "SH000005 A2>1 | target's own", // the moved check came out empty
                "SH000001 A2+C2>=D2 | sum %C2% short",
                "SH000002 @-1C2>0 | B2 fell",
                "SH000003 ZCB->B2>0 | assets",
                "SH000004 A2>=C2 | D2 part",
                "SH000006 NOFUNC(A2)>0 | broken",
            }));
  EXPECT_EQ(invalid, "LRB()\t1\tSH000006\tNOFUNC(A2)>0");
  EXPECT_TRUE(target.Report("LRB").DefinitionChanged);
  EXPECT_EQ(target.Report("LRB").AuditItems.At(0)->audittag, taskmodel::BuiltinAuditId)
      << "the built-in check stays at the head";
  EXPECT_EQ(CheckLines(Report("LRB")).size(), 6u) << "the source is only read";
}

TEST_F(AuditRetargetTask, TheSameStructureCopiesEveryCheckUnchanged) {
  // The old text shows that the call clears the output even when it has nothing to report.
  std::string invalid = "stale";
  // Succeeds although SH000006 still calls NOFUNC: a copy between equal structures does not report
  // it.
  EXPECT_TRUE(sheet::model::RetargetAudits(calc, target.calc, invalid));
  // The target began with SH000005 before SH000001, so equality also proves that replaced checks
  // take the source's order, not their old places.
  EXPECT_EQ(CheckLines(target.Report("LRB")), CheckLines(Report("LRB")));
  EXPECT_EQ(invalid, "");
  EXPECT_FALSE(sheet::model::RetargetAudits(nullptr, target.calc, invalid));
}

TEST(InvalidAuditsWindow, ListsSavesAndIgnoresOnlyWhenConfirmed) {
  testsupport::EnsureApplication("sheet_tests");
  testsupport::TempDir dir;
  const std::string text = "LRB(利润表)\t1\tSH000006\tNOFUNC(A2)>0\r\nZCB()\t0\tSH000007\tA2>";
  sheet::TFormInvalidAudit window(text);
  // The memo gives back plain line feeds where the text had CR LF.
  EXPECT_EQ(gbk::FromQString(window.Memo()->toPlainText()),
            std::string(sheet::model::InvalidAuditsHeader) +
                "\nLRB(利润表)\t1\tSH000006\tNOFUNC(A2)>0\nZCB()\t0\tSH000007\tA2>");
  EXPECT_TRUE(testsupport::SavePicture(window, "invalid_audits"));

  std::string proposed;
  window.ChooseSaveFile = [&](const std::string &p) {
    proposed = p;
    return dir.file("invalid.txt");
  };
  window.SaveAs();
  EXPECT_EQ(proposed, sheet::InvalidAuditsFileName);
  // The file, unlike the memo, has CR LF after the header, between the checks and at the end.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("invalid.txt")),
            std::string(sheet::model::InvalidAuditsHeader) + "\r\n" + text + "\r\n");

  std::vector<std::string> asked;
  bool answer = false;
  window.AskYesNo = [&](const std::string &q) {
    asked.push_back(q);
    return answer;
  };
  // A new QDialog already reports Rejected, which is 0, so -1 is set to tell a refused close from
  // a finished one.
  window.setResult(-1);
  window.reject();
  EXPECT_EQ(window.result(), -1) << "No keeps the window";
  answer = true;
  window.reject();
  EXPECT_EQ(window.result(), QDialog::Rejected);
  EXPECT_EQ(asked, std::vector<std::string>(2, sheet::IgnoreInvalidAuditsQuestion));

  testsupport::TScriptedDialogs dialogs;
  // The answer is queued first because ShowInvalidAudits does not return until its dialog is
  // closed.
  dialogs.Then([](QDialog &d) { d.accept(); });
  EXPECT_TRUE(sheet::ShowInvalidAudits(text)) << "到设计系统";
}

} // namespace
