#include "taskmodel/tables/recode_journal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "common/archive/entry_name.h"
#include "common/files/file_paths.h"
#include "common/text/text_routines.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/code4.h"
#include "platform/xbase/data4.h"
#include "platform/xbase/file_io.h"
#include "taskmodel/tables/rp_dataset.h"

namespace taskmodel {

namespace recode_journal_detail {

constexpr const char *kHeadLine = "UNITRECODE 1\n";
constexpr const char *kEndLine = "END\n";
constexpr const char *kJournalExt = ".jnl";
constexpr const char *kTempExt = ".jnl.tmp";
constexpr const char *kWriteFailedText = "无法写入单位代码修改日志：";
// Bounds on what a journal may claim: a count's digits and one text's bytes.
constexpr std::size_t kMaxCountDigits = 9;
constexpr std::size_t kMaxTextBytes = 1 << 20;

std::atomic<int> journalSequence{0};

bool LockWhole(int fd, bool wait) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  int rc;
  while ((rc = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock)) != 0 && errno == EINTR) {
  }
  return rc == 0;
}

void SyncFolder(const std::string &nativeFolder) {
  const int dir = open(nativeFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

std::string Counted(const std::string &text) {
  return std::to_string(text.size()) + ":" + text;
}

// Reads "<count>:<bytes>" at `at`; false for anything else.
bool ReadCounted(const std::string &text, std::size_t &at, std::string &value) {
  const std::size_t colon = text.find(':', at);
  if (colon == std::string::npos || colon == at || colon - at > kMaxCountDigits)
    return false;
  std::size_t count = 0;
  for (std::size_t i = at; i < colon; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return false;
    count = count * 10 + static_cast<std::size_t>(text[i] - '0');
  }
  if (count > kMaxTextBytes || colon + 1 + count > text.size())
    return false;
  value = text.substr(colon + 1, count);
  at = colon + 1 + count;
  return true;
}

bool ParseJournal(const std::string &text, std::vector<TRecodeJournalEdit> &edits) {
  const std::string head = kHeadLine;
  const std::string end = kEndLine;
  if (text.compare(0, head.size(), head) != 0 || text.size() < head.size() + end.size() ||
      text.compare(text.size() - end.size(), end.size(), end) != 0)
    return false;
  std::size_t at = head.size();
  const std::size_t stop = text.size() - end.size();
  while (at < stop) {
    if (text.compare(at, 2, "E ") != 0)
      return false;
    at += 2;
    const std::size_t blank = text.find(' ', at);
    if (blank == std::string::npos || blank == at || blank - at > kMaxCountDigits)
      return false;
    TRecodeJournalEdit edit;
    for (std::size_t i = at; i < blank; ++i) {
      if (text[i] < '0' || text[i] > '9')
        return false;
      edit.RecNo = edit.RecNo * 10 + (text[i] - '0');
    }
    at = blank + 1;
    if (!ReadCounted(text, at, edit.Table) || !ReadCounted(text, at, edit.Field) ||
        !ReadCounted(text, at, edit.OldValue) || !ReadCounted(text, at, edit.NewValue) ||
        at >= stop || text[at] != '\n')
      return false;
    // Only the task's own tables: a journal that came from elsewhere may
    // not open a table outside the folder.
    if (!common::IsContainedPath(edit.Table))
      return false;
    ++at;
    edits.push_back(std::move(edit));
  }
  return true;
}

// Puts back the journal's values where the new ones stand.
void RollBackEdits(const std::string &folder, const std::vector<TRecodeJournalEdit> &edits) {
  xbase::Code4 engine;
  std::map<std::string, std::unique_ptr<TRpDataset>> tables;
  for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
    const std::string path = folder + edit->Table;
    std::unique_ptr<TRpDataset> &table = tables[path];
    if (!table) {
      table = std::make_unique<TRpDataset>(engine);
      table->OpenFile(path);
    }
    if (!table->GotoRecNo(edit->RecNo) || !table->FieldByName(edit->Field) ||
        rtl::TrimRight(table->GetFieldText(edit->Field)) != rtl::TrimRight(edit->NewValue))
      continue;
    RewriteCurrentRecord(*table, [&] { table->SetFieldText(edit->Field, edit->OldValue); });
  }
  for (auto &entry : tables)
    entry.second->Close();
}

// A journal in the folder: rolled back when its writer stopped.
bool RollBackJournal(const std::string &folder, const std::string &name) {
  const std::string native = fs::ToNative(folder + name);
  const int fd = open(native.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  // A running writer holds it; one that finished meanwhile removed it.
  struct stat held {
  }, named{};
  if (!LockWhole(fd, false) || fstat(fd, &held) != 0 || stat(native.c_str(), &named) != 0 ||
      held.st_ino != named.st_ino || held.st_dev != named.st_dev)
    return false;
  std::string text;
  std::vector<TRecodeJournalEdit> edits;
  if (!rtl::ReadNativeFile(native, text) || !ParseJournal(text, edits))
    throw rtl::Exception(RecodeJournalDamagedText + folder + name);
  RollBackEdits(folder, edits);
  xbase::io::ChangePoint();
  unlink(native.c_str());
  return true;
}

// A temporary journal whose writer stopped before its change began.
void DropStoppedTemp(const std::string &folder, const std::string &name) {
  const std::string native = fs::ToNative(folder + name);
  const int fd = open(native.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0)
    return;
  if (LockWhole(fd, false))
    unlink(native.c_str());
  close(fd);
}

} // namespace recode_journal_detail

using namespace recode_journal_detail;

TRecodeJournal::TRecodeJournal(const std::string &folder,
                               const std::vector<TRecodeJournalEdit> &edits) {
  const std::string base = common::IncludeTrailingBackslash(folder);
  std::string text = kHeadLine;
  for (const TRecodeJournalEdit &edit : edits)
    if (std::find(tables_.begin(), tables_.end(), edit.Table) == tables_.end())
      tables_.push_back(edit.Table);
  for (const TRecodeJournalEdit &edit : edits) {
    const std::string table =
        edit.Table.compare(0, base.size(), base) == 0 ? edit.Table.substr(base.size()) : edit.Table;
    // A rollback opens only tables below the folder; one elsewhere could
    // never be put back, so the change does not begin.
    if (!common::IsContainedPath(table))
      throw rtl::Exception(kWriteFailedText + edit.Table);
    text += "E " + std::to_string(edit.RecNo) + " " + Counted(table) + Counted(edit.Field) +
            Counted(edit.OldValue) + Counted(edit.NewValue) + "\n";
  }
  text += kEndLine;
  const std::string name = std::string(RecodeJournalPrefix) + std::to_string(getpid()) + "-" +
                           std::to_string(++journalSequence);
  native_ = fs::ToNative(base + name + kJournalExt);
  const std::string temp = fs::ToNative(base + name + kTempExt);
  xbase::io::ChangePoint();
  fd_ = open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool ok = fd_ >= 0 && LockWhole(fd_, true);
  std::size_t written = 0;
  while (ok && written < text.size()) {
    const ssize_t n = write(fd_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    ok = n > 0;
    if (ok)
      written += static_cast<std::size_t>(n);
  }
  ok = ok && fsync(fd_) == 0;
  if (ok) {
    xbase::io::ChangePoint();
    ok = rename(temp.c_str(), native_.c_str()) == 0;
  }
  if (!ok) {
    unlink(temp.c_str());
    if (fd_ >= 0)
      close(fd_);
    fd_ = -1;
    throw rtl::Exception(kWriteFailedText + base + name + kJournalExt);
  }
  SyncFolder(fs::ToNative(base));
}

TRecodeJournal::~TRecodeJournal() {
  if (fd_ >= 0)
    close(fd_);
}

void TRecodeJournal::Finish() {
  if (fd_ < 0)
    return;
  // The values must be on disk before the journal that could undo them
  // is not.
  for (const std::string &table : tables_)
    if (!xbase::Data4::SyncFiles(table))
      return;
  xbase::io::ChangePoint();
  unlink(native_.c_str());
  close(fd_);
  fd_ = -1;
}

int RollBackUnitRecodes(const std::string &folder) {
  const std::string base = common::IncludeTrailingBackslash(folder);
  const auto entries = fs::ListDir(base, std::string(RecodeJournalPrefix) + "*");
  if (!entries)
    return 0;
  int rolledBack = 0;
  for (const fs::DirEntry &entry : *entries) {
    if (entry.isDirectory)
      continue;
    if (common::EndsWith(entry.name, kTempExt))
      DropStoppedTemp(base, entry.name);
    else if (common::EndsWith(entry.name, kJournalExt) && RollBackJournal(base, entry.name))
      ++rolledBack;
  }
  return rolledBack;
}

bool IsRecodeJournalName(std::string_view path) {
  const std::vector<std::string> names = common::EntryPathNames(path);
  const std::string_view prefix = RecodeJournalPrefix;
  const std::string &name = names.back();
  return name.size() >= prefix.size() &&
         gbk::SameText(std::string_view(name).substr(0, prefix.size()), prefix);
}

} // namespace taskmodel
