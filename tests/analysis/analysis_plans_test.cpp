// Analysis plans kept in the task's plans file: options read back whole,
// names compared exactly, and a damaged count that cannot make plans the
// text does not hold.
#include "analysis/analysis_plans.h"

#include <gtest/gtest.h>

#include "common/files/file_texts.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(AnalysisPlansTest, PlansFileRoundTripNamesAndDamagedCounts) {
  testsupport::TempDir dir;
  samples::builder::BuiltTask built;
  built.name = "PLANS";
  built.reports = {samples::builder::BuiltReport{
      "UL", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 20, 0}}, {}}};
  built.units = {{"R", "总局", "", "9"}};
  built.periods = {"202401--"};
  testsupport::CalcTaskHost host(samples::builder::BuildTask(dir.path(), built), nullptr);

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

} // namespace
