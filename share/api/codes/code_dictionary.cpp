/*
 * Finds the code groups of one folder and loads each group only when it is first asked for. Open
 * lists the folder once, gathers group names from the code files and from the name lists in .DCD
 * files, and sorts them into entries without groups. Lookups by name or index then lead to
 * GroupAt, which has LoadGroup read the file and keeps the result in the entry. The entries own
 * their groups, so pointers handed out end with the next Reset or Open.
 */
#include "taskmodel/codes/code_dictionary.h"

#include <algorithm>

#include "common/files/folder_tree.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "taskmodel/text/key_value_text.h"

namespace taskmodel {

namespace {

// The group names of the folder's files with the extension: the file
// names without it.
void AddCodeFileNames(const std::vector<fs::DirEntry> &files, std::string_view ext,
                      std::vector<std::string> &names) {
  for (const fs::DirEntry &entry : files) {
    const std::string &file = entry.name;
    // The size test drops a file named just ".COD", which would leave an empty group name.
    if (entry.isDirectory || !fs::MatchMask(file, "*" + std::string(ext)) ||
        file.size() <= ext.size())
      continue;
    // For "AB12.COD" and ".COD" this keeps 8 - 4 = 4 characters, "AB12".
    std::string name = file.substr(0, file.size() - ext.size());
    if (IsSafeCodeGroupName(name))
      names.push_back(std::move(name));
  }
}

} // namespace

// --- Server code-group lists -----------------------------------------------------------------

void TCodeGroupListFile::AddName(std::string_view name) {
  std::string line;
  SetKeyValue(line, "name", name);
  lines_.Add(line);
}

std::vector<std::string> TCodeGroupListFile::Names() const {
  std::vector<std::string> names;
  for (const std::string &line : lines_) {
    std::string name = GetKeyValue(line, "name");
    // A list can arrive in a task package: a name that would climb out of
    // the folder or name a device is not a group of this task.
    if (IsSafeCodeGroupName(name))
      names.push_back(std::move(name));
  }
  return names;
}

void TServerCodeMgr::SaveCodeGroupToFile(std::string_view name, const std::string &path) const {
  (void)name;
  fs::ReplaceFile(path, std::string_view());
}

TServerCodeMgr &ServerCodeManager() {
  static TServerCodeMgr manager;
  return manager;
}

// --- Dictionary ------------------------------------------------------------------------------

void TCodeDictionary::Reset() {
  // The shortcut points into a group owned by entries_, so it is cleared along with them. The
  // folder and the evaluator stay set.
  lastHit_ = nullptr;
  lastHitName_.clear();
  entries_.clear();
  listing_.reset();
}

void TCodeDictionary::Open(const std::string &folder) {
  Reset();
  folder_ = common::IncludeTrailingBackslash(folder);
  // A folder that cannot be listed counts as empty: the dictionary then has no groups and nothing
  // is raised.
  std::vector<std::string> names;
  // The folder is listed once for the three kinds of files.
  listing_ = fs::ListDir(folder_).value_or(std::vector<fs::DirEntry>());
  const std::vector<fs::DirEntry> &files = *listing_;
  AddCodeFileNames(files, ".COD", names);
  AddCodeFileNames(files, ".NCD", names);
  for (const fs::DirEntry &entry : files) {
    if (entry.isDirectory || !fs::MatchMask(entry.name, "*.DCD"))
      continue;
    const std::string &file = entry.name;
    TCodeGroupListFile list;
    try {
      list.LoadFromFile(folder_ + file);
    } catch (const rtl::Exception &) {
      // Best effort: an unreadable list names no groups.
      continue;
    }
    for (std::string &name : list.Names())
      names.push_back(std::move(name));
  }
  // FindCodeGroup searches by halving, so this order must come from the same comparison it uses.
  // Names found twice stay as neighbouring entries.
  std::stable_sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
    return gbk::CompareText(a, b) < 0;
  });
  entries_.reserve(names.size());
  for (std::string &name : names)
    entries_.push_back({std::move(name), nullptr});
}

std::optional<std::vector<std::string>>
TCodeDictionary::ListedFilesWithExt(std::string_view ext) const {
  // No value means no folder is open; an empty list means the open folder has no such file.
  if (!listing_)
    return std::nullopt;
  const std::string upper = gbk::UpperCase(ext);
  std::vector<std::string> names;
  for (const fs::DirEntry &entry : *listing_)
    if (!entry.isDirectory && gbk::UpperCase(common::ExtractFileExt(entry.name)) == upper)
      names.push_back(entry.name);
  return names;
}

// Updates the groups already loaded; those loaded later take the stored evaluator in LoadGroup.
void TCodeDictionary::SetEvaluator(TCodeEvaluator evaluator) {
  evaluator_ = std::move(evaluator);
  for (Entry &entry : entries_)
    if (entry.Group)
      entry.Group->SetEvaluator(evaluator_);
}

const std::string &TCodeDictionary::NameAt(int index) const {
  if (index < 0 || index >= GroupCount())
    throw rtl::EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  return entries_[static_cast<std::size_t>(index)].Name;
}

std::unique_ptr<TCode> TCodeDictionary::LoadGroup(const std::string &name) const {
  auto group = std::make_unique<TCode>();
  group->SetEvaluator(evaluator_);
  const std::string base = folder_ + name;
  // When both files exist, .NCD wins over .COD, whichever of them gave the entry its name.
  if (fs::FileExists(base + ".NCD")) {
    group->LoadFromFile(base + ".NCD", true);
  } else if (fs::FileExists(base + ".COD")) {
    group->LoadFromFile(base + ".COD", false);
  } else {
    // A server group: what the manager serves is read like a code file,
    // with the group's own options; the buffer goes on every way out.
    const std::string buffer = base + ".BUFFDCD";
    // Declared before the buffer is written, so the file is also deleted when saving or loading
    // raises.
    struct TBufferRemover {
      const std::string &Path;
      ~TBufferRemover() { fs::DeleteFile(Path); }
    } remover{buffer};
    fs::DeleteFile(buffer);
    ServerCodeManager().SaveCodeGroupToFile(name, buffer);
    group->LoadFromFile(buffer, false, base + ".CO$");
  }
  return group;
}

TCode *TCodeDictionary::GroupAt(int index) {
  // The indexing below is unchecked, so this call raises first for a bad index. If loading raises,
  // the entry stays empty and the next call tries again.
  NameAt(index); // range check
  Entry &entry = entries_[static_cast<std::size_t>(index)];
  if (!entry.Group)
    entry.Group = LoadGroup(entry.Name);
  return entry.Group.get();
}

void TCodeDictionary::GetNames(rtl::TStringList &target) const {
  target.Clear();
  for (const Entry &entry : entries_)
    target.Add(entry.Name);
}

TCode *TCodeDictionary::FindCodeGroup(std::string_view name, bool raiseWhenMissing) {
  // Compares exactly, while the search uses CompareText. Another spelling of the same name just
  // takes the longer way to the same group.
  if (lastHit_ && lastHitName_ == name)
    return lastHit_;
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const Entry &entry, std::string_view key) {
                               return gbk::CompareText(entry.Name, key) < 0;
                             });
  // lower_bound gives the first entry not below the name, which may be a different one, so
  // equality is tested too.
  if (it == entries_.end() || gbk::CompareText(it->Name, name) != 0) {
    if (raiseWhenMissing)
      throw rtl::Exception(CodeGroupMissingText + std::string(name));
    return nullptr;
  }
  TCode *group = GroupAt(static_cast<int>(it - entries_.begin()));
  lastHit_ = group;
  lastHitName_ = it->Name;
  return group;
}

bool TCodeDictionary::IsTopCodeIn(std::string_view group, std::string_view code) {
  const TCode *found = LookupCodeGroup(group);
  return found && found->IsTopCode(code);
}

// False also covers a missing group, so it does not prove that a leveled group exists.
bool TCodeDictionary::IsFlatGroup(std::string_view group) {
  const TCode *found = LookupCodeGroup(group);
  return found && found->IsFlat();
}

} // namespace taskmodel
