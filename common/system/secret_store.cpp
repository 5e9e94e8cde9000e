/*
 * Keeps named secrets as text in one per-user file, which is read again on every call instead of
 * being cached. A write loads the whole map, changes one entry and renames a synced temporary file
 * over the old one. The mutex guards the path override alone.
 */
#include "common/system/secret_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "common/text/string_map.h"
#include "platform/rtl/exception.h"

namespace common::system {

namespace {

std::mutex secretLock;
std::string secretPathOverride;

std::string ReadWholeFile(const std::string &path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

void MakeFolders(const std::string &folder) {
  // For "/a/b" the first round makes "/a"; the second finds no further slash, so substr takes the
  // whole text and makes "/a/b". Results are ignored because existing folders fail too; a folder
  // that is really missing shows when the temporary file cannot be opened.
  for (std::size_t at = 1; at != std::string::npos;) {
    at = folder.find('/', at + 1);
    ::mkdir(folder.substr(0, at).c_str(), 0700);
  }
}

} // namespace

std::string SecretStorePath() {
  std::lock_guard guard(secretLock);
  if (!secretPathOverride.empty())
    return secretPathOverride;
  // A relative or empty value is passed over in favour of HOME.
  if (const char *config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
    return std::string(config) + "/corvane/secrets";
  const char *home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config/corvane/secrets";
}

void SetSecretStorePath(std::string nativePath) {
  std::lock_guard guard(secretLock);
  secretPathOverride = std::move(nativePath);
}

std::string ReadSecret(std::string_view name) {
  TStringMap map;
  map.ParseText(ReadWholeFile(SecretStorePath()));
  return map.ValueOf(name);
}

void WriteSecret(std::string_view name, std::string_view value) {
  const std::string path = SecretStorePath();
  TStringMap map;
  map.ParseText(ReadWholeFile(path));
  if (value.empty()) {
    if (!map.HasName(name))
      return;
    map.TakeValue(name);
  } else {
    if (map.HasName(name) && map.ValueOf(name) == value)
      return;
    map.SetValue(name, value);
  }
  MakeFolders(path.substr(0, path.rfind('/')));
  const std::string text = map.BuildText();
  const std::string temporary = path + ".new";
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  // The mode given to open counts only when the file is created, so fchmod also narrows a ".new"
  // file left by an earlier run before any secret is written.
  bool written = fd >= 0 && ::fchmod(fd, 0600) == 0 &&
                 ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) {
    written = written && ::fsync(fd) == 0;
    // close stands first so that it runs even when an earlier step failed.
    written = ::close(fd) == 0 && written;
  }
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw rtl::Exception("无法保存密码!");
  }
}

std::string MigrateSecret(TStringMap &map, std::string_view name) {
  if (map.HasName(name)) {
    const std::string value = map.TakeValue(name);
    // An empty value must not reach WriteSecret, which would take it as a removal and erase a
    // secret already stored.
    if (!value.empty())
      WriteSecret(name, value);
  }
  return ReadSecret(name);
}

} // namespace common::system
