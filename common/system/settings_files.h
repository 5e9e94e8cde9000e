// The program settings files system.cfg and option.cfg in the user's
// configuration folder (common/system/user_folders.h; a file left beside
// the program by an older installation is taken over once), each held in
// one process-wide TStringMap, and the marked-span placeholders of
// check-formula expansion.
//
// File form: "name=value" lines joined by CR LF (none after the last), names
// unique ignoring ASCII case, in name order, values quoted when they hold
// CR LF or a double quote (the TStringMap text form).
//
// Life cycle of a TSettingsFile: made on first use and read once (a missing
// or damaged file reads as far as it goes); callers read and change single
// keys of its map; Save at program end. The map remembers what it read, so
// Save writes only when something changed, and then only the changed and
// removed keys, over the file as it is on disk at that moment (other
// programs may have changed it meanwhile), under a lock on the folder,
// through a temporary file renamed over the old one. A file that cannot be
// written keeps its old content; errors never stop the program.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace common {
class TStringMap;
}

namespace common::system {

class TSettingsFile {
public:
  // loadOnlyIfExists: a missing file is not even attempted (option.cfg).
  explicit TSettingsFile(std::string path, bool loadOnlyIfExists = false);
  ~TSettingsFile();
  TSettingsFile(const TSettingsFile &) = delete;
  TSettingsFile &operator=(const TSettingsFile &) = delete;

  const std::string &Path() const { return path_; }
  TStringMap &Map() { return *map_; }
  // Whether the map differs from what was read or last saved.
  bool Changed() const;
  // Merges the changes into the file on disk; true when nothing needed
  // writing or the write succeeded. Afterwards the map holds the merged
  // content.
  bool Save();

private:
  std::string path_;
  std::unique_ptr<TStringMap> map_;
  std::unique_ptr<TStringMap> base_; // as read or last saved
};

std::string GetSystemConfigPath();
std::string GetOptionConfigPath();
// The process-wide maps, read on first use.
TStringMap &GetSystemConfig();
TStringMap &GetOptionConfig();
// Saves the maps that were asked for and frees them; run once at program
// end (also run by the library's own clean-up when a program forgets).
void SaveSettingsFiles();

// The value of a path-valued key of system.cfg made absolute: every
// "%desktop%" (any case) becomes the desktop folder without trailing
// backslash, and a value that is not absolute is resolved against the
// program folder (an empty value gives the program folder itself).
std::string ReadSystemSetting(std::string_view name, std::string_view def = {});
// The same resolution for a given value.
std::string ResolveSettingPath(std::string_view value);

// Replaces every span from startMark to its matching endMark (nested pairs
// counted when the marks differ) by "<@n@>", n being the number of entries
// the map held before, and stores placeholder -> inner text in the map. The
// first start mark is found case-sensitively, later marks ignoring ASCII
// case. An unmatched start mark ends the work with what was done. Never
// raises.
void ExtractMarkedSpans(std::string_view startMark, std::string_view endMark, std::string_view text,
                        std::string &result, TStringMap &placeholders);

} // namespace common::system
