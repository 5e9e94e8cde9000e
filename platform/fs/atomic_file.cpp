#include "platform/fs/atomic_file.h"

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs {

namespace {

std::string AtomicTempSuffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s = ".tmp";
  for (int i = 0; i < 8; ++i)
    s += digits[rng() % 36];
  return s;
}

// fsync of the folder makes the rename itself survive a crash.
void SyncFolderOf(const std::string &native) {
  const std::size_t slash = native.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

} // namespace

AtomicFile::AtomicFile(std::string_view path) : path_(path), target_(ToNative(path)) {
  if (target_.empty())
    Fail();
  const std::size_t slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  // A hidden name in the same folder, so the rename never crosses devices;
  // O_EXCL with a random part so an existing entry is never reused. Mode
  // 0666 lets the umask decide, as for any new file.
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temp_ = dir + "." + base + AtomicTempSuffix();
    fd_ = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST)
      break;
  }
  if (fd_ < 0) {
    temp_.clear();
    Fail();
  }
  struct stat st;
  if (stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    fchmod(fd_, st.st_mode & 07777);
}

AtomicFile::~AtomicFile() {
  Discard();
}

void AtomicFile::Fail() {
  Discard();
  throw rtl::Exception("can not create file :" + path_);
}

void AtomicFile::Discard() {
  if (fd_ >= 0)
    close(fd_);
  fd_ = -1;
  if (!temp_.empty())
    unlink(temp_.c_str());
  temp_.clear();
}

void AtomicFile::Write(const void *data, std::size_t size) {
  if (fd_ < 0)
    Fail();
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    const ssize_t n = write(fd_, p, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      Fail();
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

void AtomicFile::Commit() {
  if (fd_ < 0)
    Fail();
  if (fsync(fd_) != 0)
    Fail();
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 || std::rename(temp_.c_str(), target_.c_str()) != 0)
    Fail();
  temp_.clear();
  SyncFolderOf(target_);
}

void ReplaceFile(std::string_view path, std::string_view bytes) {
  AtomicFile file(path);
  file.Write(bytes);
  file.Commit();
}

} // namespace fs
