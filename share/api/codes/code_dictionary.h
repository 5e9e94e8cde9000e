// TCodeDictionary: the code groups a task can use, found by name in the
// task's _Resource folder and loaded once each on first use; and the
// server code-group lists ".DCD" with the process-wide server manager.
//
// Names come from the folder's ".COD" files, then its ".NCD" files, then
// the `name` values of its ".DCD" files (one ";"-separated name=value
// parameter text per line); a name found twice stays twice. The list is
// sorted by gbk::CompareText, equal names in the order found. A group loads
// from "<name>.NCD" (tree form), else "<name>.COD" (segment form), else it
// is a server group: the server manager, always offline, writes an empty
// "<name>.BUFFDCD" that is read with "<name>.CO$" and removed again.
//
// Invariants: every name in the list may be part of a file name of the
// folder (IsSafeCodeGroupName; a .DCD line naming anything else is
// skipped); a group is attached to its name only after it loaded without
// error; the last hit is one of the attached groups or none. Open, Reset
// and destruction free every group. Used on the GUI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/files.h"
#include "platform/rtl/object.h"
#include "platform/rtl/string_list.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/codes/code_group_options.h"

namespace taskmodel {

inline constexpr const char *CodeGroupMissingText = "没有找到代码组:";

// A ".DCD" file: the lines as read, written back unchanged.
class TCodeGroupListFile : public TCodeLinesFile {
public:
  // Appends a line "name=<name>".
  void AddName(std::string_view name);
  // The `name` values in line order; lines without one are skipped, and so
  // are names that cannot be part of a file name.
  std::vector<std::string> Names() const;
};

// The server code-group manager. This installation never reaches a code
// server: it is always offline, keeps no names and serves empty groups.
class TServerCodeMgr {
public:
  bool IsOffline() const { return true; }
  bool IsAvailable() const { return !IsOffline(); }
  // Writes an empty group file to the path.
  void SaveCodeGroupToFile(std::string_view name, const std::string &path) const;
};
TServerCodeMgr &ServerCodeManager();

class TCodeDictionary : public rtl::TObject {
public:
  TCodeDictionary() = default;
  ~TCodeDictionary() override = default;
  TCodeDictionary(const TCodeDictionary &) = delete;
  TCodeDictionary &operator=(const TCodeDictionary &) = delete;

  // Resets, then collects the names of the folder.
  void Open(const std::string &folder);
  void Reset();
  const std::string &Folder() const { return folder_; }
  // The names of the files (not folders) whose extension is `ext` in any
  // case, in listing order, as Open listed the folder; nothing after a
  // reset.
  std::optional<std::vector<std::string>> ListedFilesWithExt(std::string_view ext) const;
  // Stored and handed to every group, loaded or still to load.
  void SetEvaluator(TCodeEvaluator evaluator);

  int GroupCount() const { return static_cast<int>(entries_.size()); }
  const std::string &NameAt(int index) const;
  // The group at the index, loaded on first use; a load failure raises
  // and leaves nothing attached.
  TCode *GroupAt(int index);
  void GetNames(rtl::TStringList &target) const;

  // The group of the name (ASCII case ignored), loaded on first use; nullptr
  // when missing, or CodeGroupMissingText + name raised when asked.
  TCode *FindCodeGroup(std::string_view name, bool raiseWhenMissing);
  TCode *LookupCodeGroup(std::string_view name) { return FindCodeGroup(name, false); }

  bool IsTopCodeIn(std::string_view group, std::string_view code);
  bool IsFlatGroup(std::string_view group);
  bool IsTreeGroup(std::string_view group) { return !IsFlatGroup(group); }

private:
  struct Entry {
    std::string Name;
    std::unique_ptr<TCode> Group;
  };
  std::unique_ptr<TCode> LoadGroup(const std::string &name) const;

  std::vector<Entry> entries_;
  std::string folder_;
  std::optional<std::vector<fs::DirEntry>> listing_;
  TCode *lastHit_ = nullptr;
  std::string lastHitName_;
  TCodeEvaluator evaluator_;
};

} // namespace taskmodel
