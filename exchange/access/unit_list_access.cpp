/*
 * Wraps a task's unit list and its data set folders behind the access interfaces. The unit list
 * object forwards to one owned list, which the constructor opens only when the task's file exists.
 * The data set manager scans the data folder once, when built, and selecting and adding work on
 * that list and the current index. Adding creates the folder, writes Userinfo.ini where needed and
 * only then builds the set object, whose constructor reads that file. Selecting goes through the
 * task and moves the current index only after the task has switched.
 */
#include "exchange/access/unit_list_access.h"

#include <algorithm>
#include <filesystem>

#include "exchange/access/net_task.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"

namespace exchange {

// --- The unit list ----------------------------------------------------------------

TRpUserList::TRpUserList(TRpNetTask &task)
    : list_(std::make_unique<units::TUserList>(task.GetUserIdLength(),
                                               task.Task().DataSets().TableEngine())) {
  // A missing file is no error: the list stays closed, which is what OpenUserList tests for.
  const std::string file = task.Task().Paths().UserListPath();
  if (fs::FileExists(file))
    list_->Open(file, false);
}

TRpUserList::~TRpUserList() = default;

IUserList *OpenUserList(ITask &task) {
  IUserList *list = task.GetUserList();
  // Only this class is tested for being closed; another IUserList, or a null one, makes the cast
  // null and is returned as it came.
  const auto *own = dynamic_cast<const TRpUserList *>(list);
  return own && !own->IsOpen() ? nullptr : list;
}

int TRpUserList::Open(const std::string &fileName, bool create) {
  list_->Open(fileName, create);
  return 1;
}

int TRpUserList::Delete() {
  list_->Delete();
  return 1;
}

void TRpUserList::ForEachChild(const std::string &upId, TUnitCallback callback, bool recurse,
                               std::int32_t data) {
  if (!callback)
    return;
  // The callback gets this wrapper instead of the inner list; both work on the same list_, so
  // reads and writes through the wrapper reach it.
  list_->ForEachChild(
      upId, [&](units::TUserList &) { callback(*this, data); }, recurse);
}

// --- Data sets ------------------------------------------------------------------------

namespace {

constexpr const char *kUserInfoName = "Userinfo.ini";

bool DataSetIsFixedName(const std::string &name) {
  return name == "main" || name == "main_ph" || name == "main_ss";
}

void DataSetWriteUserInfo(const std::string &path, const std::string &text) {
  fs::ReplaceFile(path, text);
}

} // namespace

TRpTaskDataSet::TRpTaskDataSet(const std::string &path) : path_(path) {
  // Trailing backslashes go first, since otherwise the name would come out empty: "C:\t\data\a01\"
  // gives "a01".
  while (!path_.empty() && path_.back() == '\\')
    path_.pop_back();
  std::size_t slash = path_.rfind('\\');
  name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  // The three fixed sets keep their unit fields empty, even if a Userinfo.ini lies in their
  // folder.
  if (DataSetIsFixedName(name_))
    return;
  const std::string info = path_ + "\\" + kUserInfoName;
  if (!fs::FileExists(info))
    return;
  rtl::TStringList lines;
  lines.LoadFromFile(info);
  upId_ = lines.Values("UpId");
  userId_ = lines.Values("UserId");
  userName_ = lines.Values("UserName");
  // Only the exact text "true" counts, and the linked set is read only then; a same-unit set that
  // names none falls back to "main".
  sameUnit_ = lines.Values("SameBBH") == "true";
  if (sameUnit_) {
    linked_ = lines.Values("LinkedDataset");
    if (linked_.empty())
      linked_ = "main";
  }
}

TRpTaskDataSetMgr::TRpTaskDataSetMgr(TRpNetTask &task) : task_(task) {
  dataRoot_ = task_.GetTaskPath() + "\\data\\";
  std::vector<std::string> names;
  if (auto entries = fs::ListDir(dataRoot_))
    for (const fs::DirEntry &entry : *entries)
      if (entry.isDirectory)
        names.push_back(rtl::LowerCase(entry.name));
  // A name that is found moves to the front, so the reverse order here leaves main first: a, main,
  // main_ph becomes main_ph, a, main and then main, main_ph, a.
  for (const char *fixed : {"main_ss", "main_ph", "main"}) {
    auto found = std::find(names.begin(), names.end(), fixed);
    if (found != names.end()) {
      names.erase(found);
      names.insert(names.begin(), fixed);
    }
  }
  for (const std::string &name : names)
    sets_.push_back({name, std::make_unique<TRpTaskDataSet>(dataRoot_ + name)});
  // The task may be in another set than the first already.
  int current = IndexOf(task_.Task().DataSetName);
  // An unknown name falls back to the first set. With no folders at all, index 0 is past the end
  // and GetCurrent gives null.
  current_ = current < 0 ? 0 : current;
}

TRpTaskDataSetMgr::~TRpTaskDataSetMgr() = default;

int TRpTaskDataSetMgr::IndexOf(const std::string &name) const {
  const std::string lower = rtl::LowerCase(name);
  for (std::size_t i = 0; i < sets_.size(); ++i)
    if (sets_[i].Name == lower)
      return static_cast<int>(i);
  return -1;
}

bool TRpTaskDataSetMgr::MakeFolder(const std::string &name) {
  if (name.empty() || IndexOf(name) >= 0)
    return false;
  return fs::ForceDirectories(dataRoot_ + name);
}

bool TRpTaskDataSetMgr::AddDataSet(const std::string &name, const std::string &userId,
                                   const std::string &userName, const std::string &upId) {
  if (!MakeFolder(name))
    return false;
  if (!DataSetIsFixedName(name))
    DataSetWriteUserInfo(dataRoot_ + name + "\\" + kUserInfoName,
                         "UpId=" + upId + "\r\nUserId=" + userId + "\r\nUserName=" + userName);
  sets_.push_back({rtl::LowerCase(name), std::make_unique<TRpTaskDataSet>(dataRoot_ + name)});
  return true;
}

bool TRpTaskDataSetMgr::AddSameUnitDataSet(const std::string &name,
                                           const std::string &linkedDataSet,
                                           const std::string &userId, const std::string &userName,
                                           const std::string &upId) {
  if (!MakeFolder(name))
    return false;
  DataSetWriteUserInfo(dataRoot_ + name + "\\" + kUserInfoName,
                       "UpId=" + upId + "\r\nUserId=" + userId + "\r\nUserName=" + userName +
                           "\r\nSameBBH=true\r\nLinkedDataset=" + linkedDataSet);
  sets_.push_back({rtl::LowerCase(name), std::make_unique<TRpTaskDataSet>(dataRoot_ + name)});
  return true;
}

ITaskDataset *TRpTaskDataSetMgr::GetDataSet(int index) {
  if (index < 0 || index >= GetCount())
    return nullptr;
  return sets_[static_cast<std::size_t>(index)].Set.get();
}

ITaskDataset *TRpTaskDataSetMgr::GetDataSetByName(const std::string &name) {
  return GetDataSet(IndexOf(name));
}

bool TRpTaskDataSetMgr::SelectDataSet(int index) {
  // Selecting the current set again also gives false, so false does not mean failure alone.
  if (index == current_ || index < 0 || index >= GetCount())
    return false;
  if (!task_.SwitchDataSet(sets_[static_cast<std::size_t>(index)].Name))
    return false;
  current_ = index;
  return true;
}

bool TRpTaskDataSetMgr::SelectDataSetByName(const std::string &name) {
  int index = IndexOf(name);
  if (index >= 0)
    return SelectDataSet(index);
  // An unknown name is created on the spot with empty unit fields; the folder and the entry stay
  // even if the switch then fails.
  if (!AddDataSet(name, {}, {}, {}))
    return false;
  return SelectDataSet(GetCount() - 1);
}

} // namespace exchange
