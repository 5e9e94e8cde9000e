// The rules of the send-task wizard, without a window: the open task goes
// to other installations as a task send package (".QSK") written to a file,
// uploaded to an FTP folder or mailed to the lower units' mailboxes; the
// collection-server way hands over to the publish-to-server wizard.
//
// Settings live in the task's "Local.ini", section "publish": `way` (1 file,
// 2 FTP, 3 e-mail, 4 server) and `ftp.publishdir`; the FTP connection is
// kept as the transports keep it (its password in the secret store).
//
// A package that cannot be completed never stays looking complete: a file
// is replaced only when whole, a broken upload is deleted on the server, a
// mailed package is written into a private folder removed afterwards.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "exchange/transports/mail_settings.h"
#include "exchange/transports/package_transport.h"

namespace lib {
class IProgress;
}
namespace taskmodel {
class TTask;
}

namespace exchange::tasks {

inline constexpr const char *SendTaskSection = "publish";
inline constexpr const char *SendMailToSonOption = "sendMailToSon";
inline constexpr const char *SendTaskDoneText = "任务发布完成！请按“完成”按钮退出。";
// One mail carries the package to at most this many mailboxes.
inline constexpr int kMailboxesPerMail = 6;

// The wizard's pages (page 6, the unused server page, is not built).
enum TSendTaskPage : int {
  stpAnalysis = 0,
  stpWay = 1,
  stpMail = 2,
  stpPackageFile = 3,
  stpFtpServer = 4,
  stpFtpFolder = 5,
  stpSending = 7,
};

// The ways, numbered as the settings keep them.
enum TSendTaskWay : int { stwPackage = 1, stwFtp = 2, stwEmail = 3, stwServer = 4 };

struct TPublishInfo {
  bool publishAnalyser = true;
  bool sendMailToSon = true;
  std::string way; // "package", "ftp", "email" or "server"
  // The file to write (way package) or the name on the FTP server.
  std::string packageFile;
  // "<task name>.QSK", the name of the mailed attachment.
  std::string mailFileName;
  bool busy = false;
  // Set when the user confirmed stopping; the progress window reads it.
  bool cancel = false;
  transports::TMailParam mail;
  std::string settingsFile; // the task's "Local.ini"
};

class TSendTaskWizard {
public:
  // `programMail` are the installation's mail settings, used when the task
  // has none of its own.
  TSendTaskWizard(taskmodel::TTask &task, const transports::TMailParam &programMail);

  taskmodel::TTask &Task() { return task_; }
  TPublishInfo Info;
  transports::TPublishByFtp Ftp;
  // The user's "submit.ini" (common::system::UserSettingsFile): the last FTP connection of any
  // wizard.
  std::string SubmitIni;
  int SmtpPort = 25;
  long MailTimeoutSeconds = 30;

  // The options the package writer reads: CR LF name=value lines.
  std::string OptionsText() const;
  // The way last chosen (1 when none or not a way).
  int StoredWay() const;

  void AnalysisNext(bool withAnalysis) { Info.publishAnalyser = withAnalysis; }
  // The page the way leads to, stpSending for the server way (the caller
  // hands over); false with the message when the mail settings do not
  // serve for sending.
  bool WayNext(int way, int &nextPage, std::string &message);
  void MailNext(bool directOnly) { Info.sendMailToSon = directOnly; }
  bool PackageFileNext(const std::string &typed, std::string &message);

  transports::TFtpConnectionValues FtpValues() const;
  bool FtpServerNext(const transports::TFtpConnectionValues &values, std::string &message);
  // Back from the FTP server page: the connection ends, errors ignored.
  void FtpServerBack();
  std::string StoredFtpFolder() const;
  // `askOverwrite` is asked when the file is already on the server.
  bool FtpFolderNext(const std::string &folder, const std::string &name,
                     const std::function<bool()> &askOverwrite, std::string &message);

  // The sending page's work for the chosen way.
  void Send(lib::IProgress *progress);
  void UploadTaskByFtp(lib::IProgress *progress);
  // The number of mailboxes the package went to.
  int MailTaskToLowerUnits(lib::IProgress *progress);

private:
  taskmodel::TTask &task_;
  transports::TMailParam programMail_;
};

// A typed package name with ".QSK" in place of any other extension (a
// ".qsk" is kept as typed).
std::string SendTaskPackageName(const std::string &typed);

// The valid mailboxes of a unit list, in the list's order: the children of
// the own unit when `directOnly`, else every unit. `onUnit` (may be empty)
// sees the record count and the number of units walked so far.
std::vector<std::string> LowerUnitMailboxes(const std::string &userListFile,
                                            const std::string &ownUnit, bool directOnly,
                                            const std::function<void(long, long)> &onUnit = {});

} // namespace exchange::tasks
