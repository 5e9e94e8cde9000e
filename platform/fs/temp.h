// Private temporary files and folders. Everything lives in one folder per
// user that only the user can enter: $XDG_RUNTIME_DIR/corvane, or
// $TMPDIR/corvane-<uid> (TMPDIR defaults to /tmp). A folder of that name
// that is not a real folder of ours is never used; a fresh private folder
// with a random name takes its place. Names inside are unique and made with
// O_EXCL, so nobody can slip a file or link in first. Paths returned are
// system paths (path.h).
#pragma once

#include <string>
#include <string_view>

namespace fs {

// The user's private temporary folder, created when missing. Raises
// rtl::Exception "不能创建临时文件!" when none can be made.
std::string PrivateTempDir();

// A new empty folder / a new empty file with a unique name inside the
// private temporary folder ("<prefix><random><ext>"). The caller removes
// them when done (DeleteTree / DeleteFile). Same exception as above.
std::string MakeTempFolder(std::string_view prefix = "tmp");
std::string MakeTempFile(std::string_view prefix = "tmp", std::string_view ext = {});

// Work that uses a fixed name in the private temporary folder holds this
// lock on the name for its length: another program of the same user doing
// the same work waits until it ends instead of deleting or filling the
// same folder meanwhile. The lock goes with the process.
class TTempNameLock {
public:
  explicit TTempNameLock(std::string_view name);
  ~TTempNameLock();
  TTempNameLock(const TTempNameLock &) = delete;
  TTempNameLock &operator=(const TTempNameLock &) = delete;

private:
  int fd_ = -1;
};

} // namespace fs
