/*
 * Checks that calc::TUseridFormat derives code levels, kind and compiled check formulas from the
 * task's settings. The format object is made before the settings change, so the tests need it to
 * read the task when asked, not when built.
 */
#include "calc/task/userid_format.h"

#include <gtest/gtest.h>

#include "tests/calc/calc_task_fixture.h"

namespace {

using calctest::CalcTaskFixture;

class UseridFormatTest : public CalcTaskFixture {
protected:
  std::string Compiled(const std::string &text) {
    return compiler.CompileFormulaText(&calc->Adapter(Report("XXB")), "", text);
  }
};

TEST_F(UseridFormatTest, LevelsAndKindsComeFromTheTasksCodeStructure) {
  calc::TUseridFormat format(*calc);
  task->Options().Option.UserIdLen = 12;
  task->UnitCodeSources.Clear();
  task->StoredBits = 2;
  EXPECT_EQ(format.LevelCount(), 0);
  EXPECT_EQ(format.FirstLevelLength(), 12);
  EXPECT_TRUE(format.IsKindTwo());
  EXPECT_FALSE(format.IsKindZero());

  // The \x02 marks part length, name and format. The literal is split because \x02 followed by 99
  // would be read as one longer hex escape. The length 4.6 comes back as 5, so it is rounded, not
  // cut.
  task->UnitCodeSources.Add("4.6\x02省\x02"
                            "99");
  task->UnitCodeSources.Add("x\x02市");
  EXPECT_EQ(format.LevelCount(), 2);
  EXPECT_EQ(format.FirstLevelLength(), 5);
  EXPECT_EQ(format.LevelName(0), "省");
  EXPECT_EQ(format.LevelFormat(0), "99");
  EXPECT_EQ(format.LevelLength(1), 12); // not a number
  EXPECT_EQ(format.LevelFormat(1), "");
  EXPECT_EQ(format.LevelName(5), "");
}

TEST_F(UseridFormatTest, CheckFormulasCompileTheCodeMarksAsTextConstants) {
  calc::TUseridFormat format(*calc);
  // The marks match whatever their case; @upid also loses its @ in the constant.
  struct Case {
    std::string source, as;
  } cases[] = {
      {"LEN(@Id)=8", "LEN(\"@Id\")=8"},
      {"LEFT(@id,2)=@upid", "LEFT(\"@Id\",2)=\"UpId\""},
  };
  for (const Case &c : cases) {
    task->UnitCodeCheckText = c.source;
    task->ParentCodeCheckText = c.source;
    EXPECT_EQ(format.CodeCheckFormula(), Compiled(c.as)) << c.source;
    EXPECT_EQ(format.ParentCheckFormula(), Compiled(c.as)) << c.source;
  }
  task->UnitCodeCheckText = "  ";
  EXPECT_EQ(format.CodeCheckFormula(), "");
  EXPECT_TRUE(sink.Messages.empty());
}

} // namespace
