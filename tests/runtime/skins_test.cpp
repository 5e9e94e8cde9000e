// Skins: the settings and skin list files, where a skin's style file is
// looked for, and skins applied and switched while the program runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <filesystem>
#include <string>

#include "common/system/program_runs.h"
#include "platform/fs/path.h"
#include "runtime/window/skins.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace runtime {
namespace {

// Checks how skin settings are read, how a skin's name becomes the path of its style file, and how
// that style is put on the running application. Tests write settings, list and style files under a
// temporary folder and build a TSkinConfig over them, so the files have to be on disk before the
// config is made. The application's style sheet is shared by the whole process; the fixture clears
// it before and after a test, or a skin applied in one would colour the next.
struct SkinsFixture : ::testing::Test {
  testsupport::TempDir dir;

  SkinsFixture() {
    testsupport::EnsureApplication("skins_test");
    qApp->setStyleSheet(QString());
  }
  ~SkinsFixture() override { qApp->setStyleSheet(QString()); }

  std::string SystemPath(const std::string &name) const { return fs::FromNative(dir.file(name)); }
  // The parent folder is made first because skins lie two levels down, as in
  // "skins/Blue/skin.qss"; create_directories accepts a folder that is already there.
  void Write(const std::string &name, const std::string &text) const {
    std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
    testsupport::WriteFileBytes(dir.file(name), text);
  }
  // skinConfig.cfg naming the skins' folder "skins" and the list "list.cfg".
  std::string WriteSettings(const std::string &current, const std::string &defaultName) const {
    // The key of the default name is in capitals while the others are in small letters, and the
    // default must still be found by the tests below.
    Write("skinConfig.cfg",
          "skin.current.name=" + current + "\r\nSKIN.DEFAULT.NAME=" + defaultName +
              "\r\nskin.path=" + SystemPath("skins") +
              "\r\nskin.inifile=skin.qss\r\nskin.fileconfig=" + SystemPath("list.cfg") + "\r\n");
    return SystemPath("skinConfig.cfg");
  }
  void WriteSkin(const std::string &folder, const std::string &colour) const {
    // No pic.png is ever written: the tests look only at the path that ends up in the style sheet.
    Write("skins/" + folder + "/skin.qss",
          "QWidget { background-color: " + colour + "; }\nQLabel { image: url(pic.png); }\n");
  }
};

TEST_F(SkinsFixture, PathsResolveAgainstTheProgramFolderUnlessTheyCarryADrive) {
  const std::string program = common::system::GetProgramDir();
  struct Case {
    const char *path;
    // An empty path gives the program folder itself, which already ends in a separator. A
    // backslash before a drive is dropped, so "\D:\skins" becomes "D:\skins".
    std::string expected;
  } cases[] = {
      {"\\skins", program + "skins"}, {"skins", program + "skins"}, {"", program},
      {"D:\\skins", "D:\\skins"},     {"\\D:\\skins", "D:\\skins"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ResolveProgramPath(c.path), c.expected) << c.path;
}

TEST_F(SkinsFixture, MissingSettingsLeaveEverythingEmptyAndTheDefaultLookInForce) {
  TSkinConfig config(SystemPath("none.cfg"));
  EXPECT_EQ(config.FileName(), "");
  EXPECT_EQ(config.SkinPath(), "");
  EXPECT_EQ(config.SkinIniFileName(), "");
  EXPECT_EQ(config.CurrentSkinName(), "");
  EXPECT_EQ(config.DefaultSkinName(), "");
  // With no settings read, the path must be empty too, not a bare separator joined to an empty
  // file name.
  EXPECT_EQ(SkinFilePath(config, config.DefaultSkinName()), "");
  EXPECT_FALSE(ApplyConfiguredSkin(config));
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

TEST_F(SkinsFixture, AnEmptySkinListIsFilledFromTheSkinFoldersAndAFullOneIsKept) {
  WriteSkin("Blue", "#0000ff");
  WriteSkin("Green", "#00ff00");
  Write("skins/readme.txt", "not a skin");
  const std::string settings = WriteSettings("", "Blue");

  Write("list.cfg", "");
  TSkinConfig filled(settings);
  // Only folders count as skins: readme.txt lies beside them and is not listed.
  EXPECT_EQ(filled.SkinFiles().Names(), (std::vector<std::string>{"Blue", "Green"}));
  EXPECT_EQ(SkinFilePath(filled, "Green"), SystemPath("skins") + "\\Green\\skin.qss");

  Write("list.cfg", "蓝色=Blue\r\n");
  TSkinConfig listed(settings);
  // One entry is enough to keep the list as it is, so "Green" is not added although its folder
  // exists.
  EXPECT_EQ(listed.SkinFiles().Names(), std::vector<std::string>{"蓝色"});
  EXPECT_EQ(SkinFilePath(listed, "蓝色"), SystemPath("skins") + "\\Blue\\skin.qss");
  // A name the list lacks: the skins' folder, a lone "\" and the file,
  // which does not exist, so nothing changes.
  EXPECT_EQ(SkinFilePath(listed, "Green"), SystemPath("skins") + "\\\\skin.qss");
  EXPECT_FALSE(ApplySkin("Green", listed));
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

TEST_F(SkinsFixture, SkinsApplyAndSwitchWithoutARestart) {
  WriteSkin("Blue", "#0000ff");
  WriteSkin("Green", "#00ff00");
  // This test writes no list file, so "Green" can be applied by name below only because the names
  // come from the skin folders.
  TSkinConfig config(WriteSettings("", "Blue"));

  QWidget window;
  window.resize(120, 60);
  auto *layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("skin"), &window));
  // Pixel (2, 2) lies in the layout's margin, clear of the label, so it shows the window's own
  // background.
  auto colourAt = [&window] { return window.grab().toImage().pixelColor(2, 2); };

  ASSERT_TRUE(ApplyConfiguredSkin(config)); // the default, as none is current
  EXPECT_EQ(colourAt(), QColor(0, 0, 255));
  // Pictures are named relative to the style file's folder.
  const QString picture =
      QString::fromUtf8((std::filesystem::path(dir.file("skins/Blue")) / "pic.png").c_str());
  EXPECT_TRUE(qApp->styleSheet().contains(picture)) << qApp->styleSheet().toStdString();
  testsupport::SavePicture(window, "SkinBlue");

  // The window is neither rebuilt nor reopened: a style sheet set on the application restyles
  // widgets that already exist.
  ASSERT_TRUE(ApplySkin("Green", config));
  EXPECT_EQ(colourAt(), QColor(0, 255, 0));
  testsupport::SavePicture(window, "SkinGreen");

  // An unknown skin keeps the one in force.
  EXPECT_FALSE(ApplySkin("Red", config));
  EXPECT_EQ(colourAt(), QColor(0, 255, 0));
}

} // namespace
} // namespace runtime
