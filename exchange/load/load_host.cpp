// The load host: finding each package's task, the questions on task,
// version, unit and period, the checks of single units against the unit
// list, and the counters the wizards report.
#include "exchange/load/load_host.h"

#include "common/files/file_paths.h"
#include "common/text/name_value_text.h"
#include "common/text/text_routines.h"
#include "exchange/access/net_task.h"
#include "exchange/access/task_access.h"
#include "exchange/access/unit_list_access.h"
#include "exchange/packages/package30.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/report_files/report_structure_hash.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_data_sets.h"
#include "units/codes/unit_codes.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace exchange::load {

namespace {

// reports_ stands before task_ because task_ is constructed with its address. Members are
// destroyed in reverse order, so the report loader also outlives the task that uses it.
class TTaskOpenedForLoading : public IOpenedTask {
public:
  explicit TTaskOpenedForLoading(const std::string &taskFile) : task_(&reports_) {
    task_.Open(taskFile, true);
    task_.DataSets().SelectDataSet(taskmodel::MainDataSetName);
  }
  ITask &Access() override { return TaskAccessOf(task_); }

private:
  taskmodel::TReportFileLoader reports_;
  taskmodel::TTask task_;
};

// Empty until SetLoadTaskOpener is called. A function-local static is made on first use, so a call
// during static start-up finds it constructed.
TLoadTaskOpener &Opener() {
  static TLoadTaskOpener opener;
  return opener;
}

// FindTargetTask compares this path with a registry entry. The task object's own file name comes
// first; without one the name is built, so the task path C:\T gives C:\T\TASK.PRJ.
std::string FileOfTask(ITask &task) {
  if (taskmodel::TTask *object = task.GetTaskObject(); object && !object->TaskFile.empty())
    return object->TaskFile;
  return task.GetTaskPath() + "\\TASK.PRJ";
}

// The unit-list options of the target task: whether names are checked
// and what happens to a unit the list lacks.
bool CheckUserNames(ITask &task) {
  if (taskmodel::TTask *object = task.GetTaskObject())
    return object->Options().Option.CheckUserName;
  return task.GetBoolOption("checkusername");
}
// CheckUnitInList acts on the mode: 1 accepts a missing unit and adds it to the list, 2 accepts it
// without adding it, other values refuse it. A task that gives no task object counts as 1.
int UnExistUserMode(ITask &task) {
  if (taskmodel::TTask *object = task.GetTaskObject())
    return object->Options().Option.RecieveUnExistUserMode;
  return 1;
}

std::string Quoted(const std::string &text) {
  return "\"" + text + "\"";
}

} // namespace

std::unique_ptr<IOpenedTask> OpenTaskForLoading(const std::string &taskFile) {
  return std::make_unique<TTaskOpenedForLoading>(taskFile);
}

void SetLoadTaskOpener(TLoadTaskOpener opener) {
  Opener() = std::move(opener);
}

const TLoadTaskOpener &GetLoadTaskOpener() {
  static const TLoadTaskOpener builtIn = &OpenTaskForLoading;
  return Opener() ? Opener() : builtIn;
}

// Choice 1 moves the list to the unit before its name is read. When the list lacks the unit, the
// package's name stays and the unit still loads.
bool RememberedNameChoice(IUserList &list, TLoadUnit &unit, int choice) {
  if (choice == -1)
    return false;
  if (choice == 1 && list.Locate(unit.UserId, unit.BType))
    unit.UserName = list.GetUserName();
  return true;
}

std::string TaskReportStructureHash(ITask &task) {
  std::vector<IRpReport *> reports;
  if (IRpReport *units = task.GetUnitReport())
    reports.push_back(units);
  for (int r = 0; r < task.GetReportCount(); ++r) {
    IRpReport *report = task.GetReport(r);
    // The unit report was already put in front, so it is skipped here to be hashed once.
    if (!report->IsUnitReport() && report->IsDataReport())
      reports.push_back(report);
  }
  taskmodel::TTaskStructureHash hash;
  for (IRpReport *report : reports) {
    taskmodel::TReportStructureHash one;
    one.AddProperty("reportName", report->GetName());
    one.AddProperty("reportType", report->GetReportType());
    one.AddProperty("fieldCount", std::to_string(report->GetDataCellCount()));
    hash.AddReport(report->GetName(), report->GetReportType(), one.GetHash());
  }
  return hash.GetHash();
}

// The loader is given the host's address twice, as its callback and in the Ask lambda, so the host
// has to stay where it is while the loader lives.
TLoadDataHost::TLoadDataHost() : loader_(std::make_unique<TSombrinLoadData>()) {
  loader_->SetStandardProc(this);
  // The loader's own questions go to the same box: the merge and change-log
  // questions with "不再询问", the re-report and overwrite questions of the
  // tax-set merge with "以后不再询问".
  loader_->Ask = [this](const std::string &text, const std::vector<std::string> &buttons,
                        bool &dontAskAgain) {
    if (!Ask)
      return 0;
    // The question is recognised by its opening words alone. Changing either text in the loader
    // needs the same change here, or the box shows the other check-box caption.
    const bool reload = text.starts_with("是否自动处理") || text.starts_with("报表户：");
    return Ask(TLoadQuestion{text, buttons, reload ? "以后不再询问" : "不再询问", true},
               dontAskAgain);
  };
}

// The loader goes first because it was given pointers to tasks that the cache may own.
// ReleaseTasks then finds loader_ empty and skips handing it the open task.
TLoadDataHost::~TLoadDataHost() {
  loader_.reset();
  ReleaseTasks();
}

void TLoadDataHost::SetTask(ITask *task) {
  open_ = task;
  loader_->SetTask(task);
}

void TLoadDataHost::QueryWay(int &, bool &skip) {
  skip = false;
}

void TLoadDataHost::SetWay(int way) {
  way_ = way;
}

bool TLoadDataHost::IsPackageFile(const std::string &fileName) {
  return loader_->IsPackageFile(fileName);
}

// A file the loader does not recognise gets a second chance with the Head30 reader; false means
// that neither could read a head.
bool TLoadDataHost::IdentifyFile(const std::string &fileName, TPackageIdentity &identity) {
  if (loader_->IdentifyFile(fileName, identity))
    return true;
  packages::TPackageHead30 head;
  if (!packages::ReadPackageFileHead30(fileName, head))
    return false;
  identity = {head.Guid, head.MajorVersion, head.Caption, head.UserId, head.UserName, head.Bbq};
  return true;
}

void TLoadDataHost::BeginPackage(const std::string &fileName, ITask *target, bool &goOn,
                                 std::int64_t submitDate) {
  // Set before the loader runs, because the unit checks it asks back for, such as
  // AskOverwriteUnit, read target_.
  target_ = target;
  loader_->BeginPackage(fileName, target, goOn, submitDate);
}

bool TLoadDataHost::CheckUnit(TLoadUnit &unit) {
  return AskOverwriteUnit(unit);
}

bool TLoadDataHost::LoadFile(lib::IProgress *progress, const std::string &fileName) {
  return LoadPackageFile(progress, fileName, false, 0);
}

void TLoadDataHost::UnitRefused(const TLoadUnit &unit, const std::string &why) {
  ++refused_;
  // A refused unit is one line with a tab between code and name, so a tab or line break inside
  // either would spoil the entry.
  refusedList_.push_back(common::RemoveControlChars(unit.UserId) + "\t" +
                         common::RemoveControlChars(unit.UserName));
  Detail(why);
}

void TLoadDataHost::Detail(const std::string &text) {
  details_.push_back(text);
  if (progress_)
    progress_->SetDetail(text);
}

// A kept answer is returned without a box. Button 3 throws before the check box is looked at, so a
// stop is not remembered. stopIsCancel picks the exception's text: AskOverwriteUnit, which the
// loader calls, wants "cancel", while the questions LoadPackageFile puts outside its try blocks
// use the empty text.
bool TLoadDataHost::AskRemembered(TQuestionKind kind, const TLoadQuestion &question,
                                  bool stopIsCancel) {
  TRemembered &state = questions_[kind];
  if (!state.ask)
    return state.load;
  bool dontAskAgain = false;
  const int answer = Ask ? Ask(question, dontAskAgain) : 0;
  if (answer == 3)
    throw rtl::Exception(stopIsCancel ? "cancel" : "");
  // A closed box answers as its second button.
  const bool load = answer == 1;
  if (dontAskAgain) {
    state.ask = false;
    state.load = load;
  }
  return load;
}

// Looks up by task, not by key, so a task reached under two version strings keeps one entry and
// one set of counters; the key serves a new entry alone. Entries are held by pointer, so the
// reference stays good when cache_ grows.
TLoadTaskEntry &TLoadDataHost::EntryOf(const std::string &key, ITask &task) {
  for (const auto &entry : cache_)
    if (entry->Task == &task)
      return *entry;
  auto entry = std::make_unique<TLoadTaskEntry>();
  entry->Key = key;
  entry->Task = &task;
  cache_.push_back(std::move(entry));
  return *cache_.back();
}

// Tries the open task, then the cache, then the registry. target_ and current_ are set together or
// both stay null, which LoadPackageFile takes as no task found.
void TLoadDataHost::FindTargetTask(const std::string &guid, const std::string &majorVersion) {
  const std::string key = guid + "." + majorVersion;
  target_ = nullptr;
  current_ = nullptr;
  // For a server load or a .WDT package the GUID alone is enough; LoadPackageFile compares the
  // versions afterwards and asks if they differ.
  if (open_ && open_->GetTaskGuid() == guid &&
      (way_ == kWayServer || networkPackage_ || open_->GetMajorVersion() == majorVersion)) {
    target_ = open_;
    current_ = &EntryOf(guid + "." + open_->GetMajorVersion(), *open_);
    return;
  }
  for (const auto &entry : cache_)
    if (entry->Key == key) {
      current_ = entry.get();
      target_ = entry->Task;
      return;
    }
  const units::TRpTaskRegMgr &registry = units::GetTaskRegMgr();
  const int index = registry.IndexOf(guid, majorVersion);
  if (index < 0)
    return;
  const std::string taskFile = registry.GetItem(index).FileName;
  // The registered file may be the one already open. Using open_ keeps the same task file from
  // being opened a second time.
  if (open_ && rtl::SameText(taskFile, FileOfTask(*open_))) {
    target_ = open_;
    current_ = &EntryOf(key, *open_);
    return;
  }
  if (!fs::FileExists(taskFile))
    return;
  const TLoadTaskOpener &open = OpenTask ? OpenTask : GetLoadTaskOpener();
  std::unique_ptr<IOpenedTask> opened = open(taskFile);
  auto entry = std::make_unique<TLoadTaskEntry>();
  entry->Key = key;
  // Access() refers into the opened object. Moving the unique_ptr into the entry leaves that
  // object in place, so Task stays valid as long as the entry does.
  entry->Task = &opened->Access();
  entry->Opened = std::move(opened);
  cache_.push_back(std::move(entry));
  current_ = cache_.back().get();
  target_ = current_->Task;
}

// The pointers into the cache are dropped and the loader is put back on the open task before
// clearing the cache closes the tasks opened here.
void TLoadDataHost::ReleaseTasks() {
  target_ = nullptr;
  current_ = nullptr;
  if (loader_)
    loader_->SetTask(open_);
  cache_.clear();
}

bool TLoadDataHost::LoadPackageFile(lib::IProgress *progress, const std::string &fileName,
                                    bool dataSetImport, std::int64_t submitDate) {
  progress_ = progress;
  accepted_ = unExistAccepted_ = refused_ = 0;
  refusedList_.clear();
  details_.clear();
  const std::string bareName = common::ExtractFileName(fileName);
  // Every failure but the user's stop becomes a detail line and a false
  // answer; the wizard goes on with the next file.
  auto failed = [&](const std::exception &e) {
    // This lambda is called from catch blocks, so the bare throw passes on the exception being
    // handled.
    if (lib::IsCancelException(e))
      throw;
    Detail("使用插件装入数据包" + fileName + "时出现异常:" + e.what());
    return false;
  };
  auto ignored = [&] {
    // A package passed over on request counts as loaded. current_ must be set, which holds once a
    // target has been settled.
    current_->LastLoaded = true;
    Detail("数据包" + fileName + "被忽略!");
    return true;
  };

  TPackageIdentity identity;
  try {
    if (!IdentifyFile(fileName, identity)) {
      Detail("装入数据包" + bareName + "无法从数据包中获得任务信息");
      return false;
    }
    if (current_)
      current_->LastLoaded = false;
    // Has to be known before FindTargetTask, which reads it; versionOf below then compares the
    // structure hash instead of the major version.
    networkPackage_ = NameEndsWith(UpperFileName(fileName), ".WDT");
    FindTargetTask(identity.Guid, identity.MajorVersion);
  } catch (const std::exception &e) {
    return failed(e);
  }

  const std::string &version = identity.MajorVersion;
  auto versionOf = [&](ITask &task) {
    return networkPackage_ ? task.GetStructureHash() : task.GetMajorVersion();
  };
  // The package belongs to an installed task other than the open one. A data-set import is refused
  // outright, while a normal load asks.
  if (open_ && target_ && target_ != open_ && versionOf(*target_) == version) {
    if (dataSetImport) {
      const std::string message = "数据包 " + fileName + " 不是当前任务的数据，装入失败！";
      Detail(message);
      if (Inform)
        Inform(message);
      return false;
    }
    if (!AskRemembered(qForeign, {"数据包 " + bareName + " 不是当前任务的数据,是否装入?",
                                  {LoadButton, IgnoreButton, StopButton},
                                  AskCheckText}))
      return false;
  }
  // The target may have been matched by GUID alone, or through a registry entry whose task now
  // carries another version, so the versions are compared here again.
  if (target_ && versionOf(*target_) != version) {
    if (!AskRemembered(qVersion, {bareName + "\r\n任务版本与" + Quoted(target_->GetTaskTitle()) +
                                      "不匹配,\r\n 强行装入可能导致装入的数据紊乱,是否强行装入?",
                                  {LoadButton, IgnoreButton, StopButton},
                                  AskCheckText}))
      return false;
    Detail("正准备装入数据包" + bareName + "到其他版本的任务(标题：" + target_->GetTaskTitle() +
           ")中...");
  }
  // The open task is the last resort. It is taken without a question when its structure hash
  // equals the package's version, and after a yes when the digest of its reports equals the
  // package's. Otherwise the package is refused.
  if (!target_) {
    bool forced = false;
    if (open_ && open_->GetStructureHash() == version) {
      forced = true;
    } else if (open_ && !identity.StructureHash.empty() &&
               TaskReportStructureHash(*open_) == identity.StructureHash) {
      bool unused = false;
      forced = Ask && Ask({"任务版本和数据包" + fileName +
                               "不一致:\r\n本任务 GUID=" + open_->GetTaskGuid() +
                               "\r\nmajorversion=" + open_->GetMajorVersion() +
                               "\r\n\r\n任务包 GUID=" + identity.Guid +
                               "\r\nmajorversion=" + identity.MajorVersion + "\r\n是否强行读入?",
                           {"是", "否"},
                           {}},
                          unused) == 1;
    }
    if (!forced) {
      Detail("装入数据包" + bareName + "无法找到任务(guid:" + identity.Guid +
             ";majorversion:" + identity.MajorVersion + ")");
      return false;
    }
    target_ = open_;
    current_ = &EntryOf(open_->GetTaskGuid() + "." + open_->GetMajorVersion(), *open_);
  }

  current_->SummaryInstall = target_->GetRegisterType() == 0;
  if (target_->GetRegisterType() == 1) {
    const std::string own = target_->GetOwnUserId();
    // An empty unit code on either side skips the question, as there is nothing to compare.
    if (!identity.UserId.empty() && !own.empty() && identity.UserId != own &&
        !AskRemembered(qUnit, {fileName + "\r\n数据包的所属报表户为\"" + identity.UserId +
                                   "\"，和注册报表户\"" + own + "\"不匹配，是否要装入？",
                               {LoadButton, "不装入", StopButton},
                               AskCheckText}))
      return ignored();
  }

  try {
    bool goOn = true;
    loader_->DataSetImport = dataSetImport;
    BeginPackage(fileName, target_, goOn, submitDate);
    if (!goOn)
      return ignored();
    loader_->SetCellCallback(onCell_);
    const bool loaded = loader_->LoadFile(progress, fileName);
    current_->LastLoaded = loaded;
    return loaded;
  } catch (const std::exception &e) {
    return failed(e);
  }
}

// True lets the unit load. A unit the target does not hold for that period passes without a
// question.
bool TLoadDataHost::AskOverwriteUnit(TLoadUnit &unit) {
  IRpReport *units = target_ ? target_->GetUnitReport() : nullptr;
  IRpReportData *data = units ? units->GetData() : nullptr;
  if (!data || !loader_->UnitTableMayHold(*data, unit) ||
      !data->Locate(unit.Bbq, unit.UserId, unit.BType))
    return true;
  const TRemembered &state = questions_[qExisting];
  // For such a task at area code 000000 no box is shown: the kept answer counts, and it starts out
  // as load.
  if (!state.ask || (target_->GetBoolOption("isSDDQ_DQReport") &&
                     units::tUserIdFunc::AreaCodeOf(target_->GetOwnUserId()) == "000000"))
    return state.load;
  return AskRemembered(
      qExisting,
      {"用户：\"" + unit.UserName + "(" + unit.UserId + ")\"的数据已存在，是否装入此单位的数据？",
       {LoadButton, IgnoreButton, StopButton},
       AskCheckText},
      true);
}

bool TLoadDataHost::AskOtherBbq(TLoadUnit &unit) {
  // The period matters just for the open task; units for another target pass. The box has two
  // buttons, so the stop answer 3 is not among them.
  if (!target_ || target_ != open_ || unit.Bbq == open_->GetCurrentBbq())
    return true;
  return AskRemembered(qOtherBbq,
                       {"用户：" + Quoted(unit.UserName) + "的数据不是当前报表期的数据，是否装入？",
                        {"导入", IgnoreButton},
                        AskCheckText,
                        true});
}

// Needs a target, which is dereferenced at once. Accepting a unit may also change its name and
// parent, so the caller has to store the unit as it comes back.
bool TLoadDataHost::CheckUnitInList(TLoadUnit &unit) {
  ITask &task = *target_;
  const std::string own = task.GetOwnUserId();
  // A parent given as "--" becomes the target's own unit, except for that unit itself, which would
  // otherwise be its own parent.
  if (unit.UpId == "--" && unit.UserId != own)
    unit.UpId = own;
  auto accept = [&](bool countEntry) {
    ++accepted_;
    if (countEntry && current_)
      ++current_->Accepted;
    return true;
  };
  if (task.GetRegisterType() == 1) {
    // Register type 1 takes the unit without looking at the list. It raises the host's counter but
    // not the Accepted count of the task entry.
    unit.UpId = task.GetOwnUpId();
    return accept(false);
  }
  IUserList *list = OpenUserList(task);
  if (list && list->Locate(unit.UserId, unit.BType)) {
    if (CheckUserNames(task) && unit.UserName != list->GetUserName()) {
      bool load = false;
      if (!conflictAsk_)
        load = RememberedNameChoice(*list, unit, conflictChoice_);
      else if (ResolveNameConflict)
        load = ResolveNameConflict(task, *list, unit, conflictAsk_, conflictChoice_);
      else
        load = RememberedNameChoice(*list, unit, 1);
      if (!load)
        return false;
      // The decision may have changed the unit's code, so the list is moved again before GetUpId
      // reads its row. A code the list lacks is accepted with the parent the unit already has.
      if (!list->Locate(unit.UserId, unit.BType))
        return accept(true);
    }
    unit.UpId = list->GetUpId();
    return accept(true);
  }
  const int mode = UnExistUserMode(task);
  if (mode == 1 || mode == 2) {
    ++unExistAccepted_;
    if (current_)
      ++current_->UnExistAccepted;
    // Without a list the unit is still accepted; there is just nothing to add it to.
    if (mode == 1 && list) {
      list->Append();
      list->SetUserId(unit.UserId);
      list->SetUpId(unit.UpId);
      list->SetUserName(unit.UserName);
      list->SetBType(unit.BType);
      list->Post();
    }
    return accept(true);
  }
  ++refused_;
  if (current_)
    ++current_->UnExistRefused;
  refusedList_.push_back(unit.UserId + "\t" + unit.UserName);
  Detail("用户" + Quoted(unit.UserName) + "不在报表户列表中,拒绝载入！");
  return false;
}

bool TBackDataCustomLoadData::IsPackageFile(const std::string &fileName) {
  return NameEndsWith(UpperFileName(fileName), ".PAB");
}

// Raises, instead of answering false, when the head line lacks isBackData=TRUE. LoadPackageFile
// catches this in its first try block and turns it into a detail line.
bool TBackDataCustomLoadData::IdentifyFile(const std::string &fileName,
                                           TPackageIdentity &identity) {
  TLoadDataHost::IdentifyFile(fileName, identity);
  const bool identified = loader_->IdentifyFile(fileName, identity);
  if (common::FetchParamValue(identity.HeadLine, "isBackData") != "TRUE")
    throw rtl::Exception(BadBackDataText);
  return identified;
}

} // namespace exchange::load
