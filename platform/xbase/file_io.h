// Positioned whole-buffer reads and writes on file descriptors, shared by
// the table, the memo file and the index, and the point every change to a
// file passes first.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace xbase::io {

// Crash tests set this in a child process: the engine then kills itself
// (SIGKILL) just before its nth change to a file, so a test can stop it
// between any two writes. Zero (always, outside those tests): never.
inline long killBeforeChange = 0;
// As killBeforeChange, but the child stops instead: it writes one byte to
// stopSignalFd and waits there until the test kills it from outside, so
// that other processes can look at the files in between.
inline long stopBeforeChange = 0;
inline int stopSignalFd = -1;

// Power-cut tests watch every write, cut and sync of the engine's files to
// build the states a cut could leave. Null (always, outside those tests).
class IWriteWatch {
public:
  virtual ~IWriteWatch() = default;
  virtual void Wrote(int fd, const void *bytes, size_t n, int64_t off) = 0;
  virtual void Truncated(int fd, int64_t length) = 0;
  virtual void Synced(int fd) = 0;
  virtual void Renamed(const char * /*from*/, const char * /*to*/) {}
  virtual void Removed(const char * /*path*/) {}
};
inline IWriteWatch *writeWatch = nullptr;

// Tests set this to have another opener write at the moment an index read
// that holds no lock first goes to the file. Null (always, outside them).
inline void (*beforeUnlockedIndexRead)() = nullptr;

// Called before every write, truncation, rename and removal of a file.
inline void ChangePoint() {
  if (killBeforeChange > 0 && --killBeforeChange == 0)
    raise(SIGKILL);
  if (stopBeforeChange > 0 && --stopBeforeChange == 0) {
    char stopped = 's';
    while (write(stopSignalFd, &stopped, 1) < 0 && errno == EINTR) {
    }
    for (;;)
      pause();
  }
}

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
  ChangePoint();
  if (writeWatch)
    writeWatch->Wrote(fd, buf, n, off);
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

// Writes the buffers one after another from `off` (at most IOV_MAX of
// them); `parts` is used up as it goes.
inline bool PWriteAllParts(int fd, iovec *parts, int count, int64_t off) {
  ChangePoint();
  if (writeWatch)
    for (int i = 0, at = 0; i < count; at += int(parts[i].iov_len), ++i)
      writeWatch->Wrote(fd, parts[i].iov_base, parts[i].iov_len, off + at);
  while (count > 0) {
    ssize_t r = pwritev(fd, parts, count, off);
    if (r < 0 && errno == EINTR)
      continue;
    if (r <= 0)
      return false;
    off += r;
    for (; count > 0 && size_t(r) >= parts->iov_len; ++parts, --count)
      r -= ssize_t(parts->iov_len);
    if (count > 0) {
      parts->iov_base = static_cast<char *>(parts->iov_base) + r;
      parts->iov_len -= size_t(r);
    }
  }
  return true;
}

// The file's data (and its length) to disk; false when that failed.
inline bool SyncData(int fd) {
  int rc;
  while ((rc = fdatasync(fd)) != 0 && errno == EINTR) {
  }
  if (rc == 0 && writeWatch)
    writeWatch->Synced(fd);
  return rc == 0;
}

// The engine renames and removes its files only through these.
inline bool RenameFile(const char *from, const char *to) {
  ChangePoint();
  if (writeWatch)
    writeWatch->Renamed(from, to);
  return rename(from, to) == 0;
}

inline void RemoveFile(const char *path) {
  ChangePoint();
  if (writeWatch)
    writeWatch->Removed(path);
  unlink(path);
}

inline bool Truncate(int fd, int64_t length) {
  if (writeWatch)
    writeWatch->Truncated(fd, length);
  return ftruncate(fd, off_t(length)) == 0;
}

// Places (F_RDLCK, F_WRLCK) or drops (F_UNLCK) an open-file-description
// lock on one byte, waiting for other holders; false when it failed.
inline bool LockByteWait(int fd, int64_t at, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(at);
  fl.l_len = 1;
  int rc;
  while ((rc = fcntl(fd, type == F_UNLCK ? F_OFD_SETLK : F_OFD_SETLKW, &fl)) != 0 &&
         errno == EINTR) {
  }
  return rc == 0;
}

// A file's first len bytes mapped read-only and shared: what other openers
// write there is seen without a read call. Null when it cannot be mapped.
inline const unsigned char *MapHeadBytes(int fd, size_t len) {
  void *map = mmap(nullptr, len, PROT_READ, MAP_SHARED, fd, 0);
  return map == MAP_FAILED ? nullptr : static_cast<const unsigned char *>(map);
}

inline void UnmapHeadBytes(const unsigned char *&map, size_t len) {
  if (map != nullptr)
    munmap(const_cast<unsigned char *>(map), len);
  map = nullptr;
}

inline int64_t FileSizeOf(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

} // namespace xbase::io
