// Task packages to and from FTP folders and mailboxes: the clients the
// load-task and send-task wizards drive. They carry any package file; what
// a task package holds is the wizards' business. Progress and stops go
// through the wizard's progress (may be absent); a stop raises "cancel".
// Local files are named by system paths, as everywhere in the system.
#pragma once

#include <string>
#include <vector>

#include "exchange/transports/ftp_client.h"
#include "exchange/transports/mail_client.h"
#include "exchange/transports/mail_settings.h"

namespace lib {
class IProgress;
}

namespace exchange::transports {

class TSubmitByFtp {
public:
  TFTP Ftp;
  lib::IProgress *Progress = nullptr;
  // The folder the user chose, below the top folder, beginning with "/".
  std::string TargetDir;

  TSubmitByFtp();
  virtual ~TSubmitByFtp() = default;
  const std::string &RootDir() const { return Ftp.RootDir; }
  // The port is the number in the text, 21 when it is none.
  void SetConnection(const std::string &host, const std::string &port, const std::string &password,
                     const std::string &user);
  void Connect();
  void Quit();
  std::string GetCurrentDir() { return Ftp.GetCurrentDir(); }
  void ChangeDir(const std::string &path) { Ftp.ChangeDir(path); }
  // Changes to RootDir + path ("/" put in front when missing); nothing for
  // an empty path.
  void ChangeDirBelowRoot(std::string path);
  void ChangeToTarget() { ChangeDirBelowRoot(TargetDir); }
  // Whether "folder/name" (below the top folder) is there; the current
  // folder is left in that folder.
  bool FileExists(const std::string &path);
  // Over an existing local file.
  void Download(const std::string &remoteName, const std::string &localFile);
  void Upload(const std::string &localFile, const std::string &remoteName);
  void DeleteFile(const std::string &remoteName) { Ftp.DeleteFile(remoteName); }
  void ListRaw(std::vector<std::string> &lines) { Ftp.ListRaw(lines); }
  static bool IsFileLine(const std::string &line);
  static std::string NameOfLine(const std::string &line) { return TFTP::ParseListLine(line).Name; }
  const std::string &Host() const { return Ftp.Host; }
  int Port() const { return Ftp.Port; }

private:
  void ReportProgress(int percent);
};

class TLoadTaskByFtp : public TSubmitByFtp {};
class TPublishByFtp : public TSubmitByFtp {};

// The values of the wizards' FTP connection page. The wizard's settings file
// (its section) holds them, with "submit.ini" (section "ftp") holding the
// last connection of any wizard as the default. The password is kept in the
// secret store under the server and user, only while "保存密码" is ticked;
// a clear one found in either file is moved there.
struct TFtpConnectionValues {
  std::string Host, Port, User, Password;
  bool SavePassword = false;
};

TFtpConnectionValues LoadFtpConnection(const std::string &wizardFile, const std::string &section,
                                       const std::string &submitIni);
// The page's "next": connects with the values and, when that works, keeps
// them in both files; otherwise `message` says why and the page stays.
bool FtpConnectionNext(TSubmitByFtp &client, const TFtpConnectionValues &values,
                       const std::string &wizardFile, const std::string &section,
                       const std::string &submitIni, std::string &message);

// Text with "@" after its first character and before its last.
bool IsMailAddress(const std::string &text);

// Whether mail settings serve for sending (the SMTP part) or loading (the
// POP3 part): the task's when a task is open, else the installation's.
// Usable ones go to `out`; otherwise `message` says what to configure.
bool CheckMailSettings(const TMailParam *taskSettings, const TMailParam &defaults, bool forSending,
                       TMailParam &out, std::string &message);

class TSendMailPackage {
public:
  lib::IProgress *Progress = nullptr;
  int SmtpPort = 25;
  long TimeoutSeconds = 30;

  ~TSendMailPackage() { smtp_.Quit(); }
  void Connect(const TMailParam &settings);
  // One mail to the addresses ("a,b,"): the first in To, the rest blind.
  void SendPackage(const std::string &packageFile, const std::string &addresses,
                   const TMailParam &settings, const std::string &subjectText);

private:
  TSMTP smtp_;
};

class TLoadMailPackage {
public:
  lib::IProgress *Progress = nullptr;
  int Pop3Port = 110;
  long TimeoutSeconds = 30;

  ~TLoadMailPackage() { pop_.Quit(); }
  void Login(const TMailParam &settings);
  // The next package, newest mail first, whose subject starts with the
  // prefix, saved as a new temporary file; false when no mail is left.
  bool FetchNext(const std::string &subjectPrefix, std::string &file);
  void DeleteCurrent();
  void Quit() { pop_.Quit(); }
  // Who sent the mail FetchNext took last, so the wizard can show it and
  // ask before installing a package from someone else.
  const std::string &CurrentSender() const { return sender_; }
  // Whether that sender is one of the configured upper-level mailboxes.
  bool FromUpperLevel(const TMailParam &settings) const;
  int Cursor() const { return cursor_; }

private:
  TPop3 pop_;
  int cursor_ = 0;
  int current_ = -1;
  std::string sender_;
};

} // namespace exchange::transports
