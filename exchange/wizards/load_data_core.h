// The rules of the load-data wizard without its window: the settings of
// each way, the package lists of a folder, an FTP folder and a mailbox, the
// load loop over the load host and the log of what was loaded. The window
// (load_data_form.h) shows the pages and forwards to this class.
//
// Passwords never go into the settings files: they are kept in the secret
// store under the way, the server and the user, and only while "记住密码" is
// ticked; a clear one found in a settings file is moved there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace common {
class TStringMap;
}
namespace lib {
class IProgress;
}
namespace exchange {
class ITask;
}
namespace exchange::load {
class TLoadDataHost;
}
namespace exchange::transports {
class TFTP;
class TPop3;
} // namespace exchange::transports

namespace exchange::wizards {

// What the load host reports of the package it loaded last.
struct TLoadOutcome {
  std::string TargetCaption;
  bool SummaryTarget = false; // the target installation is a summary unit
  int Loaded = 0, LoadedMissing = 0, Refused = 0;
  std::vector<std::string> RefusedUnits; // code, a tab, name
};

// The load host as the wizard drives it.
class ILoadDataTarget {
public:
  virtual ~ILoadDataTarget() = default;
  virtual void SetTask(ITask *task) = 0;
  virtual void SetWay(int way) = 0;
  virtual bool IsPackageFile(const std::string &fileName) = 0;
  virtual void ReleaseTasks() = 0;
  // Raises "cancel" (or an empty message) to stop the run.
  virtual bool LoadPackageFile(lib::IProgress *progress, const std::string &fileName,
                               bool datasetImport, double submitDate) = 0;
  virtual TLoadOutcome LastOutcome() const = 0;
};

// A file's local time (a day count) as the seconds since 1970 the loader
// takes for the submission date; 0 when unknown.
std::int64_t SubmitSeconds(double localTime);

// The load host of the system (load_host.h) behind the wizard.
class THostLoadTarget : public ILoadDataTarget {
public:
  THostLoadTarget();
  ~THostLoadTarget() override;
  void SetTask(ITask *task) override;
  void SetWay(int way) override;
  bool IsPackageFile(const std::string &fileName) override;
  void ReleaseTasks() override;
  bool LoadPackageFile(lib::IProgress *progress, const std::string &fileName, bool datasetImport,
                       double submitDate) override;
  TLoadOutcome LastOutcome() const override;
  load::TLoadDataHost &Host() { return *host_; }

private:
  std::unique_ptr<load::TLoadDataHost> host_;
};

enum TLoadWay { lwFolder = 0, lwFtp = 1, lwMail = 2, lwServer = 3 };

// One package offered on the package page.
struct TPackageItem {
  std::string Caption; // file name, remote path or mail's package name
  std::string Time;    // date and time text
  double Date = 0;     // the submit date handed to the host (day number)
  int MessageNo = -1;  // the mail's number (e-mail way)
};

// The values of an FTP or POP3 connection page.
struct TConnectionValues {
  std::string Host, Port, User, Password;
  bool SavePassword = false;
  bool DeleteData = false; // POP3: delete loaded mails
};
using TFtpLoadValues = TConnectionValues;
using TPop3LoadValues = TConnectionValues;

// The package a mail's subject names, empty when the mail carries none:
// after "QUILLMARK DATA" (".PAT" added when missing), or before
// "_cad@wick_data" when the host takes that name as a package.
std::string MailPackageName(const std::string &subject,
                            const std::function<bool(const std::string &)> &isPackage);

// The secret-store name of a way's password.
std::string LoadSecretName(const std::string &key, const std::string &server,
                           const std::string &user);

class TLoadDataCore {
public:
  // settings: the task's settings when a task is open, else the option
  // file; option: the option file. Both stay the caller's.
  TLoadDataCore(ITask *task, common::TStringMap &settings, common::TStringMap &option,
                ILoadDataTarget &host);
  ~TLoadDataCore();

  ITask *Task() const { return task_; }
  ILoadDataTarget &Host() { return host_; }
  common::TStringMap &Settings() { return settings_; }
  common::TStringMap &Option() { return option_; }

  std::string Verb = "装入";
  bool DatasetImport = false;
  std::vector<std::string> ImportFiles;
  int StoredWay() const;
  int Way() const { return way_; }
  // The way page's Next: stores the way and tells the host.
  void ChooseWay(int way);

  // Folder way. The folder the page starts with.
  std::string DefaultFolder() const;
  // Lists the folder's packages (or the import's files), storing the path;
  // raises the page's messages. `folder` becomes the import's folder.
  std::vector<TPackageItem> ListFolder(std::string &folder);

  // FTP way.
  TFtpLoadValues LoadFtpValues() const;
  // Connects; raises "FTP参数未设置好或服务器未启动。" on any failure.
  void ConnectFtp(const TFtpLoadValues &values);
  std::string FtpDir() const;
  bool FtpSubDirs() const;
  bool FtpDelete() const;
  // Lists the packages below the folder; `stop` is polled per entry.
  std::vector<TPackageItem> ListFtp(const std::string &dir, bool subDirs, bool deleteAfter,
                                    const std::function<bool()> &stop);
  transports::TFTP &Ftp();
  // Seconds of the FTP and POP3 clients' waits (tests shorten them).
  long TimeoutSeconds = 30;

  // E-mail way.
  TPop3LoadValues LoadPop3Values() const;
  void ConnectPop3(const TPop3LoadValues &values);
  std::vector<TPackageItem> ScanMailbox(lib::IProgress *progress);
  transports::TPop3 &Pop3();

  // The runs; each writes the log at its end. `progress` drives the first
  // bar and the details, `second` is handed to the host.
  void RunFolder(const std::string &folder, const std::vector<TPackageItem> &checked,
                 lib::IProgress *progress, lib::IProgress *second);
  void RunFtp(const std::vector<TPackageItem> &checked, bool deleteAfter, lib::IProgress *progress,
              lib::IProgress *second);
  void RunMail(const std::vector<TPackageItem> &checked, bool deleteAfter, lib::IProgress *progress,
               lib::IProgress *second);
  // The load loop over local files and their submit dates.
  void LoadFiles(const std::vector<std::pair<std::string, double>> &files, lib::IProgress *progress,
                 lib::IProgress *second);
  // Loads one file; true when loaded (its log lines added).
  bool LoadOne(const std::string &file, const std::string &shownName, double date,
               lib::IProgress *second);

  // Adds the closing lines to the details and saves all of them as the log.
  // `shown` gives the lines the progress window holds.
  void WriteLog(lib::IProgress *progress, const std::function<std::vector<std::string>()> &shown);
  const std::string &LogFile() const { return logFile_; }
  const std::vector<std::string> &LogLines() const { return log_; }
  const std::vector<std::string> &NotLoaded() const { return notLoaded_; }
  int Count() const { return count_; }
  // Set when a run ended with packages not loaded: the box's text.
  std::string NotLoadedNote;

private:
  void AddLog(const std::string &packageName);
  void StoreSecret(const std::string &key, const std::string &server, const std::string &user,
                   const std::string &password, bool save);
  std::string ReadPassword(common::TStringMap &from, const std::string &key,
                           const std::string &server, const std::string &user) const;

  ITask *task_;
  common::TStringMap &settings_;
  common::TStringMap &option_;
  ILoadDataTarget &host_;
  int way_ = 0;
  std::unique_ptr<transports::TFTP> ftp_;
  std::unique_ptr<transports::TPop3> pop3_;
  std::vector<std::string> log_, notLoaded_;
  // FTP entries the listing could not take (a time that reads as none):
  // the next FTP load lists them as not loaded.
  std::vector<std::string> ftpSkipped_;
  int count_ = 0;
  std::string logFile_;
};

} // namespace exchange::wizards
