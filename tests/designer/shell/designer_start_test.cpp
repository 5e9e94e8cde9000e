// The start-up run in-process with each command line: the run modes, the
// caption, the cover, the values published in the settings store, and the
// box that ends a bad command line before any window.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QTimer>
#include <QToolBar>

#include <unistd.h>

#include "analysis/filters/filter_option.h"
#include "common/system/settings_files.h"
#include "common/system/system_info.h"
#include "common/text/string_map.h"
#include "designer/common/command_line.h"
#include "designer/shell/cover_form.h"
#include "designer/shell/designer_start.h"
#include "designer/shell/main_form.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/registry.h"
#include "platform/win/settings_store.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/reports/report.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {
namespace {

struct TSeen {
  bool frame = false;
  QString title;
  bool menuShown = false;
  bool toolBarsShown = false;
  bool coverShown = false;
  std::string status;
};

class DesignerStart : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("designer_shell_tests");
    win::SetSettingsFolder(dir_.file("corvane"));
    setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
  }
  void TearDown() override { win::SetSettingsFolder(""); }

  // Runs the program; once its frame is up, looks at it and closes it.
  int Run(const std::vector<std::string> &args, TSeen &seen) {
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
      TMainForm *form = MainForm();
      if (!form || !form->isVisible())
        return;
      look.stop();
      QApplication::processEvents();
      form->activateWindow();
      QApplication::setActiveWindow(form);
      QApplication::processEvents();
      seen.frame = true;
      seen.title = form->windowTitle();
      seen.menuShown = form->menuBar()->isVisible();
      seen.toolBarsShown = false;
      for (QToolBar *bar : form->findChildren<QToolBar *>())
        seen.toolBarsShown = seen.toolBarsShown || bar->isVisible();
      seen.coverShown = form->Cover() && form->Cover()->isVisible();
      seen.status = form->StatusText();
      form->close();
    });
    look.start();
    return RunDesigner(args);
  }

  testsupport::TempDir dir_;
};

TEST_F(DesignerStart, CommandLinesGiveTheirModesAndABadOneEndsBeforeAnyWindow) {
  struct TCase {
    std::vector<std::string> args;
    int exitCode;
    bool edit;
    bool pick;
    bool notify;
  } cases[] = {
      {{}, 0, false, false, false},
      {{"C:\\t\\A.QRP"}, 0, false, false, false},
      {{"C:\\t\\A.QRP", "R01", "1234"}, 0, true, false, false},
      {{"C:\\t\\A.QRP", "R01", "12a"}, 1, false, false, false},
      {{"C:\\t\\A.QRP", "R01", "1234", "true", "Edit"}, 0, false, false, false},
      {{"C:\\t\\A.QRP", "xxb", "-1", "false", "selecttaskcell", "edit"}, 0, false, true, false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.args.size() > 2 ? c.args[2] : "(short)");
    testsupport::TScriptedDialogs dialogs;
    // A bad line's box, or the box of the command-line task, which does not
    // exist, once it is taken up.
    if (c.exitCode != 0 || !c.args.empty())
      dialogs.Then([](QDialog &box) { box.accept(); });
    TSeen seen;
    EXPECT_EQ(Run(c.args, seen), c.exitCode);
    EXPECT_EQ(seen.frame, c.exitCode == 0);
    if (c.exitCode != 0) {
      EXPECT_EQ(dialogs.captions.at(0), gbk::ToQString("错误"));
      EXPECT_EQ(dialogs.texts.at(0), gbk::ToQString("参数不合法!"));
      EXPECT_EQ(MainForm(), nullptr);
      continue;
    }
    const auto &line = designer::common::DesignerCommandLine();
    EXPECT_EQ(line.EditTaskMode, c.edit);
    EXPECT_EQ(line.CellPickMode, c.pick);
    EXPECT_EQ(seen.title, gbk::ToQString("Quillmark 设计系统"));
    // Cell picking shows neither the cover nor menus and tool bars; taking
    // up a task closes the cover.
    EXPECT_EQ(seen.coverShown, !c.pick && c.args.empty());
    EXPECT_EQ(seen.menuShown, !c.pick);
    EXPECT_EQ(seen.toolBarsShown, !c.pick);
    if (!c.args.empty()) {
      ASSERT_EQ(dialogs.captions.size(), 1u)
          << "the command-line task is taken up on first activation";
      EXPECT_EQ(dialogs.captions.at(0), gbk::ToQString("文件打开错误"));
    }
  }
}

TEST_F(DesignerStart, ThePresentCaptionKeyWinsEvenEmptyAndValuesArePublished) {
  auto &config = ::common::system::GetSystemConfig();
  config.SetValue("MainCaption", "");
  TSeen seen;
  EXPECT_EQ(Run({}, seen), 0);
  EXPECT_EQ(seen.title, QString());
  config.SetValue("MainCaption", "某某局报表设计");
  EXPECT_EQ(Run({}, seen), 0);
  EXPECT_EQ(seen.title, gbk::ToQString("某某局报表设计"));
  config.TakeValue("MainCaption");

  win::TRegistry reg(win::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Corvane\\Quillmark\\Lomvex\\ExeFileName2004"));
  EXPECT_EQ(reg.ReadString("ExeName"), ::common::system::ModulePath());
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Corvane\\TabrixDsn"));
  EXPECT_EQ(reg.ReadString("ExePath"), ::common::system::ModulePath());
  EXPECT_EQ(reg.ReadString("ExeHandle"), std::to_string(getpid()));
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Corvane\\Quillmark"));
  const std::string workFolder = reg.ReadString("Taskdir");
  EXPECT_NE(workFolder.find("任务目录"), std::string::npos);
  EXPECT_EQ(config.ValueOf("Taskdir"), workFolder);
  config.TakeValue("Taskdir");
}

// The program's analysis areas carry their range, so a sheet the designer
// saves writes back the range it read (none was read or written before).
TEST_F(DesignerStart, AnalysisAreasKeepTheirStoredRange) {
  taskmodel::RegisterAnalysisFilterFactory(nullptr);
  TSeen seen;
  EXPECT_EQ(Run({}, seen), 0);
  taskmodel::TReport report(nullptr);
  taskmodel::TFXQ area(&report, nullptr);
  auto *option = dynamic_cast<analysis::TFilterOption *>(area.FilterOption());
  ASSERT_NE(option, nullptr);
  option->FilterName = "大户";
  std::string text;
  area.WriteFilterOption(text);
  taskmodel::TFXQ read(&report, nullptr);
  read.ReadFilterOption(text);
  auto *back = dynamic_cast<analysis::TFilterOption *>(read.FilterOption());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->FilterName, "大户");
  taskmodel::RegisterAnalysisFilterFactory(nullptr);
}

} // namespace
} // namespace designer::shell
