// The temporary indicator tables through the main window: a table made
// from the list sheet with "新建...", the adjustment tool's export,
// import, write-back, rename and delete, and "指标调整工具".
#include "totals/forms/tempzb_forms.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <fstream>

#include "analysis/analysis_install.h"
#include "analysis/lists/list_calc.h"
#include "analysis/lists/query_list_report.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "tests/support/pictures.h"
#include "tests/totals/forms/totals_command_fixture.h"
#include "tests/totals/tempzb_list.h"
#include "totals/indicators/tempzb_tables.h"

namespace {

using runtime::testing::Press;

// Tests here queue a step per expected dialog in TScriptedDialogs before running a command. Steps
// are used in the order the dialogs open, so the step for the tool can itself trigger actions
// whose dialogs are handled by the steps queued after it. The helpers supply the data:
// ShowUnitList calculates a list, MakeTablesOfTheUnitList turns its rows into temporary tables,
// and Stored reads a return to see what a write-back left there.
class TempzbToolTest : public totalstest::TTotalsCommandFixture {
protected:
  // This static function hides the base fixture's one of the same name, and the test framework
  // calls just this one, so the base set-up has to be called by name. The analysis part is
  // installed here because ShowUnitList builds and calculates a query list.
  static void SetUpTestSuite() {
    TTotalsCommandFixture::SetUpTestSuite();
    analysis::InstallAnalysis();
  }
  // A list of the demo's units with their names and incomes, shown.
  taskmodel::TReport &ShowUnitList() {
    auto query = std::make_unique<taskmodel::TListQuery>(nullptr, &Task());
    query->Redefined = true;
    analysis::TQueryListDefinition columns;
    // The import test relies on this column order: its text file gives code, name and income in
    // the same sequence. Name and income belong to two different reports, FMB and LRB, so writing
    // a table back has to reach both.
    columns.Columns = {
        {"ID()", "单位代码", 0}, {"FMB->B2", "单位名称", 0}, {"LRB->B2", "营业收入", 0}};
    const totalstest::TempzbListMeasure measure;
    calc::TCalcReport &list = analysis::MakeQueryListReport(form.Session().Calc(), nullptr,
                                                            std::move(query), columns, measure);
    // The list is calculated into its opened table before it is shown. MakeTablesOfTheUnitList
    // later takes its rows from the table of this same report.
    analysis::CalcListAnalysis(form.Session().Calc(), list,
                               form.Session().Calc().Tables().OpenListTable(list, true));
    Book().ShowReport(&list);
    return list;
  }
  totals::TTempzbTables &Tables() { return totals::TempzbTables(Task()); }
  // Tables of those names made from the shown list of the units.
  void MakeTablesOfTheUnitList(std::initializer_list<const char *> names) {
    taskmodel::TReport &list = ShowUnitList();
    taskmodel::TRpDataset &rows = form.Session().Calc().Tables().TableOf(list)->Table();
    // Each name gets a table made from the same list and rows, and the order of the names is the
    // order in which the tool and the chooser offer them.
    for (const char *name : names)
      Tables().Create(name, list, rows);
  }
  std::string Stored(const char *report, const char *cell, const std::string &unit) {
    taskmodel::TReportTable *table =
        form.Session().Calc().Tables().TableOf(*taskmodel::FileReportOf(Task(), report));
    const taskmodel::TTaskContext &c = Task().Context();
    // A failure here does not stop the function, since a fatal assertion cannot be used where a
    // value is returned. The field is still read afterwards, so a wrong value following this
    // failure says nothing about the unit's return.
    EXPECT_TRUE(table->LocateRecord({c.CurrentBbq, unit, "0", {}, {}}));
    return rtl::Trim(table->Table().GetFieldText(
        taskmodel::FileReportOf(Task(), report)->DataCellByRef(cell)->FieldName()));
  }
};

// Eight dialogs open, numbered from 0 in dialogs.texts: name input, tool, export options, two
// refusals, file chooser, import message, write-back message. A step added in between shifts the
// indexes checked at the end.
TEST_F(TempzbToolTest, ANewTableOpensTheToolWhoseActionsExchangeAndWriteBack) {
  ShowUnitList();
  const std::string firm = demo.units[1].code;
  const std::string out = fs::FromNative((dir.path() / "out").string());
  fs::ForceDirectories(out);
  const std::string in = fs::FromNative((dir.path() / "in.txt").string());
  // A line of titles comes first, then one row for the first firm with a changed name and income.
  // Both values differ from the demo's, so finding them in the returns proves that import and
  // write-back worked together.
  std::ofstream(dir.path() / "in.txt", std::ios::binary) << "a\tb\tc\r\n"
                                                         << firm << "\t改名\t4321.5\r\n";

  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &input) {
        // The name offered, then ours.
        auto &edit = *input.findChild<QLineEdit *>();
        EXPECT_EQ(edit.text(), gbk::ToQString("新建临时指标表1"));
        // The blanks around the name are deliberate: the tool must then show the trimmed name, and
        // the table must exist under it.
        edit.setText(gbk::ToQString(" 调整甲 "));
        input.accept();
      })
      .Then([&](QDialog &dialog) {
        auto &tool = dynamic_cast<totals::TfrmZbAdjustTool &>(dialog);
        EXPECT_EQ(tool.ComboBox1->currentText(), gbk::ToQString("调整甲"));
        ASSERT_NE(tool.HostedSheet(), nullptr);
        tool.resize(900, 600);
        testsupport::SavePicture(tool, "TfrmZbAdjustTool");
        // The export uses the next three steps (options and two refusals), the import two (chooser
        // and message), the write-back one. The import has to precede the write-back, or the old
        // values would be written.
        tool.uExportTxt->trigger();
        tool.aimportTxt->trigger();
        tool.aWriteBack->trigger();
        tool.aQuit->trigger();
      })
      .Then([&](QDialog &options) {
        auto &info = dynamic_cast<totals::TfrmeditExportInfo &>(options);
        testsupport::SavePicture(info, "TfrmeditExportInfo");
        EXPECT_EQ(info.LeftUseridEdit->value(), 6);
        // The refusal's message box opens inside this call and is closed by a later step, after
        // which this step carries on with the same dialog.
        info.accept(); // no folder yet: refused, the dialog stays
        info.PathEdit->setText(QString::fromUtf8(out.c_str()).replace('\\', '/'));
        info.LeftUseridEdit->setValue(99);
        info.accept(); // wider than the code cell: refused
        info.LeftUseridEdit->setValue(1);
        info.accept();
      })
      .Then(Press(QMessageBox::Ok))
      .Then(Press(QMessageBox::Ok))
      .Then([&](QDialog &chooser) {
        auto &files = dynamic_cast<QFileDialog &>(chooser);
        files.selectFile(QString::fromUtf8(fs::ToNative(in).c_str()));
        // The qualified call runs the plain dialog's accept and bypasses QFileDialog's own
        // override, which is protected and cannot be called from here.
        files.QDialog::accept();
      })
      .Then(Press(QMessageBox::Ok))
      .Then(Press(QMessageBox::Ok));
  form.OpenTempIndicatorTable(-1, std::string());

  EXPECT_EQ(dialogs.texts[3], gbk::ToQString("导出路径不能为空!"));
  EXPECT_EQ(dialogs.texts[4], gbk::ToQString("单位代码前n位必须>0小于18"));
  EXPECT_EQ(dialogs.texts[6], gbk::ToQString("导入成功!"));
  EXPECT_EQ(dialogs.texts[7], gbk::ToQString("回写成功!"));
  ASSERT_TRUE(Tables().Exists("调整甲"));
  EXPECT_FALSE(fs::ListDir(out, "*.TXT")->empty());
  EXPECT_EQ(Stored("LRB", "B2", firm), "4321.5");
  EXPECT_EQ(Stored("FMB", "B2", firm), "改名");
}

// With tables 甲 and 乙, the first rename tries 乙, is refused, and then keeps 甲; the second turns 甲
// into 丙. The two deletions remove 丙 and then 乙, leaving the tool empty with its write-back
// disabled.
TEST_F(TempzbToolTest, TheToolRenamesAndDeletesItsTables) {
  MakeTablesOfTheUnitList({"甲", "乙"});

  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &dialog) {
        auto &tool = dynamic_cast<totals::TfrmZbAdjustTool &>(dialog);
        // Opened without a name: the first table.
        EXPECT_EQ(tool.ComboBox1->currentText(), gbk::ToQString("甲"));
        tool.aRename->trigger();
        tool.aRename->trigger();
        tool.aDelTempzb->trigger();
        tool.aDelTempzb->trigger();
        EXPECT_EQ(tool.ComboBox1->count(), 0);
        EXPECT_FALSE(tool.aWriteBack->isEnabled());
        tool.aQuit->trigger();
      })
      .Then([](QDialog &input) {
        auto &edit = *input.findChild<QLineEdit *>();
        edit.setText(gbk::ToQString("乙"));
        input.accept(); // another table's name: refused, stays open
        edit.setText(gbk::ToQString("甲"));
        input.accept(); // its own name is accepted
      })
      .Then(Press(QMessageBox::Ok))
      .Then(Press(QMessageBox::Ok))
      .Then([](QDialog &input) {
        input.findChild<QLineEdit *>()->setText(gbk::ToQString("丙"));
        input.accept();
      })
      .Then(Press(QMessageBox::Ok))
      .Then(Press(QMessageBox::Yes))
      .Then(Press(QMessageBox::Yes));
  Act("atempzbtool").trigger();
  // Index 0 is the tool and 1 the first name input, so the refusal is 2. The second name input is
  // 4, which is why its result is found at 5.
  EXPECT_EQ(dialogs.texts[2], gbk::ToQString("乙已经存在!"));
  EXPECT_EQ(dialogs.texts[3], gbk::ToQString("已命名为:甲"));
  EXPECT_EQ(dialogs.texts[5], gbk::ToQString("已命名为:丙"));
  EXPECT_EQ(dialogs.texts[6], gbk::ToQString("确定要删除丙吗?"));
  EXPECT_EQ(Tables().Count(), 0);
}

// The chooser lists the tables, previews the one chosen in a window of its
// own until a key is typed, and takes a typed name, not an empty one.
TEST_F(TempzbToolTest, TheChooserPreviewsAChosenTableAndTakesATypedName) {
  MakeTablesOfTheUnitList({"甲", "乙"});

  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([this](QDialog &dialog) {
        auto &chooser = dynamic_cast<totals::TfrmEnumTempzbTables &>(dialog);
        EXPECT_EQ(chooser.ComboBox1->currentText(), gbk::ToQString("新表"));
        ASSERT_EQ(chooser.ComboBox1->count(), 2);
        EXPECT_FALSE(chooser.Preview().isVisible());
        chooser.ComboBox1->setCurrentIndex(1);
        // Setting the index from code does not emit activated, which Qt reserves for a choice by
        // the user, so the signal is sent by hand to bring up the preview.
        emit chooser.ComboBox1->activated(1);
        ASSERT_TRUE(chooser.Preview().isVisible());
        ASSERT_NE(chooser.Preview().Shown(), nullptr);
        EXPECT_EQ(chooser.Preview().Shown()->Report, &Tables().TableAt(1).Report());
        EXPECT_TRUE(chooser.Preview().windowTitle().startsWith(gbk::ToQString("预览:")));
        EXPECT_TRUE(testsupport::SavePicture(chooser.Preview(), "TfrmShowRpfSheet"));
        EXPECT_TRUE(testsupport::SavePicture(chooser, "TfrmEnumTempzbTables"));
        // End changes no text, so the key press alone must close the preview and drop the sheet it
        // showed.
        QTest::keyClick(chooser.ComboBox1->lineEdit(), Qt::Key_End);
        EXPECT_FALSE(chooser.Preview().isVisible());
        EXPECT_EQ(chooser.Preview().Shown(), nullptr);
        chooser.ComboBox1->setEditText(gbk::ToQString("  "));
        // A name of blanks counts as empty. The message box is the second and last dialog of this
        // script.
        chooser.accept(); // refused: stays open
        EXPECT_NE(chooser.result(), QDialog::Accepted);
        chooser.ComboBox1->setEditText(gbk::ToQString(" 丙 "));
        chooser.accept();
      })
      .Then(Press(QMessageBox::Ok));
  std::string name = "新表";
  ASSERT_TRUE(totals::ChooseTempzbTable(Book(), name, &form));
  EXPECT_EQ(name, "丙");
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(dialogs.texts[1], gbk::ToQString(totals::TempzbEmptyNameText));

  // Cancelling returns false and must leave the caller's name as the earlier call set it.
  dialogs.Then([](QDialog &dialog) { dialog.reject(); });
  EXPECT_FALSE(totals::ChooseTempzbTable(Book(), name, &form));
  EXPECT_EQ(name, "丙");
}

} // namespace
