/*
 * Drives three modal code dialogs through their real entry functions: code definitions, excluded
 * codes and code display. A scripted callback is queued first, then the Edit function opens its
 * dialog, the callback works the form and closes it, and the test checks the returned flag and the
 * data passed in. The recurring rule is that cancel leaves the caller's data alone and OK writes
 * it back.
 */
#include "controls/codeedit/code_dialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QTreeWidget>

#include <filesystem>

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/codes/code_group.h"
#include "tests/support/code_file_builder.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace controls::codeedit {
namespace {

using taskmodel::TExcludedCodesRules;

class CodeDialogsTest : public ::testing::Test {
protected:
  // Widgets cannot be created without a QApplication, so it is set up once before the first test
  // of the suite.
  static void SetUpTestSuite() { testsupport::EnsureApplication("codeedit_tests"); }
};

rtl::TStringList CodeDialogList(std::initializer_list<const char *> items) {
  rtl::TStringList list;
  for (const char *item : items)
    list.Add(item);
  return list;
}

// A task whose _Resource folder holds HY (with a definition) and the new
// group XB (without one).
struct CodeDefTask {
  // Both members are already built when this body runs, so the files can be written into dir and
  // the task pointed at them.
  CodeDefTask() {
    const auto folder = dir.path() / "_Resource";
    std::filesystem::create_directories(folder);
    testsupport::WriteFileBytes(folder / "HY.COD",
                                testsupport::SegmentCodeFile({2}, {{"01", {"农业"}}}));
    testsupport::WriteFileBytes(folder / "XB.COD",
                                testsupport::SegmentCodeFile({1}, {{"1", {"男"}}}));
    // The task file itself is not written here; its path places the task beside the _Resource
    // folder.
    task.TaskFile = fs::FromNative((dir.path() / "TASK.PRJ").string());
    taskmodel::TCodeDef def;
    def.Name = "HY";
    def.Expression = "UNITCODE()";
    task.CodeGroupDefs.push_back(def);
  }
  // Declared before task so that it is destroyed after it; TaskFile points into this folder.
  testsupport::TempDir dir;
  taskmodel::TTask task;
};

TEST_F(CodeDialogsTest, CodeDefinitionsCancelKeepsAndOkAddsNewGroups) {
  CodeDefTask t;
  // Stands in for the interactive formula editor and returns true as if the user had confirmed. It
  // stays installed for both dialogs below until it is reset with nullptr.
  SetCodeFormulaEditor([](taskmodel::TTask &, std::string &formula, QWidget *) {
    formula = "LEFT(" + formula + ",2)";
    return true;
  });
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &dialog) {
      auto &form = static_cast<TDefCodeForm &>(dialog);
      // Grid coordinates are column first, then row. Row 0 holds the headings, so (2, 1) is the
      // formula of HY and (1, 2) the name of the second group.
      ASSERT_TRUE(form.Grid().SetCurrent(2, 1));
      form.EditCurrentFormula();
      EXPECT_EQ(form.Grid().Cells(2, 1), "LEFT(UNITCODE(),2)");
      dialog.reject();
    });
    EXPECT_FALSE(EditCodeDefinitions(t.task));
  }
  // The edited formula was visible in the grid, yet neither it nor the new group XB may reach the
  // task after a reject.
  ASSERT_EQ(t.task.CodeGroupDefs.size(), 1u);
  EXPECT_EQ(t.task.CodeGroupDefs[0].Expression, "UNITCODE()");
  EXPECT_FALSE(t.task.HeaderChanged);

  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &dialog) {
      auto &form = static_cast<TDefCodeForm &>(dialog);
      EXPECT_EQ(form.Grid().Cells(1, 0), "代码组名");
      EXPECT_EQ(form.Grid().Cells(1, 2), "XB");
      EXPECT_EQ(form.Grid().Cells(2, 2), "");
      EXPECT_FALSE(form.Grid().SetCurrent(1, 1)) << "names cannot be chosen";
      EXPECT_TRUE(testsupport::SavePicture(form, "TDefCodeForm"));
      dialog.accept();
    });
    // Nothing is edited this time. XB, which has a file but no definition, is enough for OK to add
    // an entry and mark the header as changed.
    EXPECT_TRUE(EditCodeDefinitions(t.task));
  }
  SetCodeFormulaEditor(nullptr);
  ASSERT_EQ(t.task.CodeGroupDefs.size(), 2u);
  EXPECT_EQ(t.task.CodeGroupDefs[1].Name, "XB");
  EXPECT_EQ(t.task.CodeGroupDefs[0].Expression, "UNITCODE()");
  EXPECT_TRUE(t.task.HeaderChanged);
}

TEST_F(CodeDialogsTest, ExcludedCodesMoveByDropAndApply) {
  const rtl::TStringList candidates = CodeDialogList({"01", "02", "03"});
  rtl::TStringList excluded = CodeDialogList({"02"});
  testsupport::TScriptedDialogs dialogs;
  // Candidates already excluded are left out on the left: 01, 02, 03 without 02 gives 01 and 03,
  // so row 1 is 03. After the drop one item remains there and the excluded list has two.
  dialogs.Then([](QDialog &dialog) {
    auto &form = static_cast<TDefForbiddenCodeForm &>(dialog);
    QListWidget *left = form.List(TExcludedCodesRules::sdCandidates);
    ASSERT_EQ(left->count(), 2);
    // A drop without a chosen row must report false and move nothing.
    EXPECT_FALSE(form.DropOn(TExcludedCodesRules::sdExcluded)) << "nothing chosen";
    left->setCurrentRow(1);
    EXPECT_TRUE(form.DropOn(TExcludedCodesRules::sdExcluded));
    EXPECT_EQ(form.List(TExcludedCodesRules::sdExcluded)->count(), 2);
    EXPECT_EQ(left->count(), 1);
    EXPECT_TRUE(testsupport::SavePicture(form, "TDefForbiddenCodeForm"));
    dialog.accept();
  });
  ASSERT_TRUE(EditExcludedCodes(candidates, excluded));
  // The list is both input and output; the moved code comes after the one that was there.
  ASSERT_EQ(excluded.Count(), 2);
  EXPECT_EQ(excluded[1], "03");

  // The move back to the candidates happens inside the dialog, so the count of 2 after the reject
  // shows that the form does not edit the caller's list directly.
  dialogs.Then([](QDialog &dialog) {
    auto &form = static_cast<TDefForbiddenCodeForm &>(dialog);
    form.List(TExcludedCodesRules::sdExcluded)->setCurrentRow(0);
    form.DropOn(TExcludedCodesRules::sdCandidates);
    dialog.reject();
  });
  EXPECT_FALSE(EditExcludedCodes(candidates, excluded));
  EXPECT_EQ(excluded.Count(), 2) << "cancel leaves the list";
}

TEST_F(CodeDialogsTest, CodeDisplayOffersTenLevelsAndPreviewsTheChoice) {
  rtl::TStringList lines; // a tree-form group twelve levels deep
  // The number of leading tabs is the depth: level 3 becomes two tabs, L3, a tab and its text. The
  // result is a single chain in which each code has one child, so the preview depth is easy to
  // count.
  for (int level = 1; level <= 12; ++level)
    lines.Add(std::string(static_cast<std::size_t>(level - 1), '\t') + "L" + std::to_string(level) +
              "\t第" + std::to_string(level) + "级");
  taskmodel::TCode group;
  group.LoadFromLines(lines, "DEEP", true);

  taskmodel::TCodeDispOption option;
  option.Labels = taskmodel::ShowCodeLabels;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &form = static_cast<TfrmGetCodeLevel &>(dialog);
    EXPECT_EQ(form.windowTitle(), gbk::ToQString("新增报表户自动添加代码"));
    EXPECT_EQ(form.Choice(0)->text(), gbk::ToQString("显示全部"));
    EXPECT_EQ(form.LevelBox()->count(), 10);
    EXPECT_FALSE(form.LevelBox()->isEnabled());
    // The level box matters for the second choice only, so it has to become enabled here before a
    // level is picked.
    form.Choice(1)->setChecked(true);
    EXPECT_TRUE(form.LevelBox()->isEnabled());
    // Index 1 stands for level 2: the preview shows L1 with its child L2 and nothing below, and
    // the option comes back with Level 2. Mode is the index of the chosen button.
    form.LevelBox()->setCurrentIndex(1);
    QTreeWidgetItem *top = form.Preview()->topLevelItem(0);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->childCount(), 1);
    EXPECT_EQ(top->child(0)->childCount(), 0) << "two levels shown";
    EXPECT_TRUE(testsupport::SavePicture(form, "TfrmGetCodeLevel"));
    dialog.accept();
  });
  ASSERT_TRUE(EditCodeDisplay("新增报表户自动添加代码", group, option));
  EXPECT_EQ(option.Mode, 1);
  EXPECT_EQ(option.Level, 2);
}

} // namespace
} // namespace controls::codeedit
