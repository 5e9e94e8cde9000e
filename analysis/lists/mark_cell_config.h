// The captions of the unit-list report's two mark cells (a changed return,
// a unit taking part in the BI analysis) and the values the marks take.
// An installation may rename the captions in "MarkConfig.cfg" beside the
// program; the task looks its cells up by these captions.
#pragma once

#include <string>

#include "common/text/string_map.h"

namespace taskmodel {
class TTask;
}

namespace analysis {

inline constexpr const char *MarkConfigFileName = "MarkConfig.cfg";
inline constexpr const char *ModifiedMarkKey = "qmark";
inline constexpr const char *BiMarkKey = "smark";
inline constexpr const char *DefaultModifiedMarkCaption = "是否修改过";
inline constexpr const char *DefaultBiMarkCaption = "是否参与BI分析";
inline constexpr const char *MarkValues[2] = {"0", "1"};

// name=value lines, CR LF between them.
class TMarkCellDetailNameConfig : public common::TStringMap {
public:
  TMarkCellDetailNameConfig() : common::TStringMap("\r\n", "=") {}
  // Loads the file when it exists; a missing file keeps the defaults.
  void LoadIfPresent(const std::string &path);
  std::string ModifiedMarkCaption() const;
  std::string BiMarkCaption() const;
};

// The process-wide configuration. The first call loads
// "<programDir>MarkConfig.cfg" (programDir with its trailing backslash);
// later calls return the same object and read no file again.
TMarkCellDetailNameConfig &MarkCellConfig(const std::string &programDir);
// The configuration once loaded, or nullptr before the first call above.
TMarkCellDetailNameConfig *LoadedMarkCellConfig();

// Gives every task opened from now on the configured captions.
void InstallMarkCaptions(const std::string &programDir);

} // namespace analysis
