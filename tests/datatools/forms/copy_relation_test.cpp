/*
 * Checks how two tasks are related by an update script, how that script is edited, and how data is
 * then copied along it. Small tasks are built in a temporary folder and registered, so the forms
 * find them as installed ones. The first fixture drives the definition and script windows
 * directly; the second opens the demo task's main form and goes through its menu actions. A script
 * must be installed before the menus are filled, since the copy entries come from it. Results are
 * read back from the script files or the stored tables, and message boxes are answered by handlers
 * queued beforehand.
 */
#include "datatools/forms/scripts/copy_relation_forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "datatools/forms/scripts/data_copy_commands.h"
#include "datatools/forms/scripts/data_copy_form.h"
#include "datatools/forms/scripts/define_script_form.h"
#include "datatools/scripts/update_script.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/number_text.h"
#include "platform/win/settings_store.h"
#include "runtime/commands/report_menus.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/period_codes.h"
#include "tests/datatools/forms/data_set_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"
#include "totals/forms/balance_actions.h"
#include "units/forms/periods/period_dialogs.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltTask;

// The smallest task a relation can be tested with: a unit list, one report with a single number in
// B2, one unit "A" and one period "202401--". The import test looks for exactly that unit and
// period in its destination.
BuiltTask RelationTask(const char *name, const char *caption) {
  BuiltTask task;
  task.name = name;
  task.caption = caption;
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport fix{"FIX", "资产表", taskmodel::rkFixed, {}, {}};
  fix.rows = {{"金额", taskmodel::dtNumeric, 14, 2}};
  task.reports = {units, fix};
  task.units = {{"A", "企业A", "", "0"}};
  task.periods = {"202401--"};
  // One value is returned for each row of the report asked for, so whoever replaces the rows must
  // replace this function too. It captures nothing and can therefore outlive this call.
  task.values = [](const BuiltReport &report, const samples::builder::BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    return {report.name == "UL" ? unit.name : "1.00"};
  };
  return task;
}

// Three installed tasks: the open one, a related one and one whose folder
// is gone.
class CopyRelationTest : public ::testing::Test {
protected:
  // The settings folder is moved into the temporary directory before any task is registered. The
  // open task is opened last, after Install has saved its Guid and version to its folder.
  void SetUp() override {
    testsupport::EnsureApplication("datatools_tests");
    win::SetSettingsFolder(dir.file("settings"));
    own = Install(RelationTask("OWN", "本任务"), "{OWN}", "3");
    other = Install(RelationTask("OTHER", "上级任务"), "{OTHER}", "5");
    // Nothing is ever built at this path: the entry is registered, but its folder does not exist.
    units::GetTaskRegMgr().AddTask("{GONE}", "1", "1", "已删除任务",
                                   fs::FromNative(dir.file("GONE.QRP")) + "\\TASK.PRJ");
    task = std::make_unique<taskmodel::TTask>(&loader);
    task->OpenFolder(fs::FromNative(own.string()), true);
  }
  // Undoes SetUp from the end: the task goes first, then the registry manager, and the settings
  // folder is given back last.
  void TearDown() override {
    task.reset();
    units::FreeTaskRegMgr();
    win::SetSettingsFolder("");
  }
  // Builds the task's folder, then opens it briefly to save a Guid and main version into its ini
  // file, and registers it under the same two values. The version matters later, because the
  // installed script files are named by it.
  std::filesystem::path Install(const BuiltTask &built, const char *guid, const char *version) {
    const std::filesystem::path folder = samples::builder::BuildTask(dir.path(), built);
    taskmodel::TTask opened;
    opened.OpenFolder(fs::FromNative(folder.string()), false);
    opened.RegInfo.Guid = guid;
    opened.RegInfo.MainVersion = version;
    opened.RegInfo.SaveRegistration(opened.Paths().TaskIniPath());
    units::GetTaskRegMgr().AddTask(guid, version, "1", built.caption,
                                   fs::FromNative(folder.string()) + "\\TASK.PRJ");
    return folder;
  }
  // Returns -1 when no candidate has the caption, which is also the value that NextRefusal takes
  // for nothing chosen; callers that need a real entry check the result first.
  int IndexOf(const datatools::TCopyRelationDefinition &definition, const char *caption) {
    for (std::size_t i = 0; i < definition.Candidates().size(); ++i)
      if (definition.Candidates()[i].Caption == caption)
        return static_cast<int>(i);
    return -1;
  }

  // Members are destroyed from the last to the first: the task goes before the loader it points
  // to, and the temporary directory outlives them both.
  testsupport::TempDir dir;
  std::filesystem::path own, other;
  taskmodel::TReportFileLoader loader;
  std::unique_ptr<taskmodel::TTask> task;
};

TEST_F(CopyRelationTest, RelationsAreDefinedAutomaticallyAndDeletedInBothTasks) {
  datatools::TCopyRelationDefinition definition(*task);
  // The open task is registered like the others but is not offered as its own partner.
  EXPECT_EQ(IndexOf(definition, "本任务"), -1);
  const int related = IndexOf(definition, "上级任务"), gone = IndexOf(definition, "已删除任务");
  ASSERT_GE(related, 0);
  // An empty text means the choice may go on. The registered task without a folder is listed as a
  // candidate and refused here.
  for (const auto &[index, refusal] : {std::pair{-1, datatools::NoRelationTaskText},
                                       {gone, datatools::RelationTaskMissingText},
                                       {related, ""}})
    EXPECT_EQ(definition.NextRefusal(index), refusal) << index;

  // "下一步", then "让系统自动对应" by field name.
  datatools::TfrmDefineCopy form(definition);
  // The label names the role of the other task. The open task starts as the source, so the other
  // one is the destination.
  EXPECT_EQ(gbk::FromQString(form.RoleLabel->text()), "目的任务：");
  EXPECT_TRUE(testsupport::SavePicture(form, "TfrmDefineCopy"));
  form.Tasks->setCurrentIndex(related);
  form.Next();
  ASSERT_EQ(form.Pages->currentIndex(), 1);
  // The choice by field is still disabled at this point; the automatic way is therefore ticked
  // before it.
  EXPECT_FALSE(form.ByField->isEnabled());
  form.Automatic->setChecked(true);
  form.ByField->setChecked(true);
  EXPECT_TRUE(testsupport::SavePicture(form, "TfrmDefineCopy-script"));
  {
    // The block ends the scripting here, so the deletion further down starts with an empty list of
    // texts.
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &question) { question.reject(); }); // no further editing
    form.Define();
  }
  // Each task keeps a copy named by the main version of its partner: the destination holds
  // 3.script under "source" because the open task has version 3, and the open task holds 5.script
  // under "dest".
  const std::string otherScripts = fs::FromNative(other.string()) + "\\_Resource\\source\\3.script";
  const std::string ownScripts = fs::FromNative(own.string()) + "\\_Resource\\dest\\5.script";
  EXPECT_TRUE(fs::FileExists(otherScripts));
  EXPECT_TRUE(fs::FileExists(ownScripts));
  datatools::TUpdateScript stored;
  stored.LoadFromFile(ownScripts);
  // The unit list and FIX were each paired with their namesake, and B2 is the one cell that FIX
  // has.
  ASSERT_EQ(stored.Couples().size(), 2u);
  EXPECT_NE(stored.CoupleByDest("FIX")->FindPair("B2"), nullptr);

  // The task box marks the related task in the chosen direction only.
  definition.SetOpenTaskIsDest(false);
  // The script just written leads from the open task to the other. The mark is therefore set while
  // the open task is the source and is gone once it becomes the destination.
  EXPECT_TRUE(definition.Candidates()[static_cast<std::size_t>(related)].Related);
  definition.SetOpenTaskIsDest(true);
  EXPECT_FALSE(definition.Candidates()[static_cast<std::size_t>(related)].Related);
  EXPECT_EQ(definition.RoleLabel(), "　源任务：");

  // Deleting in the open task removes the other task's copy too.
  datatools::TfrmunDefineDatacopy remove(fs::FromNative(own.string()));
  ASSERT_EQ(remove.DestList->topLevelItemCount(), 1);
  // Nothing leads into the open task, so its list of sources stays empty.
  EXPECT_EQ(remove.SourceList->topLevelItemCount(), 0);
  EXPECT_EQ(gbk::FromQString(remove.DestList->topLevelItem(0)->text(0)), "上级任务");
  EXPECT_TRUE(testsupport::SavePicture(remove, "TfrmunDefineDatacopy"));
  remove.DestList->setCurrentItem(remove.DestList->topLevelItem(0));
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(runtime::testing::Press(QMessageBox::Yes));
    remove.DeleteSelected();
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), "确实要删除吗？");
  }
  // The line leaves the list at once, without the window being opened again.
  EXPECT_EQ(remove.DestList->topLevelItemCount(), 0);
  EXPECT_FALSE(fs::FileExists(otherScripts));
  EXPECT_FALSE(fs::FileExists(ownScripts));
}

TEST_F(CopyRelationTest, ScriptsAreEditedByReportsAndAsTextAndSavedOnlyWhenComplete) {
  datatools::TCopyRelationDefinition definition(*task);
  // Opening the partner is what gives the definition both of its ends; the editor below takes them
  // as source and destination.
  definition.OpenOther(IndexOf(definition, "上级任务"));
  const std::string path = fs::FromNative(dir.file("edited.script"));
  datatools::TfrmDefineScript editor(*definition.SourceTask(), *definition.DestTask(), path);
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { box.accept(); });
  // An empty script cannot be finished: the call returns false after one message.
  EXPECT_FALSE(editor.Finish());
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), datatools::ScriptNotCompleteText);

  // ">" with no destination selected pairs the report of the same name.
  ASSERT_EQ(editor.SourceReports->count(), 2);
  // Full titles, or by the pop-up short names or names.
  EXPECT_EQ(gbk::FromQString(editor.SourceReports->item(1)->text()), "资产表");
  // The first argument chooses the source list, the second the kind of text: 2 shows the names, 0
  // goes back to the full titles.
  editor.SetReportMode(true, 2);
  EXPECT_EQ(gbk::FromQString(editor.SourceReports->item(1)->text()), "FIX");
  editor.SetReportMode(true, 0);
  editor.SourceReports->setCurrentRow(0);
  // Row 0 is the unit list, so the pair made is UL to UL, while FIX stays listed without a source.
  editor.PairReports();
  // Every destination report is listed, each with its sources under it.
  ASSERT_EQ(editor.Couples->topLevelItemCount(), 2);
  EXPECT_EQ(editor.Couples->topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(editor.Couples->topLevelItem(1)->childCount(), 0);
  EXPECT_TRUE(testsupport::SavePicture(editor, "TfrmDefineScript"));

  // The report section as text: a text the reader refuses keeps the page.
  editor.EditText();
  const std::string section = gbk::FromQString(editor.Text->toPlainText());
  // Searching backwards from position 0 can match at the start alone, so this tests how the
  // section begins.
  EXPECT_EQ(section.rfind("destrpt=UL;type=xxb;srcRptCount=1", 0), 0u) << section;
  EXPECT_TRUE(testsupport::SavePicture(editor, "TfrmDefineScript-text"));
  dialogs.Then([](QDialog &box) { box.accept(); });
  // The header promises one source report but a blank line follows, so the reader refuses the
  // text. The message is the second one recorded; the first came from Finish above.
  editor.Text->setPlainText(gbk::ToQString(section + "destrpt=FIX;type=basic;srcRptCount=1\n\n"));
  EXPECT_FALSE(editor.AcceptText());
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), datatools::ScriptDefinitionErrorText);
  // The same header, now followed by the source it announces and one cell pair.
  editor.Text->setPlainText(
      gbk::ToQString(section + "destrpt=FIX;type=basic;srcRptCount=1\nsrcrpt=FIX\nB2>B2,\n"));
  EXPECT_TRUE(editor.AcceptText());
  // An accepted text is carried back into the list: FIX has gained its source line.
  EXPECT_EQ(editor.Couples->topLevelItem(1)->childCount(), 1);

  // Both destination reports now have a source, and the call that was refused at the start
  // succeeds.
  EXPECT_TRUE(editor.Finish());
  datatools::TUpdateScript saved;
  saved.LoadFromFile(path);
  ASSERT_EQ(saved.Couples().size(), 2u);
  EXPECT_EQ(saved.CoupleByDest("FIX")->FindPair("B2")->Source, "B2");
}

// The cell page over FIX of two tasks: 金额, 税额, 合计 (numbers) and 说明
// (a text) in B2 to B5.
BuiltTask CellsTask() {
  // Built on RelationTask so that the unit list, unit and period stay the same; the report in
  // second place keeps its name FIX and gets new rows.
  BuiltTask built = RelationTask("CELLS", "表元任务");
  // The rows fill column B from B2 down, so list row n is cell B(n+2): row 0 is B2 and row 3, the
  // text, is B5.
  built.reports[1].rows = {{"金额", taskmodel::dtNumeric, 14, 2, "", "", "金额"},
                           {"税额", taskmodel::dtNumeric, 14, 2, "", "", "税额"},
                           {"合计", taskmodel::dtNumeric, 14, 2, "", "", "合计"},
                           {"说明", taskmodel::dtChar, 20, 0, "", "", "说明"}};
  // FIX has four rows now, so four values are needed, the last one a text.
  built.values = [](const BuiltReport &report, const samples::builder::BuiltUnit &unit,
                    const std::string &) -> std::vector<std::string> {
    if (report.name == "UL")
      return {unit.name};
    return {"1.00", "2.00", "3.00", "甲"};
  };
  return built;
}

TEST_F(CopyRelationTest, CellsArePairedByPickingAndByFormulasOverTheirOwnRowsAndUndoneByCancel) {
  taskmodel::TReportFileLoader cellLoader;
  taskmodel::TTask cells(&cellLoader);
  cells.OpenFolder(fs::FromNative(samples::builder::BuildTask(dir.path(), CellsTask()).string()),
                   true);
  const std::string path = fs::FromNative(dir.file("cells.script"));
  // The same task stands on both sides, so every cell has a counterpart of its own type and a
  // refusal comes from the choice made by the test.
  datatools::TfrmDefineScript editor(cells, cells, path);
  datatools::TUpdateScript &script = editor.Script();
  // The unit list is paired directly in the script, since this test is about the cells of FIX,
  // whose couple starts without any pair.
  script.AddReportPair("UL", "UL", "xxb", "xxb")->MapCell("UL", "USERID", "USERID");
  script.AddReportPair("FIX", "FIX", "basic", "basic");
  // The script was changed behind the window's back, so the list has to be filled again before its
  // lines can be used.
  editor.FillCouples();
  // A double click on the source line opens the page.
  QTreeWidgetItem *line = editor.Couples->topLevelItem(1)->child(0);
  emit editor.Couples->itemDoubleClicked(line, 0);
  ASSERT_EQ(editor.Pages->currentIndex(), 2);
  EXPECT_EQ(gbk::FromQString(editor.DestHeading->text()), "表元任务--资产.......");
  ASSERT_EQ(editor.SourceCells->topLevelItemCount(), 4);
  EXPECT_EQ(gbk::FromQString(editor.SourceCells->topLevelItem(3)->text(0)), "B5 说明");

  // The old selection is cleared first, so each call leaves exactly the rows given and nothing
  // from the step before.
  const auto pick = [](QTreeWidget *list, std::initializer_list<int> rows) {
    list->clearSelection();
    for (int row : rows)
      list->topLevelItem(row)->setSelected(true);
  };
  // Reads the script that the editor itself works on, so pairs are seen before the page is
  // accepted. A missing pair gives "-", which a comparison can report instead of following a null
  // pointer.
  const auto source = [&](const char *dest) {
    const datatools::TCellCouple *pair = script.CoupleByDest("FIX")->FindPair(dest);
    return pair ? pair->Source : std::string("-");
  };
  testsupport::TScriptedDialogs dialogs;
  // Two sources, one destination: that one and the next.
  pick(editor.SourceCells, {0, 1});
  pick(editor.DestCells, {1});
  // Row 1 is B3, so B2 goes to B3 and B3 moves on to B4.
  editor.MapCells();
  EXPECT_EQ(source("B3") + " " + source("B4"), "B2 B3");
  // Refused: counts that differ, a text into a number (the pairs before
  // it stay).
  struct Refusal {
    std::initializer_list<int> sources, dests;
    std::string message;
  };
  // Two sources cannot be spread over three destinations, and B5, a text, cannot feed B2, a
  // number.
  for (const Refusal &r : {Refusal{{0, 1}, {0, 1, 2}, datatools::CellCountsDifferText},
                           Refusal{{3}, {0}, datatools::CellTypesDifferText}}) {
    dialogs.Then([](QDialog &box) { box.accept(); });
    pick(editor.SourceCells, r.sources);
    pick(editor.DestCells, r.dests);
    editor.MapCells();
    EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), r.message);
  }
  // B2 was among the destinations of both refused tries, so a pair made before the check would
  // show here.
  EXPECT_EQ(source("B2"), "-") << "no pair was made";

  // One formula over a column: each cell its own row.
  pick(editor.DestCells, {0, 1, 2});
  // The "$" becomes the row of each destination: B2 gets B2*2, B3 gets B3*2, B4 gets B4*2. The
  // formulas replace the plain pairs that B3 and B4 had.
  editor.Formula->setText("B$*2");
  editor.MapFormula();
  EXPECT_EQ(source("B2") + " " + source("B3") + " " + source("B4"), "=B2*2 =B3*2 =B4*2");
  // In the script a formula is marked by a leading "="; the list leaves that out and writes its
  // own label before the formula.
  EXPECT_EQ(gbk::FromQString(editor.DestCells->topLevelItem(0)->text(1)), "公式:B2*2");
  EXPECT_FALSE(editor.DestCells->topLevelItem(0)->icon(1).isNull()) << "the arrow";
  EXPECT_TRUE(editor.DestCells->topLevelItem(3)->icon(1).isNull()) << "B5 has no source";
  // The earlier pair from B2 to B3 was overwritten and no longer counts, which leaves the formula
  // in B2 as the one reader.
  EXPECT_EQ(gbk::FromQString(editor.SourceCells->topLevelItem(0)->text(1)), "1")
      << "B2 is read by one formula";
  // The first formula is cut off after its operator. The second is complete but gives a text,
  // while B2 holds a number.
  for (const auto &[formula, message] :
       {std::pair{"B2+", datatools::BadFormulaText},
        {"\"x\"", "表元的数据类型是浮点型!,请指定浮点型或整形公式。"}}) {
    dialogs.Then([](QDialog &box) { box.accept(); });
    pick(editor.DestCells, {0});
    editor.Formula->setText(formula);
    editor.MapFormula();
    EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), message);
  }
  // Cells read least come first by use count.
  editor.SetCellOrder(true, datatools::CellsByUse);
  // B2, B3 and B4 are each read by one formula and B5 by none, so the last row moves to the top.
  EXPECT_EQ(gbk::FromQString(editor.SourceCells->topLevelItem(0)->text(0)), "B5 说明");
  EXPECT_TRUE(testsupport::SavePicture(editor, "TfrmDefineScript-cells"));

  const std::string exported = fs::FromNative(dir.file("cells.txt"));
  editor.ExportCells(exported);
  // The file is read as raw bytes so that the line end can be compared as well.
  const std::string text = testsupport::ReadFileBytes(dir.file("cells.txt"));
  EXPECT_NE(text.find("B2 金额                       \t<--\t公式:B2*2\r\n"), std::string::npos)
      << text;

  // 取消 puts the couple back as the page found it; 确定 keeps the pairs.
  editor.CancelCells();
  EXPECT_EQ(editor.Pages->currentIndex(), 0);
  // B3 was mapped twice on this page, first plainly and then by a formula; both steps are undone
  // because the couple was empty when the page opened.
  EXPECT_EQ(source("B3"), "-");
  // Opens the same page by the names of the two reports, without a click on the list.
  editor.OpenCells("FIX", "FIX");
  pick(editor.SourceCells, {2});
  pick(editor.DestCells, {2});
  editor.MapCells();
  EXPECT_TRUE(editor.AcceptCells());
  // Row 2 is B4 on both sides, and the pair is still in the script after the page has closed.
  EXPECT_EQ(source("B4"), "B4");
}

// A destination report no source feeds yet is listed all the same: picked,
// it takes a source of another name, its cells are paired on the cell page,
// and the saved script holds it; the delete picture before the source line
// takes the source away again, the report staying listed.
TEST_F(CopyRelationTest, EveryDestinationReportIsListedAndTakesASourceOfAnotherName) {
  // Each task gets a loader of its own, declared before the tasks so that it outlives them.
  taskmodel::TReportFileLoader fromLoader, toLoader;
  taskmodel::TTask from(&fromLoader), to(&toLoader);
  from.OpenFolder(fs::FromNative(samples::builder::BuildTask(dir.path(), CellsTask()).string()),
                  true);
  BuiltTask assets = CellsTask();
  // Both tasks are built under the same directory, so the second needs a name of its own.
  assets.name = "ASSETS";
  assets.caption = "资产任务";
  // The report is renamed but keeps the four rows of FIX. The tasks thus share no report of that
  // name, while the cells still match one to one.
  assets.reports[1].name = "ASSET";
  assets.reports[1].caption = "资产明细";
  to.OpenFolder(fs::FromNative(samples::builder::BuildTask(dir.path(), assets).string()), true);
  const std::string path = fs::FromNative(dir.file("assets.script"));
  datatools::TfrmDefineScript editor(from, to, path);
  // The window has to be shown here: the mouse clicks at the end aim at positions taken from the
  // laid-out list.
  editor.show();
  editor.Script().AddReportPair("UL", "UL", "xxb", "xxb")->MapCell("UL", "USERID", "USERID");
  editor.FillCouples();
  ASSERT_EQ(editor.Couples->topLevelItemCount(), 2);
  QTreeWidgetItem *asset = editor.Couples->topLevelItem(1);
  EXPECT_EQ(gbk::FromQString(asset->text(0)), "资产明细");
  EXPECT_EQ(asset->childCount(), 0);

  // With ASSET picked as the destination, row 1 of the sources, FIX, is paired with it. Pairing by
  // name would find no partner.
  editor.Couples->setCurrentItem(asset);
  editor.SourceReports->setCurrentRow(1);
  editor.PairReports();
  // The line is fetched again from the list, and the check below compares the current item with
  // this new one.
  asset = editor.Couples->topLevelItem(1);
  ASSERT_EQ(asset->childCount(), 1);
  EXPECT_EQ(editor.Couples->currentItem(), asset) << "the picked report stays picked";
  emit editor.Couples->itemDoubleClicked(asset->child(0), 0);
  ASSERT_EQ(editor.Pages->currentIndex(), 2);
  // Four sources with one destination chosen run on downwards from it: B2 to B2 and so on until B5
  // to B5, so the text meets a text.
  for (int row = 0; row < editor.SourceCells->topLevelItemCount(); ++row)
    editor.SourceCells->topLevelItem(row)->setSelected(true);
  editor.DestCells->clearSelection();
  editor.DestCells->topLevelItem(0)->setSelected(true);
  editor.MapCells();
  ASSERT_TRUE(editor.AcceptCells());
  QTreeWidgetItem *line = editor.Couples->topLevelItem(1)->child(0);
  EXPECT_FALSE(line->icon(0).isNull()) << "the delete picture";
  EXPECT_FALSE(line->icon(1).isNull()) << "the tick of a finished source";
  EXPECT_TRUE(testsupport::SavePicture(editor, "TfrmDefineScript-reports"));

  ASSERT_TRUE(editor.Finish());
  datatools::TUpdateScript saved;
  // The file is read by a fresh script that knows both tasks, so what is checked comes from the
  // disk and not from the editor.
  saved.SetTasks(&from, &to);
  saved.LoadFromFile(path);
  const datatools::TReportCouple *couple = saved.CoupleByDest("ASSET");
  ASSERT_NE(couple, nullptr);
  ASSERT_NE(couple->SourceByName("FIX"), nullptr);
  // B5 is the last cell of the run, so finding it shows that the run reached the end.
  EXPECT_EQ(couple->FindPair("B5")->Source, "B5");

  // A press on the source's name deletes nothing; one on its picture asks.
  testsupport::TScriptedDialogs dialogs;
  // The rectangle is measured once for both clicks: 60 pixels from its left edge lies the name, 8
  // pixels from it the delete picture.
  const QRect at = editor.Couples->visualItemRect(line);
  QTest::mouseClick(editor.Couples->viewport(), Qt::LeftButton, {},
                    QPoint(at.left() + 60, at.center().y()));
  EXPECT_TRUE(dialogs.texts.empty());
  // The answer is queued after the first click has been checked, so a question opened by that
  // click would not have been expected.
  dialogs.Then(runtime::testing::Press(QMessageBox::Yes));
  QTest::mouseClick(editor.Couples->viewport(), Qt::LeftButton, {},
                    QPoint(at.left() + 8, at.center().y()));
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), "你确定要删除对应关系吗?");
  // With its last source gone the couple leaves the script, although the report still has its line
  // in the list.
  EXPECT_EQ(editor.Script().CoupleByDest("ASSET"), nullptr);
  ASSERT_EQ(editor.Couples->topLevelItemCount(), 2);
  EXPECT_EQ(editor.Couples->topLevelItem(1)->childCount(), 0);
}

// Drags the rows of one list onto a point of another's viewport, as the
// window system delivers them: enter, move, drop. Whether the drop was
// taken.
bool DragRows(QAbstractItemView *from, std::initializer_list<int> rows, QAbstractItemView *to,
              QPoint at) {
  QModelIndexList indexes;
  for (int row : rows)
    indexes << from->model()->index(row, 0);
  // The model hands over a new object that the caller owns. The events merely point to it, so it
  // must live until the drop has been handled.
  const std::unique_ptr<QMimeData> mime(from->model()->mimeData(indexes));
  QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  // The events go to the viewport, not to the view: it is the widget that receives them in a
  // scroll area, and the point is given in its coordinates.
  QApplication::sendEvent(to->viewport(), &enter);
  QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(to->viewport(), &move);
  QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(to->viewport(), &drop);
  // A taken drop says nothing about the pairing: that can still be refused afterwards by a
  // message.
  return enter.isAccepted() && drop.isAccepted();
}

// Dragging sources onto the destination list does what ">" does, with the
// destination under the mouse: a report onto no destination pairs the
// report of its name, onto a destination that one; cells onto a cell map
// to it and the next.
TEST_F(CopyRelationTest, SourcesDraggedOntoTheDestinationListArePairedAsByTheButton) {
  taskmodel::TReportFileLoader cellLoader;
  taskmodel::TTask cells(&cellLoader);
  cells.OpenFolder(fs::FromNative(samples::builder::BuildTask(dir.path(), CellsTask()).string()),
                   true);
  datatools::TfrmDefineScript editor(cells, cells, fs::FromNative(dir.file("drag.script")));
  editor.show();
  testsupport::TScriptedDialogs dialogs;
  // Five pixels above the lower edge, under the few lines of the list, so that no destination lies
  // beneath the mouse.
  const QPoint below(10, editor.Couples->viewport()->height() - 5);
  ASSERT_TRUE(DragRows(editor.SourceReports, {0}, editor.Couples, below));
  ASSERT_EQ(editor.Script().Couples().size(), 1u);
  // The middle of the unit list's line. FIX is of another type, so dropping it there brings a
  // message, yet the drop itself counts as taken.
  const QPoint onUnits = editor.Couples->visualItemRect(editor.Couples->topLevelItem(0)).center();
  dialogs.Then([](QDialog &box) { box.accept(); });
  ASSERT_TRUE(DragRows(editor.SourceReports, {1}, editor.Couples, onUnits));
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), "两报表类型不匹配！");
  ASSERT_TRUE(DragRows(editor.SourceReports, {1}, editor.Couples, below));
  // The count goes from one to two here, so the refused drop before it had added nothing.
  ASSERT_EQ(editor.Script().Couples().size(), 2u);
  EXPECT_EQ(editor.Script().Couples()[1]->DestReport(), "FIX");
  // Something else dropped is refused and changes nothing.
  {
    QMimeData text;
    // The text equals a report's name, but it is plain text and not rows dragged from the list,
    // and so it is turned away on entering.
    text.setText("FIX");
    QDragEnterEvent enter(below, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor.Couples->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
  }

  editor.OpenCells("FIX", "FIX");
  QTreeWidget *dests = editor.DestCells;
  // The drop lands on row 1, B3, so the two cells go to B3 and B4 and the cell above stays free.
  ASSERT_TRUE(DragRows(editor.SourceCells, {0, 1}, dests,
                       dests->visualItemRect(dests->topLevelItem(1)).center()));
  const datatools::TReportCouple &fix = *editor.Script().CoupleByDest("FIX");
  EXPECT_EQ(fix.FindPair("B3")->Source + " " + fix.FindPair("B4")->Source, "B2 B3");
  EXPECT_EQ(fix.FindPair("B2"), nullptr);
  // Still the one message from the refused report: the cells were mapped without a word.
  EXPECT_EQ(dialogs.texts.size(), 1u);
}

// Runs the relation commands through the actions and menus of the main form, with the demo task
// open. The two install helpers set up a partner task in one direction or the other; the test then
// triggers the menu entry that results.
class CopyRelationCommandTest : public datatoolstest::DataSetFixture {
protected:
  // The loader stands before the task because the task is built with its address. The tests keep
  // this object for as long as they use the menu, since it holds the opened partner.
  struct TRelatedTask {
    std::filesystem::path folder;
    taskmodel::TReportFileLoader loader;
    taskmodel::TTask task{&loader};
  };
  // A task installed as the open task's carry-over destination, by a script
  // pairing the unit lists' codes and what `pair` adds; the menu entry of
  // "结转到..." that carries units over into it.
  QAction *InstallCarryOver(TRelatedTask &related, const BuiltTask &built,
                            const std::function<void(datatools::TUpdateScript &)> &pair = {}) {
    related.folder = samples::builder::BuildTask(dir.path(), built);
    related.task.OpenFolder(fs::FromNative(related.folder.string()), true);
    related.task.RegInfo.Guid = "{NEXT}";
    related.task.RegInfo.MainVersion = "2";
    // The open task needs a main version of its own; the same "1" is used when it is registered
    // below.
    Task().RegInfo.MainVersion = "1";
    units::GetTaskRegMgr().AddTask("{NEXT}", "2", "1", built.caption, related.task.TaskFile);
    units::GetTaskRegMgr().AddTask(Task().RegInfo.Guid, "1", "1", Task().TaskCaption,
                                   Task().TaskFile);
    // The script needs both tasks set before it is filled. The unit codes are always paired, as
    // they tell whose data is copied.
    datatools::TUpdateScript script;
    script.SetTasks(&Task(), &related.task);
    script.AddReportPair(Task().UnitReportName, "UL", "xxb", "xxb")
        ->MapCell(Task().UnitReportName, "USERID", "USERID");
    // Runs after the partner has been opened, so the callback may look up its reports. Without one
    // it is skipped, because calling an empty function would throw.
    if (pair)
      pair(script);
    const std::string path = fs::FromNative(dir.file("carry.script"));
    script.SaveToFile(path);
    datatools::InstallUpdateScript(path);
    // The menus are filled after the script is installed; filled earlier, they could not show the
    // new relation.
    runtime::FillReportMenus(form);
    QMenu *send = form.RunTimeMenu("mSendDatato");
    // Null is returned unless the menu has exactly one entry, so a missing or doubled relation
    // fails in the caller's check.
    return send && send->actions().size() == 1 ? send->actions()[0] : nullptr;
  }
  // A task installed as the open task's source "上年任务", by a script
  // pairing the unit lists' codes; the menu "从关系任务中拷贝数据".
  QMenu *InstallImportFrom(TRelatedTask &source) {
    // The mirror image of InstallCarryOver: here the partner is the source, so its unit list comes
    // first in the pair and the open task's second.
    source.folder = samples::builder::BuildTask(dir.path(), RelationTask("PREV", "上年任务"));
    source.task.OpenFolder(fs::FromNative(source.folder.string()), true);
    source.task.RegInfo.Guid = "{PREV}";
    source.task.RegInfo.MainVersion = "4";
    Task().RegInfo.MainVersion = "1";
    units::GetTaskRegMgr().AddTask("{PREV}", "4", "1", "上年任务", source.task.TaskFile);
    units::GetTaskRegMgr().AddTask(Task().RegInfo.Guid, "1", "1", Task().TaskCaption,
                                   Task().TaskFile);
    datatools::TUpdateScript script;
    script.SetTasks(&source.task, &Task());
    script.AddReportPair("UL", Task().UnitReportName, "xxb", "xxb")
        ->MapCell("UL", "USERID", "USERID");
    const std::string path = fs::FromNative(dir.file("import.script"));
    script.SaveToFile(path);
    datatools::InstallUpdateScript(path);
    // The import entries belong to the tool menus, where the carry-over uses the report menus.
    runtime::FillToolMenus(form);
    return form.RunTimeMenu("mCopyDataFromTasks");
  }
  // The destination's records of a report, as python3-dbf reads them.
  std::vector<std::vector<std::string>> RelatedRecords(const TRelatedTask &related,
                                                       const char *report) {
    // Reads the table file of the set "main" directly and not through the open task, so the
    // records seen are those that were stored.
    return testsupport::DbfPeerRecords("dbf", fs::ToNative(fs::FromNative(related.folder.string()) +
                                                           "\\data\\main\\" + report + ".dbf"));
  }
};

TEST_F(CopyRelationCommandTest, RelationCommandsOpenTheirWindowsAndAReadOnlyUserMayNotDelete) {
  for (const auto &[action, caption] :
       {std::pair{"aCopyDataFromTask", datatools::DefineCopyCaption},
        {"aDelTaskRelation", datatools::DeleteRelationCaption}}) {
    // A new script of dialogs for each action keeps the count of captions at one.
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &d) { d.reject(); });
    Act(action).trigger();
    ASSERT_EQ(dialogs.captions.size(), 1u) << action;
    EXPECT_EQ(gbk::FromQString(dialogs.captions[0]), caption);
  }
  // A registered user, a required password and role 2 together make the session read-only; the
  // command then answers with a message in place of its window.
  Task().SetRegUser("clerk");
  Task().SetPasswordNeeded(true);
  Task().LoginUser.UserRole = 2;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) { d.accept(); });
  Act("aDelTaskRelation").trigger();
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), datatools::ReadonlyEditText);
}

// "定义" opens the definition with the open task as the source, without
// asking its role.
TEST_F(CopyRelationCommandTest, DefiningFromTheOpenTaskAsksNoRole) {
  testsupport::TScriptedDialogs dialogs;
  // Both start with the opposite of what is expected, so the test fails if the handler never runs.
  bool roleShown = true, source = false;
  dialogs.Then([&](QDialog &d) {
    auto &form = dynamic_cast<datatools::TfrmDefineCopy &>(d);
    // Hidden means hidden on purpose. Asking whether they are visible would also depend on the
    // windows around them.
    roleShown = !form.OpenIsDest->isHidden() || !form.OpenIsSource->isHidden();
    source = form.OpenIsSource->isChecked();
    EXPECT_TRUE(testsupport::SavePicture(form, "TfrmDefineCopy-from-current"));
    d.reject();
  });
  Act("aDefineCopyTo").trigger();
  ASSERT_EQ(dialogs.captions.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.captions[0]), datatools::DefineCopyCaption);
  EXPECT_FALSE(roleShown);
  EXPECT_TRUE(source);
}

TEST_F(CopyRelationCommandTest, CarryingOverCopiesTheOwnUnitIntoTheRelatedTaskAtOnce) {
  // The destination, related to the open task by a script of the unit
  // report.
  TRelatedTask dest;
  QAction *send = InstallCarryOver(dest, RelationTask("NEXT", "下年任务"));
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(gbk::FromQString(send->text()), "目的任务\"下年任务\"");
  testsupport::TScriptedDialogs dialogs;
  // The command asks once and then reports; the two handlers answer in that order.
  dialogs.Then(runtime::testing::Press(QMessageBox::Yes));
  dialogs.Then([](QDialog &done) { done.accept(); });
  send->trigger();
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]),
            datatools::ContinueCopyQuestion(Task().TaskCaption, "下年任务"));
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), "数据复制完毕！成功复制1户！");

  // The own unit lands as a basic unit in the current period.
  const std::string bbq = Task().Context().CurrentBbq, own = Task().RegInfo.UserId;
  int found = 0;
  for (const auto &record : RelatedRecords(dest, "UL"))
    found += record.size() > 2 && record[0] == bbq && record[1] == own && record[2] == "0";
  EXPECT_EQ(found, 1);
}

TEST_F(CopyRelationCommandTest, ImportingFromARelatedTaskCopiesTheChosenSetsPeriodsAndUnits) {
  TRelatedTask source;
  QMenu *copy = InstallImportFrom(source);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->actions().size(), 1);
  EXPECT_EQ(gbk::FromQString(copy->actions()[0]->text()), "从“上年任务”导入数据");
  EXPECT_TRUE(copy->actions()[0]->isEnabled());
  testsupport::TScriptedDialogs dialogs;
  // Five windows open in all: the question, the copy window, two refusals and the result. The last
  // three open while the copy window's handler is still running, and each takes the next one
  // queued.
  dialogs.Then(runtime::testing::Press(QMessageBox::Yes));
  dialogs.Then([](QDialog &dialog) {
    auto &window = dynamic_cast<datatools::TfrmDataCopy &>(dialog);
    // A failed assertion here leaves this handler only; the test goes on after the trigger.
    ASSERT_EQ(window.Sets->topLevelItemCount(), 1);
    EXPECT_EQ(gbk::FromQString(window.Sets->topLevelItem(0)->text(2)), "主数据集");
    EXPECT_TRUE(testsupport::SavePicture(window, "TfrmDataCopy"));
    // Listed units with none listed is refused; then all units.
    window.ListedUnits->setChecked(true);
    EXPECT_FALSE(window.StartCopy());
    // A unit filter must be a condition.
    window.FilteredUnits->setChecked(true);
    // "B2" can be read as a formula but gives a value and no condition. The message repeats the
    // filter after its text.
    window.UnitFilter->setText("B2");
    EXPECT_FALSE(window.StartCopy());
    window.AllUnits->setChecked(true);
    window.AllPeriods->setChecked(true);
    // The refused tries called the function for its result; the real copy goes through the button,
    // as a user would start it.
    window.StartButton->click();
  });
  dialogs.Then([](QDialog &box) { box.accept(); }); // the refusals
  dialogs.Then([](QDialog &box) { box.accept(); });
  dialogs.Then([](QDialog &box) { box.accept(); }); // the result
  copy->actions()[0]->trigger();
  ASSERT_EQ(dialogs.texts.size(), 5u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]), datatools::NoUnitPairText);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[3]), std::string(datatools::BadFormulaTypeText) + "B2");
  EXPECT_EQ(gbk::FromQString(dialogs.texts[4]), "数据复制完毕！成功复制1户！");
  int found = 0;
  for (const auto &record :
       testsupport::DbfPeerRecords("dbf", fs::ToNative(Task().Paths().DataRootPath() + "main\\" +
                                                       Task().UnitReportName + ".dbf")))
    found += record.size() > 2 && record[0] == "202401--" && record[1] == "A";
  EXPECT_EQ(found, 1);
}

// ">>" gives the selected source period a new destination period through
// the add-period dialog, preset to the source's code, and ticks it.
TEST_F(CopyRelationCommandTest, ANewDestinationPeriodIsAddedForTheSelectedSourcePeriod) {
  TRelatedTask source;
  QMenu *copy = InstallImportFrom(source);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->actions().size(), 1);
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(runtime::testing::Press(QMessageBox::Yes));
  // Kept outside the handler so that the two periods can be compared after the windows have
  // closed.
  std::string from, to;
  bool ticked = false;
  dialogs.Then([&](QDialog &dialog) {
    auto &window = dynamic_cast<datatools::TfrmDataCopy &>(dialog);
    window.ListedPeriods->setChecked(true);
    ASSERT_GT(window.Periods->rowCount(), 0);
    window.Periods->setCurrentCell(0, 1);
    // The code is taken from the item's data, as the text it shows may be written differently.
    from = gbk::FromQString(window.Periods->item(0, 0)->data(Qt::UserRole).toString());
    // The add-period dialog opens inside this click and is answered by the next handler, so the
    // new period is in the table when the click returns.
    window.AddPeriodButton->click();
    to = gbk::FromQString(window.Periods->item(0, 1)->text());
    ticked = window.Periods->item(0, 0)->checkState() == Qt::Checked;
    EXPECT_TRUE(testsupport::SavePicture(window, "TfrmDataCopy-new-period"));
    // The window is left without copying; the test is about the table alone.
    dialog.reject();
  });
  dialogs.Then([](QDialog &add) {
    auto &form = dynamic_cast<units::forms::TAddBbqForm &>(add);
    // One step up from the preset source code, so the period expected is the one that follows it.
    form.UpButton()->click();
    add.accept();
  });
  copy->actions()[0]->trigger();
  EXPECT_TRUE(ticked);
  EXPECT_EQ(to, taskmodel::BbqAfter(from, Task().BbqKind, 1));
}

// While the sheet shows the rounding balance of the current unit, carrying
// that unit over takes the balanced values the sheet shows, in plain pairs
// and in formulas.
TEST_F(CopyRelationCommandTest, CarryingOverTheShownUnitTakesTheBalancedValuesTheSheetShows) {
  BuiltTask next = RelationTask("NEXT", "下年任务");
  // Two numbers, so that B2 can take a plain pair and B3 a formula in the same copy.
  next.reports[1].rows = {{"金额", taskmodel::dtNumeric, 14, 2},
                          {"倍数", taskmodel::dtNumeric, 14, 2}};
  next.values = [](const BuiltReport &report, const samples::builder::BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    if (report.name == "UL")
      return {unit.name};
    return {"1.00", "1.00"};
  };
  TRelatedTask dest;
  taskmodel::TReport &sheet = *taskmodel::FileReportOf(Task(), "ZCFZB");
  // The callback uses dest.task, which has no reports until InstallCarryOver opens its folder; the
  // lookup of FIX therefore has to stay inside it.
  QAction *send = InstallCarryOver(dest, next, [&](datatools::TUpdateScript &script) {
    const taskmodel::TReport &fix = *taskmodel::FileReportOf(dest.task, "FIX");
    datatools::TReportCouple *couple = script.AddReportPair("ZCFZB", "FIX", "basic", "basic");
    // Cells are paired by their field names, while the formula below names its source cell by
    // position.
    couple->MapCell("ZCFZB", sheet.DataCellByRef("B2")->FieldName(),
                    fix.DataCellByRef("B2")->FieldName());
    couple->MapFormula("ZCFZB", "B2*2", fix.DataCellByRef("B3")->FieldName());
  });
  ASSERT_NE(send, nullptr);
  // These settings make the balanced value differ clearly from the stored one. They are set before
  // the balance runs, which works on the sheet shown.
  Task().AdjustRate = 10000;
  Task().ReservedDec = 2;
  Show("ZCFZB");
  // "舍位平衡" of the totals side (its command module is not installed here:
  // the other tests see the commands of later parts missing).
  totals::RunBalanceCommand(form);
  ASSERT_NE(Task().Context().BalanceState, 0);
  // The stored value comes from the data, the shown one from the cell's adjusted value; the copy
  // is expected to take the second.
  const double stored = rtl::StrToFloatDef(Value("ZCFZB", "B2"), 0);
  const double shown = rtl::StrToFloatDef(sheet.DataCellByRef("B2")->Extras().AdjustValue, 0);
  // A gap above 1 is far wider than the tolerance of 0.001 used below, so the two values cannot be
  // confused.
  ASSERT_GT(std::abs(stored - shown), 1);

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(runtime::testing::Press(QMessageBox::Yes));
  dialogs.Then([](QDialog &done) { done.accept(); });
  send->trigger();
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), "数据复制完毕！成功复制1户！");
  const std::string bbq = Task().Context().CurrentBbq, own = Task().RegInfo.UserId;
  std::vector<double> copied;
  for (const auto &record : RelatedRecords(dest, "FIX"))
    if (record.size() > 6 && record[0] == bbq && record[1] == own)
      copied = {rtl::StrToFloatDef(record[5], 0), rtl::StrToFloatDef(record[6], 0)};
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_NEAR(copied[0], shown, 0.001);
  // The formula has to work on the balanced B2 as well: twice the shown value, not twice the
  // stored one.
  EXPECT_NEAR(copied[1], shown * 2, 0.001);
  EXPECT_NE(Task().Context().BalanceState, 0) << "the sheet still shows the balance";
}

} // namespace
