// Skins: the settings file skinConfig.cfg beside the program names the skin
// in use, the folder of the skins and the style file inside every skin's
// folder; an optional skin list maps skin names to folders. A skin is a Qt
// style sheet applied to the whole application, so choosing another one
// takes effect at once, without a restart. The settings files are only
// read, never written.
//
// skinConfig.cfg keys (any case; a missing key reads empty):
//   skin.current.name   the skin to use
//   skin.default.name   the skin used when skin.current.name is empty
//   skin.path           the folder of the skins
//   skin.inifile        the style file's name inside each skin folder
//   skin.fileconfig     the skin list file (name=folder lines)
// Paths lose one leading "\" and, without a drive (":\"), are taken
// relative to the program's folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/text/string_map.h"

namespace runtime {

inline constexpr const char *SkinConfigFileName = "skinConfig.cfg";

// One leading "\" removed; a path without ":\" is put below the program's
// folder.
std::string ResolveProgramPath(std::string_view path);

// A key=value settings file (CR LF lines, "=" between name and value).
class TConfig {
public:
  explicit TConfig(const std::string &fileName);
  virtual ~TConfig() = default;
  TConfig(const TConfig &) = delete;
  TConfig &operator=(const TConfig &) = delete;

  // Adds the file's lines to what is held (nothing is cleared first); false
  // and nothing changed when the file does not exist.
  bool LoadFromFile(const std::string &fileName);
  // An empty name is ignored.
  void SetValue(std::string_view name, std::string_view value);
  std::string ValueOf(std::string_view name) const { return map_.ValueOf(name); }
  int Count() const { return map_.GetCount(); }
  std::string ResolvePath(std::string_view path) const { return ResolveProgramPath(path); }
  // The resolved name of the file loaded last; empty until a load succeeds.
  const std::string &FileName() const { return fileName_; }

protected:
  common::TStringMap map_{"\r\n", "="};

private:
  std::string fileName_;
};

// The skin list: one line per skin, its name = its folder below the skins'
// folder.
class TSkinFileConfig : public TConfig {
public:
  using TConfig::TConfig;
  std::string FolderOf(std::string_view name) const;
  std::vector<std::string> Names() const;
};

class TSkinConfig : public TConfig {
public:
  // Loads the settings, then the skin list; an empty (or missing) list is
  // filled with the sub folders of the skins' folder, each named after
  // itself.
  explicit TSkinConfig(const std::string &fileName);

  std::string CurrentSkinName() const { return ValueOf("skin.current.name"); }
  std::string DefaultSkinName() const { return ValueOf("skin.default.name"); }
  std::string SkinIniFileName() const { return ValueOf("skin.inifile"); }
  // With a trailing "\"; empty when the key is empty.
  std::string SkinPath() const;
  std::string SkinFileConfigName() const;
  const TSkinFileConfig &SkinFiles() const { return skinFiles_; }

private:
  TSkinFileConfig skinFiles_;
};

// The program's skin settings, read from skinConfig.cfg on first use.
TSkinConfig &SkinConfig();

// The style file of a named skin; empty for an empty name.
std::string SkinFilePath(const TSkinConfig &config, std::string_view name);

// Applies the style file to the application (its url() pictures taken
// relative to the file's folder); true when it was applied. An empty path
// or a missing file changes nothing: the skin in force stays.
bool LoadSkinFile(const std::string &path);

// The skin of the settings: the current one, else the default one.
bool ApplyConfiguredSkin(const TSkinConfig &config = SkinConfig());
// Switches to a named skin of the list while the program runs.
bool ApplySkin(std::string_view name, const TSkinConfig &config = SkinConfig());

} // namespace runtime
