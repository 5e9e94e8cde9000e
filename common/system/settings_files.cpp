#include "common/system/settings_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/files/folder_tree.h"
#include "common/system/program_runs.h"
#include "common/system/user_folders.h"
#include "common/text/string_map.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"

namespace common::system {

namespace {

// Serialises the read-merge-write of settings files among programs that
// share a folder: an exclusive lock on the folder itself, so no lock file
// is left lying beside the program. Without a lock (folder not found) the
// merge still runs.
class TSettingsFolderLock {
public:
  explicit TSettingsFolderLock(const std::string &file) {
    const auto folder = fs::FindExisting(ExcludeTrailingBackslash(ExtractFilePath(file)));
    if (folder)
      fd_ = open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0)
      flock(fd_, LOCK_EX);
  }
  ~TSettingsFolderLock() {
    if (fd_ >= 0)
      close(fd_); // releases the lock
  }
  TSettingsFolderLock(const TSettingsFolderLock &) = delete;
  TSettingsFolderLock &operator=(const TSettingsFolderLock &) = delete;

private:
  int fd_ = -1;
};

std::unique_ptr<TStringMap> NewSettingsMap() {
  return std::make_unique<TStringMap>("\r\n", "=", false);
}

// False when the file is there but cannot be read.
bool ReadSettingsInto(const std::string &path, TStringMap &map) {
  try {
    if (const auto bytes = fs::ReadFile(path)) {
      map.ParseText(*bytes);
      return true;
    }
  } catch (...) {
    // A damaged file reads as far as it goes.
  }
  return !fs::FileExists(path);
}

void CopySettings(const TStringMap &from, TStringMap &to) {
  to.Clear();
  to.MergeFrom(from);
}

std::size_t FindIgnoringCase(std::string_view text, std::string_view mark, std::size_t from) {
  if (mark.empty())
    return std::string_view::npos;
  return gbk::Find(gbk::UpperCase(text), gbk::UpperCase(mark), from);
}

} // namespace

// --- TSettingsFile -------------------------------------------------------------

TSettingsFile::TSettingsFile(std::string path, bool loadOnlyIfExists)
    : path_(std::move(path)), map_(NewSettingsMap()), base_(NewSettingsMap()) {
  if (!loadOnlyIfExists || fs::FileExists(path_))
    ReadSettingsInto(path_, *map_);
  CopySettings(*map_, *base_);
  map_->SetModified(false);
}

TSettingsFile::~TSettingsFile() = default;

bool TSettingsFile::Changed() const {
  if (map_->GetCount() != base_->GetCount())
    return true;
  for (int i = 0; i < map_->GetCount(); ++i) {
    const std::string &name = map_->NameAt(i);
    if (!base_->HasName(name) || base_->ValueOf(name) != map_->ValueAt(i))
      return true;
  }
  return false;
}

bool TSettingsFile::Save() {
  if (!Changed())
    return true;
  try {
    TSettingsFolderLock lock(path_);
    auto disk = NewSettingsMap();
    // Merging over a file that cannot be read would drop every key of it.
    if (!ReadSettingsInto(path_, *disk))
      return false;
    for (int i = 0; i < base_->GetCount(); ++i)
      if (!map_->HasName(base_->NameAt(i)))
        disk->TakeValue(base_->NameAt(i));
    for (int i = 0; i < map_->GetCount(); ++i) {
      const std::string &name = map_->NameAt(i);
      if (!base_->HasName(name) || base_->ValueOf(name) != map_->ValueAt(i))
        disk->SetValue(name, map_->ValueAt(i));
    }
    fs::ReplaceFile(path_, disk->BuildText());
    CopySettings(*disk, *map_);
    CopySettings(*disk, *base_);
    map_->SetModified(false);
    return true;
  } catch (...) {
    return false; // the file keeps its old content; the program goes on
  }
}

// --- The process-wide files ----------------------------------------------------

namespace {

void SaveAndFree(std::unique_ptr<TSettingsFile> &file) {
  // A file that cannot be written keeps its map, like an unsaved change.
  if (file && file->Save())
    file.reset();
}

struct TSettingsState {
  std::unique_ptr<TSettingsFile> system;
  std::unique_ptr<TSettingsFile> option;
  // The clean-up at exit, for programs that did not save. It saves its own
  // members: the accessor must not be entered while this object is dying.
  ~TSettingsState() {
    SaveAndFree(system);
    SaveAndFree(option);
  }
};

TSettingsState &SettingsState() {
  static TSettingsState state;
  return state;
}

} // namespace

std::string GetSystemConfigPath() {
  return UserConfigDir() + "system.cfg";
}

std::string GetOptionConfigPath() {
  return UserConfigDir() + "option.cfg";
}

TStringMap &GetSystemConfig() {
  TSettingsState &state = SettingsState();
  if (!state.system)
    state.system = std::make_unique<TSettingsFile>(
        AdoptProgramFile(GetProgramDir() + "system.cfg", GetSystemConfigPath()), false);
  return state.system->Map();
}

TStringMap &GetOptionConfig() {
  TSettingsState &state = SettingsState();
  if (!state.option)
    state.option = std::make_unique<TSettingsFile>(
        AdoptProgramFile(GetProgramDir() + "option.cfg", GetOptionConfigPath()), true);
  return state.option->Map();
}

void SaveSettingsFiles() {
  TSettingsState &state = SettingsState();
  SaveAndFree(state.system);
  SaveAndFree(state.option);
}

std::string ResolveSettingPath(std::string_view value) {
  static const std::string_view kDesktopMacro = "%desktop%";
  std::string text(value);
  std::size_t at = FindIgnoringCase(text, kDesktopMacro, 0);
  if (at != std::string::npos) {
    const std::string desktop = GetDesktopDirNoSlash();
    while (at != std::string::npos) {
      text.replace(at, kDesktopMacro.size(), desktop);
      at = FindIgnoringCase(text, kDesktopMacro, at + desktop.size());
    }
  }
  return ResolveRelativePath(GetProgramDir(), text);
}

std::string ReadSystemSetting(std::string_view name, std::string_view def) {
  return ResolveSettingPath(GetSystemConfig().ValueOf(name, def));
}

// --- Marked spans ----------------------------------------------------------------

void ExtractMarkedSpans(std::string_view startMark, std::string_view endMark, std::string_view text,
                        std::string &result, TStringMap &placeholders) {
  result = std::string(text);
  if (startMark.empty() || endMark.empty())
    return;
  const bool sameMarks = startMark == endMark;
  std::size_t start = gbk::Find(result, startMark);
  while (start != std::string::npos) {
    const std::size_t innerFrom = start + startMark.size();
    std::size_t end = std::string::npos;
    if (sameMarks) {
      end = FindIgnoringCase(result, endMark, innerFrom);
    } else {
      int depth = 1;
      std::size_t pos = innerFrom;
      for (;;) {
        const std::size_t nextEnd = FindIgnoringCase(result, endMark, pos);
        if (nextEnd == std::string::npos)
          break;
        const std::size_t nextStart = FindIgnoringCase(result, startMark, pos);
        if (nextStart != std::string::npos && nextStart < nextEnd) {
          ++depth;
          pos = nextStart + startMark.size();
          continue;
        }
        if (--depth == 0) {
          end = nextEnd;
          break;
        }
        pos = nextEnd + endMark.size();
      }
    }
    if (end == std::string::npos)
      return;
    const std::string placeholder = "<@" + std::to_string(placeholders.GetCount()) + "@>";
    placeholders.SetValue(placeholder, result.substr(innerFrom, end - innerFrom));
    result.replace(start, end + endMark.size() - start, placeholder);
    start = FindIgnoringCase(result, startMark, start + placeholder.size());
  }
}

} // namespace common::system
