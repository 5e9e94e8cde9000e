/*
 * Replaces a table's files by copying finished new files over the old ones, with a journal that
 * makes the work repeatable. Commit writes the journal, which is the point of no return; Finish
 * reads it back, copies each new file in place, removes the journal and then the new files. When
 * the table itself is replaced, a guard object holds the copy lock and keeps the generation in the
 * header odd until all copies are done. Replace runs both steps for a single file, or just renames
 * it when there is nothing to replace.
 */
#include "platform/xbase/swap_file.h"

#include "platform/rtl/byte_order.h"
#include "platform/rtl/file_io.h"
#include "platform/xbase/code4.h"
#include "platform/xbase/file_io.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace xbase {

namespace {

constexpr off_t kIndexLockByte = 0x7FFFFFFE; // the compound index's write lock

// Keeps the trailing slash, so folder + name is a path again: "data/a.dbf" gives "data/", and a
// bare "a.dbf" gives an empty string.
std::string FolderOf(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

} // namespace

// One ok flag runs through both passes: after a failed read or write no further chunk is copied
// and dst is neither cut nor synced. If from cannot be opened, dst is untouched.
bool TFileSwap::CopyInto(const std::string &from, int dst, int64_t headLast) {
  int src = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (src < 0)
    return false;
  int64_t size = io::FileSizeOf(src);
  bool ok = size >= 0;
  std::string chunk(size_t(1) << 20, '\0');
  auto copy = [&](int64_t from, int64_t to) {
    for (int64_t off = from; ok && off < to;) {
      size_t n = size_t(std::min<int64_t>(int64_t(chunk.size()), to - off));
      ok = io::PReadAll(src, chunk.data(), n, off) && io::PWriteAll(dst, chunk.data(), n, off);
      off += int64_t(n);
    }
  };
  // A source shorter than its header is copied wholly by the second pass: headLast 512 with size
  // 300 becomes 300, and the first pass has nothing to do.
  headLast = std::clamp<int64_t>(headLast, 0, std::max<int64_t>(size, 0));
  copy(headLast, size);
  copy(0, headLast);
  if (ok) {
    io::ChangePoint();
    // Cuts off the old file's tail when the new one is shorter; the sync comes last so that it
    // covers data and length.
    ok = io::Truncate(dst, size) && io::SyncData(dst);
  }
  close(src);
  return ok;
}

namespace {

// Copies from over to in place and cuts it to the same length.
bool CopyOver(const std::string &from, const std::string &to, bool index) {
  // Opened without O_TRUNC: the old bytes, an index's header among them, must stay until they are
  // overwritten.
  int dst = open(to.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (dst < 0)
    return false;
  if (index)
    io::LockByteWait(dst, kIndexLockByte, F_WRLCK);
  // An index's header goes last: until the copy is whole it keeps the old
  // header, whose changing mark sends readers to repair it.
  bool ok = !index || TFileSwap::MarkIndexChanging(dst);
  ok = ok && TFileSwap::CopyInto(from, dst, index ? TFileSwap::kIndexHeadBytes : 0);
  if (index)
    io::LockByteWait(dst, kIndexLockByte, F_UNLCK);
  close(dst);
  return ok;
}

bool WriteRewriteGeneration(int fd, uint32_t generation) {
  unsigned char b[4];
  rtl::PutLE32(b, generation);
  return io::PWriteAll(fd, b, sizeof b, TFileSwap::kTableRewriteAt);
}

// The table's side of a finish: the copy lock and the generation around
// the copy (see the opening comment of swap_file.h).
class TTableCopyGuard {
public:
  // The table must exist, as it is not created here. The lock is taken before the generation is
  // read, so two finishers cannot both start from the same number. Any failure shows in Ok().
  explicit TTableCopyGuard(const std::string &table) {
    fd_ = open(table.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0)
      return;
    io::LockByteWait(fd_, TFileSwap::kCopyLockByte, F_WRLCK);
    uint32_t now = 0;
    // A finish that stopped half-way left it odd already; it stays so.
    ok_ = TFileSwap::ReadRewriteGeneration(fd_, now);
    // From 6 this gives 7 and Settle writes 8; a leftover 7 stays 7 and also ends at 8. 0xFFFFFFFF
    // wraps to 0, which is even as well.
    odd_ = now | 1u;
    ok_ = ok_ && WriteRewriteGeneration(fd_, odd_);
    // The new file's header is copied too: it must not say "settled" early.
    int fresh = open(TFileSwap::NewPath(table).c_str(), O_RDWR | O_CLOEXEC);
    if (fresh >= 0) {
      ok_ = ok_ && WriteRewriteGeneration(fresh, odd_);
      close(fresh);
    }
  }
  // Without a Settle call the generation stays odd on disk, so readers go on distrusting the table
  // after a failed copy.
  ~TTableCopyGuard() {
    if (fd_ < 0)
      return;
    io::LockByteWait(fd_, TFileSwap::kCopyLockByte, F_UNLCK);
    close(fd_);
  }
  TTableCopyGuard(const TTableCopyGuard &) = delete;
  TTableCopyGuard &operator=(const TTableCopyGuard &) = delete;
  int Fd() const { return fd_; }
  bool Ok() const { return ok_; }
  // The copy is whole: the next even generation tells readers so.
  bool Settle() { return WriteRewriteGeneration(fd_, odd_ + 1); }

private:
  int fd_ = -1;
  bool ok_ = false;
  uint32_t odd_ = 1;
};

// Accepts the journal as a whole or not at all. An empty text, or a last line without its newline,
// is refused.
bool ReadJournal(const std::string &table, std::vector<TSwapTarget> &targets) {
  std::string text;
  if (!rtl::ReadNativeFile(TFileSwap::JournalPath(table), text))
    return false;
  const std::string folder = FolderOf(table);
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos)
      return false;
    std::string line = text.substr(at, nl - at);
    at = nl + 1;
    // "<kind> <name>": a bare name, never one that leaves the folder.
    if (line.size() < 3 || line[1] != ' ' || std::string("TMI").find(line[0]) == std::string::npos)
      return false;
    std::string name = line.substr(2);
    if (name == "." || name == ".." || name.find('/') != std::string::npos)
      return false;
    // The folder comes from the table's present path, so the journal still holds after the whole
    // folder was moved.
    targets.push_back(TSwapTarget{line[0], folder + name});
  }
  return !targets.empty();
}

} // namespace

bool TFileSwap::ReadRewriteGeneration(int fd, uint32_t &generation) {
  unsigned char b[4];
  if (!io::PReadAll(fd, b, sizeof b, kTableRewriteAt))
    return false;
  generation = rtl::GetLE32(b);
  return true;
}

bool TFileSwap::MarkIndexChanging(int fd) {
  const unsigned char one = 1;
  return io::PWriteAll(fd, &one, 1, kIndexChangingAt);
}

bool TFileSwap::Pending(const std::string &table) {
  return Exists(JournalPath(table));
}

int TFileSwap::OpenFolder(const std::string &table) {
  const std::string folder = FolderOf(table);
  // O_PATH gives a handle that serves for lookups such as PendingIn but not for reading the
  // folder. The caller owns it and closes it.
  return open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

std::string TFileSwap::JournalName(const std::string &table) {
  // For "data/a.dbf" this is "a.dbf.swap", the form PendingIn looks up relative to the folder.
  return JournalPath(table).substr(FolderOf(table).size());
}

bool TFileSwap::PendingIn(int folder, const std::string &journalName) {
  struct stat st;
  return fstatat(folder, journalName.c_str(), &st, 0) == 0;
}

// A descriptor opened just for reading is enough: a sync covers the file's data whichever
// descriptor wrote it.
int TFileSwap::SyncNew(const std::string &native, std::string &error) {
  int fd = open(NewPath(native).c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = fd >= 0 && io::SyncData(fd);
  if (fd >= 0)
    close(fd);
  if (!ok) {
    error = "Cannot write file: " + NewPath(native);
    return e4write;
  }
  return 0;
}

// Call it only after SyncNew has succeeded for every target, since Finish copies whatever the new
// files hold.
int TFileSwap::Commit(const std::string &table, const std::vector<TSwapTarget> &targets,
                      std::string &error) {
  const std::string folder = FolderOf(table);
  std::string text;
  for (const TSwapTarget &t : targets) {
    // Folders are compared as text, so "./a.dbf" and "a.dbf" count as different folders. The size
    // test refuses a path with no file name.
    if (FolderOf(t.native) != folder || t.native.size() <= folder.size()) {
      error = "File is not beside its table: " + t.native;
      return e4create;
    }
    text += t.kind;
    text += ' ';
    text += t.native.substr(folder.size());
    text += '\n';
  }
  // Written whole under a fixed temporary name and renamed: the writer holds
  // the table's rewrite locks, and an opener removes a temporary file left
  // by a writer that stopped.
  const std::string temp = JournalTempPath(table);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // Synced before the rename, so the journal's final name never stands for a half-written text.
  bool ok = fd >= 0 && io::PWriteAll(fd, text.data(), text.size(), 0) && io::SyncData(fd);
  if (fd >= 0)
    close(fd);
  if (ok)
    ok = io::RenameFile(temp.c_str(), JournalPath(table).c_str());
  if (ok) {
    // The rename is an entry in the folder, so the folder needs its own sync to put it on disk.
    int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      fsync(dir);
      close(dir);
    }
  } else {
    unlink(temp.c_str());
    error = "Cannot write file: " + JournalPath(table);
    return e4write;
  }
  return 0;
}

// May be run again after any failure: the copies start over from the new files, which stay until
// the journal is gone.
int TFileSwap::Finish(const std::string &table, std::string &error, bool *tableReplaced) {
  std::vector<TSwapTarget> targets;
  if (!ReadJournal(table, targets)) {
    error = "Table rebuild journal is damaged: " + JournalPath(table);
    return e4data;
  }
  // Set before anything is copied, so the caller also learns of it when a later step fails.
  for (const TSwapTarget &t : targets)
    if (tableReplaced && t.kind != 'I')
      *tableReplaced = true;
  std::unique_ptr<TTableCopyGuard> copying;
  // The guard covers memo and index copies too, whatever their place in the journal. A journal
  // without a T line takes no guard.
  for (const TSwapTarget &t : targets)
    if (t.kind == 'T' && !copying)
      copying = std::make_unique<TTableCopyGuard>(t.native);
  if (copying && !copying->Ok()) {
    error = "Cannot write file: " + table;
    return e4write;
  }
  for (const TSwapTarget &t : targets) {
    if (!Exists(NewPath(t.native)))
      continue;
    // The table goes through the guard's own descriptor, which has the lock. Its first 32 bytes
    // come last and carry the odd generation that the guard put into the new file.
    const bool ok = t.kind == 'T' ? CopyInto(NewPath(t.native), copying->Fd(), kTableHeadBytes)
                                  : CopyOver(NewPath(t.native), t.native, t.kind == 'I');
    if (!ok) {
      error = "Cannot write file: " + t.native;
      return e4write;
    }
  }
  if (copying && !copying->Settle()) {
    error = "Cannot write file: " + table;
    return e4write;
  }
  copying.reset();
  // The journal goes before the new files: a stop between the two leaves only stray new files,
  // while the other order would leave a journal naming files that are gone.
  io::RemoveFile(JournalPath(table).c_str());
  Discard(targets);
  return 0;
}

int TFileSwap::Replace(const std::string &table, const TSwapTarget &target, std::string &error) {
  // With no old file there are no handles of other openers to keep valid, so a rename does without
  // journal and copy.
  if (!Exists(target.native)) {
    if (!io::RenameFile(NewPath(target.native).c_str(), target.native.c_str())) {
      error = "Cannot create file: " + target.native;
      return e4create;
    }
    return 0;
  }
  if (int rc = Commit(table, {target}, error))
    return rc;
  return Finish(table, error);
}

void TFileSwap::Discard(const std::vector<TSwapTarget> &targets) {
  for (const TSwapTarget &t : targets)
    io::RemoveFile(NewPath(t.native).c_str());
}

} // namespace xbase
