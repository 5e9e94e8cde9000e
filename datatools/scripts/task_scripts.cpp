/*
 * Keeps the stored script copies of a task folder listed, searchable and free of doubles. Loading
 * reads both script subfolders into lists of header and path, and the lookups then search those
 * lists without going back to the disk. Deleting and installing share one routine that clears a
 * relation from both tasks' folders, which it finds through the folder fields of a script header.
 * A delete loads the object afresh, so indexes, references and paths taken from the lists before
 * it no longer hold.
 */
#include "datatools/scripts/task_scripts.h"

#include <algorithm>

#include "common/files/file_paths.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"

namespace datatools {

namespace {

// The folder must end with a separator, because entry names are appended to it directly. A folder
// that cannot be listed gives an empty list, not an error.
std::vector<TStoredScript> ListStoredScripts(const std::string &folder) {
  std::vector<TStoredScript> scripts;
  const auto entries = fs::ListDir(folder, "*.SCRIPT");
  if (!entries)
    return scripts;
  for (const fs::DirEntry &entry : *entries) {
    if (entry.isDirectory)
      continue;
    TStoredScript script;
    script.Path = folder + entry.name;
    if (TryReadScriptHeader(script.Path, script.Header))
      scripts.push_back(std::move(script));
  }
  return scripts;
}

// Deletes every stored copy of the relation the header names: in the
// destination's source scripts and in the source's dest scripts.
void DeletePairScripts(const TUpdateScriptHeader &header) {
  // Every script in this folder has the same destination, so comparing the source guid and major
  // version is enough to pick out the relation. An empty folder field skips that side.
  if (!header.DestFolder.empty())
    for (const TStoredScript &stored : ListStoredScripts(header.DestFolder + SourceScriptsFolder))
      if (stored.Header.SourceGuid == header.SourceGuid &&
          stored.Header.SourceMajorVersion == header.SourceMajorVersion)
        fs::DeleteFile(stored.Path);
  if (!header.SourceFolder.empty())
    for (const TStoredScript &stored : ListStoredScripts(header.SourceFolder + DestScriptsFolder))
      if (stored.Header.DestGuid == header.DestGuid &&
          stored.Header.DestMajorVersion == header.DestMajorVersion)
        fs::DeleteFile(stored.Path);
}

// The version names a file: digits only, so it can never leave its folder.
void CheckScriptVersion(const std::string &version) {
  // The empty text needs its own test, since all_of is true for an empty range.
  if (version.empty() ||
      !std::all_of(version.begin(), version.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throw rtl::Exception(BadScriptVersionText + version);
}

void StoreScriptCopy(const std::string &bytes, const std::string &folder,
                     const std::string &version) {
  fs::ForceDirectories(folder);
  std::string target = folder + version + ".script";
  // With 3.script and 30.script taken, version 3 lands in 31.script. A file name therefore does
  // not prove a version, and lookups go by the header instead.
  for (int n = 0; fs::FileExists(target); ++n)
    target = folder + version + std::to_string(n) + ".script";
  fs::ReplaceFile(target, bytes);
}

// The first match in listing order wins, and guid and version must match exactly, letter case
// included.
std::string FindStoredScript(const std::vector<TStoredScript> &scripts, bool bySource,
                             const std::string &guid, const std::string &version) {
  for (const TStoredScript &stored : scripts) {
    const TUpdateScriptHeader &h = stored.Header;
    if ((bySource ? h.SourceGuid : h.DestGuid) == guid &&
        (bySource ? h.SourceMajorVersion : h.DestMajorVersion) == version)
      return stored.Path;
  }
  return std::string();
}

} // namespace

TTaskScripts LoadTaskScripts(const std::string &taskFolder) {
  TTaskScripts scripts;
  scripts.folder_ = common::IncludeTrailingBackslash(taskFolder);
  scripts.sources_ = ListStoredScripts(scripts.folder_ + SourceScriptsFolder);
  scripts.dests_ = ListStoredScripts(scripts.folder_ + DestScriptsFolder);
  return scripts;
}

std::string TTaskScripts::FindSourceScript(const std::string &guid,
                                           const std::string &version) const {
  return FindStoredScript(sources_, true, guid, version);
}

std::string TTaskScripts::FindDestScript(const std::string &guid,
                                         const std::string &version) const {
  return FindStoredScript(dests_, false, guid, version);
}

void TTaskScripts::DeleteSource(int index) {
  // A negative index turns into a huge unsigned one, so at() raises for it just as for one past
  // the end.
  DeleteRelation(sources_.at(static_cast<std::size_t>(index)));
}

void TTaskScripts::DeleteDest(int index) {
  DeleteRelation(dests_.at(static_cast<std::size_t>(index)));
}

void TTaskScripts::DeleteRelation(TStoredScript stored) {
  DeletePairScripts(stored.Header);
  // The listed file is also deleted by its own path, because the pair deletion covers only the
  // folders named in the header and skips an empty one.
  fs::DeleteFile(stored.Path);
  *this = LoadTaskScripts(folder_);
}

void InstallUpdateScript(const std::string &scriptPath) {
  // The bytes are taken first: the file may itself be a stored copy.
  const std::optional<std::string> bytes = fs::ReadFile(scriptPath);
  if (!bytes)
    throw rtl::Exception("无法读取文件:" + fs::ShownPath(scriptPath));
  const TUpdateScriptHeader header = ReadUpdateScriptHeader(scriptPath);
  // Both versions are checked before anything is deleted, even for a side that will get no copy,
  // so a rejected script leaves the stored ones in place.
  CheckScriptVersion(header.SourceMajorVersion);
  CheckScriptVersion(header.DestMajorVersion);
  DeletePairScripts(header);
  if (!header.DestFolder.empty())
    StoreScriptCopy(*bytes, header.DestFolder + SourceScriptsFolder, header.SourceMajorVersion);
  if (!header.SourceFolder.empty())
    StoreScriptCopy(*bytes, header.SourceFolder + DestScriptsFolder, header.DestMajorVersion);
}

} // namespace datatools
