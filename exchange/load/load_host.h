// The load host: between the wizards that load data packages and the
// record-level loader. For every package file it finds the installed task
// the package belongs to (opening it when it is not the open one), asks
// when task, version, period or unit do not match, passes the file to the
// loader, answers the loader's checks of single units and keeps the
// counters the wizards report.
//
// Life cycle: a wizard makes one host per run, calls ReleaseTasks,
// QueryWay, SetTask and SetWay, then LoadPackageFile (or LoadFile) for
// every file. Tasks the host opened itself stay open for later packages of
// the same GUID and version until ReleaseTasks or the host's end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exchange/load/package_loader.h"

namespace exchange {
class IUserList;
}

namespace exchange::load {

// Ways a package arrives (SetWay).
enum : int { kWayFolder = 0, kWayFtp = 1, kWayMail = 2, kWayServer = 3 };

// An installed task the host opened itself; the task closes when it goes.
class IOpenedTask {
public:
  virtual ~IOpenedTask() = default;
  virtual ITask &Access() = 0;
};
// Opens the installed task whose task file is given; raises when it
// cannot. The program may put its own in force (SetLoadTaskOpener) so
// that a task opened for loading gets the program's task hooks.
using TLoadTaskOpener = std::function<std::unique_ptr<IOpenedTask>(const std::string &taskFile)>;
// Opens the task file with its reports in the main data set.
std::unique_ptr<IOpenedTask> OpenTaskForLoading(const std::string &taskFile);
void SetLoadTaskOpener(TLoadTaskOpener opener);
// The opener in force (OpenTaskForLoading unless one was set).
const TLoadTaskOpener &GetLoadTaskOpener();

// One question of the host or the loader: the text, the button captions
// (the answer is the 1-based button, 0 when the box was closed) and the
// check box's text, empty when the box has none. `dontAskAgain` is set
// when the check box was ticked.
struct TLoadQuestion {
  std::string Text;
  std::vector<std::string> Buttons;
  std::string CheckText;
  bool OwnedByProgress = false; // the progress window owns the box
};
using TLoadHostAskEvent = std::function<int(const TLoadQuestion &question, bool &dontAskAgain)>;
// An information box.
using TLoadInformEvent = std::function<void(const std::string &message)>;

// The name-conflict decision for a unit that the unit list holds under
// another name: may change the unit's code, name and parent; `ask` and
// `choice` belong to the host and keep a "不再询问" decision (choice -1:
// drop, 0: the package's name, 1: the list's name). True loads the unit.
using TNameConflictEvent =
    std::function<bool(ITask &task, IUserList &list, TLoadUnit &unit, bool &ask, int &choice)>;
// The decision without a dialog (`ask` clear): drop for choice -1, else
// load, under the list's name for choice 1 when the list holds the unit.
bool RememberedNameChoice(IUserList &list, TLoadUnit &unit, int choice);

// What the host keeps of one target task over a wizard run.
struct TLoadTaskEntry {
  std::string Key; // GUID "." major version
  ITask *Task = nullptr;
  std::unique_ptr<IOpenedTask> Opened; // set when the host opened the task
  int UnExistAccepted = 0;             // units accepted although missing from the list
  int UnExistRefused = 0;              // units refused for that reason
  int Accepted = 0;
  bool SummaryInstall = false; // the installation is registered as a summary unit
  bool LastLoaded = false;     // the entry's last package loaded (or was passed over)
};

class TLoadDataHost : public ILoadDataStandardProc {
public:
  // The question texts and their buttons.
  static constexpr const char *AskCheckText = "以后不再询问";
  static constexpr const char *LoadButton = "装入";
  static constexpr const char *IgnoreButton = "忽略";
  static constexpr const char *StopButton = "中止";

  TLoadDataHost();
  ~TLoadDataHost() override;
  TLoadDataHost(const TLoadDataHost &) = delete;
  TLoadDataHost &operator=(const TLoadDataHost &) = delete;

  // The loader's operations as the host forwards them.
  void SetTask(ITask *task);
  void SetStandardProc(ILoadDataStandardProc *) {}
  void QueryWay(int &way, bool &skip);
  void SetWay(int way);
  virtual bool IsPackageFile(const std::string &fileName);
  virtual bool IdentifyFile(const std::string &fileName, TPackageIdentity &identity);
  void BeginPackage(const std::string &fileName, ITask *target, bool &goOn,
                    std::int64_t submitDate = 0);
  bool CheckUnit(TLoadUnit &unit);
  // LoadPackageFile without a data-set import and submission date.
  bool LoadFile(lib::IProgress *progress, const std::string &fileName);
  void SetCellCallback(TLoadCellEvent callback) { onCell_ = std::move(callback); }

  // Loads one file into the task it belongs to. False when it failed or
  // was refused (the reason is a detail line); true when it loaded or was
  // passed over on request. "中止" raises an exception with an empty
  // message; a cancel passes on.
  bool LoadPackageFile(lib::IProgress *progress, const std::string &fileName,
                       bool dataSetImport = false, std::int64_t submitDate = 0);
  // The current task-cache entry; null before the first target was found.
  TLoadTaskEntry *GetTaskEntry() const { return current_; }
  // Closes the tasks the host opened and empties the task cache.
  void ReleaseTasks();

  // The checks of one unit (the loader asks them).
  bool AskOverwriteUnit(TLoadUnit &unit) override;
  bool CheckUnitInList(TLoadUnit &unit) override;
  bool AskOtherBbq(TLoadUnit &unit) override;
  // Counted and listed as refused, the reason a detail line.
  void UnitRefused(const TLoadUnit &unit, const std::string &why) override;

  // Counters of the last package.
  int AcceptedUnits() const { return accepted_; }
  int UnExistAcceptedUnits() const { return unExistAccepted_; }
  int RefusedUnits() const { return refused_; }
  // One line per refused unit: code, a tab, name.
  const std::vector<std::string> &RefusedList() const { return refusedList_; }
  // Detail lines of the last package (also given to the progress sink).
  const std::vector<std::string> &Details() const { return details_; }
  ITask *TargetTask() const { return target_; }
  TSombrinLoadData &Loader() { return *loader_; }

  // Questions of the host and of the loader; without it a question counts
  // as closed.
  TLoadHostAskEvent Ask;
  // Information boxes; without it the message is only a detail line.
  TLoadInformEvent Inform;
  // The unit-name conflict dialog; without it a conflicting unit loads
  // under the list's name (the dialog's default).
  TNameConflictEvent ResolveNameConflict;
  // Opens an installed task that is not the open one; GetLoadTaskOpener()
  // unless set.
  TLoadTaskOpener OpenTask;

protected:
  enum TQuestionKind { qForeign, qVersion, qUnit, qExisting, qOtherBbq, qCount };
  // Asks one of the five remembered questions; true to load, false to skip.
  bool AskRemembered(TQuestionKind kind, const TLoadQuestion &question, bool stopIsCancel = false);
  void Detail(const std::string &text);
  void FindTargetTask(const std::string &guid, const std::string &majorVersion);
  TLoadTaskEntry &EntryOf(const std::string &key, ITask &task);

  std::unique_ptr<TSombrinLoadData> loader_;
  int way_ = kWayFolder;
  bool networkPackage_ = false;
  ITask *target_ = nullptr;
  ITask *open_ = nullptr;
  TLoadTaskEntry *current_ = nullptr;
  lib::IProgress *progress_ = nullptr;
  std::vector<std::unique_ptr<TLoadTaskEntry>> cache_;
  struct TRemembered {
    bool ask = true;
    bool load = true;
  };
  TRemembered questions_[qCount];
  bool conflictAsk_ = true;
  int conflictChoice_ = 0;
  int accepted_ = 0, unExistAccepted_ = 0, refused_ = 0;
  std::vector<std::string> refusedList_;
  std::vector<std::string> details_;
  TLoadCellEvent onCell_;
};

// The host for returned data: only ".PAB" files, whose head line says
// isBackData=TRUE.
class TBackDataCustomLoadData : public TLoadDataHost {
public:
  static constexpr const char *BadBackDataText = "错误的退回清单格式！";
  bool IsPackageFile(const std::string &fileName) override;
  bool IdentifyFile(const std::string &fileName, TPackageIdentity &identity) override;
};

// The digest a package's structure section gives, made from the task's own
// reports (the unit report first, then the other data reports): each
// report's name, type and number of data cells.
std::string TaskReportStructureHash(ITask &task);

} // namespace exchange::load
