#include "platform/fs/temp.h"

#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/rtl/exception.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs {

namespace {

[[noreturn]] void NoTempFiles() {
  throw rtl::Exception("不能创建临时文件!");
}

// A folder that is really ours and closed to everyone else (made so when it
// is ours but open).
bool IsPrivateFolder(const std::string &native) {
  struct stat st;
  if (lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
    return false;
  return (st.st_mode & 077) == 0 || chmod(native.c_str(), 0700) == 0;
}

bool IsUsableBase(const char *dir) {
  struct stat st;
  return dir && *dir == '/' && stat(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

// Where the private folder belongs.
std::string WantedRoot() {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  if (IsUsableBase(runtime))
    return std::string(runtime) + "/corvane";
  const char *tmp = std::getenv("TMPDIR");
  return std::string(IsUsableBase(tmp) ? tmp : "/tmp") + "/corvane-" + std::to_string(geteuid());
}

std::string NativeRoot() {
  static std::mutex mutex;
  static std::string wanted; // the name asked for
  static std::string root;   // the folder in use
  std::lock_guard<std::mutex> lock(mutex);
  const std::string name = WantedRoot();
  // Checked on every call: the environment may have changed, and the folder
  // may have been removed (tmp cleaners) since it was made.
  if (name == wanted && !root.empty() && IsPrivateFolder(root))
    return root;
  wanted = name;
  if (mkdir(name.c_str(), 0700) == 0 || IsPrivateFolder(name)) {
    root = name;
    return root;
  }
  // Someone else holds the name: use a fresh folder of our own instead.
  std::string pattern = name + "-XXXXXX";
  if (!mkdtemp(pattern.data()))
    NoTempFiles();
  root = pattern;
  return root;
}

// A prefix or extension as part of one native name: separators cannot
// smuggle the file out of the private folder.
std::string TempNamePart(std::string_view part) {
  std::string out = gbk::ToUtf8(part);
  for (char &c : out)
    if (c == '/' || c == '\\')
      c = '_';
  return out;
}

} // namespace

std::string PrivateTempDir() {
  return FromNative(NativeRoot());
}

std::string MakeTempFolder(std::string_view prefix) {
  std::string pattern = NativeRoot() + "/" + TempNamePart(prefix) + "XXXXXX";
  if (!mkdtemp(pattern.data()))
    NoTempFiles();
  return FromNative(pattern);
}

std::string MakeTempFile(std::string_view prefix, std::string_view ext) {
  const std::string suffix = TempNamePart(ext);
  std::string pattern = NativeRoot() + "/" + TempNamePart(prefix) + "XXXXXX" + suffix;
  const int fd = mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0)
    NoTempFiles();
  close(fd);
  return FromNative(pattern);
}

TTempNameLock::TTempNameLock(std::string_view name) {
  const std::string path = NativeRoot() + "/" + TempNamePart(name) + ".lock";
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0)
    NoTempFiles();
  while (flock(fd_, LOCK_EX) != 0)
    if (errno != EINTR) {
      close(fd_);
      NoTempFiles();
    }
}

TTempNameLock::~TTempNameLock() {
  if (fd_ >= 0)
    close(fd_);
}

} // namespace fs
