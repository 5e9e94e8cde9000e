// The rules of the submit wizard without its window: the unit scope, the
// way, the periods and the units of each period, and the runs that pack a
// package per period through the submit host and hand it to a folder (or a
// data-set export archive), an FTP server, a mailbox or the collection
// server. The window shows the pages and forwards every button here.
//
// Life cycle: made per wizard run over the open task; Startup once; then
// the page steps in page order. The task's period is switched while a run
// packs and put back at its end, also on failure. Settings go to the
// task's "taskuseinf.ini" and the program's "option.cfg"; passwords only
// to the secret store (values found in the old places are moved there).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "exchange/packages/submit.h"
#include "platform/rtl/exception.h"

namespace common {
class TStringMap;
}
namespace lib {
class IProgress;
}
namespace taskmodel {
class TTask;
}
namespace exchange::net {
class TRpServer;
}
namespace exchange::transports {
class TFTP;
class TSMTP;
} // namespace exchange::transports

namespace exchange {
class ITask;
}

namespace exchange::wizards {

// A page's input refused: the message and the control to focus.
class ESubmitPageError : public rtl::Exception {
public:
  ESubmitPageError(std::string message, std::string control)
      : rtl::Exception(std::move(message)), Control(std::move(control)) {}
  std::string Control;
};

// What the wizard reads of the main window.
struct TSubmitEnvironment {
  // Unit-table records of the units selected in the main window's list or
  // tree (else the current unit); with `all` every unit of the period.
  std::function<std::vector<long>(bool all)> SelectedUnitRecords;
  int SelectedCount = 0;
  bool UnitTreeShown = false;
  // The main menu's path to "aUserVariation" (levels joined by "｜") for
  // the packer's question about units that changed since last period.
  std::function<std::string()> MenuPath;
};

// The wizard's boxes. Without one a question counts as closed.
struct TSubmitQuestions {
  // "请确定" with buttons and "以后不再询问".
  packages::TAskEvent AskWithButtons;
  std::function<bool(const std::string &text, const std::string &caption)> AskYesNo;
  // 1 Yes, 2 No, 0 Cancel.
  std::function<int(const std::string &text)> AskYesNoCancel;
};

struct TSubmitPeriod {
  std::string Code, Caption;
  bool Checked = false;
};

struct TFolderPageValues {
  std::string Path;
  bool NameFixed = false;
  int Format = 0; // 0 text, 1 binary
  bool FormatFixed = false;
};

struct TFtpPageValues {
  std::string Host, Port = "21", User, Password;
  bool SavePassword = true;
  std::string Dir = "/", FileName;
  bool NameFixed = false, OneFile = true;
  int Format = 0;
  bool FormatFixed = false;
};

struct TMailPageValues {
  std::string Host, Port = "25", User, Password, SendTo;
  bool SavePassword = false, NeedVerify = false;
  int Format = 0;
  bool FormatFixed = false;
};

struct TServerPageValues {
  std::string Url;
  bool Ssl = false;
  std::vector<std::string> History;
  std::string User, Password;
  bool SavePassword = false;
};

class TSubmitWizardCore {
public:
  TSubmitWizardCore(taskmodel::TTask &task, TSubmitEnvironment environment,
                    TSubmitQuestions questions, bool exportMode);
  ~TSubmitWizardCore();

  // --- Start-up and the first pages ----------------------------------------------
  // False when the wizard is not to be shown (the selected-units question
  // cancelled). May run the first page (and the way page) already.
  bool Startup();
  // The first page's Next with the checked scope (0 none).
  void FirstNext(int scope);
  // The way page's Next with the checked way (-1 none).
  void WayNext(int way);
  // The period page's Next with the checked codes, in list order.
  void PeriodsNext(const std::vector<std::string> &checked, int way);

  // --- Folder way ------------------------------------------------------------------
  TFolderPageValues PrepareFolder();
  void RunFolder(const std::string &pathText);

  // --- FTP, e-mail and the collection server --------------------------------------
  TFtpPageValues PrepareFtp();
  // Connects; the values are kept when it works.
  void FtpNext(const TFtpPageValues &values);
  void RunFtp(const std::string &folder, const std::string &fileName);
  TMailPageValues PrepareMail();
  void MailNext(const TMailPageValues &values);
  void RunMail(const std::string &recipient);
  TServerPageValues PrepareServer();
  void ServerUrlNext(const std::string &url, bool ssl);
  void RunServer(const std::string &user, const std::string &password, bool savePassword,
                 bool saveToServer);

  // Stops the running transfer (the server's request, the mail sender).
  void Abort();

  // --- State the pages show --------------------------------------------------------
  const std::string &Verb() const { return verb_; }
  bool ExportMode() const { return exportMode_; }
  int Scope() const { return scope_; }
  bool ScopeFixed() const { return scopeFixed_; }
  int Way() const { return way_; }
  bool WayFixed() const { return wayFixed_; }
  // Set while the first page's step ran at start-up (its Prev is of no use).
  bool FirstPageDone() const { return firstDone_; }
  // Ways 0 to 3 as the packer allows them.
  bool WayAllowed(int way) const { return way >= 0 && way < 4 && waysAllowed_[way]; }
  // The way the way page shows checked (-1 none).
  int StoredWay() const;
  const std::vector<TSubmitPeriod> &Periods() const { return periods_; }
  const std::vector<std::string> &CheckedPeriods() const { return checked_; }
  const std::vector<int> &CurrentUnits() const { return units_; }
  const std::vector<std::pair<std::string, std::vector<int>>> &PeriodUnits() const {
    return periodUnits_;
  }
  bool Running() const { return running_; }
  // The default package name of the single checked period and whether it
  // is fixed (empty with several periods).
  std::pair<std::string, bool> DefaultPackageName();
  // The task's settings and the program's.
  common::TStringMap &TaskSettings();
  common::TStringMap &OptionSettings();
  packages::TSubmitHost &Host() { return *host_; }
  // The FTP client once the "ftp" page connected (the folder dialog lists
  // through it); nullptr before.
  transports::TFTP *FtpClient() { return ftp_.get(); }

  // The SDMS overwrite-all box: shown, its caption, checked and fixed.
  bool OverwriteAllShown() const;
  std::string OverwriteAllCaption();
  bool OverwriteAll = false;

  lib::IProgress *Progress = nullptr;
  // The status line above the progress ("正在处理 ... 的数据...").
  std::function<void(const std::string &text)> OnStatus;
  // Pause between the server's answers while it files a package.
  int ServerPollMs = 500;
  long TimeoutSeconds = 20;
  // A certificate authority the transports trust besides the system's.
  std::string CaFile;

private:
  std::vector<int> UnitsOfCurrentPeriod(int scope);
  std::vector<int> UnitsAtPeriod(const std::string &bbq, int scope);
  std::vector<int> SubordinatesAt(const std::string &bbq);
  std::vector<int> AllUnitsAt(const std::string &bbq);
  int OwnUnitAt(const std::string &bbq, const std::string &btype);
  std::string OwnUnitType() const;
  void CheckFullSubmission();
  void BuildPeriodUnits();
  // The skip questions: true skips the period, Cancel raises silently;
  // "以后不再询问" keeps the answer in `skip` and stops `ask`.
  bool AskSkip(const std::string &text, bool &ask, bool &skip);
  bool AskOverwrite(const std::string &file);
  void PassOverwriteAll();
  const std::vector<int> &UnitsOf(const std::string &bbq) const;
  // Switches the task to the period and binds the host.
  void SwitchTo(const std::string &bbq);
  // Packs the period's units into the file; false when no units.
  bool Pack(const std::string &bbq, const std::string &file);
  void Status(const std::string &text);
  void Message(const std::string &text);
  void Detail(const std::string &text);
  void Finish();
  void ResetBar();
  // A period's run begins: the bar reset, the status shown, the task at
  // the period; false (with the detail line) when it has no units.
  bool BeginPeriod(const std::string &bbq);
  std::string PackageExtension();
  // The returned-data marks of units the server took.
  void ClearReturnedMarks(const std::vector<int> &units);
  void SaveTransportPassword(const std::string &kind, const std::string &where,
                             const std::string &user, const std::string &password, bool keep);
  std::string LoadTransportPassword(const std::string &kind, const std::string &where,
                                    const std::string &user,
                                    const std::vector<std::string> &oldKeys);

  taskmodel::TTask &task_;
  TSubmitEnvironment environment_;
  TSubmitQuestions questions_;
  bool exportMode_;
  std::string verb_;
  int scope_ = 0;
  bool scopeFixed_ = false;
  int way_ = 0;
  bool wayFixed_ = false;
  bool firstDone_ = false;
  bool waysAllowed_[4] = {true, true, false, true};
  std::vector<int> units_;
  std::vector<TSubmitPeriod> periods_;
  std::vector<std::string> checked_;
  std::vector<std::pair<std::string, std::vector<int>>> periodUnits_;
  bool askOverwrite_ = true, overwrite_ = false;
  bool askNoSummary_ = true, skipNoSummary_ = false;
  bool askNoData_ = true, skipNoData_ = false;
  bool running_ = false;
  std::unique_ptr<packages::TSubmitHost> host_;
  std::unique_ptr<net::TRpServer> server_;
  std::unique_ptr<transports::TFTP> ftp_;
  std::unique_ptr<transports::TSMTP> smtp_;
  std::string serverTaskId_, serverUrl_;
  TMailPageValues mailValues_;
};

// The task's id on the collection server's side: its GUID, ".", its
// structure hash.
std::string TaskServerId(ITask &task);

// The secret store's name of a wizard's password: the kind ("ftp",
// "email", "server"), the server and the user.
std::string SubmitSecretName(const std::string &kind, const std::string &where,
                             const std::string &user);

} // namespace exchange::wizards
