// Replacing a table's files together: pack, zap and reindex build the new
// table, memo file and index beside the old ones ("<file>.new") and put them
// in place only when all are complete, so a program stopped at any point
// leaves the old files or the new ones, whole.
//
// Protocol: the writer holds the table's file lock (or the table is open
// exclusively, or for an index repair the table's repair locks and the
// index's write lock), writes and syncs every "<file>.new", then commits by
// writing the journal "<table>.swap" atomically (written as
// "<table>.swap.tmp", synced and renamed):
// one line "<kind> <name>" per file, kind T table, M memo, I compound
// index, names bare and in the table's folder. Then each new file's bytes
// are copied over the old file in place (other openers keep valid handles;
// an index is copied under its write lock so readers never see it half
// written), the journal is removed and last the new files.
//
// Readers beside the copy: an index's changing mark is set before its body
// is copied (see MarkIndexChanging). When the journal names the table, the finisher
// holds kCopyLockByte of the table exclusively while it copies, makes the
// table header's rewrite generation (data4.h) odd in the table and in its
// new file before the first byte is copied, copies the table's fixed header
// last and then writes the next even generation. An opener that reads the
// generation before and after a read and finds it changed or odd knows the
// read may mix the old files with the new (data4.h).
//
// Invariants: a journal exists only when every file it names has its
// complete "<file>.new" beside it, so finishing is always possible and may
// be repeated; "<file>.new" files without a journal belong to a swap that
// never committed and are dropped. The next opener of the table finishes a
// journal it finds (Finish) before it reads anything, and an open table
// before it writes, under the table's repair locks (data4.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xbase {

struct TSwapTarget {
  char kind = 'T'; // T table, M memo, I compound index
  std::string native;
};

class TFileSwap {
public:
  static std::string NewPath(const std::string &native) { return native + ".new"; }
  static std::string JournalPath(const std::string &table) { return table + ".swap"; }
  static std::string JournalTempPath(const std::string &table) { return table + ".swap.tmp"; }
  static bool Pending(const std::string &table);
  // The same look by the journal's name (JournalName) in the table's folder
  // held open (OpenFolder: -1 when it cannot be), without a walk along the
  // whole path each time.
  static int OpenFolder(const std::string &table);
  static std::string JournalName(const std::string &table);
  static bool PendingIn(int folder, const std::string &journalName);

  // Syncs a finished "<file>.new" to disk; 0 or e4write.
  static int SyncNew(const std::string &native, std::string &error);
  // Writes the journal: from here on the swap completes even if the program
  // stops. Every target lies in the table's folder. 0 or an error code.
  static int Commit(const std::string &table, const std::vector<TSwapTarget> &targets,
                    std::string &error);
  // Puts the new files of a committed swap in place and removes the journal
  // and the new files; 0 or an error code (the journal then stays).
  // tableReplaced (when given) is set when the journal names the table or
  // its memo file, not only the index.
  static int Finish(const std::string &table, std::string &error, bool *tableReplaced = nullptr);
  // Puts one finished "<file>.new" in place: renamed when no old file
  // exists, else committed and finished as above. 0 or an error code.
  static int Replace(const std::string &table, const TSwapTarget &target, std::string &error);
  // Drops the new files of a swap that did not commit.
  static void Discard(const std::vector<TSwapTarget> &targets);
  // Copies the file from over the open file dst in place, its first
  // headLast bytes last, cuts dst to its length and syncs it; the caller
  // holds what locks dst needs.
  static bool CopyInto(const std::string &from, int dst, int64_t headLast);
  // The bytes of an index's file header (its changing mark among them).
  static constexpr int64_t kIndexHeadBytes = 512;
  static constexpr int64_t kIndexChangingAt = 16;
  // Sets the changing mark of the index open as fd, before a new file is
  // copied over it: an opener that finds the copy stopped half-way sees a
  // dead writer's mark and repairs (finishing the copy) rather than reading
  // nodes of both files. The copy's header, written last, clears it.
  static bool MarkIndexChanging(int fd);
  // The table's fixed header, copied last, and where in it the rewrite
  // generation lies (a 4-byte little-endian number, see data4.h).
  static constexpr int64_t kTableHeadBytes = 32;
  static constexpr int64_t kTableRewriteAt = 24;
  // Held exclusively by whoever copies a table's files in; a reader that
  // finds the generation odd waits for it shared.
  static constexpr int64_t kCopyLockByte = 0x3FFFFFFE;
  // Reads the generation of an open table file; false when it cannot.
  static bool ReadRewriteGeneration(int fd, uint32_t &generation);
};

} // namespace xbase
