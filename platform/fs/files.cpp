/*
 * Wraps POSIX file calls for callers that use system paths. A path is first made native:
 * FindExisting serves where an entry must already be there, ToNative where the name may be new.
 * The queries share StatPath, while deleting and comparing entries use lstat, so that a link is
 * treated as itself. ListDir filters its names through MatchMask, and ReadFile is ReadFileInto
 * with a buffer of its own.
 */
#include "platform/fs/files.h"

#include "platform/fs/atomic_file.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/system_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs {

namespace {

bool StatPath(std::string_view path, struct stat &st) {
  const auto native = FindExisting(path);
  // stat follows links, so a link whose target is gone counts as missing.
  return native && stat(native->c_str(), &st) == 0;
}

bool IsNativeDir(const std::string &native) {
  struct stat st;
  return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameEntry(const std::string &a, const std::string &b) {
  struct stat sa, sb;
  return lstat(a.c_str(), &sa) == 0 && lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// For "abcab" and "*ab", the first "ab" matches but leaves "cab" over, so the '*' grows one
// character at a time until it covers "abc" and mask and name end together.
bool MaskMatchFrom(std::string_view name, std::string_view mask) {
  // On a mismatch only the last '*' needs to take one more character: a
  // later '*' can absorb whatever an earlier one would.
  std::size_t n = 0, m = 0;
  std::size_t starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starM = ++m;
      starN = n;
      continue;
    }
    if (m < mask.size()) {
      const std::size_t cn = gbk::CharLen(name, n);
      const std::size_t cm = gbk::CharLen(mask, m);
      // '?' uses up cn bytes of the name, a whole one- or two-byte character. Two-byte characters
      // are compared exactly because their second byte can equal an ASCII letter, and folding it
      // would mix up different characters.
      const bool same = mask[m] == '?' ||
                        (cn == cm && (cn == 1 ? gbk::AsciiUpper(name[n]) == gbk::AsciiUpper(mask[m])
                                              : name.compare(n, 2, mask.substr(m, 2)) == 0));
      if (same) {
        n += cn;
        m += cm;
        continue;
      }
    }
    if (starM == std::string_view::npos)
      return false;
    // Steps by whole characters, so matching does not resume in the middle of a two-byte one.
    starN += gbk::CharLen(name, starN);
    n = starN;
    m = starM;
  }
  while (m < mask.size() && mask[m] == '*')
    ++m;
  return m == mask.size();
}

} // namespace

bool FileExists(std::string_view path) {
  struct stat st;
  return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view path) {
  struct stat st;
  return StatPath(path, st) && S_ISDIR(st.st_mode);
}

std::int64_t FileSize(std::string_view path) {
  struct stat st;
  if (!StatPath(path, st) || S_ISDIR(st.st_mode))
    return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::optional<double> FileModifiedTime(std::string_view path) {
  struct stat st;
  if (!StatPath(path, st))
    return std::nullopt;
  return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

bool DeleteFile(std::string_view path) {
  const auto native = FindExisting(path);
  struct stat st;
  if (!native || lstat(native->c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    return false;
  return unlink(native->c_str()) == 0;
}

bool RenameFile(std::string_view from, std::string_view to) {
  const auto source = FindExisting(from);
  if (!source)
    return false;
  if (const auto existing = FindExisting(to)) {
    // Only the same entry under another spelling may be "overwritten".
    if (!SameEntry(*source, *existing))
      return false;
    // Renaming a.txt to A.TXT needs the last name as typed: ToNative would give back the spelling
    // on disk, and the rename would change nothing.
    return std::rename(source->c_str(), ToNativeAsGiven(to).c_str()) == 0;
  }
  const std::string target = ToNative(to);
  // The kernel refuses an existing target in the same step, so an entry created since the look-up
  // is not overwritten.
  if (renameat2(AT_FDCWD, source->c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS)
    return false;
  // File systems without RENAME_NOREPLACE: the look-up above has to do.
  return std::rename(source->c_str(), target.c_str()) == 0;
}

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists) {
  const auto source = FindExisting(from);
  struct stat st;
  if (!source || stat(source->c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    return false;
  if (const auto existing = FindExisting(to)) {
    // Copying a file onto itself is refused even when replacing is allowed.
    if (failIfExists || SameEntry(*source, *existing))
      return false;
  }
  const int in = open(source->c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return false;
  bool ok = true;
  try {
    AtomicFile out(to);
    char buf[65536];
    while (true) {
      const ssize_t n = read(in, buf, sizeof buf);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 0)
        break;
      out.Write(buf, static_cast<std::size_t>(n));
    }
    // A read error skips Commit. The mask 07777 drops the file type bits, so 0100644 becomes 0644.
    // The result of chmod is not looked at: a copy whose permissions could not be set still counts
    // as done.
    if (ok) {
      out.Commit();
      chmod(out.NativePath().c_str(), st.st_mode & 07777);
    }
  } catch (const rtl::Exception &) {
    ok = false;
  }
  // Reached after an rtl::Exception too, since the catch above turns it into false.
  close(in);
  return ok;
}

bool CreateDir(std::string_view path) {
  if (path.empty())
    return false;
  const std::string native = ToNative(path);
  // An existing folder counts as success, but an existing file of that name gives false.
  return mkdir(native.c_str(), 0777) == 0 || (errno == EEXIST && IsNativeDir(native));
}

bool ForceDirectories(std::string_view path) {
  if (path.empty())
    return false;
  const std::string native = ToNative(path);
  // "/a/b/c" makes "/a", then "/a/b"; the search starts at 1 to skip the leading slash. Results
  // are ignored because parents may already exist, and IsNativeDir decides at the end.
  for (std::size_t slash = native.find('/', 1); slash != std::string::npos;
       slash = native.find('/', slash + 1))
    mkdir(native.substr(0, slash).c_str(), 0777);
  mkdir(native.c_str(), 0777);
  return IsNativeDir(native);
}

bool DeleteTree(std::string_view path) {
  const auto native = FindExisting(path);
  if (!native)
    return false;
  std::error_code ec;
  std::filesystem::remove_all(*native, ec);
  struct stat st;
  return !ec && lstat(native->c_str(), &st) != 0;
}

std::optional<std::vector<DirEntry>> ListDir(std::string_view path, std::string_view mask) {
  const auto native = FindExisting(path);
  std::vector<rtl::TFolderEntry> entries;
  if (!native || !rtl::ListNativeFolder(*native, entries))
    return std::nullopt;
  std::vector<DirEntry> out;
  for (const rtl::TFolderEntry &found : entries) {
    if (found.name == "." || found.name == "..")
      continue;
    DirEntry entry;
    entry.name = gbk::FromUtf8(found.name);
    if (!mask.empty() && !MatchMask(entry.name, mask))
      continue;
    // The listing's own type where it tells one; links are followed.
    entry.isDirectory =
        found.type == DT_DIR || ((found.type == DT_UNKNOWN || found.type == DT_LNK) &&
                                 IsNativeDir(*native + "/" + found.name));
    out.push_back(std::move(entry));
  }
  // Names that differ only in ASCII case tie in CompareText; comparing their bytes gives them a
  // fixed order.
  std::sort(out.begin(), out.end(), [](const DirEntry &a, const DirEntry &b) {
    const int c = gbk::CompareText(a.name, b.name);
    return c != 0 ? c < 0 : a.name < b.name;
  });
  return out;
}

bool MatchMask(std::string_view name, std::string_view mask) {
  if (mask.empty() || mask == "*.*")
    return true;
  return MaskMatchFrom(name, mask);
}

std::optional<std::string> ReadFile(std::string_view path) {
  std::string bytes;
  if (!ReadFileInto(path, bytes))
    return std::nullopt;
  return bytes;
}

bool ReadFileInto(std::string_view path, std::string &bytes) {
  const auto native = FindExisting(path);
  if (native && rtl::ReadNativeFile(*native, bytes))
    return true;
  bytes.clear();
  return false;
}

} // namespace fs
