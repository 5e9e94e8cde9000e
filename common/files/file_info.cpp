/*
 * Answers questions about files by turning a system path into a native one and asking Linux. Most
 * functions look the path up with fs::FindExisting first and report failure through their result,
 * 0 or an empty text, rather than raising. Read-only is kept in the permission bits, while hidden
 * and system are letters in an extended attribute, so the setter and the reader of attributes must
 * agree on both places.
 */
#include "common/files/file_info.h"

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>

#include "common/files/file_paths.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/string_list.h"

namespace common {

namespace {

// Where H and S live: Linux keeps no such flags of its own.
const char *const kFuAttrXattr = "user.corvane.attributes";

// Counts days with 1970-01-01 as 25569, the time of day as the fraction: 43200 seconds at offset 0
// give 25569.5. localtime_r serves only to find the offset from UTC in force at that moment, so
// summer time follows the date of the stamp, not today's.
rtl::TDateTime FuLocalDateTime(std::time_t seconds, long nanoseconds) {
  std::tm local{};
  if (!localtime_r(&seconds, &local))
    return 0;
  const double shifted = static_cast<double>(seconds) + static_cast<double>(local.tm_gmtoff) +
                         static_cast<double>(nanoseconds) / 1e9;
  return 25569.0 + shifted / 86400.0;
}

// A missing attribute, a file system without such attributes and a value over 16 bytes all read as
// no letters; the setter stores at most two.
std::string FuReadAttrLetters(const std::string &native) {
  char buf[16];
  const ssize_t n = getxattr(native.c_str(), kFuAttrXattr, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::optional<struct statx_timestamp> FuCreationStamp(std::string_view path) {
  const auto native = fs::FindExisting(path);
  if (!native)
    return std::nullopt;
  struct statx sx;
  if (statx(AT_FDCWD, native->c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0)
    return std::nullopt;
  // statx can succeed without supplying a birth time, so the returned mask decides, not the return
  // code.
  return (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
}

} // namespace

void ListDrives(rtl::TStringList &drives) {
  // Every drive letter maps to the one root file system.
  drives.Add("C:");
}

bool DriveExists(std::string_view drive) {
  rtl::TStringList drives;
  ListDrives(drives);
  for (const std::string &d : drives)
    if (gbk::SameText(d, drive))
      return true;
  return false;
}

void SetFileAttributesText(std::string_view path, std::string_view letters) {
  const auto native = fs::FindExisting(ExcludeTrailingBackslash(path));
  if (!native)
    return;
  const std::string upper = gbk::UpperCase(letters);
  struct stat st;
  if (stat(native->c_str(), &st) != 0)
    return;
  // Read-only is a file's; a folder without write permission would refuse
  // new entries, which the flag never meant.
  if (!S_ISDIR(st.st_mode)) {
    // Keeps the permission bits and drops the file type. R turns 0644 into 0444; without R only
    // the owner's write bit is set, so 0444 becomes 0644.
    mode_t mode = st.st_mode & 07777;
    if (upper.find('R') != std::string::npos)
      mode &= ~static_cast<mode_t>(0222);
    else
      mode |= S_IWUSR;
    chmod(native->c_str(), mode);
  }
  // Built in fixed order, so "sh" and "HS" are stored alike. With neither letter the attribute is
  // removed rather than left empty.
  std::string flags;
  for (char c : std::string_view("HS"))
    if (upper.find(c) != std::string::npos)
      flags.push_back(c);
  if (flags.empty())
    removexattr(native->c_str(), kFuAttrXattr);
  else
    setxattr(native->c_str(), kFuAttrXattr, flags.data(), flags.size(), 0);
}

std::string FileAttributesText(std::string_view path) {
  const auto native = fs::FindExisting(ExcludeTrailingBackslash(path));
  struct stat st;
  if (!native || stat(native->c_str(), &st) != 0)
    return {};
  const std::string flags = FuReadAttrLetters(*native);
  const std::string name = std::filesystem::path(*native).filename().string();
  std::string out;
  // A name starting with a dot counts as hidden even without the stored letter, so clearing H on
  // such a file does not change what is reported here.
  if (flags.find('H') != std::string::npos || name.starts_with('.'))
    out += 'H';
  if (!S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
    out += 'R';
  if (flags.find('S') != std::string::npos)
    out += 'S';
  return out;
}

// lstat describes the link itself where stat would describe its target. The trailing separator has
// to go first, as with one the system would follow the link.
bool IsSymbolicLink(std::string_view path) {
  struct stat st {};
  const std::string native = fs::ToNative(ExcludeTrailingBackslash(path));
  return ::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Counts the blocks open to ordinary users, leaving out those reserved for root. An empty root
// means "\", and 0 can mean a full disk as well as an unreadable one.
double DiskFreeBytes(std::string_view root) {
  const auto native = fs::FindExisting(root.empty() ? std::string_view("\\") : root);
  struct statvfs vfs;
  if (!native || statvfs(native->c_str(), &vfs) != 0)
    return 0;
  return static_cast<double>(vfs.f_bavail) * static_cast<double>(vfs.f_frsize);
}

// 1610612736 gives "1.50GB" and 1572864 gives "1.50MB"; everything below 1048576, zero included,
// gets the last text.
std::string SizeText(std::int64_t bytes) {
  constexpr double kGiB = 1073741824.0;
  constexpr double kMiB = 1048576.0;
  const auto value = static_cast<double>(bytes);
  if (value >= kGiB)
    return rtl::FloatToFixedText(value / kGiB, 2) + "GB";
  if (value >= kMiB)
    return rtl::FloatToFixedText(value / kMiB, 2) + "MB";
  return "小于1M";
}

rtl::TDateTime FileDateOf(std::string_view path) {
  const auto native = fs::FindExisting(path);
  struct stat st;
  if (!native || stat(native->c_str(), &st) != 0)
    return 0;
  return FuLocalDateTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

rtl::TDateTime FileCreationTime(std::string_view path) {
  const auto stamp = FuCreationStamp(path);
  return stamp ? FuLocalDateTime(stamp->tv_sec, stamp->tv_nsec) : 0;
}

// Drops the fraction of a second and applies no time zone, so the number does not shift with the
// machine's local time setting.
std::int64_t FileCreationSeconds(std::string_view path) {
  const auto stamp = FuCreationStamp(path);
  return stamp ? static_cast<std::int64_t>(stamp->tv_sec) : 0;
}

} // namespace common
