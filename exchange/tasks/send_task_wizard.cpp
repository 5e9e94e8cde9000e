/*
 * Checks the entries of the send-task steps, remembers them in the task's local settings file and
 * sends the task package as a file, by FTP or by mail. WayNext settles Info.way, the page methods
 * then fill Info and Ftp, and Send picks the delivery from Info.way, so they must run in that
 * order. Entries are refused with false, while failures during Send are raised. The FTP and mail
 * deliveries build the package in a temporary place and remove it whether or not they succeed.
 */
#include "exchange/tasks/send_task_wizard.h"

#include <algorithm>

#include "common/files/file_paths.h"
#include "common/files/temp_folders.h"
#include "exchange/tasks/task_send_package.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "units/list/ul_iterator.h"

namespace exchange::tasks {

namespace {

void SendTaskSay(lib::IProgress *progress, const std::string &message) {
  if (progress)
    progress->SetMessage(message);
}

void SendTaskLog(lib::IProgress *progress, const std::string &line) {
  if (progress)
    progress->SetDetail(line);
}

// Indexed by way number minus one, in the same order as the page table in WayNext. Send compares
// against these words, so a change here must be made there too.
const char *const kSendWayNames[] = {"package", "ftp", "email", "server"};

} // namespace

TSendTaskWizard::TSendTaskWizard(taskmodel::TTask &task, const transports::TMailParam &programMail)
    : task_(task), programMail_(programMail) {
  Info.settingsFile = task.Paths().LocalIniPath();
  Info.mailFileName = task.TaskName + TaskSendPackageExt;
  Info.packageFile = Info.mailFileName;
}

// Makes two name=value lines parted by CR LF, with none after the last, to go into the package
// with the task.
std::string TSendTaskWizard::OptionsText() const {
  return std::string(PublishAnalyserOption) + "=" + (Info.publishAnalyser ? "true" : "false") +
         "\r\n" + SendMailToSonOption + "=" + (Info.sendMailToSon ? "true" : "false");
}

// A missing entry, text that is no number and a number out of range all give the package way, so
// callers may use the result minus one as an index.
int TSendTaskWizard::StoredWay() const {
  rtl::TIniFile ini(Info.settingsFile);
  const int way = rtl::StrToIntDef(ini.ReadString(SendTaskSection, "way", "1"), stwPackage);
  return way >= stwPackage && way <= stwServer ? way : stwPackage;
}

bool TSendTaskWizard::WayNext(int way, int &nextPage, std::string &message) {
  if (way == stwEmail) {
    transports::TMailParam taskMail;
    taskMail.LoadFromFile(Info.settingsFile);
    // A task without settings of its own mails with the installation's, as
    // the main window gives them to it.
    if (taskMail.IsEmpty())
      taskMail = programMail_;
    // The check comes before Info.way and the settings file are touched, so refused mail settings
    // leave the earlier way in force.
    if (!transports::CheckMailSettings(&taskMail, programMail_, true, Info.mail, message))
      return false;
  }
  static const int kPages[] = {stpPackageFile, stpFtpServer, stpMail, stpSending};
  // An unknown way falls back to the package way before it indexes the two tables. Way 2, for
  // example, gives "ftp" and the FTP server page.
  if (way < stwPackage || way > stwServer)
    way = stwPackage;
  Info.way = kSendWayNames[way - 1];
  nextPage = kPages[way - 1];
  rtl::TIniFile(Info.settingsFile).WriteString(SendTaskSection, "way", rtl::IntToStr(way));
  return true;
}

// The extension is compared without regard to case, so one typed in capitals is kept. Any other
// extension is replaced, not added to: "plan.v2" loses its ".v2".
std::string SendTaskPackageName(const std::string &typed) {
  const std::string ext = common::ExtractFileExt(typed);
  if (gbk::SameText(ext, TaskSendPackageExt))
    return typed;
  return common::ChangeFileExt(typed, TaskSendPackageExt);
}

bool TSendTaskWizard::PackageFileNext(const std::string &typed, std::string &message) {
  const std::string name = rtl::Trim(typed);
  if (name.empty()) {
    message = "请输入任务包的文件名！";
    return false;
  }
  Info.packageFile = SendTaskPackageName(name);
  return true;
}

transports::TFtpConnectionValues TSendTaskWizard::FtpValues() const {
  return transports::LoadFtpConnection(Info.settingsFile, SendTaskSection, SubmitIni);
}

bool TSendTaskWizard::FtpServerNext(const transports::TFtpConnectionValues &values,
                                    std::string &message) {
  return transports::FtpConnectionNext(Ftp, values, Info.settingsFile, SendTaskSection, SubmitIni,
                                       message);
}

void TSendTaskWizard::FtpServerBack() {
  try {
    Ftp.Quit();
  } catch (...) {
    // Leaving the page ends the connection as far as it can be ended.
  }
}

std::string TSendTaskWizard::StoredFtpFolder() const {
  return rtl::TIniFile(Info.settingsFile).ReadString(SendTaskSection, "ftp.publishdir", "");
}

bool TSendTaskWizard::FtpFolderNext(const std::string &folder, const std::string &name,
                                    const std::function<bool()> &askOverwrite,
                                    std::string &message) {
  const std::string trimmed = rtl::Trim(name);
  // Only a bare file name is accepted, as the folder comes separately and the two are joined with
  // "/" below.
  if (trimmed.empty() || !common::IsValidFileName(trimmed) ||
      trimmed.find_first_of("/\\") != std::string::npos) {
    message = "无效的文件名:" + name;
    return false;
  }
  Info.packageFile = SendTaskPackageName(trimmed);
  Ftp.TargetDir = folder;
  try {
    // The question is put only if the file exists. Declining returns false with the message
    // untouched, which the form takes as nothing to show.
    if (Ftp.FileExists(folder + "/" + Info.packageFile) && !askOverwrite())
      return false;
    Ftp.ChangeToTarget();
  } catch (const rtl::Exception &e) {
    message = "不能访问指定的目录！出现以下异常：\r\n" + e.Message;
    return false;
  }
  // The folder is remembered only after the server has let us change into it.
  rtl::TIniFile(Info.settingsFile).WriteString(SendTaskSection, "ftp.publishdir", folder);
  return true;
}

// The way "server" matches no branch and nothing is sent here, since the form runs the
// publish-to-server wizard for it.
void TSendTaskWizard::Send(lib::IProgress *progress) {
  if (Info.way == "email")
    MailTaskToLowerUnits(progress);
  else if (Info.way == "package")
    WriteTaskSendPackageFile(task_, Info.packageFile, progress, OptionsText());
  else if (Info.way == "ftp")
    UploadTaskByFtp(progress);
}

void TSendTaskWizard::UploadTaskByFtp(lib::IProgress *progress) {
  const std::string local = common::NewTempFileName(".tmp");
  try {
    // The package is complete before the upload starts, so a failed or stopped packing leaves the
    // server's file alone.
    WriteTaskSendPackageFile(task_, local, progress, OptionsText());
    Ftp.Progress = progress;
    Ftp.Connect();
    SendTaskSay(progress, "正在上传任务包...");
    // The folder is entered again after connecting, using the TargetDir that FtpFolderNext set;
    // the upload itself names only the file.
    Ftp.ChangeToTarget();
    try {
      Ftp.Upload(fs::ToNative(local), Info.packageFile);
    } catch (...) {
      // A package cut short must not lie on the server as if whole.
      try {
        Ftp.DeleteFile(Info.packageFile);
      } catch (...) {
        // The first failure is the one to tell.
      }
      throw;
    }
    SendTaskSay(progress, "上传完毕。");
    SendTaskLog(progress, "任务包已成功发布到指定的FTP服务器上！");
    // Stands outside the inner try, so a failure while ending the connection is raised but does
    // not delete the package already uploaded.
    Ftp.Quit();
  } catch (...) {
    Ftp.Progress = nullptr;
    fs::DeleteFile(local);
    throw;
  }
  Ftp.Progress = nullptr;
  fs::DeleteFile(local);
}

// Walks either the direct children of ownUnit or the whole list and keeps the trimmed addresses
// that pass IsMailAddress. Repeated addresses are kept.
std::vector<std::string> LowerUnitMailboxes(const std::string &userListFile,
                                            const std::string &ownUnit, bool directOnly,
                                            const std::function<void(long, long)> &onUnit) {
  std::vector<std::string> boxes;
  units::TUlIterator units(userListFile);
  const long records = units.RecordCount();
  long walked = 0;
  for (bool at = directOnly ? units.FindChildren(ownUnit) : units.First(); at;
       at = directOnly ? units.NextChild() : units.Next()) {
    // Units without a usable mailbox are counted too. The total is that of the whole list, so with
    // directOnly the count may end below it.
    if (onUnit)
      onUnit(records, ++walked);
    const std::string box = rtl::Trim(units.GetEmail());
    if (transports::IsMailAddress(box))
      boxes.push_back(box);
  }
  return boxes;
}

int TSendTaskWizard::MailTaskToLowerUnits(lib::IProgress *progress) {
  // The attachment keeps the task's name, so the package is written under
  // that name into a folder of our own.
  const std::string folder = fs::MakeTempFolder("qsk");
  int sent = 0;
  try {
    // The sender lives inside the try block, so it is gone before the folder holding its
    // attachment is deleted, on success and on failure alike.
    transports::TSendMailPackage sender;
    sender.Progress = progress;
    sender.SmtpPort = SmtpPort;
    sender.TimeoutSeconds = MailTimeoutSeconds;
    const std::string package = common::IncludeTrailingBackslash(folder) + Info.mailFileName;
    WriteTaskSendPackageFile(task_, package, progress, OptionsText());

    SendTaskSay(progress, "正在收集下级信箱...");
    const std::vector<std::string> boxes =
        LowerUnitMailboxes(task_.Paths().UserListPath(), task_.RegInfo.UserId, Info.sendMailToSon,
                           [progress](long records, long walked) {
                             if (!progress)
                               return;
                             // The record count is known only once the walk has begun, so the
                             // range is set at the first unit. The stop is checked at each unit,
                             // before any mail has gone out.
                             if (walked == 1)
                               progress->SetRange(0, static_cast<int32_t>(records), 1, 0);
                             progress->SetPosition(static_cast<int32_t>(walked), 0);
                             progress->CheckCancel();
                           });
    // Sends to the mailboxes in groups: if kMailboxesPerMail were 3, seven boxes would go out as
    // mails to 3, 3 and 1. A failure in a later group does not recall the mails already sent.
    for (std::size_t first = 0; first < boxes.size(); first += kMailboxesPerMail) {
      std::string recipients;
      const std::size_t end = std::min(boxes.size(), first + kMailboxesPerMail);
      for (std::size_t i = first; i < end; ++i)
        recipients += boxes[i] + ",";
      sender.SendPackage(package, recipients, Info.mail, task_.RegInfo.UserName);
      // Counted only after SendPackage has returned. With no mailboxes the loop is skipped, and
      // the result is 0 with a note in the log, not an error.
      sent += static_cast<int>(end - first);
    }
    SendTaskLog(progress, sent > 0 ? "任务已成功发送到" + rtl::IntToStr(sent) + "个下级信箱！"
                                   : std::string("用户列表中找不到下级信箱！"));
  } catch (...) {
    fs::DeleteTree(folder);
    throw;
  }
  fs::DeleteTree(folder);
  return sent;
}

} // namespace exchange::tasks
