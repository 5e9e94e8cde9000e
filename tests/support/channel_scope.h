// A private channel folder for one test: the local channels the test makes
// or starts meet there, away from every other program of the user.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace testsupport {

class ChannelFolderScope {
public:
  ChannelFolderScope() {
    if (const char *old = std::getenv("XDG_RUNTIME_DIR"))
      old_ = old;
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
  }
  ~ChannelFolderScope() {
    if (old_)
      setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  }
  ChannelFolderScope(const ChannelFolderScope &) = delete;
  ChannelFolderScope &operator=(const ChannelFolderScope &) = delete;

private:
  TempDir dir_;
  std::optional<std::string> old_;
};

} // namespace testsupport
