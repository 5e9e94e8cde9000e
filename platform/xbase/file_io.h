// Positioned whole-buffer reads and writes on file descriptors, shared by
// the table and the memo file.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

namespace xbase::io {

inline bool PReadAll(int fd, void *buf, size_t n, int64_t off) {
  auto *p = static_cast<char *>(buf);
  while (n > 0) {
    ssize_t r = pread(fd, p, n, off);
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0)
      return false;
    p += r;
    n -= size_t(r);
    off += r;
  }
  return true;
}

inline bool PWriteAll(int fd, const void *buf, size_t n, int64_t off) {
  auto *p = static_cast<const char *>(buf);
  while (n > 0) {
    ssize_t r = pwrite(fd, p, n, off);
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0)
      return false;
    p += r;
    n -= size_t(r);
    off += r;
  }
  return true;
}

inline int64_t FileSizeOf(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

} // namespace xbase::io
