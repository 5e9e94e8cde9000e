/*
 * Inserts and deletes grid rows in a small task of three sheets and checks what becomes of the
 * formulas that name the moved cells. The fixture puts recording lambdas in place of the shell's
 * question, the lost reference list and the progress window, so a test reads from plain vectors
 * what a user would have been shown. Tasks are built on disk, opened and tagged with
 * TagTaskFormulas before the grid is edited. Formula strips cell ids from the stored text, so
 * expectations can be written as plain formulas.
 */
#include "designer/model/formula_adjust.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "calc/compiler/formula_rewrite.h"
#include "designer/formula/formula_service.h"
#include "designer/model/model_formula_service.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/reports/report.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace samples::builder;
namespace dm = designer::model;

// R1: B2 a number, B3 = B2*2. R2: B2 = R1->B3.
BuiltTask AdjustTask() {
  BuiltTask task;
  task.name = "ADJ";
  task.caption = "调整";
  BuiltReport units{"DWB", "单位表", taskmodel::rkFixed, {}, {}};
  units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}}};
  BuiltReport r1{"R1", "表一", taskmodel::rkFixed, {}, {}};
  // The first entry lands on row 2 and the second on row 3, so B2*2 reads the cell directly above
  // it.
  r1.rows = {{"收入", taskmodel::dtNumeric, 14, 2, {}},
             {"两倍", taskmodel::dtNumeric, 14, 2, "B2*2"}};
  BuiltReport r2{"R2", "表二", taskmodel::rkFixed, {}, {}};
  r2.rows = {{"引用", taskmodel::dtNumeric, 14, 2, "R1->B3"}};
  task.reports = {units, r1, r2};
  return task;
}

class FormulaAdjust : public ::testing::Test {
protected:
  void SetUp() override {
    dm::TShellSeams seams;
    seams.AskYesNo = [this](const std::string &text) {
      boxes.push_back(text);
      // The answer is read when the box is raised, so a test can change it after SetUp.
      return answer;
    };
    dm::SetShellSeams(seams);
    dm::SetLostReferenceLister(
        [this](const std::vector<std::string> &lines, const std::string &heading) {
          // The heading goes in before its lines, so one listing puts the heading at index 0 and
          // the first formula at index 1.
          listed.push_back(heading);
          listed.insert(listed.end(), lines.begin(), lines.end());
        });
    designer::formula::InstallFormulaService();
    dm::TAdjustProgress progress;
    progress.Begin = [this](const std::string &caption, const std::string &, int steps) {
      shown.push_back(caption + ":" + std::to_string(steps));
    };
    progress.Step = [this](const std::string &text) { shown.push_back(text); };
    progress.End = [this] { shown.push_back("end"); };
    dm::SetAdjustProgress(progress);
  }
  // The lambdas installed in SetUp capture this fixture, so they are replaced before it is
  // destroyed; a later call would otherwise reach a dead object.
  void TearDown() override {
    dm::SetLostReferenceLister(nullptr);
    dm::SetAdjustProgress({});
    dm::SetFormulaServiceFactory({});
    dm::SetShellSeams({});
  }
  std::string Formula(dm::TRpProject &task, const char *sheet, const char *cell) {
    // The sheet must exist, but a missing cell gives "-", which matches no expected formula and
    // fails the comparison instead of crashing.
    taskmodel::TDataCell *def = task.SheetByName(sheet)->Report().DataCellByRef(cell);
    return def ? calc::StripFormulaCellIds(def->FormulaZz) : "-";
  }

  testsupport::TempDir dir;
  int built = 0;
  std::vector<std::string> boxes, listed, shown;
  bool answer = true;
};

// A row inserted above R1's B2 by each setting: adjusted formulas follow
// their cells, kept ones keep their texts (and now name the cells there).
TEST_F(FormulaAdjust, RowInsertAdjustsOrKeepsByTheTaskOption) {
  struct Case {
    std::uint8_t option;
    bool answer;
    bool asked;
    const char *r1, *r2;
  };
  // For epAlways and epnever the prepared answer is the opposite of the outcome, which proves that
  // it is not consulted.
  const Case cases[] = {
      {dm::epAlways, false, false, "B3*2", "R1->B4"},
      {dm::epnever, true, false, "B2*2", "R1->B3"},
      {dm::epQuery, true, true, "B3*2", "R1->B4"},
      {dm::epQuery, false, true, "B2*2", "R1->B3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.option) * 10 + c.answer);
    const std::filesystem::path folder =
        BuildTask(dir.path() / ("t" + std::to_string(++built)), AdjustTask());
    dm::TRpProject task;
    ASSERT_TRUE(task.OpenTask(0, fs::FromNative(folder.string()) + "\\"));
    dm::TagTaskFormulas(task);
    task.ExpAdjustOpt = c.option;
    answer = c.answer;
    // The vector outlives each pass, so a question from the previous case would be counted again
    // without this.
    boxes.clear();
    ASSERT_TRUE(task.SheetByName("R1")->Grid().InsertRow(2, true));
    // The insert moves R1's B3 to B4 under every setting, while R2's own cell stays at B2.
    EXPECT_EQ(Formula(task, "R1", "B4"), c.r1);
    EXPECT_EQ(Formula(task, "R2", "B2"), c.r2);
    EXPECT_EQ(boxes, c.asked ? std::vector<std::string>{dm::AdjustQuestionText}
                             : std::vector<std::string>{});
    // The progress window counts the three sheets and the indicators, and ends.
    ASSERT_FALSE(shown.empty());
    // The character at index 1 tells the cases apart: "B3*2" was adjusted and expects five steps,
    // "B2*2" was kept and expects four.
    EXPECT_EQ(shown.front(), std::string(c.r1[1] == '3' ? "公式调整进度:5" : "取消公式调整进度:4"));
    EXPECT_EQ(shown.back(), "end");
    shown.clear();
  }
  EXPECT_TRUE(listed.empty());
}

// Deleting the row another sheet's formula reads lists that formula.
TEST_F(FormulaAdjust, ADeletedCellOfAnotherSheetsFormulaIsListed) {
  const std::filesystem::path folder = BuildTask(dir.path() / "del", AdjustTask());
  dm::TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, fs::FromNative(folder.string()) + "\\"));
  dm::TagTaskFormulas(task);
  ASSERT_TRUE(task.SheetByName("R1")->Grid().DeleteRows(3, 1));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], dm::LostReferencesHeading);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(listed[1].rfind("R1->B3\t", 0), 0u) << listed[1];
}

} // namespace
