// The filter manager's rules on a built task: the tree of groups, names
// checked ignoring case, deleting up through emptied groups, imports that
// ask before overwriting, picked conditions, what confirming writes; and
// the condition editor's checks in their order.
#include "analysis/filters/filter_manager.h"

#include <gtest/gtest.h>

#include "analysis/analysis_install.h"
#include "analysis/filters/filter_walk.h"
#include "common/files/file_texts.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

using analysis::TFilter2;
using analysis::TFilterManagerModel;
using analysis::TFilterNode;

// Each test gets its own task on disk and a filter library of three entries, chosen so that the
// tree has a nested group, a filter directly in the outer group, and one with no group at all.
class FilterManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    analysis::InstallAnalysis();
    samples::builder::BuiltTask built;
    built.name = "FILTMGR";
    // The UL field is text and the MX field is numeric, which is why the conditions below compare
    // UL->B2 with quoted strings and MX->B2 with 100.
    built.reports = {
        samples::builder::BuiltReport{
            "UL", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 20, 0}}, {}},
        samples::builder::BuiltReport{
            "MX", "明细", taskmodel::rkPlanar, {{"金额", taskmodel::dtNumeric, 12, 2}}, {}}};
    built.units = {{"R", "总局", "", "9"}};
    built.periods = {"202401--"};
    host = std::make_unique<testsupport::CalcTaskHost>(
        samples::builder::BuildTask(dir.path(), built), nullptr);
    // A reference to the task's own library, so the filters added below are what every
    // TFilterManagerModel built on this task starts from.
    analysis::TFilters2 &library = analysis::TaskFilters(*host->task);
    // The backslash separates group levels: 甲 sits two levels down in 重点, while 丙 sits in its
    // parent 税源.
    Add(library, "甲", "税源\\重点", "UL->B2<>\"\"", "UL");
    Add(library, "乙", "", "MX->B2>100", "MX");
    Add(library, "丙", "税源", "UL->B2=\"x\"", "UL");
  }
  // AddNew hands back the stored filter, so the fields set here change the library itself. The
  // hzexp "L" gives each filter a non-blank compiled form without running the compiler;
  // ClearInvalid would otherwise drop it.
  static TFilter2 &Add(analysis::TFilters2 &filters, const std::string &name,
                       const std::string &group, const std::string &condition,
                       const std::string &rpf) {
    TFilter2 &filter = filters.AddNew(name, condition);
    filter.group = group;
    filter.rpf = rpf;
    filter.hzexp = "L";
    return filter;
  }
  // Returns null when no node carries the name, and the callers dereference the result, so ask
  // only for filters that must be in the tree. The tests fetch the node again after an edit,
  // deletion or import instead of keeping the pointer.
  TFilterNode *NodeNamed(TFilterManagerModel &model, const std::string &name) {
    for (TFilterNode *node : model.FilterNodes())
      if (node->Filter->name == name)
        return node;
    return nullptr;
  }
  // Flattens the tree into "group path/name" strings in FilterNodes order, so that one comparison
  // checks both grouping and order; 甲 becomes "税源\重点/甲".
  std::vector<std::string> Names(TFilterManagerModel &model) {
    std::vector<std::string> names;
    for (TFilterNode *node : model.FilterNodes())
      names.push_back(model.GroupPath(node) + "/" + node->Filter->name);
    return names;
  }

  // Declared before host so that it is destroyed after it: the task lives under this directory and
  // must be gone first.
  testsupport::TempDir dir;
  std::unique_ptr<testsupport::CalcTaskHost> host;
};

TEST_F(FilterManagerTest, TreeTextsNamesAndDeletingUpThroughEmptiedGroups) {
  TFilterManagerModel model(*host->task, *host->calc);
  ASSERT_EQ(model.Roots().size(), 2u);
  EXPECT_EQ(model.Roots()[0]->Text, "税源");
  EXPECT_EQ(model.Roots()[1]->Text, analysis::DefaultFilterGroup);
  // The library holds 甲, 乙, 丙, but the nodes come out as 甲, 丙, 乙, because they follow the groups
  // and not the order of adding.
  EXPECT_EQ(Names(model), (std::vector<std::string>{"税源\\重点/甲", "税源/丙", "默认分组/乙"}));
  EXPECT_EQ(NodeNamed(model, "乙")->Text, "乙(所属报表:变长表MX):MX->B2>100");

  TFilter2 shown;
  shown.name = "长";
  // The limit is probed from both sides. Forty-eight digits plus 中 are still shown whole; one more
  // character cuts the text back to exactly that length and adds three dots, with 中 kept intact.
  shown.zzexp = std::string(48, '1') + "中";
  EXPECT_EQ(model.NodeText(shown), "长(所属报表:任务基本表):" + shown.zzexp);
  shown.zzexp += "2";
  EXPECT_EQ(model.NodeText(shown), "长(所属报表:任务基本表):" + std::string(48, '1') + "中...");

  TFilter2 &own = *NodeNamed(model, "甲")->Filter;
  // A filter does not clash with itself, otherwise an edit that leaves the name alone could not be
  // confirmed.
  EXPECT_NO_THROW(model.CheckName(own, "甲"));
  try {
    // The spaces show that the name is trimmed before it is compared, and the message quotes the
    // trimmed form.
    model.CheckName(own, " 乙 ");
    FAIL() << "a name in use must be refused";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "过滤条件名重复:乙!");
  }

  // An edit that moves a filter to another group leaves no empty group.
  model.EditFilter = [](TFilter2 &filter, bool, const auto &) {
    filter.group = "其他";
    return true;
  };
  // Edit works on the selected node and passes its filter to EditFilter; true from the handler
  // accepts the change. 乙 was alone in the default group, so that root disappears when it moves.
  model.Selected = NodeNamed(model, "乙");
  model.Edit();
  EXPECT_EQ(Names(model), (std::vector<std::string>{"税源\\重点/甲", "税源/丙", "其他/乙"}));

  std::vector<std::string> asked;
  model.AskYesNo = [&](const std::string &q) {
    asked.push_back(q);
    return true;
  };
  // With nothing checked, Delete takes the selected node. Removing 甲 empties 重点, but 税源 stays
  // because it still holds 丙.
  model.Selected = NodeNamed(model, "甲");
  model.Delete();
  EXPECT_EQ(asked, std::vector<std::string>{analysis::FilterDeleteQuestion});
  // Now a checked node is deleted. 丙 was the last filter under 税源, so the root goes too and only
  // 其他 is left.
  NodeNamed(model, "丙")->Checked = true;
  model.Delete();
  ASSERT_EQ(model.Roots().size(), 1u);
  EXPECT_EQ(model.Roots()[0]->Text, "其他");

  // A blank hzexp marks the filter as invalid. It is the last one, so its group vanishes with it.
  NodeNamed(model, "乙")->Filter->hzexp = " ";
  model.ClearInvalid();
  EXPECT_TRUE(model.Roots().empty());
}

TEST_F(FilterManagerTest, ImportAsksUntilToldToOverwriteAllAndPickJoinsConditions) {
  // 甲 and 丙 already exist in the library and 丁 does not, so the import meets two clashes and one
  // plain addition.
  analysis::TFilters2 file;
  Add(file, "甲", "", "UL->B2=\"新\"", "UL");
  Add(file, "丁", "", "UL->B2=\"丁\"", "");
  Add(file, "丙", "", "UL->B2=\"丙2\"", "UL");
  const std::string path = fs::FromNative(dir.file("f.txt"));
  file.SaveToFile(path, false);

  TFilterManagerModel model(*host->task, *host->calc, TFilterManagerModel::fmPick);
  int questions = 0;
  // The return value answers for the filter in question, and stop extends that answer to the later
  // clashes. 甲 comes first and is asked about; 丙 is then overwritten silently, which leaves the
  // counter at 1. The rfind with position 0 tests only the start of the question.
  model.AskReplace = [&](const std::string &question, bool &stop) {
    ++questions;
    EXPECT_EQ(question.rfind("你确定将过滤条件:\r\n甲(所属报表:任务基本表)", 0), 0u);
    stop = true;
    return true;
  };
  model.Import(path);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(NodeNamed(model, "甲")->Filter->zzexp, "UL->B2=\"新\"");
  EXPECT_EQ(NodeNamed(model, "丙")->Filter->zzexp, "UL->B2=\"丙2\"");
  // Imported conditions are compiled here; the file carries none.
  EXPECT_FALSE(NodeNamed(model, "丁")->Filter->hzexp.empty());

  EXPECT_EQ(model.PickedCondition(), "");
  NodeNamed(model, "甲")->Checked = true;
  NodeNamed(model, "乙")->Checked = true;
  // False joins with "|". Each condition is put in parentheses, so operators inside one cannot
  // bind across the join.
  model.JoinWithAnd = false;
  EXPECT_EQ(model.PickedCondition(), "(UL->B2=\"新\")|(MX->B2>100)");

  // Export writes the checked filters without compiled forms.
  const std::string out = fs::FromNative(dir.file("out.txt"));
  model.Export(out);
  analysis::TFilters2 exported;
  exported.LoadFromFile(out);
  ASSERT_EQ(exported.Count(), 2);
  EXPECT_EQ(exported.Items(0).hzexp, "");

  // Confirming replaces the library and writes the file; empty groups
  // become the default group's name.
  EXPECT_EQ(model.Confirm(), "");
  analysis::TFilters2 saved;
  saved.LoadFromFile(host->task->Paths().Filter2Path());
  // Three filters from the fixture plus 丁: the clashing imports replaced their namesakes instead
  // of adding to them.
  ASSERT_EQ(saved.Count(), 4);
  EXPECT_EQ(saved.Items(2).name, "乙");
  EXPECT_EQ(saved.Items(2).group, analysis::DefaultFilterGroup);
  EXPECT_EQ(analysis::TaskFilters(*host->task).Count(), 4);
}

TEST_F(FilterManagerTest, TheConditionEditorChecksInOrderAndFillsTheFilter) {
  TFilterManagerModel manager(*host->task, *host->calc);
  TFilter2 filter;
  // An owner that matches no report gives index -1, while OwnerText keeps the stored name so that
  // it can still be shown.
  filter.rpf = "NOSUCH";
  analysis::TFilterConditionModel editor(*host->task, *host->calc, filter);
  ASSERT_EQ(editor.Owners().size(), 2u);
  EXPECT_EQ(editor.Owners()[0].Caption, "任务基本表");
  EXPECT_EQ(editor.Owners()[1].Caption.rfind("变长表MX", 0), 0u);
  EXPECT_EQ(editor.Owner, -1);
  EXPECT_EQ(editor.OwnerText, "NOSUCH");
  // The editor does not search the library itself. CheckName reports a clash by throwing, and
  // Accept returns the exception's text as its message, as the third step expects.
  editor.NameCheck = [&](const TFilter2 &f, const std::string &name) {
    manager.CheckName(f, name);
  };

  struct Step {
    std::string name, condition;
    int owner;
    std::string message;
  };
  // Each refused step has one thing wrong, in the order name, condition, duplicate name, owner,
  // compilation. "UL->B2" is refused because it yields text, not a logical value. The accepted
  // step has to be last, since the loop relies on the filter still being untouched.
  const Step steps[] = {
      {" ", "UL->B2<>\"\"", 0, analysis::FilterNameEmptyText},
      {"新", " ", 0, analysis::FilterConditionEmptyText},
      {"丙", "UL->B2<>\"\"", 0, "过滤条件名重复:丙!"},
      {"新", "UL->B2<>\"\"", -1, analysis::FilterReportInvalidText},
      {"新", "UL->B2", 0, std::string(analysis::FilterInvalidText) + "\r\nUL->B2"},
      {"新", "UL->B2<>\"\"", 0, ""},
  };
  for (const Step &step : steps) {
    // One editor serves all the steps, so each field is set again and nothing is left over from
    // the step before.
    editor.Name = step.name;
    editor.Condition = step.condition;
    editor.Owner = step.owner;
    editor.Group = "组";
    EXPECT_EQ(editor.Accept(), step.message) << step.name << step.condition;
    if (!step.message.empty()) {
      // A refused Accept must write nothing, so the name stays as it was constructed.
      EXPECT_EQ(filter.name, "");
    }
  }
  EXPECT_EQ(filter.name, "新");
  EXPECT_EQ(filter.group, "组");
  // Owner 0 is an index into Owners; it is turned back into the report name and replaces NOSUCH.
  EXPECT_EQ(filter.rpf, "UL");
  EXPECT_EQ(filter.hzexp.substr(0, 1), "L");
}

} // namespace
