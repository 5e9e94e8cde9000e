// "存为系统模板报表" through the frame: templates numbered in the user's
// template folder, each with its picture, the task's sheet left unsaved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/system/user_folders.h"
#include "designer/editor/sheet_view.h"
#include "designer/surface/sheet_templates.h"
#include "platform/fs/path.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/reports/report.h"
#include "tests/designer/shell/task_frame_fixture.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;

// Adds nothing to TaskFrameFixture; it gives the frame tests a suite name of their own, while
// `form` and `OpenSheet` come from the base.
class TemplateCommandTest : public TaskFrameFixture {};

TEST_F(TemplateCommandTest, TemplatesAreNumberedWithTheirPictures) {
  builder::BuiltTask task;
  task.name = "TPL";
  task.caption = "模板";
  builder::BuiltReport units{"XXB", "单位表", taskmodel::rkFixed, {}, {}};
  units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}}};
  builder::BuiltReport sheet{"B1", "表一", taskmodel::rkFixed, {}, {}};
  sheet.rows = {{"收入", taskmodel::dtNumeric, 14, 2, {}, {}, {}}};
  task.reports = {units, sheet};
  editor::TRPForm *view = OpenSheet(task, "B1");
  ASSERT_NE(view, nullptr);
  // Set before the saves so that the check of Modified() below can tell a template save from a
  // normal one: a save that cleared the flag would fail there.
  view->Surface().SetModified(true);
  // Run twice on purpose: the first run writes data.RPF, so the second finds that name taken and
  // goes on to data1.RPF.
  form->RunCommand("saverpfastemplate");
  form->RunCommand("saverpfastemplate");
  const std::filesystem::path folder = fs::ToNative(::common::system::UserDataDir() + "template\\");
  for (const char *name : {"data", "data1"}) {
    EXPECT_TRUE(std::filesystem::exists(folder / (std::string(name) + ".RPF"))) << name;
    const std::filesystem::path picture = folder / (std::string(name) + ".svg");
    ASSERT_TRUE(std::filesystem::exists(picture)) << name;
    std::ifstream in(picture);
    const std::string svg((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(svg.find("<svg"), std::string::npos);
  }
  EXPECT_TRUE(view->Surface().Modified());
  // The template reads as a sheet file of its kind.
  int kind = -1;
  // `kind` starts at -1, so the comparison with rkFixed can pass only if the peek really filled it
  // in.
  EXPECT_TRUE(taskmodel::PeekReportFileKind(fs::FromNative((folder / "data1.RPF").string()), kind));
  EXPECT_EQ(kind, taskmodel::rkFixed);
}

// Asks for names directly, without a frame. data is taken in the install folder and data1 in the
// user folder, so the first number free in both is 2, and the result still lies in the user
// folder.
TEST(SheetTemplates, NamesTakenInEitherFolderAreSkipped) {
  testsupport::TempDir user, install;
  const std::string u = fs::FromNative(user.path().string()) + "\\";
  const std::string i = fs::FromNative(install.path().string()) + "\\";
  EXPECT_EQ(surface::TemplateFileName(u, i, false), u + "data.RPF");
  testsupport::WriteFileBytes(install.path() / "data.RPF", "x");
  testsupport::WriteFileBytes(user.path() / "data1.RPF", "x");
  EXPECT_EQ(surface::TemplateFileName(u, i, false), u + "data2.RPF");
  // With the last argument true the name is fixed, xxb.RPF in its own xxb subfolder, and the data
  // files already there play no part.
  EXPECT_EQ(surface::TemplateFileName(u, i, true), u + "xxb\\xxb.RPF");
}

} // namespace
} // namespace designer::shell
