// The windows of a batch audit's outcome, run offscreen: the result window
// in both orders, its saving and its printing (to PDF, read back with
// pdftotext), and the question asked at the end of a run.
#include "sheet/audits/audit_results_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>

#include "platform/gbk/qstring_codec.h"
#include "sheet/model/audits/audit_batch.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/run_command.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace {

// Fills the log twice over: plain lines for the order by unit, and failures with their unit for
// the order by formula. Each order reads its own collection, so both have to describe the same two
// units.
class AuditResultsView : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("sheet_tests");
    for (const char *line : {"###U2（甲厂）###", "LRB：A2 too low", "", "###U3（乙厂）###",
                             "LRB：A2 too low", "LRB：A2 too high", ""})
      log.AddLine(line);
    log.AddUnitFailure("LRB：A2 too low\r\nA2>B2", "U2", "甲厂");
    // This differs from the first failure in letter case only and must fall into the same group,
    // shown in the spelling that was added first.
    log.AddUnitFailure("lrb：a2 TOO LOW\r\nA2>B2", "U3", "乙厂");
    log.AddUnitFailure("LRB：A2 too high\r\nA2<100", "U3", "乙厂");
  }
  // Shows the log and gives what the window's memo held.
  std::string Show(bool formulaFirst, const std::string &picture = {}) {
    std::string memo;
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([&](QDialog &d) {
      auto &window = dynamic_cast<sheet::TfmViewAuditResult &>(d);
      memo = gbk::FromQString(window.Memo()->toPlainText());
      EXPECT_EQ(gbk::FromQString(window.Summary()->text()), "共有2套报表没有通过审核!");
      if (!picture.empty()) {
        EXPECT_TRUE(testsupport::SavePicture(window, picture));
      }
    });
    sheet::ShowMultiUnitResults(log, sheet::FailedUnitsSummary(2), formulaFirst, "");
    return memo;
  }
  sheet::model::TMultiUnitResults log;
  testsupport::TempDir dir;
};

TEST_F(AuditResultsView, FormulaFirstGroupsUnitsAndLeavesTheUnitLinesForLater) {
  const std::string heading = sheet::model::UnitsByFormulaHeading;
  // "too high" leads although it was added last, and U3 appears under both formulas because it
  // failed both.
  EXPECT_EQ(Show(true, "audit_results_by_formula"),
            "LRB：A2 too high\nA2<100\n" + heading + "\n\tU3（乙厂）\n\n" +
                "LRB：A2 too low\nA2>B2\n" + heading + "\n\tU2（甲厂）\n\tU3（乙厂）\n");
  EXPECT_EQ(Show(true), "") << "the per-formula collection was emptied";
  // Showing the order by formula twice has not touched the unit lines. The log's final empty line
  // accounts for the newline at the end.
  EXPECT_EQ(Show(false, "audit_results_by_unit"),
            "###U2（甲厂）###\nLRB：A2 too low\n\n###U3（乙厂）###\nLRB：A2 too low\n"
            "LRB：A2 too high\n");
  EXPECT_EQ(Show(false), "");
}

TEST_F(AuditResultsView, SavingReplacesUnlessTheUserAsksToAppend) {
  // In the first row the user would append, but with no file there is nothing to ask about and the
  // lines are simply written, each ending in CR LF.
  struct Case {
    bool exists, append;
    std::string saved;
  } cases[] = {
      {false, true, "a\r\nb\r\n"},
      {true, false, "a\r\nb\r\n"},
      {true, true, "old\r\na\r\nb\r\n"},
  };
  for (const Case &c : cases) {
    const std::string path = dir.file("result.txt");
    // All rows share one path, so the file that the previous row saved has to go before this row
    // sets up its own start.
    std::filesystem::remove(path);
    if (c.exists)
      testsupport::WriteFileBytes(path, "old\r\n");
    sheet::TfmViewAuditResult window("", {"a", "b"}, "D:\\审核\\多户审核结果.txt");
    std::string proposed;
    int asked = 0;
    // The callbacks stand in for the file dialog and the question. The proposed name is the one
    // given to the constructor, while the returned path decides where the lines go.
    window.ChooseSaveFile = [&](const std::string &p) {
      proposed = p;
      return path;
    };
    window.AskAppend = [&] {
      ++asked;
      return c.append;
    };
    window.SaveResults();
    EXPECT_EQ(proposed, "D:\\审核\\多户审核结果.txt");
    EXPECT_EQ(asked, c.exists ? 1 : 0) << "only an existing file raises the question";
    EXPECT_EQ(testsupport::ReadFileBytes(path), c.saved) << c.exists << c.append;
  }
}

TEST_F(AuditResultsView, PrintingPutsEveryLineOnThePagesInOrder) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 150; ++i)
    lines.push_back("line " + std::to_string(i) + (i == 7 ? std::string(400, 'x') : ""));
  lines.push_back("LRB：A2 too low\r\nA2>B2");
  sheet::TfmViewAuditResult window("", lines, "");
  const std::string pdf = dir.file("result.pdf");
  window.ChoosePrinter = [&](QPrinter &printer) {
    // Printing to a PDF file needs no printer and leaves something that can be read back;
    // pdftotext must be installed for that.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    return true;
  };
  window.PrintResults();
  const std::string text = testsupport::RunCommandOutput("pdftotext '" + pdf + "' -");
  // pdftotext ends each page with a form feed, so counting them gives the number of pages.
  const std::size_t pages = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\f'));
  EXPECT_GE(pages, 3u) << "150 lines do not fit on one page";
  std::size_t at = 0;
  for (const char *expected : {"line 1\n", "line 6\n", "line 8\n", "line 150\n", "A2>B2"}) {
    const std::size_t found = text.find(expected, at);
    ASSERT_NE(found, std::string::npos) << expected;
    at = found;
  }
  EXPECT_NE(text.find("xxxxxxxxxx"), std::string::npos) << "a long line is wrapped, not dropped";

  // Cancelling the printer choice prints nothing.
  std::filesystem::remove(pdf);
  window.ChoosePrinter = [](QPrinter &) { return false; };
  window.PrintResults();
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(AuditResultsView, TheQuestionOffersTheFormulaOrderOnlyWhenViewing) {
  sheet::TfmAuditResult dialog(3, {});
  // A child widget reports isVisible only when its window is shown too, so the checks below need
  // this call.
  dialog.show();
  EXPECT_TRUE(dialog.ItemFirstBox()->isVisible());
  dialog.ViewNowBox()->setChecked(false);
  EXPECT_FALSE(dialog.ItemFirstBox()->isVisible());
  // Viewing is ticked again before the picture and the reading of Use, which is expected to return
  // all three choices as true.
  dialog.ViewNowBox()->setChecked(true);
  dialog.ItemFirstBox()->setChecked(true);
  dialog.ListUnitsBox()->setChecked(true);
  EXPECT_TRUE(testsupport::SavePicture(dialog, "audit_results_question"));
  const sheet::TAuditResultUse use = dialog.Use();
  EXPECT_TRUE(use.ListFailedUnits && use.ViewNow && use.ItemFirst);

  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &d) {
        auto &q = dynamic_cast<sheet::TfmAuditResult &>(d);
        EXPECT_NE(d.findChild<QLabel *>()->text().indexOf(QStringLiteral("共有3套报表")), -1);
        q.ItemFirstBox()->setChecked(true);
        d.accept();
      })
      .Then([](QDialog &d) { d.reject(); });
  sheet::TAuditResultUse chosen;
  EXPECT_TRUE(sheet::AskAuditResultUse(3, chosen));
  EXPECT_TRUE(chosen.ItemFirst);
  // Reset after the accepted round, so that the cancelled call starts from a known value and must
  // return false without writing to it.
  chosen.ItemFirst = false;
  EXPECT_FALSE(sheet::AskAuditResultUse(3, chosen));
  EXPECT_FALSE(chosen.ItemFirst) << "cancelling keeps the choice as it was";
}

} // namespace
