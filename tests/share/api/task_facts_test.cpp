/*
 * Checks the small functions that tell facts about a task from its options, its registration data
 * and its registry, and the question asked before a data set is refreshed. No task folder is
 * opened: the tests set the members of a bare TTask directly and supply the registry, the question
 * callback and the area code rule themselves.
 */
#include "taskmodel/task_tools/task_facts.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "tests/taskmodel/context/task_context_fakes.h"

namespace taskmodel {
namespace {

// SDMS01 and SDJT both count as survey tasks, but only SDJT is regional. The summary flag depends
// on the register type alone: 0 sets it and 1 clears it, whatever the tag.
TEST(TaskFacts, KindFlagsFollowTheTagAndTheRegistration) {
  const struct {
    const char *tag;
    std::uint8_t registerType;
    bool survey, regional, tj, summary;
  } cases[] = {{"SDMS01", 0, true, false, false, true},
               {"SDJT", 1, true, true, false, false},
               {"TJ2024", 1, false, false, true, false},
               {"", 0, false, false, false, true}};
  for (const auto &c : cases) {
    TTask task;
    task.Options().TaskTag = c.tag;
    task.RegInfo.RegisterType = c.registerType;
    task.RegInfo.UserId = "123";
    const TTaskKindFlags flags = TaskKindFlags(task);
    EXPECT_EQ(flags.SurveyTask, c.survey) << c.tag;
    EXPECT_EQ(flags.RegionalTask, c.regional) << c.tag;
    EXPECT_EQ(flags.TjTask, c.tj) << c.tag;
    EXPECT_EQ(flags.SummaryRegistration, c.summary) << c.tag;
    EXPECT_EQ(flags.OwnUnitCode, "123");
  }
}

// Knows exactly one path, so changing TaskFile is enough to turn the answer around.
class FactsRegistry : public ITaskRegistry {
public:
  std::string TaskFileOfGuid(const std::string &) const override { return std::string(); }
  bool HoldsTaskFile(const std::string &path) const override {
    return path == "D:\\T.QRP\\TASK.PRJ";
  }
};

TEST(TaskFacts, ATaskIsRegisteredWhenTheRegistryHoldsItsFile) {
  TTask task;
  task.TaskFile = "D:\\T.QRP\\TASK.PRJ";
  // Without a registry a task counts as not registered.
  EXPECT_FALSE(IsTaskRegistered(task));
  FactsRegistry registry;
  task.SetTaskRegistry(&registry);
  EXPECT_TRUE(IsTaskRegistered(task));
  task.TaskFile = "D:\\U.QRP\\TASK.PRJ";
  EXPECT_FALSE(IsTaskRegistered(task));
}

TEST(TaskFacts, RefreshingATopUnitsDataSetIsAskedAndNoEndsSilently) {
  TTask task;
  task.DataSetName = "国税";
  std::vector<std::string> asked;
  bool answer = false;
  task.AskYesNo = [&](const std::string &text) {
    asked.push_back(text);
    return answer;
  };
  // An ordinary task asks nothing.
  ConfirmRefreshDataSet(task);
  EXPECT_TRUE(asked.empty());

  task.Options().TaskTag = "SDMS";
  // The tag, this user id, the tax office cell and the area code rule together make the task a top
  // unit, which the ASSERT below confirms before the question is tested.
  task.RegInfo.UserId = "000000000";
  testing::FakeCell flags("DW", "B4", DefaultTaxOfficeCellTitle);
  task.Context().TaxOfficeCell = &flags;
  RegisterAreaCodeRule([](std::string_view) { return std::string("000000"); });
  ASSERT_TRUE(task.Context().IsSdmsTopUnit());
  try {
    ConfirmRefreshDataSet(task);
    ADD_FAILURE() << "no cancel";
  } catch (const rtl::Exception &e) {
    // Answering no raises an exception with an empty message, which stops the refresh without
    // giving a text to show.
    EXPECT_EQ(e.Message, "");
  }
  answer = true;
  ConfirmRefreshDataSet(task);
  // One question for the no and one for the yes; the ordinary task added none.
  EXPECT_EQ(asked, std::vector<std::string>(2, "您即将在数据集\"国税\"刷新数据,是否继续?"));
  // The rule is registered outside the task and would carry over into later tests. The cell is a
  // local object, so the context must let go of it before it is destroyed.
  RegisterAreaCodeRule(nullptr);
  task.Context().TaxOfficeCell = nullptr;
}

} // namespace
} // namespace taskmodel
