// Saved rounding-balance results: the report file's form, and saving and
// loading through the main window, per unit.
#include "totals/balance_saved.h"

#include <gtest/gtest.h>

#include <QRadioButton>

#include "common/files/file_texts.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/fs/files.h"
#include "taskmodel/context/task_context.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"
#include "totals/balance_option_form.h"
#include "totals/totals_commands.h"

namespace {

// Lays the value out low byte first whatever the machine's own byte order, so 70000 (hex 11170)
// gives 70 11 01 00. The cast to unsigned keeps the shift of a negative value plain: -2 gives FE
// FF FF FF.
std::string Int32Bytes(std::int32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF));
  return bytes;
}

// The size goes in front and no terminator follows, so an empty text is four zero bytes.
std::string Counted(const std::string &text) {
  return Int32Bytes(static_cast<std::int32_t>(text.size())) + text;
}

TEST(BalanceDataFile, ReadsCountedTextsAndRefusesWhatItCannotTrust) {
  // Both leading texts are counted; after them each cell is a four-byte identifier and a counted
  // text, up to the end of the bytes.
  const std::string head = Counted(totals::BalanceDataSignature) + Counted("HASH");
  // Each refused case breaks one rule alone. The 70000 bytes are all there, so it is the limit
  // that refuses them, while the count of 9 is small enough but has only two bytes behind it.
  const struct {
    const char *title;
    std::string bytes;
    bool usable;
    // Compared only for usable content; the 0 of a refused case is a filler.
    std::size_t cells;
  } cases[] = {
      {"cells to the end", head + Int32Bytes(7) + Counted("12.35") + Int32Bytes(-2) + Counted(""),
       true, 2},
      {"a file that ends before a count reads an empty text", Counted(totals::BalanceDataSignature),
       true, 0},
      {"a negative count has no bytes", head + Int32Bytes(3) + Int32Bytes(-5), true, 1},
      {"another signature", Counted("{00000000-0000-0000-0000-000000000000}") + Counted("HASH"),
       false, 0},
      {"a count above 65535", head + Int32Bytes(1) + Int32Bytes(70000) + std::string(70000, 'x'),
       false, 0},
      {"a count beyond the end", head + Int32Bytes(1) + Int32Bytes(9) + "12", false, 0},
      {"an identifier cut short", head + Int32Bytes(1) + Counted("1") + "\x01\x02", false, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.title);
    const totals::TBalanceDataContent content = totals::ParseBalanceData(c.bytes);
    EXPECT_EQ(content.Usable, c.usable);
    if (c.usable) {
      EXPECT_EQ(content.Cells.size(), c.cells);
    }
  }
  const totals::TBalanceDataContent first =
      totals::ParseBalanceData(head + Int32Bytes(7) + Counted("12.35"));
  EXPECT_EQ(first.Structure, "HASH");
  EXPECT_EQ(first.Cells.at(0), (std::pair<std::int32_t, std::string>{7, "12.35"}));
}

// The demo task with an analysis table FX1 whose values the balance keeps
// in files of their own.
class BalanceSavedTest : public runtime::testing::TCommandFixture {
protected:
  // Hides the base's static function of the same name, so the base's must be called here by hand.
  static void SetUpTestSuite() {
    runtime::testing::TCommandFixture::SetUpTestSuite();
    totals::InstallTotalsCommands();
  }
  void SetUp() override {
    // The report has to be in the demo description before the base SetUp runs, because the lines
    // after it already look FX1 up in the task.
    demo.reports.push_back({"FX1",
                            "分析表",
                            taskmodel::rkFormatCalc,
                            {{"合计", taskmodel::dtNumeric, 14, 2, "", ""}},
                            {}});
    TCommandFixture::SetUp();
    Task().AdjustRate = 10000;
    Task().ReservedDec = 2;
    // Keeps the first numeric cell; later ones are passed over because the pointer is then set.
    for (taskmodel::TDataCell *cell : taskmodel::FileReportOf(Task(), "FX1")->DataCells)
      if (cell->IsNumeric() && !analysis)
        analysis = cell;
    ASSERT_NE(analysis, nullptr);
  }
  // "舍位平衡", then "保存舍位平衡数据" (its notice answered), then out again.
  void BalanceAndSave(testsupport::TScriptedDialogs &dialogs) {
    // The action is a toggle: this trigger enters the balanced state and the last one leaves it.
    // No answer is queued for the choice between saved and new, so the unit must have no saved
    // result yet.
    Act("aBalance").trigger();
    ASSERT_NE(Task().Context().BalanceState, 0);
    // Queued before the trigger, since the notice is answered while the action is still running.
    dialogs.Then(runtime::testing::Press(QMessageBox::Ok));
    Act("aSaveBalanceData").trigger();
    EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), "保存成功！");
    Act("aBalance").trigger();
  }
  void GoTo(const samples::builder::BuiltUnit &unit) {
    ASSERT_TRUE(form.Session().LocateUnit(Task().Context().CurrentBbq, unit.code, unit.btype));
  }
  // "舍位平衡" on a unit with a saved result: the saved one is chosen.
  void BalanceFromSaved(testsupport::TScriptedDialogs &dialogs, bool picture = false,
                        testsupport::TScriptedDialogs::Answer then = nullptr) {
    // A different dialog appearing here makes the reference cast throw, which fails the test. The
    // balanced state stays on afterwards, and the caller triggers the action again to leave it.
    dialogs.Then([picture](QDialog &dialog) {
      auto &choice = dynamic_cast<totals::TfmBalanceOpt &>(dialog);
      EXPECT_TRUE(choice.rbLoad->isChecked());
      if (picture) {
        EXPECT_TRUE(testsupport::SavePicture(choice, "TfmBalanceOpt"));
      }
      choice.accept();
    });
    if (then)
      dialogs.Then(then);
    Act("aBalance").trigger();
  }
  std::string Adjusted(taskmodel::TDataCell &cell) { return cell.Extras().AdjustValue; }

  taskmodel::TDataCell *analysis = nullptr;
};

TEST_F(BalanceSavedTest, SavingOneUnitNeverChangesWhatAnotherLoads) {
  testsupport::TScriptedDialogs dialogs;
  const samples::builder::BuiltUnit office = demo.units[0], firm = demo.units[1];
  taskmodel::TDataCell &money =
      *taskmodel::FileReportOf(Task(), "ZCFZB")->CellByRef("B2")->LinkedMaincell()->DataCell();

  // 123456.78 / 10000 = 12.345678, which is 12.35 at two decimals.
  analysis->SetValue("123456.78");
  Act("aBalance").trigger();
  EXPECT_EQ(Adjusted(*analysis), "12.35");
  const std::string officeMoney = Adjusted(money);
  ASSERT_FALSE(officeMoney.empty());
  // Leaves the balanced state, as BalanceAndSave starts by entering it.
  Act("aBalance").trigger();
  BalanceAndSave(dialogs);

  GoTo(firm);
  // Balances to 98.77, so a result shared between the units would show at the office as something
  // other than 12.35.
  analysis->SetValue("987654.32");
  BalanceAndSave(dialogs);

  GoTo(office);
  // Balanced anew this would give 0, so 12.35 below can only come from the saved result.
  analysis->SetValue("1");
  BalanceFromSaved(dialogs, true);
  EXPECT_EQ(Adjusted(*analysis), "12.35");
  EXPECT_EQ(Adjusted(money), officeMoney);
  Act("aBalance").trigger();

  // A unit without a file of its own still reads the older per-period one.
  taskmodel::TReport &fx1 = *taskmodel::FileReportOf(Task(), "FX1");
  ASSERT_TRUE(fs::DeleteFile(totals::BalanceDataFile(Task(), fx1)));
  common::SaveFileText(Counted(totals::BalanceDataSignature) + Counted(fx1.StructureHash()) +
                           Int32Bytes(analysis->Id) + Counted("55.5") + Int32Bytes(12345) +
                           Counted("9"),
                       totals::PeriodBalanceDataFile(Task(), fx1));
  // The hash written matches the report's, so 55.5 is taken although the cell still holds 1; the
  // entry for 12345 does not disturb it.
  BalanceFromSaved(dialogs);
  EXPECT_EQ(Adjusted(*analysis), "55.5");
  Act("aBalance").trigger();

  // A file of another structure: "重新舍位" balances that report anew.
  common::SaveFileText(Counted(totals::BalanceDataSignature) + Counted("OTHER") +
                           Int32Bytes(analysis->Id) + Counted("66"),
                       totals::PeriodBalanceDataFile(Task(), fx1));
  // Filled by the second answer, which runs inside the call below.
  QString question;
  BalanceFromSaved(dialogs, false, [&question](QDialog &dialog) {
    auto &box = dynamic_cast<controls::TQuestionBox &>(dialog);
    question = box.MessageLabel()->text();
    box.Button(1)->click();
  });
  EXPECT_EQ(gbk::FromQString(question), std::string("FX1") + totals::StructureMismatchText);
  // The cell's own 1 / 10000 = 0.0001 rounds to 0, so neither the file's 66 nor the earlier 55.5
  // was used.
  EXPECT_EQ(Adjusted(*analysis), "0");
}

} // namespace
