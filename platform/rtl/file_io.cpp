#include "platform/rtl/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/exception.h"
#include "platform/rtl/system_path.h"

namespace rtl {

namespace {
TFileNameMapper g_fileNameMapper = nullptr;

bool WriteAllToFd(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}
} // namespace

void SetFileNameMapper(TFileNameMapper mapper) {
  g_fileNameMapper = mapper;
}

std::string NativeFileName(const std::string &name) {
  if (g_fileNameMapper)
    return g_fileNameMapper(name);
  std::string native;
  ResolveSystemPath(name, native);
  return native;
}

std::string OsErrorText(int err) {
  switch (err) {
  case ENOENT:
    return "文件或文件夹不存在";
  case EACCES:
  case EPERM:
  case EROFS:
    return "没有访问权限";
  case EISDIR:
    return "这是一个文件夹";
  case ENOTDIR:
    return "路径中有一段不是文件夹";
  case ENOSPC:
    return "磁盘空间不足";
  case EMFILE:
  case ENFILE:
    return "打开的文件过多";
  case ENAMETOOLONG:
    return "文件名太长";
  default:
    return "系统错误 " + std::to_string(err);
  }
}

bool ReadWholeFile(const std::string &fileName, std::string &bytes) {
  return ReadNativeFile(NativeFileName(fileName), bytes);
}

bool ReadNativeFile(const std::string &nativeName, std::string &bytes) {
  bytes.clear();
  int fd = ::open(nativeName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return false;
  }
  // One allocation of the file's size: growing by doubling copies the
  // bytes again and takes twice the memory.
  if (st.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      int err = errno;
      ::close(fd);
      errno = err;
      return false;
    }
    if (n == 0)
      break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// --- atomic replacement --------------------------------------------------------

namespace {

std::string AtomicTempSuffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s = ".tmp";
  for (int i = 0; i < 8; ++i)
    s += digits[rng() % 36];
  return s;
}

// Flushing the folder makes the rename itself survive a crash.
void SyncFolderOf(const std::string &native) {
  const std::size_t slash = native.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

} // namespace

bool TAtomicFileWriter::Failed() {
  const int err = errno != 0 ? errno : EIO;
  Discard();
  error_ = err;
  return false;
}

bool TAtomicFileWriter::Open(const std::string &nativeTarget) {
  Discard();
  error_ = 0;
  target_ = nativeTarget;
  if (target_.empty() || target_.back() == '/') {
    errno = target_.empty() ? ENOENT : EISDIR;
    return Failed();
  }
  const std::size_t slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  // A hidden name in the same folder, so the rename never crosses devices;
  // O_EXCL with a random part so an existing entry is never reused. Mode
  // 0666 lets the umask decide, as for any new file.
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temp_ = dir + "." + base + AtomicTempSuffix();
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST)
      break;
  }
  if (fd_ < 0) {
    temp_.clear();
    return Failed();
  }
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    ::fchmod(fd_, st.st_mode & 07777);
  return true;
}

bool TAtomicFileWriter::Write(const void *data, std::size_t size) {
  if (fd_ < 0) {
    errno = error_ != 0 ? error_ : EBADF;
    return Failed();
  }
  if (!WriteAllToFd(fd_, std::string_view(static_cast<const char *>(data), size)))
    return Failed();
  return true;
}

bool TAtomicFileWriter::Commit() {
  if (fd_ < 0) {
    errno = error_ != 0 ? error_ : EBADF;
    return Failed();
  }
  if (::fsync(fd_) != 0)
    return Failed();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0)
    return Failed();
  temp_.clear();
  SyncFolderOf(target_);
  return true;
}

void TAtomicFileWriter::Discard() {
  const int err = errno;
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
  if (!temp_.empty())
    ::unlink(temp_.c_str());
  temp_.clear();
  errno = err;
}

void SaveFileAtomic(const std::string &fileName, std::string_view bytes) {
  TAtomicFileWriter writer;
  if (!writer.Open(NativeFileName(fileName)))
    throw EFCreateError("无法创建文件\"" + ShownSystemPath(fileName) + "\"：" +
                        OsErrorText(writer.Error()));
  if (!writer.Write(bytes) || !writer.Commit())
    throw EFCreateError("无法写入文件\"" + ShownSystemPath(fileName) + "\"：" +
                        OsErrorText(writer.Error()));
}

} // namespace rtl
