/*
 * Makes a change of unit codes across several tables undoable after an interruption. The
 * constructor writes the planned edits to a journal, under a lock, before the change starts;
 * Finish removes it once the tables are on disk. RollBackUnitRecodes looks for journals left in a
 * folder, passes over those whose writer still holds the lock, and undoes the rest from the last
 * step to the first. The lock, the rename from a temporary name and the closing END line together
 * tell a running writer, a stopped one and an incomplete file apart.
 */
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
#include "platform/xbase/engine_error.h"
#include "platform/xbase/file_io.h"
#include "taskmodel/context/task_context.h"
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

// Together with the process id it keeps apart the journals that one process writes, also from
// several threads.
std::atomic<int> journalSequence{0};

bool LockWhole(int fd, bool wait) {
  // Start and length stay zero, which locks the whole file however long it grows. An
  // open-file-description lock belongs to the open file, not the process, so a second open in the
  // same process is refused too, and closing the last descriptor frees it.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  int rc;
  while ((rc = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock)) != 0 && errno == EINTR) {
  }
  return rc == 0;
}

void SyncFolder(const std::string &nativeFolder) {
  // A rename is lasting only once the folder itself is synced. A failure here is passed over.
  const int dir = open(nativeFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

std::string Counted(const std::string &text) {
  // The count is in bytes, so a value may hold blanks, colons or line breaks without any escaping:
  // "AB" becomes "2:AB".
  return std::to_string(text.size()) + ":" + text;
}

// Reads "<count>:<bytes>" at `at`; false for anything else.
bool ReadCounted(const std::string &text, std::size_t &at, std::string &value) {
  const std::size_t colon = text.find(':', at);
  // At most nine digits, so the sum below stays under 1,000,000,000 and cannot overflow.
  if (colon == std::string::npos || colon == at || colon - at > kMaxCountDigits)
    return false;
  std::size_t count = 0;
  for (std::size_t i = at; i < colon; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return false;
    count = count * 10 + static_cast<std::size_t>(text[i] - '0');
  }
  // The count must fit in what is left of the text; `at` and `value` change only on success.
  if (count > kMaxTextBytes || colon + 1 + count > text.size())
    return false;
  value = text.substr(colon + 1, count);
  at = colon + 1 + count;
  return true;
}

// One line of a journal: a value (E), a deleted record (D) or the records
// of a key appended past a count (A).
struct TJournalStep {
  char Kind = 'E';
  TRecodeJournalEdit Edit;
  TRecodeJournalRows Rows;
};

// Reads digits up to the blank at `at` (moved past it); false for anything
// else.
bool ReadJournalNumber(const std::string &text, std::size_t &at, long &value) {
  const std::size_t blank = text.find(' ', at);
  if (blank == std::string::npos || blank == at || blank - at > kMaxCountDigits)
    return false;
  value = 0;
  for (std::size_t i = at; i < blank; ++i) {
    // Digits only: a sign is refused, so a number read here is never negative.
    if (text[i] < '0' || text[i] > '9')
      return false;
    value = value * 10 + (text[i] - '0');
  }
  at = blank + 1;
  return true;
}

bool ParseJournal(const std::string &text, std::vector<TJournalStep> &steps) {
  const std::string head = kHeadLine;
  const std::string end = kEndLine;
  // The closing line shows that the journal was written to its end. The length check keeps the
  // head and end lines from overlapping.
  if (text.compare(0, head.size(), head) != 0 || text.size() < head.size() + end.size() ||
      text.compare(text.size() - end.size(), end.size(), end) != 0)
    return false;
  std::size_t at = head.size();
  const std::size_t stop = text.size() - end.size();
  while (at < stop) {
    TJournalStep step;
    step.Kind = text[at];
    if ((step.Kind != 'E' && step.Kind != 'D' && step.Kind != 'A') || text.compare(at + 1, 1, " "))
      return false;
    at += 2;
    std::string *table = nullptr;
    bool read = false;
    // "E 12 5:T.DBF4:CODE1:A1:B" reads as record 12 of T.DBF, field CODE, old value A, new value
    // B.
    if (step.Kind == 'E') {
      table = &step.Edit.Table;
      read = ReadJournalNumber(text, at, step.Edit.RecNo) && ReadCounted(text, at, *table) &&
             ReadCounted(text, at, step.Edit.Field) && ReadCounted(text, at, step.Edit.OldValue) &&
             ReadCounted(text, at, step.Edit.NewValue);
    } else if (step.Kind == 'D') {
      table = &step.Rows.Table;
      long recNo = 0;
      read = ReadJournalNumber(text, at, recNo) && ReadCounted(text, at, *table);
      step.Rows.Deleted.push_back(recNo);
    } else {
      table = &step.Rows.Table;
      read = ReadJournalNumber(text, at, step.Rows.AppendedAfter) &&
             ReadCounted(text, at, *table) && ReadCounted(text, at, step.Rows.Bbq) &&
             ReadCounted(text, at, step.Rows.UnitId) && ReadCounted(text, at, step.Rows.Btype);
    }
    // The line's own end must come before the END line, so a counted text that runs into END is
    // refused.
    if (!read || at >= stop || text[at] != '\n')
      return false;
    // Only the task's own tables: a journal that came from elsewhere may
    // not open a table outside the folder.
    if (!common::IsContainedPath(*table))
      return false;
    ++at;
    steps.push_back(std::move(step));
  }
  return true;
}

// Puts back the journal's values where the new ones stand, and its
// records, from the last line to the first.
void RollBackEdits(const std::string &folder, const std::vector<TJournalStep> &steps) {
  // Declared before the tables, so it is destroyed after the datasets that use it.
  xbase::Code4 engine;
  std::map<std::string, std::unique_ptr<TRpDataset>> tables;
  // Backwards, so that when two steps touch the same record the older value is put back last.
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    const std::string path = folder + (step->Kind == 'E' ? step->Edit.Table : step->Rows.Table);
    // Each table is opened once and shared by the steps that name it.
    std::unique_ptr<TRpDataset> &table = tables[path];
    if (!table) {
      table = std::make_unique<TRpDataset>(engine);
      table->OpenFile(path);
    }
    if (step->Kind != 'E') {
      RollBackJournalRows(*table, step->Rows);
      continue;
    }
    const TRecodeJournalEdit *edit = &step->Edit;
    // An edit is undone only where the field still holds the new value, trailing blanks aside.
    // Edits the writer never reached, or that an earlier rollback already undid, are skipped, so a
    // rollback can be run again.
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
  // Keeps the descriptor, and with it the lock, until the function is left, also by an exception.
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  // A running writer holds it; one that finished meanwhile removed it.
  struct stat held {
  }, named{};
  // The writer may have finished between the open and the lock. Then the descriptor refers to a
  // removed file, and comparing inode and device with the file now under that name shows it.
  if (!LockWhole(fd, false) || fstat(fd, &held) != 0 || stat(native.c_str(), &named) != 0 ||
      held.st_ino != named.st_ino || held.st_dev != named.st_dev)
    return false;
  std::string text;
  std::vector<TJournalStep> steps;
  // A journal that cannot be read or parsed stays in place, and no table has been touched yet.
  if (!rtl::ReadNativeFile(native, text) || !ParseJournal(text, steps))
    throw rtl::Exception(RecodeJournalDamagedText + folder + name);
  // The journal goes only after the tables are put back; stopped in between, the next run finds it
  // and repeats the rollback.
  RollBackEdits(folder, steps);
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
  // Getting the lock without waiting means no writer holds the file.
  if (LockWhole(fd, false))
    unlink(native.c_str());
  close(fd);
}

} // namespace recode_journal_detail

using namespace recode_journal_detail;

void RollBackJournalRows(TRpDataset &table, const TRecodeJournalRows &rows) {
  // The count alone cannot tell whose records were appended later, so a record must also carry the
  // journal's key before it is deleted.
  const auto holdsKey = [&] {
    return rtl::Trim(table.GetFieldText(BbqField)) == rtl::Trim(rows.Bbq) &&
           rtl::Trim(table.GetFieldText(UnitIdField)) == rtl::Trim(rows.UnitId) &&
           rtl::Trim(table.GetFieldText(BtypeField)) == rtl::Trim(rows.Btype);
  };
  if (rows.AppendedAfter >= 0)
    for (long r = table.RecordCount(); r > rows.AppendedAfter; --r) {
      table.GotoBookmark(r);
      if (!table.Handle()->Deleted() && holdsKey())
        RewriteCurrentRecord(table, [&] { table.DeleteRecord(); });
    }
  for (auto r = rows.Deleted.rbegin(); r != rows.Deleted.rend(); ++r) {
    // Record numbers outside the table are skipped, and records not marked deleted are left alone.
    if (*r < 1 || *r > table.RecordCount())
      continue;
    table.GotoBookmark(*r);
    if (table.Handle()->Deleted())
      RewriteCurrentRecord(
          table, [&] { xbase::CheckEngineResult(table.Engine(), table.Handle()->Recall()); });
  }
}

TRecodeJournal::TRecodeJournal(const std::string &folder,
                               const std::vector<TRecodeJournalEdit> &edits,
                               const std::vector<TRecodeJournalRows> &rows) {
  const std::string base = common::IncludeTrailingBackslash(folder);
  std::string text = kHeadLine;
  // Notes the table's full path once for Finish to sync, and returns the path relative to the
  // folder, which is what the journal stores and a rollback opens.
  const auto inFolder = [&](const std::string &path) {
    if (std::find(tables_.begin(), tables_.end(), path) == tables_.end())
      tables_.push_back(path);
    const std::string table =
        path.compare(0, base.size(), base) == 0 ? path.substr(base.size()) : path;
    // A rollback opens only tables below the folder; one elsewhere could
    // never be put back, so the change does not begin.
    if (!common::IsContainedPath(table))
      throw rtl::Exception(kWriteFailedText + path);
    return Counted(table);
  };
  for (const TRecodeJournalEdit &edit : edits)
    text += "E " + std::to_string(edit.RecNo) + " " + inFolder(edit.Table) + Counted(edit.Field) +
            Counted(edit.OldValue) + Counted(edit.NewValue) + "\n";
  for (const TRecodeJournalRows &entry : rows) {
    const std::string table = inFolder(entry.Table);
    // The D lines come before the A line. As a rollback reads backwards, it deletes the appended
    // records first and then recalls the deleted ones.
    for (const long recNo : entry.Deleted)
      text += "D " + std::to_string(recNo) + " " + table + "\n";
    if (entry.AppendedAfter >= 0)
      text += "A " + std::to_string(entry.AppendedAfter) + " " + table + Counted(entry.Bbq) +
              Counted(entry.UnitId) + Counted(entry.Btype) + "\n";
  }
  text += kEndLine;
  const std::string name = std::string(RecodeJournalPrefix) + std::to_string(getpid()) + "-" +
                           std::to_string(++journalSequence);
  // The text is written under the temporary name and renamed when complete, so a file with the
  // final extension is never half written.
  native_ = fs::ToNative(base + name + kJournalExt);
  const std::string temp = fs::ToNative(base + name + kTempExt);
  xbase::io::ChangePoint();
  fd_ = open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // Locked before the rename. The lock stays with the open file, so the journal is already held
  // when it appears under its final name.
  bool ok = fd_ >= 0 && LockWhole(fd_, true);
  std::size_t written = 0;
  // write may take only part of the text or be interrupted by a signal; a result of zero counts as
  // failure.
  while (ok && written < text.size()) {
    const ssize_t n = write(fd_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    ok = n > 0;
    if (ok)
      written += static_cast<std::size_t>(n);
  }
  // The contents must reach the disk before the rename, or a crash could leave the final name on
  // an incomplete file.
  ok = ok && fsync(fd_) == 0;
  if (ok) {
    xbase::io::ChangePoint();
    ok = rename(temp.c_str(), native_.c_str()) == 0;
  }
  // The destructor does not run when the constructor throws, so the file is removed and the
  // descriptor closed here. The exception tells the caller not to begin the change.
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
  // Without a successful Finish the journal stays on disk while its lock is freed, so the next
  // RollBackUnitRecodes undoes the change.
  if (fd_ >= 0)
    close(fd_);
}

void TRecodeJournal::Finish() {
  // A second call does nothing. If a table cannot be synced, the journal stays, still locked until
  // this object is destroyed.
  if (fd_ < 0)
    return;
  // The values must be on disk before the journal that could undo them
  // is not.
  for (const std::string &table : tables_)
    if (!xbase::Data4::SyncFiles(table))
      return;
  xbase::io::ChangePoint();
  // Removed while still locked: closing first would let a rollback take the journal and undo a
  // finished change.
  unlink(native_.c_str());
  close(fd_);
  fd_ = -1;
}

int RollBackUnitRecodes(const std::string &folder) {
  const std::string base = common::IncludeTrailingBackslash(folder);
  const auto entries = fs::ListDir(base, std::string(RecodeJournalPrefix) + "*");
  // A folder that cannot be listed counts as having no journals.
  if (!entries)
    return 0;
  int rolledBack = 0;
  for (const fs::DirEntry &entry : *entries) {
    if (entry.isDirectory)
      continue;
    // Temporary files are dropped without being counted. A damaged journal throws out of this
    // loop, leaving the entries after it for a later call.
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
  // Only the last name of the path counts. The prefix compares without regard to case and the
  // extension is not looked at, so temporary journals match too.
  const std::string &name = names.back();
  return name.size() >= prefix.size() &&
         gbk::SameText(std::string_view(name).substr(0, prefix.size()), prefix);
}

} // namespace taskmodel
