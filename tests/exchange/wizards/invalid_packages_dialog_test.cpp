/*
 * Drives the dialog that lists refused packages and moves them to a folder, through MoveTo with
 * its folder browser and error box replaced by callbacks. An empty handler leaves the move to the
 * dialog, checked by files on disk; a given handler receives the chosen folder instead, and its
 * exception becomes the shown text. AskFolder must be set before MoveTo is called.
 */
#include "exchange/wizards/invalid_packages_dialog.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include <filesystem>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace invalidpackagestest {
namespace {

namespace wz = exchange::wizards;
namespace stdfs = std::filesystem;

std::string Sys(const stdfs::path &p) {
  return fs::FromNative(p.string());
}

TEST(InvalidPackages, TheDefaultMoveTakesTheFilesStillThereAndKeepsTheList) {
  testsupport::EnsureApplication("badpackages");
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.path() / "a.PAT", "a");
  const std::string chinese = Sys(dir.path()) + "\\坏包.WDT";
  testsupport::WriteFileBytes(fs::ToNative(chinese), "b");
  stdfs::create_directories(dir.path() / "to");
  // The middle file was never written, so the move has to skip it and still reach the last one.
  const std::vector<std::string> files{Sys(dir.path() / "a.PAT"), Sys(dir.path() / "gone.PAT"),
                                       chinese};
  wz::TfrmBadpackage dialog(files, {});
  EXPECT_EQ(dialog.windowTitle(), gbk::ToQString("非法数据包"));
  EXPECT_TRUE(dialog.memBadPackages->isReadOnly());
  ASSERT_TRUE(testsupport::SavePicture(dialog, "invalid_packages"));

  // Cancelling the folder browser moves nothing.
  dialog.AskFolder = [] { return std::string(); };
  dialog.MoveTo();
  EXPECT_TRUE(stdfs::exists(dir.path() / "a.PAT"));

  // The two existing files land in "to".
  dialog.AskFolder = [&] { return Sys(dir.path() / "to"); };
  dialog.MoveTo();
  EXPECT_TRUE(stdfs::exists(dir.path() / "to" / "a.PAT"));
  EXPECT_TRUE(fs::FileExists(Sys(dir.path()) + "\\to\\坏包.WDT"));
  EXPECT_FALSE(stdfs::exists(dir.path() / "a.PAT"));
  // The list still holds its three names, moved and missing alike.
  EXPECT_EQ(dialog.Lines(), files);
}

TEST(InvalidPackages, AHandlersFailureIsShownAndTheDialogStays) {
  testsupport::EnsureApplication("badpackages");
  std::string chosen, shown;
  wz::TfrmBadpackage dialog({"x.PAT"}, [&](const std::string &folder) {
    chosen = folder;
    // The throw leaves through MoveTo, which has to catch it and pass the message to ShowError.
    throw rtl::Exception("不能移动");
  });
  dialog.AskFolder = [] { return std::string("D:\\bad"); };
  dialog.ShowError = [&](const std::string &text) { shown = text; };
  dialog.show();
  dialog.MoveTo();
  EXPECT_EQ(chosen, "D:\\bad");
  EXPECT_EQ(shown, "不能移动");
  EXPECT_TRUE(dialog.isVisible());
}

} // namespace
} // namespace invalidpackagestest
