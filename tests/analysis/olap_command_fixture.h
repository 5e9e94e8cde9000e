// The demo task in a shown main window with the queries and analyses part
// installed, for the tests of the multi-dimensional analysis commands and
// their dialogs.
#pragma once

#include "analysis/analysis_install.h"
#include "analysis/forms/filter_forms.h"
#include "tests/runtime/commands/command_fixture.h"

namespace analysistest {

class TOlapCommandFixture : public runtime::testing::TCommandFixture {
protected:
  static void SetUpTestSuite() {
    runtime::testing::TCommandFixture::SetUpTestSuite();
    analysis::InstallAnalysis();
    analysis::forms::InstallAnalysisCommands();
  }
  void SetUp() override {
    runtime::testing::TCommandFixture::SetUp();
    // The program's wait window outlives the test's application.
    Book().RunUnderWait = nullptr;
  }
};

} // namespace analysistest
