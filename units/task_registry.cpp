/*
 * Keeps a list of installed tasks in memory and reconciles it with subkeys under
 * HKEY_LOCAL_MACHINE. Loading fills two copies: a working list for lookups and edits, and a
 * snapshot of the store. Saving compares both with what the store holds at that moment, which
 * tells this program's edits from those of others. Files are matched without regard to case, GUID
 * and major version exactly. AddTask and Delete change the working list alone and need
 * SaveToRegistry after them, while Register and Unregister rewrite the store themselves and then
 * adjust both copies.
 */
#include "units/registry/rp_task_reg_mgr.h"

#include "common/files/folder_tree.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/win/settings_store.h"
#include "taskmodel/model/model_constants.h"

#include <algorithm>

namespace units {

namespace {

namespace store = win::store;

constexpr const char *kTaskKeyPrefix = "Task";
// The values of an entry's subkey, in the order they are written.
constexpr const char *kEntryValueNames[] = {"Caption",     "FileName",      "Guid",
                                            "MainVersion", "SecondVersion", "Group"};

// The pointers must stay in the order of kEntryValueNames, because reading and writing pair name i
// with field i; i must be below the number of names.
std::string *EntryField(TTaskEntry &entry, std::size_t i) {
  std::string *fields[] = {&entry.Caption,     &entry.FileName,      &entry.Guid,
                           &entry.MainVersion, &entry.SecondVersion, &entry.Group};
  return fields[i];
}

// The first name that matches without regard to case decides: a value of another type than string
// reads as empty, just as a missing one does.
std::string SubKeyValue(const win::RegSubKey &key, std::string_view name) {
  for (const auto &[valueName, value] : key.Values)
    if (gbk::SameText(valueName, name))
      return value.type == win::RegDataType::String ? value.data : std::string();
  return std::string();
}

TTaskEntry EntryOfSubKey(const win::RegSubKey &key) {
  TTaskEntry entry;
  for (std::size_t i = 0; i < std::size(kEntryValueNames); ++i)
    *EntryField(entry, i) = SubKeyValue(key, kEntryValueNames[i]);
  return entry;
}

// The entry comes by copy because EntryField takes a non-const entry and hands out writable
// pointers.
win::RegSubKey SubKeyOfEntry(const std::string &name, TTaskEntry entry) {
  win::RegSubKey key{name, {}};
  for (std::size_t i = 0; i < std::size(kEntryValueNames); ++i)
    key.Values.emplace_back(kEntryValueNames[i],
                            win::RegValue{win::RegDataType::String, *EntryField(entry, i), 0});
  return key;
}

int IndexOfFileIn(const std::vector<TTaskEntry> &list, std::string_view fileName) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (gbk::SameText(list[i].FileName, fileName))
      return static_cast<int>(i);
  return -1;
}

// The pointer leads into the list, so it must not be used after the list changes.
const TTaskEntry *FindFileIn(const std::vector<TTaskEntry> &list, std::string_view fileName) {
  const int i = IndexOfFileIn(list, fileName);
  return i < 0 ? nullptr : &list[static_cast<std::size_t>(i)];
}

// The stored entries in subkey order, the first subkey of each file.
std::vector<TTaskEntry> StoredEntries(std::vector<win::RegSubKey> keys) {
  // Sorting has to come first because the loop below keeps the first subkey of a file: when Task2
  // and Task10 name the same file, Task2 wins.
  std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) {
    return CompareTaskKeyNames(a.Name, b.Name) < 0;
  });
  std::vector<TTaskEntry> entries;
  for (const win::RegSubKey &key : keys) {
    TTaskEntry entry = EntryOfSubKey(key);
    if (IndexOfFileIn(entries, entry.FileName) < 0)
      entries.push_back(std::move(entry));
  }
  return entries;
}

// The number of a subkey as the list names it: the text after its first
// four characters, else its place among the subkeys.
int TaskKeyNumber(const std::string &name, int place) {
  // The first four characters are not compared with the prefix. "Task12" gives 12; a name of four
  // characters or fewer, or a rest that is no number, gives the place, which counts from 0.
  return rtl::StrToIntDef(name.size() > 4 ? std::string_view(name).substr(4) : std::string_view(),
                          place);
}

// A missing value counts as empty, so a subkey without "MainVersion" matches an empty major
// version.
bool SameIdentity(const win::RegSubKey &key, std::string_view guid, std::string_view mainVersion) {
  return SubKeyValue(key, "Guid") == guid && SubKeyValue(key, "MainVersion") == mainVersion;
}

// Case is ignored because Windows treats registry key names so: "TASK3" already occupies "Task3".
bool HasSubKeyNamed(const std::vector<win::RegSubKey> &keys, std::string_view name) {
  return std::any_of(keys.begin(), keys.end(),
                     [&](const auto &key) { return gbk::SameText(key.Name, name); });
}

std::string TaskKeyName(std::size_t n) {
  return kTaskKeyPrefix + std::to_string(n);
}

// The holder stays empty until GetTaskRegMgr fills it; keeping a pointer rather than the manager
// itself lets FreeTaskRegMgr drop it and a later call start anew.
std::unique_ptr<TRpTaskRegMgr> &ProgramManager() {
  static std::unique_ptr<TRpTaskRegMgr> manager;
  return manager;
}

} // namespace

int CompareTaskKeyNames(std::string_view a, std::string_view b) {
  if (a == b)
    return 0;
  // Blanks on the left make byte order follow number order: "Task9" becomes seven blanks and 9,
  // "Task10" six blanks and 10, and a blank sorts before a digit. A name without the prefix
  // becomes eight blanks and sorts ahead of the numbered ones.
  const auto padded = [](std::string_view name) {
    const std::size_t at = name.find(kTaskKeyPrefix);
    std::string rest(at == std::string_view::npos ? std::string_view() : name.substr(at + 4));
    if (rest.size() < 8)
      rest.insert(0, 8 - rest.size(), ' ');
    return rest;
  };
  return padded(a) > padded(b) ? 1 : -1;
}

TRpTaskRegMgr::TRpTaskRegMgr(std::string listKey)
    : listKey_(listKey.empty() ? taskmodel::TaskListRegKey : std::move(listKey)) {}

TRpTaskRegMgr::~TRpTaskRegMgr() = default;

const TTaskEntry *TRpTaskRegMgr::ItemOrNil(int i) const {
  return i >= 0 && i < Count() ? &items_[static_cast<std::size_t>(i)] : nullptr;
}

void TRpTaskRegMgr::CopyEntry(int i, TTaskEntry &entry) const {
  if (const TTaskEntry *item = ItemOrNil(i))
    entry = *item;
}

void TRpTaskRegMgr::GetCaptions(rtl::TStringList &list) const {
  for (const TTaskEntry &item : items_)
    list.Add(item.Caption);
}

int TRpTaskRegMgr::IndexOfFile(std::string_view fileName) const {
  return IndexOfFileIn(items_, fileName);
}

int TRpTaskRegMgr::IndexOfGuid(std::string_view guid) const {
  const std::string taskFile = gbk::UpperCase(taskmodel::TaskFileName);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const std::string file = gbk::UpperCase(items_[i].FileName);
    // The size test must precede the subtraction, which would wrap around for a path shorter than
    // the task file name.
    if (items_[i].Guid == guid && file.size() >= taskFile.size() &&
        file.compare(file.size() - taskFile.size(), taskFile.size(), taskFile) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

// An empty major version means any version here; in IndexOfEntry and FindTask it matches only an
// empty one.
int TRpTaskRegMgr::IndexOf(std::string_view guid, std::string_view mainVersion) const {
  if (mainVersion.empty())
    return IndexOfGuid(guid);
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].Guid == guid && items_[i].MainVersion == mainVersion)
      return static_cast<int>(i);
  return -1;
}

int TRpTaskRegMgr::IndexOfEntry(const TTaskEntry &entry) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].Guid == entry.Guid && items_[i].MainVersion == entry.MainVersion)
      return static_cast<int>(i);
  return -1;
}

bool TRpTaskRegMgr::FindTask(std::string_view guid, std::string_view mainVersion,
                             TTaskEntry &entry) const {
  for (const TTaskEntry &item : items_)
    if (item.Guid == guid && item.MainVersion == mainVersion) {
      entry = item;
      return true;
    }
  return false;
}

// An index out of range is ignored; a deletion moves the later entries down by one, so indexes
// held by callers shift.
void TRpTaskRegMgr::Delete(int i) {
  if (ItemOrNil(i))
    items_.erase(items_.begin() + i);
}

void TRpTaskRegMgr::AddTask(const std::string &guid, const std::string &mainVersion,
                            const std::string &secondVersion, const std::string &caption,
                            const std::string &fileName) {
  std::string group;
  if (const int i = IndexOfFile(fileName); i >= 0) {
    // The group must be copied before Delete destroys the entry that holds it.
    group = items_[static_cast<std::size_t>(i)].Group;
    Delete(i);
  }
  // Runs before the insertion, so that the new entry cannot be found as its own conflict and a
  // refusal adds nothing.
  CheckVersionConflict(guid, mainVersion, fileName);
  items_.insert(items_.begin(),
                TTaskEntry{caption, fileName, guid, mainVersion, secondVersion, group});
}

void TRpTaskRegMgr::CheckVersionConflict(const std::string &guid, const std::string &mainVersion,
                                         const std::string &fileName) {
  // Only the first match is examined. With an empty major version that is the GUID's first entry
  // with the usual task file name, whatever its version.
  const int i = IndexOf(guid, mainVersion);
  if (i < 0)
    return;
  // This refers into items_, so its last use must come before the Delete below.
  const std::string &other = items_[static_cast<std::size_t>(i)].FileName;
  if (fs::FileExists(other) && !gbk::SameText(other, fileName))
    throw rtl::Exception(VersionExistsText +
                         common::IncludeTrailingBackslash(common::ExtractFilePath(other)));
  Delete(i);
}

void TRpTaskRegMgr::RaiseAlreadyRegistered(const TTaskEntry &entry) {
  throw rtl::Exception(
      "任务 \"" + entry.Caption + "\"" + AlreadyRegisteredText + "\r\nGuid=" + entry.Guid +
      "\r\nMajorVersion=" + entry.MainVersion + "\r\nMinorVersion=" + entry.SecondVersion +
      "\r\npath=" + common::ExcludeTrailingBackslash(common::ExtractFilePath(entry.FileName)));
}

void TRpTaskRegMgr::Register(const TTaskEntry &entry) {
  bool taken = false;
  // With three entries in memory the search starts at Task4; if the store already has Task4 and
  // Task5, the new subkey becomes Task6.
  std::size_t count = items_.size() + 1;
  store::RewriteSubKeys(win::HKEY_LOCAL_MACHINE, listKey_, [&](std::vector<win::RegSubKey> &keys) {
    // The test runs on the same keys that the new subkey is added to, so the answer cannot be out
    // of date when the entry goes in.
    taken = std::any_of(keys.begin(), keys.end(), [&](const auto &key) {
      return SameIdentity(key, entry.Guid, entry.MainVersion);
    });
    if (taken)
      return false;
    // "Task<Count>", unless another program's entry is stored under it.
    while (HasSubKeyNamed(keys, TaskKeyName(count)))
      ++count;
    keys.push_back(SubKeyOfEntry(TaskKeyName(count), entry));
    return true;
  });
  // Raised once RewriteSubKeys has returned, so this exception does not pass through its callback.
  if (taken)
    RaiseAlreadyRegistered(entry);
  items_.push_back(entry);
  // Without this the next save would take the entry for a local addition and write it again even
  // if another program had removed it meanwhile.
  if (IndexOfFileIn(stored_, entry.FileName) < 0)
    stored_.push_back(entry);
}

void TRpTaskRegMgr::Unregister(const TTaskEntry &entry) {
  bool found = false;
  store::RewriteSubKeys(win::HKEY_LOCAL_MACHINE, listKey_, [&](std::vector<win::RegSubKey> &keys) {
    auto at = std::find_if(keys.begin(), keys.end(), [&](const auto &key) {
      return SameIdentity(key, entry.Guid, entry.MainVersion);
    });
    if (at == keys.end())
      return false;
    found = true;
    keys.erase(at);
    return true;
  });
  if (!found)
    return;
  if (const int i = IndexOfEntry(entry); i >= 0) {
    // Copied because Delete destroys the entry, while the name is still needed to find it in the
    // snapshot.
    const std::string file = items_[static_cast<std::size_t>(i)].FileName;
    Delete(i);
    // If the snapshot kept the file, a later save would take it for deleted here and drop an entry
    // that another program had stored for it since.
    if (const int s = IndexOfFileIn(stored_, file); s >= 0)
      stored_.erase(stored_.begin() + s);
  }
}

void TRpTaskRegMgr::Reload() {
  Clear();
  LoadFromRegistry();
  RemoveDuplicateFiles();
}

// Fills both lists with the same entries, so later differences between them are this program's
// edits.
void TRpTaskRegMgr::LoadFromRegistry() {
  items_.clear();
  stored_ = StoredEntries(store::ReadSubKeys(win::HKEY_LOCAL_MACHINE, listKey_));
  items_ = stored_;
}

void TRpTaskRegMgr::RemoveDuplicateFiles() {
  bool deleted = false;
  // Going from the end, a deletion shifts only entries already examined. With files A, B, a, the
  // index 2 finds its first match at 0 and is deleted; 1 and 0 stay.
  for (int i = Count() - 1; i >= 0; --i) {
    const int first = IndexOfFile(items_[static_cast<std::size_t>(i)].FileName);
    if (first >= 0 && first < i) {
      Delete(i);
      deleted = true;
    }
  }
  if (deleted)
    SaveToRegistry();
}

// Merges by file. A file in the snapshot but no longer in items_ was deleted here, so it is left
// out even when the store still has it. The result follows the order of items_, with other
// programs' additions at the end.
bool TRpTaskRegMgr::SaveToRegistry() {
  std::vector<TTaskEntry> result;
  const bool written = store::RewriteSubKeys(
      win::HKEY_LOCAL_MACHINE, listKey_, [&](std::vector<win::RegSubKey> &keys) {
        // Taken from the keys about to be replaced, not from the snapshot, so that the merge sees
        // the latest changes of others.
        const std::vector<TTaskEntry> theirs = StoredEntries(keys);
        result.clear();
        for (const TTaskEntry &ours : items_) {
          if (IndexOfFileIn(result, ours.FileName) >= 0)
            continue;
          const TTaskEntry *base = FindFileIn(stored_, ours.FileName);
          const TTaskEntry *now = FindFileIn(theirs, ours.FileName);
          // Say the snapshot and this list have minor version 1 and the store has 2: the 2 is
          // kept. Had this list changed to 3, the 3 would be written.
          if (base && *base == ours) {
            // Unchanged here: another program's change or removal holds.
            if (now)
              result.push_back(*now);
          } else {
            result.push_back(ours);
          }
        }
        // Entries another program added since this one last read the list.
        for (const TTaskEntry &other : theirs)
          if (!FindFileIn(result, other.FileName) && !FindFileIn(items_, other.FileName) &&
              !FindFileIn(stored_, other.FileName))
            result.push_back(other);
        // The subkeys are built anew and numbered from 1 without gaps, so an entry's number can
        // change with each save.
        keys.clear();
        for (std::size_t i = 0; i < result.size(); ++i)
          keys.push_back(SubKeyOfEntry(TaskKeyName(i + 1), result[i]));
        return true;
      });
  // After a failed write both lists stay as they were, so the local edits are still recognised as
  // such by a later save.
  if (!written)
    return false;
  // The copy must be made before the next line moves result away.
  items_ = result;
  stored_ = std::move(result);
  return true;
}

bool TRpTaskRegMgr::FindRegistryKey(std::string_view guid, std::string_view mainVersion,
                                    int &n) const {
  const std::vector<win::RegSubKey> keys = store::ReadSubKeys(win::HKEY_LOCAL_MACHINE, listKey_);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // n is overwritten for each subkey passed, so after false it may hold the number of a subkey
    // that did not match.
    n = TaskKeyNumber(keys[i].Name, static_cast<int>(i));
    if (SameIdentity(keys[i], guid, mainVersion))
      return true;
  }
  return false;
}

TRpTaskRegMgr &GetTaskRegMgr() {
  std::unique_ptr<TRpTaskRegMgr> &manager = ProgramManager();
  // The store is read once per manager; later calls return the list in memory, which learns of
  // other programs' changes only through a save or a Reload.
  if (!manager) {
    manager = std::make_unique<TRpTaskRegMgr>();
    manager->Reload();
  }
  return *manager;
}

void RegisterOpenedTask(const taskmodel::TTask &task) {
  TRpTaskRegMgr &manager = GetTaskRegMgr();
  const taskmodel::TRegisterInfo &reg = task.RegInfo;
  // When this raises, the save below is not reached and the store keeps its old list.
  manager.AddTask(reg.Guid, reg.MainVersion, reg.SecondVersion, task.TaskCaption, task.TaskFile);
  manager.SaveToRegistry();
}

// References obtained from GetTaskRegMgr dangle after this.
void FreeTaskRegMgr() {
  ProgramManager().reset();
}

std::string TInstalledTasks::TaskFileOfGuid(const std::string &guid) const {
  const TRpTaskRegMgr &manager = GetTaskRegMgr();
  const int i = manager.IndexOf(guid, "");
  return i < 0 ? std::string() : manager.GetItem(i).FileName;
}

bool TInstalledTasks::HoldsTaskFile(const std::string &path) const {
  return GetTaskRegMgr().IndexOfFile(path) >= 0;
}

const TInstalledTasks &InstalledTasks() {
  static const TInstalledTasks tasks;
  return tasks;
}

bool IsRegisteredTaskFolder(const std::string &folder) {
  const TRpTaskRegMgr &manager = GetTaskRegMgr();
  // "C:\X.QRP" is looked up as "C:\X.QRP\TASK.PRJ". The second lookup takes the argument as a task
  // file's own path; the empty test must come first because back() needs at least one character.
  return manager.IndexOfFile(common::IncludeTrailingBackslash(folder) + taskmodel::TaskFileName) >=
             0 ||
         (!folder.empty() && folder.back() != '\\' && manager.IndexOfFile(folder) >= 0);
}

} // namespace units
