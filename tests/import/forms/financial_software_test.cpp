// The financial-software interface: its rule syntax, amounts scaled to the
// report's unit, and both commands from the main window, where a fault in
// any rule or figure leaves every cell as it was.
#include "import/financial_software.h"

#include <QFileDialog>
#include <QPlainTextEdit>

#include <fstream>

#include <gtest/gtest.h>

#include "import/forms/cwsjk_value_set_form.h"
#include "import/forms/import_commands.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"

namespace importtest {

namespace {

// The check returns an empty string for good rules and otherwise a message with the number of the
// faulty line, counted from 1. The bad rule is put second here, so the message must say 2 and not
// merely report a fault.
TEST(FinancialSoftwareTest, RulesNeedBracketsOnBothSidesOfTheirEqualSign) {
  EXPECT_EQ(import::CheckCwsjkSettings({}), import::CwsjkEmptyText);
  // Blank lines between rules are allowed, and the report before "->" may be left out.
  EXPECT_EQ(import::CheckCwsjkSettings({"[B0->A1]=[101.111]", "  ", "[A1]=[x]"}), "");
  // In turn: blanks around the equal sign, no right side, no brackets on the left, and a stray
  // bracket inside either half.
  for (const char *bad : {"[A1] = [101]", "[A1]", "A1=[101]", "[A[1]=[101]", "[A1]=[10]1]"})
    EXPECT_EQ(import::CheckCwsjkSettings({"[A2]=[1]", bad}),
              "第2语法有误\r\n正确的语法为[B0->A1]=[101.111]的形式!")
        << bad;
}

TEST(FinancialSoftwareTest, AmountsMoveFromTheMoneyUnitToTheReportsScale) {
  struct Case {
    const char *value, *unit, *scale, *result;
  };
  // The result is the value times the money unit, divided by the report's scale: -1.5 in hundreds
  // is -150, which is -0.15 in thousands. A missing unit counts as 1. A blank value stays blank
  // and does not become 0.
  const Case cases[] = {
      {"123456", "", "10000", "12.3456"}, {"123456", "1", "1", "123456"},
      {"3", "10000", "1", "30000"},       {" ", "1", "1", ""},
      {"-1.5", "100", "1000", "-0.15"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(import::ScaleValue(c.value, c.unit, c.scale), c.result) << c.value;
  // A figure that is no number is refused, never stored as 0; a money
  // unit is a power of ten of bounded length.
  for (const auto &[value, unit] : std::vector<std::pair<const char *, const char *>>{
           {"12a", "1"}, {"1", "12"}, {"1", "1000000000000000000000"}, {"1", "x"}})
    EXPECT_THROW(import::ScaleValue(value, unit, "1"), rtl::Exception) << value << " " << unit;
}

class CwsjkCommandFixture : public runtime::testing::TCommandFixture {
protected:
  static void SetUpTestSuite() {
    runtime::testing::TCommandFixture::SetUpTestSuite();
    import::InstallImportCommands();
  }
  void WriteText(const std::string &path, const std::string &text) {
    // Binary mode keeps the line ends as given, and the stream is closed at the end of the
    // statement, so the file is complete before a command reads it.
    std::ofstream(fs::ToNative(path), std::ios::binary) << text;
  }
  std::string Rules() {
    return Task().Paths().ResourcePath() + "\\" + import::CwsjkSettingsFileName;
  }
  testsupport::TScriptedDialogs::Answer ChooseFile(const std::string &path) {
    return [path](QDialog &dialog) {
      auto &chooser = dynamic_cast<QFileDialog &>(dialog);
      chooser.selectFile(QString::fromUtf8(fs::ToNative(path).c_str()));
      // The qualified call runs QDialog's accept and passes over QFileDialog's own, which checks
      // the chosen name first.
      chooser.QDialog::accept();
    };
  }
  // The interface serves SDMS tasks, at a base unit.
  void SetUp() override {
    // The base comes first, because the task and the move to a firm both depend on what it sets
    // up. The tag has to be in place before a command is triggered.
    runtime::testing::TCommandFixture::SetUp();
    Task().Options().TaskTag = "SDZD";
    GoToFirm();
  }
  static testsupport::TScriptedDialogs::Answer Dismiss() {
    return [](QDialog &box) { box.accept(); };
  }
};

TEST_F(CwsjkCommandFixture, FiguresReachTheCellsScaledOrNoneDoes) {
  // The balance sheet counts in 万元: its amount-unit cell says so.
  taskmodel::TReport &balance = *taskmodel::FileReportOf(Task(), "ZCFZB");
  // Names the cell that states the amount unit. The text goes into the cell that A2 is linked to,
  // not into A2 directly.
  balance.AdjustDatahead = "A2";
  balance.CellByRef("A2")->LinkedMaincell()->Text = "单位：万元";
  // The rule for B3 stands before the one for B2, and the figure for B3 is the one that will be
  // bad. If a bad figure were just skipped, B2 would still be filled.
  WriteText(Rules(), "[ZCFZB->B3]=[102]\r\n\r\n[ZCFZB->B2]=[101.111]\r\n");
  const std::string before = Value("ZCFZB", "B2");
  const std::string data = fs::FromNative(dir.file("cw.ini"));

  // One bad figure: nothing is stored.
  WriteText(data, "[101.111]\r\nValue=123456\r\n[102]\r\nValue=12a\r\nMoneyUnit=10000\r\n");
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(ChooseFile(data)).Then(Dismiss());
    Act("aimportCWsoft").trigger();
    ASSERT_EQ(dialogs.texts.size(), 2u);
    // The message names both the section of the data file and the cell, so the clerk can find the
    // figure.
    EXPECT_TRUE(dialogs.texts[1].contains(QStringLiteral("[102] -> ZCFZB->B3")));
  }
  EXPECT_EQ(Value("ZCFZB", "B2"), before);

  // The first figure has no money unit: 123456 / 10000 gives 12.3456. The second is already in ten
  // thousands: 5 * 10000 / 10000 stays 5.
  WriteText(data, "[101.111]\r\nValue=123456\r\n[102]\r\nValue=5\r\nMoneyUnit=10000\r\n");
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(ChooseFile(data));
    Act("aimportCWsoft").trigger();
  }
  EXPECT_EQ(Value("ZCFZB", "B2"), "12.3456");
  EXPECT_EQ(Value("ZCFZB", "B3"), "5");
}

TEST_F(CwsjkCommandFixture, RulesNamingNoDataCellOrSectionAreRefused) {
  const std::string data = fs::FromNative(dir.file("cw.ini"));
  WriteText(data, "[1]\r\nValue=7\r\n");
  struct Case {
    const char *rule, *message;
  };
  // Each rule has a single fault. The first two name a section that exists but a fixed or missing
  // cell; the third names a good cell, but the data file has only section 1.
  const Case cases[] = {
      {"[ZCFZB->A2]=[1]", "ZCFZB->A2是固定表元！"},
      {"[ZCFZB->Q99]=[1]", "表元ZCFZB->Q99不存在！"},
      {"[ZCFZB->B2]=[2]", "2的数据不存在！"},
  };
  for (const Case &c : cases) {
    // The rules file is replaced for each case, and the command reads it anew when it is
    // triggered.
    WriteText(Rules(), std::string(c.rule) + "\r\n");
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(ChooseFile(data)).Then(Dismiss());
    Act("aimportCWsoft").trigger();
    ASSERT_EQ(dialogs.texts.size(), 2u) << c.rule;
    EXPECT_EQ(dialogs.texts[1], gbk::ToQString(c.message));
  }
}

TEST_F(CwsjkCommandFixture, TheParameterDialogWritesOnlyCheckedLines) {
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([&](QDialog &dialog) {
        auto &form = dynamic_cast<import::TCWSJKValueSet &>(dialog);
        form.Memo()->setPlainText(QStringLiteral("[ZCFZB->B2] = [101]"));
        // The refusal is answered by the first Dismiss and the dialog stays open, so the same form
        // can be corrected below.
        form.Confirm(); // refused: blanks around "="
        EXPECT_FALSE(fs::FileExists(Rules()));
        form.Memo()->setPlainText(QStringLiteral("[ZCFZB->B2]=[101]"));
        // Checking only reports; its message takes the second Dismiss. The Confirm after it writes
        // the file and closes without a message, which is why three texts are expected in all.
        form.CheckSyntax();
        EXPECT_TRUE(testsupport::SavePicture(form, "TCWSJKValueSet"));
        form.Confirm();
      })
      .Then(Dismiss())
      .Then(Dismiss());
  Act("aOtherSoftOption").trigger();
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_TRUE(dialogs.texts[1].contains(gbk::ToQString("第1语法有误")));
  EXPECT_EQ(dialogs.texts[2], gbk::ToQString(import::CwsjkSyntaxOkText));
  // No line end follows the last rule.
  EXPECT_EQ(fs::ReadFile(Rules()).value_or(""), "[ZCFZB->B2]=[101]");

  // Without a parameter file the data command asks for one first.
  fs::DeleteFile(Rules());
  testsupport::TScriptedDialogs again;
  // The message is followed by the parameter dialog. Rejecting that ends the command, so no file
  // chooser opens and two dialogs are all there is.
  again.Then(Dismiss()).Then([](QDialog &dialog) { dialog.reject(); });
  Act("aimportCWsoft").trigger();
  ASSERT_EQ(again.texts.size(), 2u);
  EXPECT_EQ(again.texts[0], gbk::ToQString(import::CwsjkMissingText));
}

} // namespace

} // namespace importtest
