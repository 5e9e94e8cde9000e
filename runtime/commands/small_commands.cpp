/*
 * Opens help files, web links, mail and saved files in the desktop's programs, and holds two
 * checks and the caption change for a task. The opening functions meet in OpenOnDesktop, which
 * prefers a replaceable opener and otherwise goes through Qt; several callers turn its false into
 * a message. The checks raise an exception rather than return a result, and a changed caption is
 * written to the task file at once.
 */
#include "runtime/commands/small_commands.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "common/system/settings_files.h"
#include "common/system/system_info.h"
#include "common/text/string_map.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/dialogs/value_boxes.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/task.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace runtime {

namespace {

struct THelpFileKey {
  const char *key;
  const char *defaultName;
};
constexpr THelpFileKey kHelpFileKeys[] = {
    {"HelpFile", "Ostrel_Help.chm"}, {"FuncFile", "Ostrel_FUN.CHM"}, {"manualfile", "manual.CHM"}};

TDesktopOpener &SmallCommandsOpener() {
  static TDesktopOpener opener;
  return opener;
}

} // namespace

bool OpenOnDesktop(const std::string &address, bool isFile) {
  // An empty std::function tests false, so Qt does the work until SetDesktopOpener stores an
  // opener.
  if (SmallCommandsOpener())
    return SmallCommandsOpener()(address, isFile);
  const QUrl url = isFile ? QUrl::fromLocalFile(QString::fromUtf8(fs::ToNative(address).c_str()))
                          : QUrl(QString::fromStdString(gbk::ToUtf8(address)));
  return QDesktopServices::openUrl(url);
}

void OpenSavedFile(const std::string &path, QWidget *owner) {
  if (!OpenOnDesktop(path, true))
    controls::ShowInfo(NoFileProgramText + fs::ShownPath(path), owner);
}

std::string HelpFilePath(const common::TStringMap &systemConfig, int kind) {
  // Kinds outside the table are clamped: -1 gives entry 0, and hkManual, whose value is 3, gives
  // entry 2.
  const THelpFileKey &key = kHelpFileKeys[kind <= 0 ? 0 : kind == 1 ? 1 : 2];
  const std::string name = systemConfig.ValueOf(key.key, key.defaultName);
  // A colon marks a name that carries its drive, such as D:\help\a.chm, and is used as it stands.
  // A bare manual.CHM is appended to the program folder, with no separator added here.
  if (name.find(':') != std::string::npos)
    return name;
  return common::system::GetProgramDir() + name;
}

void SetDesktopOpener(TDesktopOpener opener) {
  SmallCommandsOpener() = std::move(opener);
}

void ShowHelpFile(int kind) {
  const std::string path = HelpFilePath(common::system::GetSystemConfig(), kind);
  if (fs::FileExists(path))
    OpenOnDesktop(path, true);
  else
    controls::ShowInfoBox("提示", HelpFileMissingText + fs::ShownPath(path) + "!");
}

void OpenConfiguredLink(const std::string &key, const std::string &defaultAddress) {
  const std::string address = common::system::GetSystemConfig().ValueOf(key, defaultAddress);
  if (address.empty()) {
    controls::ShowInfo(LinkNotSetHead + key + LinkNotSetTail);
    return;
  }
  if (OpenOnDesktop(address, false))
    return;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test:
  // HTTPS: in capitals passes, ftp: does not.
  if (gbk::LowerCase(address).rfind("http", 0) == 0)
    controls::ShowInfo(NoBrowserText);
  else
    controls::ShowInfo(NoLinkProgramText + address);
}

void OpenMailLink() {
  const std::string address = common::system::GetSystemConfig().ValueOf("Email");
  if (address.empty()) {
    // The head becomes a std::string first because two plain character pointers cannot be added.
    controls::ShowInfo(std::string(LinkNotSetHead) + "Email" + LinkNotSetTail);
    return;
  }
  if (!OpenOnDesktop("mailto:" + address, false))
    controls::ShowInfo(NoMailProgramText);
}

void OpenSurveyText(const std::string &surveyTextPath) {
  if (fs::FileExists(surveyTextPath))
    OpenOnDesktop(surveyTextPath, true);
}

void CheckLoginLogRight(const taskmodel::TTask &task) {
  if (task.LoginUser.UserRole != 0)
    throw rtl::Exception(NotTaskAdminText);
}

void CheckNotOpenTask(const std::string &openTaskFile, const std::string &fileName) {
  if (gbk::SameText(openTaskFile, fileName))
    throw rtl::Exception(SameSourceTaskText);
}

} // namespace runtime

namespace runtime {

bool ChangeTaskCaption(taskmodel::TTask &task, const std::string &caption) {
  if (caption.empty() || caption == task.TaskCaption)
    return false;
  // The caption is stored before registering and saving, so both work on a task that already has
  // it. If either raises, the new caption stays in memory and HeaderChanged stays true.
  task.TaskCaption = caption;
  task.HeaderChanged = true;
  units::RegisterOpenedTask(task);
  task.SaveToFile(task.TaskFile);
  task.HeaderChanged = false;
  return true;
}

bool AskTaskCaption(taskmodel::TTask &task) {
  std::string caption;
  if (!controls::AskInputText("任务标题", "任务标题：", task.TaskCaption, nullptr, {}, caption))
    return false;
  return ChangeTaskCaption(task, caption);
}

} // namespace runtime
