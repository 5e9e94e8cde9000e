// Analysis plans kept in the task's plans file: options read back whole,
// names compared exactly, and a damaged count that cannot make plans the
// text does not hold.
#include "analysis/filters/analysis_plans.h"

#include <gtest/gtest.h>

#include "common/files/file_texts.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

samples::builder::BuiltTask PlansTask() {
  samples::builder::BuiltTask built;
  built.name = "PLANS";
  built.reports = {samples::builder::BuiltReport{
      "UL", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 20, 0}}, {}}};
  built.units = {{"R", "总局", "", "9"}};
  built.periods = {"202401--"};
  return built;
}

TEST(AnalysisPlansTest, PlansFileRoundTripNamesAndDamagedCounts) {
  testsupport::TempDir dir;
  testsupport::CalcTaskHost host(samples::builder::BuildTask(dir.path(), PlansTask()), nullptr);

  analysis::TAnalysisPlans plans(*host.task);
  plans.LoadFromFile();
  EXPECT_EQ(plans.Count(), 0);
  plans.SaveToFile();
  EXPECT_EQ(common::LoadFileText(plans.FileName()), "count=0");

  analysis::TAnalysisPlan &first = plans.Add();
  first.SetName("方案;A=1");
  first.Option.BBhRange = analysis::brSelected;
  first.Option.FilterName = "大户";
  first.Option.FilterExp.zzexp = "UL->B2=\"甲;乙\"";
  first.Option.BBQOption.SelectOption = analysis::bsFixBBQ;
  first.Option.BBQOption.FixedPeriods = {"202401--", "202402--"};
  plans.Add().SetName("方案;a=1");
  EXPECT_EQ(plans.IndexOfName("方案;a=1"), 1);
  plans.Add().SetName("gone");
  plans.Items(2).Remove();
  plans.SaveToFile();

  analysis::TAnalysisPlans read(*host.task);
  read.LoadFromFile();
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.Items(0).name, "方案;A=1");
  EXPECT_EQ(read.Items(1).name, "方案;a=1");
  EXPECT_TRUE(read.Items(0).Option.SameAs(first.Option, false));
  EXPECT_EQ(read.Items(0).Option.FilterExp.zzexp, "UL->B2=\"甲;乙\"");

  // A missing item gives an empty plan; a count far beyond the text does
  // not make a million plans.
  read.LoadFromText("count=2;Plan1=\"name=x\"");
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.Items(0).name, "");
  EXPECT_EQ(read.Items(1).name, "x");
  read.LoadFromText("count=1000000");
  EXPECT_LT(read.Count(), 10);
}

// The plan dialog's rules: a plan added and then cancelled in its range
// dialog is gone; names stay unique (letter case counts) and a plan may
// keep its own; nothing reaches the file before Confirm.
TEST(AnalysisPlansTest, PlanDialogAddsRenamesAndDeletesOnItsOwnCopy) {
  testsupport::TempDir dir;
  testsupport::CalcTaskHost host(samples::builder::BuildTask(dir.path(), PlansTask()), nullptr);
  analysis::TAnalysisPlanListModel model(*host.task);
  bool confirmEdit = true;
  int edits = 0;
  model.EditOption = [&](analysis::TFilterOption &option) {
    ++edits;
    option.BBhRange = analysis::brSelected;
    return confirmEdit;
  };
  std::vector<std::string> questions;
  model.AskYesNo = [&](const std::string &question) {
    questions.push_back(question);
    return true;
  };

  EXPECT_FALSE(model.Add("  "));
  EXPECT_EQ(edits, 0);
  EXPECT_TRUE(model.Add("甲"));
  EXPECT_TRUE(model.Add("A"));
  EXPECT_TRUE(model.Add("a"));
  EXPECT_THROW(model.Add("甲"), rtl::Exception);
  confirmEdit = false;
  EXPECT_FALSE(model.Add("乙"));
  EXPECT_EQ(model.Names(), (std::vector<std::string>{"甲", "A", "a"}));
  EXPECT_EQ(model.Plans().Items(0).Option.BBhRange, analysis::brSelected);

  model.Selected = 1;
  EXPECT_TRUE(model.Rename("A"));
  try {
    model.Rename("a");
    ADD_FAILURE() << "renamed onto another plan";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, std::string("\"a\"") + analysis::PlanExistsText);
  }
  EXPECT_TRUE(model.Rename("丙"));
  EXPECT_TRUE(model.Delete());
  EXPECT_EQ(questions, (std::vector<std::string>{"确定要删除\"丙\"吗?"}));
  EXPECT_EQ(model.Names(), (std::vector<std::string>{"甲", "a"}));

  EXPECT_FALSE(fs::FileExists(model.Plans().FileName()));
  model.Confirm();
  analysis::TAnalysisPlanListModel reopened(*host.task);
  EXPECT_EQ(reopened.Names(), (std::vector<std::string>{"甲", "a"}));
}

} // namespace
