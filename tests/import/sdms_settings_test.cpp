// What the SDMS option forms and the script editor check before they change
// an option or the script: industry-code lines, code formulas compiled on
// the unit report, script lines.
#include <gtest/gtest.h>

#include "import/sdms/sdms_settings.h"
#include "platform/rtl/exception.h"
#include "tests/import/import_fixture.h"

namespace importtest {

namespace {

using V = std::vector<std::string>;

// Runs the step and turns its outcome into text, so a table can list acceptance and refusals in
// one column. Only rtl::Exception counts as a refusal; another exception type leaves the helper
// and fails the test.
template <class F> std::string Refusal(F &&step) {
  try {
    step();
  } catch (const rtl::Exception &e) {
    return e.Message;
  }
  return "passed";
}

TEST(SdmsHydmForm, LinesAreCheckedAndUntickingKeepsCellAndLines) {
  const struct {
    bool needTrans;
    const char *cell;
    V memo;
    const char *result;
    V lines; // the option's lines afterwards
  } cases[] = {
      {false, "", {"bad"}, "passed", {"9=Z"}},
      {true, "", {"16=A16"}, "请选择行业代码表元!", {"9=Z"}},
      {true, "B2", {"16=A16", "", "=X"}, "第3行行业代码设置有误,正确地形式为16=A16", {"9=Z"}},
      {true, "B2", {"16=", ""}, "第1行行业代码设置有误,正确地形式为16=A16", {"9=Z"}},
      {true, "B2", {" 16 = A16 ", "", "1=X"}, "passed", {"16 = A16", "1=X"}},
  };
  for (const auto &c : cases) {
    import::THYDMOption option;
    // Values that no case enters, so a refusal that had already stored something would show.
    option.Cell = "B9";
    option.Lines = {"9=Z"};
    EXPECT_EQ(Refusal([&] { import::ApplyHydmForm(option, c.needTrans, c.cell, c.memo); }),
              c.result);
    EXPECT_EQ(option.Lines, c.lines) << c.result;
    EXPECT_EQ(option.NeedTrans, c.needTrans && std::string(c.result) == "passed");
    // The cell changes only when the form is ticked and accepted.
    EXPECT_EQ(option.Cell, std::string(c.result) == "passed" && c.needTrans ? c.cell : "B9");
  }
}

TEST_F(ImportFixture, SdmsCodeFormulasMustGiveText) {
  const std::pair<const char *, const char *> cases[] = {
      {"  ", "代码公式不能为空!"},
      {"FA->B2+FA->B3", "代码公式非法!"},
      {"UL->B2^ID()", "passed"},
  };
  for (const auto &[text, result] : cases) {
    import::TSdMsOption option;
    EXPECT_EQ(
        Refusal([&] { import::ApplyUnitCodeForm(option, *host->calc, *host->task, true, text); }),
        result)
        << text;
    // A refused formula must leave the switch off, though the form was ticked.
    EXPECT_EQ(option.UnitCodeNeedTrans, std::string(result) == "passed") << text;
    // The tree form checks the formula only when it is chosen.
    EXPECT_EQ(Refusal([&] {
                import::ApplyUpperCodeForm(option, *host->calc, *host->task, true, text, false,
                                           "HY");
              }),
              "passed");
    // Generating by file takes even the blank formula, and the "HY" passed along is not stored.
    EXPECT_TRUE(option.GenByFile);
    EXPECT_EQ(option.SumCode, "");
  }
}

TEST_F(ImportFixture, SdmsScriptLinesAreCheckedAndSavedWhole) {
  const std::pair<V, const char *> cases[] = {
      {{"FA=B2:B3", ""}, "第2行有空行!"},
      {{"NOPE=B2"}, "定义非法"},
      {{"FA=B2", "FB=B5"}, ""},
  };
  for (const auto &[lines, fault] : cases) {
    // Faults come back as text here, with an empty string for good lines, so Refusal is not
    // needed.
    const std::string found = import::CheckSdmsScriptLines(*host->task, lines, "表元对应设置,");
    if (*fault)
      EXPECT_NE(found.find(fault), std::string::npos) << found;
    else
      EXPECT_EQ(found, "");
  }
  import::SaveSdmsScript(*host->task, {"FA=B2", "FB=B5"});
  EXPECT_EQ(import::ReadSdmsScript(*host->task), (V{"FA=B2", "FB=B5"}));
}

} // namespace

} // namespace importtest
