// The update scripts stored in a task folder: a relation between a source
// task S and a destination task D is one script kept twice, in D's
// "_Resource\source\" named after S's major version and in S's
// "_Resource\dest\" named after D's ("<version>.script", else the first
// free "<version>0.script", "<version>1.script", ...). Installing a script
// replaces the stored copies of its relation, so two scripts of one
// relation never stand in one folder. Only scripts that read are listed.
#pragma once

#include <string>
#include <vector>

#include "datatools/scripts/update_script.h"

namespace datatools {

inline constexpr const char *SourceScriptsFolder = "_Resource\\source\\";
inline constexpr const char *DestScriptsFolder = "_Resource\\dest\\";
inline constexpr const char *BadScriptVersionText = "任务对应关系脚本中的任务主版本号不合法:";

struct TStoredScript {
  TUpdateScriptHeader Header;
  std::string Path;
};

class TTaskScripts {
public:
  const std::string &Folder() const { return folder_; }
  // Scripts whose destination this task is, and those whose source it is.
  const std::vector<TStoredScript> &SourceScripts() const { return sources_; }
  const std::vector<TStoredScript> &DestScripts() const { return dests_; }
  int SourceCount() const { return static_cast<int>(sources_.size()); }
  int DestCount() const { return static_cast<int>(dests_.size()); }
  const TUpdateScriptHeader &SourceHeader(int index) const { return sources_.at(index).Header; }
  const TUpdateScriptHeader &DestHeader(int index) const { return dests_.at(index).Header; }
  bool HasSourceScript(const std::string &guid, const std::string &version) const {
    return !FindSourceScript(guid, version).empty();
  }
  bool HasDestScript(const std::string &guid, const std::string &version) const {
    return !FindDestScript(guid, version).empty();
  }
  // The path of the script from (to) that task; empty when none.
  std::string FindSourceScript(const std::string &guid, const std::string &version) const;
  std::string FindDestScript(const std::string &guid, const std::string &version) const;
  // Both stored copies of the entry's relation go, then the folder is
  // listed again.
  void DeleteSource(int index);
  void DeleteDest(int index);

private:
  // By value: the lists are read again afterwards.
  void DeleteRelation(TStoredScript stored);
  friend TTaskScripts LoadTaskScripts(const std::string &taskFolder);
  std::string folder_;
  std::vector<TStoredScript> sources_, dests_;
};

TTaskScripts LoadTaskScripts(const std::string &taskFolder);
// Stores the script file as the relation's two copies (a side whose task
// is not installed gets none), replacing what the relation had. Raises
// when the file does not read or a major version is not digits.
void InstallUpdateScript(const std::string &scriptPath);

} // namespace datatools
