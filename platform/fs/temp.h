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

} // namespace fs
