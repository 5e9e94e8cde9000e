#include "designer/model/forms/design_runs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "common/system/registry_values.h"
#include "controls/progress/long_run_wait.h"
#include "controls/progress/task_wait.h"
#include "designer/common/design_boxes.h"
#include "designer/model/model_project.h"
#include "designer/model/note_import.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::model::forms {
namespace {

class DesignRunsTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("design_runs_test");
    win::SetSettingsFolder(dir.file("settings"));
    designer::common::SetDesignerBoxFunction(
        [this](std::string_view text, std::string_view, unsigned, QWidget *) {
          boxes.push_back(std::string(text));
          return 0;
        });
  }
  void TearDown() override {
    designer::common::SetDesignerBoxFunction(nullptr);
    win::SetSettingsFolder("");
  }
  // A shell script of that body; its system path.
  std::string Script(const std::string &name, const std::string &body) {
    const std::filesystem::path path = dir.path() / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return fs::FromNative(path.string());
  }

  testsupport::TempDir dir;
  std::vector<std::string> boxes;
};

// A program's output comes back; one that fails, or cannot start, is said
// with its exit code; one that hangs is ended by the wait window's stop.
TEST_F(DesignRunsTest, TheRunnerSaysFailuresAndStopsAHangingProgram) {
  std::string output;
  EXPECT_TRUE(RunHidden(Script("ok.sh", "echo \"$1|$2\""), {"a b", "c"}, "运行", output));
  EXPECT_EQ(output, "a b|c\n");
  EXPECT_TRUE(boxes.empty());

  EXPECT_FALSE(RunHidden(Script("fail.sh", "echo half; exit 3"), {}, "运行", output));
  EXPECT_EQ(output, "half\n");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind(std::string(ProgramFailedText) + "3", 0), 0u) << boxes[0];

  boxes.clear();
  EXPECT_FALSE(RunHidden(fs::FromNative(dir.file("missing")), {}, "运行", output));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind(ProgramNotStartedText, 0), 0u);

  boxes.clear();
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(
      [](QDialog &box) { static_cast<QMessageBox &>(box).button(QMessageBox::Yes)->click(); });
  QTimer::singleShot(300, [] {
    for (QWidget *widget : QApplication::topLevelWidgets())
      if (auto *wait = dynamic_cast<controls::THZWaitForm *>(widget); wait && wait->isVisible()) {
        testsupport::SavePicture(*wait, "RunHidden");
        wait->BitBtn2->click();
      }
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RunHidden(Script("hang.sh", "sleep 60"), {}, "运行", output));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(dialogs.texts.size(), 1u); // the stop question
  EXPECT_TRUE(boxes.empty());          // a stop is no failure to report
}

// The tool named in the settings gets the task folder, its result file and
// the argument; its lines come back, and a tool that leaves no file gives
// false with the list untouched.
TEST_F(DesignRunsTest, ChildCodesComeFromTheToolsResultFile) {
  const std::string tool =
      Script("codes.sh", "[ -d \"$1\" ] || exit 1\nprintf '0101\\t一分局\\r\\n0102\\t%s\\r\\n' "
                         "\"$3\" > \"$2\"");
  ::common::system::SetRegString(win::HKEY_LOCAL_MACHINE, ChildCodeToolKey, ChildCodeToolValue,
                                 tool);
  const std::string folder = fs::FromNative(dir.path().string()) + "\\";
  std::vector<std::string> lines{"old"};
  // The argument is a path (the unit list's table): the tool sees it native.
  ASSERT_TRUE(RunChildCodeTool(folder, folder + "data\\main\\XXB.dbf", lines));
  EXPECT_EQ(lines,
            (std::vector<std::string>{"0101\t一分局", "0102\t" + dir.file("data/main/XXB.dbf")}));

  ::common::system::SetRegString(win::HKEY_LOCAL_MACHINE, ChildCodeToolKey, ChildCodeToolValue,
                                 Script("none.sh", "exit 0"));
  EXPECT_FALSE(RunChildCodeTool(folder, "x", lines));
  EXPECT_EQ(lines.size(), 2u);
}

// The progress window: steps from 1 to the count, a blank step keeps the
// label, and it shows nothing while progress is switched off.
TEST_F(DesignRunsTest, TheProgressWindowStepsAndHides) {
  Tsaveformwait window;
  window.SetCaption("公式调整进度");
  window.SetStepCount(4);
  window.ShowText("正在调整报表公式...");
  ASSERT_TRUE(window.Visible());
  controls::THZWaitForm &form = *window.Wait().GetForm();
  EXPECT_EQ(gbk::FromQString(form.windowTitle()), "公式调整进度");
  window.StepText("正在调整报表B1公式...");
  window.StepText(" ");
  EXPECT_EQ(gbk::FromQString(form.Label5->text()), "正在调整报表B1公式...");
  EXPECT_EQ(form.ProgressBar1->value(), 3);
  testsupport::SavePicture(form, "Tsaveformwait");
  window.Hide();
  EXPECT_FALSE(window.Visible());

  ShowProgress() = false;
  window.ShowText("安静");
  EXPECT_FALSE(window.Visible());
  ShowProgress() = true;
}

// The open-task wait window shows the task's name while it lives.
TEST_F(DesignRunsTest, TheOpenTaskWaitNamesTheTask) {
  {
    TOpenTaskWait wait("增值税");
    controls::TfmWait &form = *controls::GetWaitForm();
    ASSERT_TRUE(form.isVisible());
    EXPECT_EQ(gbk::FromQString(form.Label2->text()), "打开任务‘增值税’...");
    EXPECT_EQ(gbk::FromQString(form.Label1->text()), "正在打开：");
    EXPECT_FALSE(form.PB1->isVisible());
    testsupport::SavePicture(form, "TFormOpenWait");
  }
  EXPECT_FALSE(controls::GetWaitForm()->isVisible());
}

// A note file that cannot be read ends the import with its message.
TEST_F(DesignRunsTest, ANoteFileThatCannotBeReadIsSaid) {
  TRpProject task;
  EXPECT_FALSE(ImportNotesFile(task, fs::FromNative(dir.file("missing.txt"))));
  EXPECT_EQ(boxes, std::vector<std::string>{ImportNotesErrorText});
}

} // namespace
} // namespace designer::model::forms
