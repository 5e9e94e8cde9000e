// Saved rounding-balance results: the report file's form, and saving and
// loading through the main window, per unit.
#include "totals/balance/balance_saved.h"

#include <gtest/gtest.h>

#include <QRadioButton>

#include <filesystem>

#include "common/files/file_texts.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/number_text.h"
#include "runtime/commands/sheet_commands.h"
#include "sheet/model/grids/rp_db_grid.h"
#include "sheet/windows/rp_db_grid_view.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/units/unit_records.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"
#include "totals/forms/balance_option_form.h"
#include "totals/forms/totals_commands.h"

namespace {

// The lowest byte comes first: 7 gives 07 00 00 00. The value is made unsigned before shifting, so
// a negative one keeps its two's complement bytes, and -2 gives FE FF FF FF.
std::string Int32Bytes(std::int32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF));
  return bytes;
}

// The count is in bytes, not characters, and no end mark follows the text. "12.35" is stored as 05
// 00 00 00 and its five bytes, an empty text as four zero bytes.
std::string Counted(const std::string &text) {
  return Int32Bytes(static_cast<std::int32_t>(text.size())) + text;
}

TEST(BalanceDataFile, ReadsCountedTextsAndRefusesWhatItCannotTrust) {
  // A file starts with two counted texts, the signature and the report's structure. After them
  // come the cells, each an identifier of four bytes and a counted value, up to the end of the
  // file; no number of cells is stored.
  const std::string head = Counted(totals::BalanceDataSignature) + Counted("HASH");
  // The refused cases break one rule at a time. A count of 70000 is refused although all its bytes
  // are there, and a count of 9 because only two bytes follow. A count of -5 is read as an empty
  // value, and its cell still counts.
  const struct {
    const char *title;
    std::string bytes;
    bool usable;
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
      {"a file cut after a cell's identifier",
       head + Int32Bytes(7) + Counted("12.35") + Int32Bytes(8), false, 0},
      {"a file cut inside a value's count", head + Int32Bytes(7) + "\x05\x00", false, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.title);
    const totals::TBalanceDataContent content = totals::ParseBalanceData(c.bytes);
    EXPECT_EQ(content.Usable, c.usable);
    // The number of cells has a meaning only for a usable file, so a refused one is checked for
    // the flag alone.
    if (c.usable) {
      EXPECT_EQ(content.Cells.size(), c.cells);
    }
  }
  const totals::TBalanceDataContent first =
      totals::ParseBalanceData(head + Int32Bytes(7) + Counted("12.35"));
  // The second counted text comes back as the structure, which loading compares with the report's
  // own.
  EXPECT_EQ(first.Structure, "HASH");
  EXPECT_EQ(first.Cells.at(0), (std::pair<std::int32_t, std::string>{7, "12.35"}));
}

// The demo task with an analysis table FX1 whose values the balance keeps
// in files of their own.
class BalanceSavedTest : public runtime::testing::TCommandFixture {
protected:
  // This static method hides the base class's, so it has to call that one itself. The totals
  // commands are installed once for the suite, before the first test's SetUp.
  static void SetUpTestSuite() {
    runtime::testing::TCommandFixture::SetUpTestSuite();
    totals::InstallTotalsCommands();
  }
  void SetUp() override {
    // The report must be added before the base set-up, which builds the task from the demo;
    // afterwards it would no longer get into the task.
    demo.reports.push_back({"FX1",
                            "分析表",
                            taskmodel::rkFormatCalc,
                            {{"合计", taskmodel::dtNumeric, 14, 2, "", ""}},
                            {}});
    TCommandFixture::SetUp();
    Task().AdjustRate = 10000;
    Task().ReservedDec = 2;
    // The first numeric cell is kept; the null start value of the member is what tells that none
    // was found yet.
    for (taskmodel::TDataCell *cell : taskmodel::FileReportOf(Task(), "FX1")->DataCells)
      if (cell->IsNumeric() && !analysis)
        analysis = cell;
    ASSERT_NE(analysis, nullptr);
  }
  // "舍位平衡", then "保存舍位平衡数据" (its notice answered), then out again.
  void BalanceAndSave(testsupport::TScriptedDialogs &dialogs) {
    // The unit must not have a saved result yet: one would bring up the choice between loading and
    // balancing anew, and no answer to it is queued here.
    Act("aBalance").trigger();
    ASSERT_NE(Task().Context().BalanceState, 0);
    // The notice opens while the save action runs, so its answer has to be waiting beforehand.
    dialogs.Then(runtime::testing::Press(QMessageBox::Ok));
    Act("aSaveBalanceData").trigger();
    EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), "保存成功！");
    // The second trigger leaves the balance state, so that the next one, on this or another unit,
    // starts a balance again.
    Act("aBalance").trigger();
  }
  // A failed assertion returns from this helper only; the test that called it goes on.
  void GoTo(const samples::builder::BuiltUnit &unit) {
    ASSERT_TRUE(form.Session().LocateUnit(Task().Context().CurrentBbq, unit.code, unit.btype));
  }
  // "舍位平衡" on a unit with a saved result: the saved one is chosen.
  void BalanceFromSaved(testsupport::TScriptedDialogs &dialogs, bool picture = false,
                        testsupport::TScriptedDialogs::Answer then = nullptr) {
    // The first answer is for the choice form. It is accepted as it opens, so the check that
    // loading is preselected is also what makes this path load. Any other dialog fails the cast.
    dialogs.Then([picture](QDialog &dialog) {
      auto &choice = dynamic_cast<totals::TfmBalanceOpt &>(dialog);
      EXPECT_TRUE(choice.rbLoad->isChecked());
      if (picture) {
        EXPECT_TRUE(testsupport::SavePicture(choice, "TfmBalanceOpt"));
      }
      choice.accept();
    });
    // A second answer is queued only if the caller expects a question after the choice, as for a
    // file of another structure.
    if (then)
      dialogs.Then(then);
    // The balance state stays on afterwards so that the caller can look at the result; the caller
    // has to trigger the action once more to leave it.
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

  // 123456.78 divided by 10000 is 12.345678, which rounds to 12.35.
  analysis->SetValue("123456.78");
  Act("aBalance").trigger();
  EXPECT_EQ(Adjusted(*analysis), "12.35");
  const std::string officeMoney = Adjusted(money);
  ASSERT_FALSE(officeMoney.empty());
  // This first balance is left without saving; it only shows what the office's texts should be.
  // BalanceAndSave then balances the same values again and saves them.
  Act("aBalance").trigger();
  BalanceAndSave(dialogs);

  GoTo(firm);
  // The firm gets a value of its own, 98.77 when balanced. If both units shared one file, the
  // office would read this back instead of 12.35.
  analysis->SetValue("987654.32");
  BalanceAndSave(dialogs);

  GoTo(office);
  // The office's value is changed after saving. A new balance would turn 1 yuan into 0, so 12.35
  // can only come from the saved file.
  analysis->SetValue("1");
  BalanceFromSaved(dialogs, true);
  EXPECT_EQ(Adjusted(*analysis), "12.35");
  EXPECT_EQ(Adjusted(money), officeMoney);
  Act("aBalance").trigger();

  // A unit without a file of its own still reads the older per-period one.
  taskmodel::TReport &fx1 = *taskmodel::FileReportOf(Task(), "FX1");
  // The office's own file has to go first, or it would be read in place of the older one.
  ASSERT_TRUE(fs::DeleteFile(totals::BalanceDataFile(Task(), fx1)));
  // The file is put together by hand with the report's true structure. Its 55.5 is already a
  // balanced amount and is shown as it stands, without another division. A second entry under the
  // identifier 12345 must not disturb the loading.
  common::SaveFileText(Counted(totals::BalanceDataSignature) + Counted(fx1.StructureHash()) +
                           Int32Bytes(analysis->Id) + Counted("55.5") + Int32Bytes(12345) +
                           Counted("9"),
                       totals::PeriodBalanceDataFile(Task(), fx1));
  BalanceFromSaved(dialogs);
  EXPECT_EQ(Adjusted(*analysis), "55.5");
  Act("aBalance").trigger();

  // A file of another structure: "重新舍位" balances that report anew.
  common::SaveFileText(Counted(totals::BalanceDataSignature) + Counted("OTHER") +
                           Int32Bytes(analysis->Id) + Counted("66"),
                       totals::PeriodBalanceDataFile(Task(), fx1));
  QString question;
  // Two dialogs come up here: the choice form, where loading is accepted, and then the question
  // about the structure, where button 1 asks for a new balance.
  BalanceFromSaved(dialogs, false, [&question](QDialog &dialog) {
    auto &box = dynamic_cast<controls::TQuestionBox &>(dialog);
    question = box.MessageLabel()->text();
    box.Button(1)->click();
  });
  EXPECT_EQ(gbk::FromQString(question), std::string("FX1") + totals::StructureMismatchText);
  // The file's 66 is not used. The analysis cell still holds 1 yuan, and 0.0001 rounds to 0.
  EXPECT_EQ(Adjusted(*analysis), "0");
}

// The demo's product list (CPMX) summed by the totals, its rows stored
// straight into the table and shown on its sheet.
class PlanarSavedTest : public BalanceSavedTest {
protected:
  // The base set-up opens the task, so the report can be looked up and marked only after it.
  void SetUp() override {
    BalanceSavedTest::SetUp();
    products = taskmodel::FileReportOf(Task(), "CPMX");
    products->IsAutoSum = true;
    for (taskmodel::TDataCell *cell : products->DataCells)
      cell->AutoSum = cell->IsNumeric();
  }
  // The unit's rows (name, amount, sales) and their total row, in place of
  // those it had.
  void StoreRows(const samples::builder::BuiltUnit &unit,
                 const std::vector<std::vector<std::string>> &rows) {
    taskmodel::TRpDataset &table = form.Session().Calc().Tables().TableOf(*products)->Table();
    taskmodel::TRpPositionScope keep(table);
    // Detail and total records of the unit both go. Otherwise a second call for the same unit
    // would leave its old rows beside the new ones, with two total records.
    for (long record :
         taskmodel::UnitRecordNumbers(table, Task().Context().CurrentBbq, unit.code, unit.btype,
                                      form.Session().Calc().Tables().Options().UnitCodeWidth))
      if (table.GotoRecNo(record))
        table.DeleteRecord();
    double sums[2] = {0, 0};
    // One lambda writes both kinds of record; only the ISHJ mark differs, "0" for a row and "1"
    // for the total.
    auto append = [&](const std::vector<std::string> &row, const char *total) {
      table.AppendStart(true);
      const std::pair<std::string, std::string> fields[] = {
          {"BBQ", Task().Context().CurrentBbq},
          {"USERID", unit.code},
          {"BTYPE", unit.btype},
          {"ISHJ", total},
          {"OPTION", "0"},
          {products->DataCellByRef("A3")->FieldName(), row[0]},
          {products->DataCellByRef("B3")->FieldName(), row[1]},
          {products->DataCellByRef("C3")->FieldName(), row[2]}};
      for (const auto &[field, text] : fields)
        table.SetFieldText(field, text);
      table.Post();
    };
    for (const auto &row : rows) {
      append(row, "0");
      sums[0] += rtl::StrToFloatDef(row[1], 0);
      sums[1] += rtl::StrToFloatDef(row[2], 0);
    }
    // The total has an empty name and the sums gathered above. For the rows 12346 and 12346 with
    // sales of 5000 and 15000 it holds 24692 and 20000.
    append({"", rtl::FloatToStr(sums[0]), rtl::FloatToStr(sums[1])}, "1");
  }
  // The amounts the product sheet shows, row by row.
  std::vector<std::string> ShownAmounts() {
    // The product sheet must be the current one, as the grid is taken from whatever sheet is open.
    // Column 1 is the amount, and text that is not a number shows up as -1.
    sheet::model::TRpDBGrid &grid = runtime::CurrentGridPane(Book())->Grid();
    std::vector<std::string> shown;
    for (int row = 0; row < grid.Dataview().Count(); ++row)
      shown.push_back(rtl::FloatToStr(rtl::StrToFloatDef(grid.GetCellText(row, 1), -1)));
    return shown;
  }

  taskmodel::TReport *products = nullptr;
};

// 1.2346 twice against a total of 2.4692 balance to 1.23 and 1.24; the
// result is saved per unit, and loaded as saved even when the stored rows
// have changed since.
TEST_F(PlanarSavedTest, SavedRowsArePerUnitAndLoadedAsSaved) {
  testsupport::TScriptedDialogs dialogs;
  const samples::builder::BuiltUnit firm = demo.units[1], other = demo.units[2];
  StoreRows(firm, {{"甲", "12346", "5000"}, {"乙", "12346", "15000"}});
  StoreRows(other, {{"丙", "33333", "44444"}});
  GoTo(firm);
  Show("CPMX");
  BalanceAndSave(dialogs);
  // The name belongs to the current unit, so it is asked for while the firm is still the current
  // one.
  const std::string firmFile = totals::BalanceDataFile(Task(), *products);
  // The variable-length report is saved as a table with records, unlike the analysis report with
  // its file of counted texts.
  EXPECT_EQ(firmFile.substr(firmFile.size() - 4), ".dbf");
  EXPECT_TRUE(fs::FileExists(firmFile));
  GoTo(other);
  BalanceAndSave(dialogs);

  // A changed row: a new balance would show 10 in the first row.
  StoreRows(firm, {{"甲", "99999", "5000"}, {"乙", "12346", "15000"}});

  // The stored rows now hold 99999, which is 9.9999 and would round to 10; seeing 1.23 and 1.24
  // shows that the saved rows were used.
  GoTo(firm);
  BalanceFromSaved(dialogs);
  EXPECT_EQ(ShownAmounts(), (std::vector<std::string>{"1.23", "1.24"}));
  EXPECT_TRUE(testsupport::SavePicture(*runtime::CurrentGridPane(Book()), "CPMX_saved_balance"));
  Act("aBalance").trigger();
  GoTo(other);
  // The other unit's result was saved after the firm's and is found untouched: 33333 gives 3.33.
  BalanceFromSaved(dialogs);
  EXPECT_EQ(ShownAmounts(), (std::vector<std::string>{"3.33"}));
  Act("aBalance").trigger();
}

// What "舍位平衡" shows from files other than the unit's own: the older
// per-period table is read for the unit's rows only, and a table of
// another structure is loaded or balanced anew as the clerk answers.
TEST_F(PlanarSavedTest, OlderAndForeignTablesAreReadOnlyForTheUnitsOwnRows) {
  testsupport::TScriptedDialogs dialogs;
  const samples::builder::BuiltUnit firm = demo.units[1], other = demo.units[2];
  StoreRows(firm, {{"甲", "12346", "5000"}, {"乙", "12346", "15000"}});
  StoreRows(other, {{"丙", "33333", "44444"}});
  GoTo(other);
  Show("CPMX");
  BalanceAndSave(dialogs);
  // This path is taken before the move to the firm, since the same call then names the firm's
  // file.
  const std::string otherFile = totals::BalanceDataFile(Task(), *products);
  GoTo(firm);
  BalanceAndSave(dialogs);
  const std::string firmFile = totals::BalanceDataFile(Task(), *products);
  const std::string periodFile = totals::PeriodBalanceDataFile(Task(), *products);
  // A copy of the firm's result is put aside, because the cases below delete and replace the
  // firm's file itself.
  const std::string saved = fs::ToNative(firmFile) + ".kept";
  std::filesystem::copy_file(fs::ToNative(firmFile), saved);
  // The firm's file with a field the report lacks: "装入" reads what fields
  // it shares.
  auto foreign = [&] {
    // The table gets an engine of its own, and both end with this lambda, before the main window
    // is asked to load the file.
    xbase::Code4 engine;
    taskmodel::TRpDataset table(engine);
    table.TableName = firmFile;
    std::vector<xbase::FieldDef> fields;
    std::vector<xbase::TagDef> tags;
    taskmodel::BuildReportStructure(*products, form.Session().Calc().Tables().Options(), fields,
                                    tags);
    // This one extra field is what makes the structure differ; the others are those of the report.
    fields.push_back({"EXTRA", 'C', 4, 0});
    table.FieldDefs = fields;
    // The file of an earlier case may still be there, so it is removed before the table is
    // created.
    taskmodel::DeleteTableFiles(firmFile);
    table.CreateTable();
    // The amounts are already balanced ones, and they differ from the 1.23 and 1.24 saved before
    // as well as from the 2.23 and 2.24 of a new balance, so the grid tells which source was used.
    for (const auto &[name, amount] : {std::pair{"甲", "1.11"}, {"乙", "2.22"}}) {
      table.AppendStart(true);
      table.SetFieldText("BBQ", Task().Context().CurrentBbq);
      table.SetFieldText("USERID", firm.code);
      table.SetFieldText("BTYPE", "0");
      table.SetFieldText("ISHJ", "0");
      table.SetFieldText(products->DataCellByRef("A3")->FieldName(), name);
      table.SetFieldText(products->DataCellByRef("B3")->FieldName(), amount);
      table.Post();
    }
  };
  // The cases build on one another and must keep their order. The first removes the firm's own
  // file so that the older table is read, the second swaps the contents of that table, and the
  // last two write a firm's file again.
  const struct {
    const char *title;
    std::function<void()> files;
    int answer; // the structure question's button, -1 when none is asked
    std::vector<std::string> shown;
  } cases[] = {
      {"the older table holding the unit's rows",
       [&] {
         std::filesystem::copy_file(saved, fs::ToNative(periodFile));
         fs::DeleteFile(firmFile);
       },
       -1,
       {"1.23", "1.24"}},
      {"the older table holding another unit's rows only",
       [&] {
         // The older table from the first case has to be deleted, because copy_file does not
         // overwrite an existing file. With only the other unit's rows in it, the firm is balanced
         // anew.
         fs::DeleteFile(periodFile);
         std::filesystem::copy_file(fs::ToNative(otherFile), fs::ToNative(periodFile));
       },
       -1,
       {"2.23", "2.24"}},
      {"another structure, loaded", foreign, 0, {"1.11", "2.22"}},
      {"another structure, balanced anew", foreign, 1, {"2.23", "2.24"}},
  };
  // Rows a new balance shows as 2.23 and 2.24.
  StoreRows(firm, {{"甲", "22300", "5000"}, {"乙", "22400", "15000"}});
  // The rows stored just before give 22300 / 10000 = 2.23 and 22400 / 10000 = 2.24, with no step
  // needed, as the total is 4.47.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.title);
    c.files();
    QString question;
    testsupport::TScriptedDialogs::Answer answer;
    // Where no question is expected the answer stays empty, and BalanceFromSaved then queues
    // nothing after the choice form.
    if (c.answer >= 0)
      answer = [&](QDialog &dialog) {
        auto &box = dynamic_cast<controls::TQuestionBox &>(dialog);
        question = box.MessageLabel()->text();
        // Button 0 loads the table in spite of its structure, button 1 balances the stored rows
        // anew.
        box.Button(c.answer)->click();
      };
    BalanceFromSaved(dialogs, false, answer);
    EXPECT_EQ(ShownAmounts(), c.shown);
    if (c.answer >= 0) {
      EXPECT_EQ(gbk::FromQString(question), std::string("CPMX") + totals::StructureMismatchText);
    }
    // The state is left at the end of each case; otherwise the next trigger would switch the
    // balance off instead of loading.
    Act("aBalance").trigger();
  }
}

} // namespace
