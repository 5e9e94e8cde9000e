// The one store of secrets that only this installation reads (passwords of
// the collection server, proxies, FTP and mail): a per-user file that only
// its owner may read, beside the user's configuration, never in a task
// folder, a temporary folder or a backup.
//
// Form: the TStringMap text ("name=value" lines). Writes go through a
// temporary file renamed over the old one, created with mode 0600.
#pragma once

#include <string>
#include <string_view>

namespace common {
class TStringMap;
}

namespace common::system {

// $XDG_CONFIG_HOME (or ~/.config) + "/corvane/secrets" as a native path.
std::string SecretStorePath();
// Points the store elsewhere (tests); an empty path restores the default.
void SetSecretStorePath(std::string nativePath);

std::string ReadSecret(std::string_view name);
// An empty value removes the entry. Raises when the file cannot be written.
void WriteSecret(std::string_view name, std::string_view value);

// Moves a value found under `name` in a settings map (an old, clear place)
// into the store under the same name and removes it from the map; returns
// the value the store holds afterwards.
std::string MigrateSecret(TStringMap &map, std::string_view name);

} // namespace common::system
