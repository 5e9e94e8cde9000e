#include "platform/rtl/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/exception.h"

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
    done += static_cast<std::size_t>(n);
  }
  return true;
}
} // namespace

void SetFileNameMapper(TFileNameMapper mapper) {
  g_fileNameMapper = mapper;
}

std::string NativeFileName(const std::string &name) {
  return g_fileNameMapper ? g_fileNameMapper(name) : name;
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
  bytes.clear();
  int fd = ::open(NativeFileName(fileName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return false;
  }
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

void SaveFileAtomic(const std::string &fileName, std::string_view bytes) {
  const std::string target = NativeFileName(fileName);
  std::random_device rd;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = target + ".~" + std::to_string(rd() % 1000000) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      break;
  }
  if (fd < 0)
    throw EFCreateError("无法创建文件\"" + fileName + "\"：" + OsErrorText(errno));
  // Keep the permissions of the file being replaced.
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0)
    ::fchmod(fd, st.st_mode & 07777);
  bool ok = WriteAllToFd(fd, bytes) && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    throw EFCreateError("无法写入文件\"" + fileName + "\"：" + OsErrorText(err));
  }
}

} // namespace rtl
