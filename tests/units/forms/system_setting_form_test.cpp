/*
 * Shows four folder settings in the settings window and then runs it as a dialog twice, cancelled
 * and accepted. Acceptance carries the edits back into the setting object and on into the shared
 * system configuration; cancelling leaves that configuration alone. Since the configuration
 * outlives the test, its keys are taken out at the end.
 */
#include "units/forms/tasks/system_setting_form.h"

#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace units {
namespace {

TEST(SystemSettingWindow, ShowsTheFoldersAndSavesThemOnOk) {
  testsupport::EnsureApplication("unitsforms_tests");
  TSystemSetting setting;
  setting.UpsendDir = "C:\\桌面\\上报数据";
  setting.AuditFileDir = "C:\\桌面\\审核结果";
  setting.DataPackageDir = "C:\\桌面\\数据包";
  setting.Taskdir = "C:\\桌面\\任务目录";
  {
    units::forms::TfmSystemSetting dialog(setting);
    EXPECT_TRUE(dialog.Edits[0]->isReadOnly());
    EXPECT_EQ(gbk::FromQString(dialog.Edits[3]->text()), setting.Taskdir);
    EXPECT_TRUE(testsupport::SavePicture(dialog, "system_setting"));
  }
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) { d.reject(); });
  EXPECT_FALSE(units::forms::RunSystemSetting(setting));
  // An absent key reads as empty text, so this shows that cancelling stored nothing.
  EXPECT_EQ(common::system::GetSystemConfig().ValueOf("Taskdir"), "");
  dialogs.Then([](QDialog &d) {
    // Read-only edits refuse typing but still accept setText.
    static_cast<units::forms::TfmSystemSetting &>(d).Edits[1]->setText(gbk::ToQString("C:\\别处"));
    d.accept();
  });
  EXPECT_TRUE(units::forms::RunSystemSetting(setting));
  EXPECT_EQ(setting.AuditFileDir, "C:\\别处");
  EXPECT_EQ(common::system::GetSystemConfig().ValueOf("AuditFileDir"), "C:\\别处");
  // Folders that were not edited are stored too.
  EXPECT_EQ(common::system::GetSystemConfig().ValueOf("Taskdir"), setting.Taskdir);
  // Nothing of the test is left for the program's end to write.
  for (const char *key : {"UpsendDir", "AuditFileDir", "DataPackageDir", "Taskdir"})
    common::system::GetSystemConfig().TakeValue(key);
}

} // namespace
} // namespace units
