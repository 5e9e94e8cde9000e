// The main window's small commands that need no open task, or only a few
// facts of it: help files and web links opened in the desktop's viewers,
// the login-log right and the check that a chosen task is another one.
// The main window binds its commands to these.
#pragma once

#include <functional>
#include <string>

namespace common {
class TStringMap;
}

class QWidget;

namespace taskmodel {
class TTask;
}

namespace runtime {

inline constexpr const char *HelpFileMissingText = "未找到帮助文件:";
inline constexpr const char *NoBrowserText =
    "您的计算机没有选择默认的Web 浏览器应用程序,请设置默认的Web 浏览器应用程序然后再试!";
inline constexpr const char *NoMailProgramText =
    "您的计算机没有选择默认的电子邮件程序,请设置默认的电子邮件程序然后再试!";
inline constexpr const char *NoLinkProgramText = "您的计算机没有能打开以下地址的程序:\r\n";
inline constexpr const char *NoFileProgramText =
    "您的计算机没有能打开此文件的程序(如Web 浏览器或电子表格程序)，文件已保存在:\r\n";
// Followed by the system.cfg key and LinkNotSetTail.
inline constexpr const char *LinkNotSetHead = "程序设置文件system.cfg中没有设置";
inline constexpr const char *LinkNotSetTail = "的地址。";
inline constexpr const char *NotTaskAdminText = "你不是任务管理员，不能察看登录日志！";
inline constexpr const char *SameSourceTaskText = "源任务和目的任务不能相同!";

// Help kinds: 0 system help, 1 function list, 2 and above the quick guide.
enum THelpKind { hkSystem = 0, hkFunctions = 1, hkManual = 3 };

// The help file of the kind as system.cfg names it (key with its default);
// a name without ":" lies in the program folder.
std::string HelpFilePath(const common::TStringMap &systemConfig, int kind);

// Hands an address (a local file's path or a URL) to the desktop; false
// when nothing took it. Tests replace it; an empty function restores the
// desktop's.
using TDesktopOpener = std::function<bool(const std::string &address, bool isFile)>;
void SetDesktopOpener(TDesktopOpener opener);
bool OpenOnDesktop(const std::string &address, bool isFile);
// A file the program just wrote, opened for the clerk who asked to view it;
// when the desktop has no program for it, the clerk is told so and where
// the file lies (NoFileProgramText).
void OpenSavedFile(const std::string &path, QWidget *owner = nullptr);

// aHelp, aFunc, amanual: opens the kind's help file in the desktop's
// viewer, or says which file is missing.
void ShowHelpFile(int kind);
// aHome, aBBS, aDownLoad: the system.cfg address of the key (the default
// when unset); an http address that no browser takes gets NoBrowserText,
// any other NoLinkProgramText with the address. Without an address the
// clerk is told which key is missing.
void OpenConfiguredLink(const std::string &key, const std::string &defaultAddress);
// aMail: "mailto:" + the Email value; NoMailProgramText when the desktop
// has no mail program, and the missing key told when there is no address.
void OpenMailLink();
// aSurvey: the task's survey introduction text in the desktop's text
// viewer, when it exists.
void OpenSurveyText(const std::string &surveyTextPath);
// aLoginLog: raises NotTaskAdminText unless the logged-in user is the
// administrator.
void CheckLoginLogRight(const taskmodel::TTask &task);
// The task chooser's check: raises SameSourceTaskText when the file is the
// open task's (ASCII case ignored).
void CheckNotOpenTask(const std::string &openTaskFile, const std::string &fileName);

// aModifyTaskCaption after the caption was asked: an empty caption or the
// same one changes nothing (false); another is stored, the task goes to
// the top of the installed tasks under it and its file is written, which
// clears its changed mark.
bool ChangeTaskCaption(taskmodel::TTask &task, const std::string &caption);
// aModifyTaskCaption: asks the caption ("任务标题") and changes it; true
// when it changed (the main window then refreshes its caption).
bool AskTaskCaption(taskmodel::TTask &task);

} // namespace runtime
