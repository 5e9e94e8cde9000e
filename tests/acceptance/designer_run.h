// The design program run whole in the test process, as its main() runs it:
// every command of the frame, the program's services and its message loop.
// The test's steps run from inside that loop once the frame is up, as a
// clerk's clicks would; the run ends when the frame has closed.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "designer/common/command_line.h"
#include "designer/shell/designer_start.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "tests/runtime/commands/keyboard_fixture.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace acceptance {

// Every file below a folder, by its path inside the folder, with its bytes.
inline std::map<std::string, std::string> FolderFiles(const std::filesystem::path &folder) {
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), folder).string()] =
          testsupport::ReadFileBytes(entry.path());
  return files;
}

// The frame's menu of that title, then its items in turn (submenus, then
// the command): each must be there and enabled, as a clerk finds it, once
// the frame's queued state update has run; the command is chosen.
inline void ChooseFromFrameMenu(designer::shell::TMainForm &frame, const char *title,
                                std::initializer_list<const char *> items) {
  QApplication::processEvents();
  QMenu *menu = nullptr;
  for (QAction *action : frame.menuBar()->actions())
    if (action->text() == gbk::ToQString(title))
      menu = action->menu();
  ASSERT_NE(menu, nullptr) << title;
  for (const char *item : items) {
    ASSERT_NE(menu, nullptr) << item;
    emit menu->aboutToShow();
    QAction *chosen = nullptr;
    for (QAction *action : menu->actions())
      if (action->text().section(QLatin1Char('\t'), 0, 0) == gbk::ToQString(item))
        chosen = action;
    ASSERT_NE(chosen, nullptr) << item;
    ASSERT_TRUE(chosen->isEnabled() && chosen->isVisible()) << item;
    if (item != *(items.end() - 1)) {
      menu = chosen->menu();
      continue;
    }
    // The last item is a command, never a submenu standing in its place.
    ASSERT_EQ(chosen->menu(), nullptr) << item << " opens a submenu";
    chosen->trigger();
  }
  QApplication::processEvents();
}

class TDesignerRun : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("acceptance_tests");
    win::SetSettingsFolder(dir.file("corvane"));
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
  }
  void TearDown() override {
    designer::common::DesignerCommandLine() = {};
    win::SetSettingsFolder("");
  }

  // Runs the program without a task; `steps` run once its frame is shown
  // and active. A frame the steps left open is closed afterwards.
  int RunDesigner(const std::function<void(designer::shell::TMainForm &)> &steps) {
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
      designer::shell::TMainForm *frame = designer::shell::MainForm();
      if (!frame || !frame->isVisible())
        return;
      look.stop();
      frame->activateWindow();
      QApplication::setActiveWindow(frame);
      QApplication::processEvents();
      {
        // A dialog no step expected fails the test and is closed, never
        // left waiting for a person.
        testsupport::TScriptedDialogs unexpected;
        steps(*frame);
        // Steps that stopped half-way leave the task closed without its
        // question.
        if (designer::shell::MainForm() && frame->isVisible()) {
          if (designer::shell::TTaskCommands *commands = designer::shell::TaskCommands())
            commands->CloseTaskWindow(true);
          frame->close();
        }
      }
    });
    look.start();
    return designer::shell::RunDesigner({});
  }

  testsupport::TempDir dir;
};

} // namespace acceptance
