// A table's production compound index: the "<table>.cdx" file opened with
// the table, its tags (key expression, FOR filter, unique mode, descending
// order), the selected tag with its scope, and navigation in tag order.
//
// Every tag holds exactly the records whose FOR filter is true, keyed by the
// key expression; unique tags hold the first record of each key only. The
// index sees every record the table writes through IIndexHook and changes
// the tags under the index file's write lock; in shared mode the change is
// on disk before the hook returns, so other openers see it at their next
// call. With the table opened exclusively or file-locked, changed nodes are
// written when the table flushes, unlocks or closes.
//
// Crashes: every change runs between ChangeStarting and ChangeEnded, which
// hold the index's write lock in shared mode and set the file's changing
// mark (cdx_file.h) before the table is written (a shared rewrite that
// leaves every tag's entries needs none: only the stored table state is
// new); the mark is cleared with
// the flush that ends the change, or the batch in file-locked and exclusive
// mode. A shared writer holds the index's write lock while its mark is set,
// a batch the table's file lock: every open handle reads the mark with the
// change counter whenever it takes the index's lock, and a mark it did not
// set, held by neither, is a dead writer's. The handle then repairs the
// index before it trusts or changes it (Repair): under the table's repair
// locks (data4.h) and the index's write lock, which together keep every
// table change out while record locks elsewhere stay, it rebuilds every
// tag from the table, builds the file beside and copies it in place under
// a journal (swap_file.h). A write never clears a mark it did not set: it
// repairs first. A failed index write drops what it cached and leaves the
// mark, so the index is repaired. An opener also repairs an index whose
// stored table state (cdx_file.h) differs from the table's. An index that
// cannot be repaired now (read-only media, locks) is refused with the
// reason while the table stays readable in record order; every use tries
// again. Reindex writes the new file beside the old one and swaps it in.
//
// The tag cursor remembers the last entry the table was moved to; when the
// index changed meanwhile it is found again from the current record's key
// and record number, so stepping survives writes by this and other tables.
//
// Life cycle: the table opens the index (OpenProductionIndex) and owns it;
// closing the table flushes and closes it. Errors become the engine's
// pending error (e4index), as the other engine calls do.
#pragma once

#include "platform/xbase/cdx_file.h"
#include "platform/xbase/data4.h"
#include "platform/xbase/expr4.h"
#include "platform/xbase/swap_file.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xbase {

inline constexpr int e4index = -310;
inline constexpr int e4tagName = -330;

// A tag as given to the creation of an index.
struct TagDef {
  std::string name;
  std::string expression;
  std::string filter; // empty: every record
  int unique = 0;     // 0, r4unique, e4unique or r4uniqueContinue
  bool descending = false;
};

class Index4;

// A distinct leading part of a tag's keys and the first record holding it.
struct TKeyPrefixFirst {
  std::string prefix;
  long recNo = 0;
};

// Entries of a tag with their records: entry i's key (keyLen bytes), record
// number and record image (recLen bytes), and what the images were read
// from (Data4::GoListed takes them while the table stays so).
struct TKeyedRecords {
  size_t keyLen = 0, recLen = 0;
  std::string keys;
  TRecordImages images;
  std::vector<long> recNos;
  TListedState listed;

  size_t size() const { return recNos.size(); }
  std::string_view Key(size_t i) const { return {keys.data() + i * keyLen, keyLen}; }
  std::string_view Image(size_t i) const { return {images.data() + i * recLen, recLen}; }
};

class Tag4 {
public:
  const std::string &Alias() const { return name_; }
  const std::string &Expression() const;
  const std::string &Filter() const;
  // Unique mode: 0, r4unique, e4unique or r4uniqueContinue.
  int Unique() const { return unique_; }
  void SetUnique(int mode) { unique_ = mode; }
  bool Descending() const;
  // C, N (8-byte numbers), D, L, or I: FoxPro's 4-byte keys of a tag on an
  // integer field alone.
  char KeyType() const { return keyType_; }
  // Why the tag cannot be used (its expression does not fit the table);
  // empty when it can. Selecting such a tag or writing records gives it.
  const std::string &Error() const { return error_; }
  int KeyLen() const { return keyLen_; }

  // The key and the filter test for a record image (a tag that cannot be
  // used keys every record with NUL bytes).
  std::string KeyOf(std::string_view record, long recNo) const;
  // KeyOf into a string kept by the caller.
  void KeyInto(std::string_view record, long recNo, std::string &key) const;
  bool Holds(std::string_view record, long recNo) const;
  // True when two images of one record are bound to have the same key and
  // the same place in or out of the tag.
  bool SameOn(std::string_view a, std::string_view b) const;
  // A search key from text: numbers and dates converted, characters cut to
  // the key length; partial tells whether it is shorter than the key.
  std::string SearchKey(std::string_view text, bool &partial) const;

  // Scope: keys outside [low, high] (compared on their lengths) are not
  // visited. Empty texts clear that end.
  void SetScope(std::string_view low, std::string_view high);
  void ClearScope();
  std::pair<std::string, std::string> Scope() const { return {low_, high_}; }

private:
  friend class Index4;
  Tag4() = default;
  TCdxTree &Tree();
  bool InScope(std::string_view key) const;

  Index4 *index_ = nullptr;
  std::string name_;
  uint32_t header_ = 0;
  std::string expression_, filterText_, error_;
  std::unique_ptr<Expr4> expr_, filter_;
  int unique_ = 0;
  char keyType_ = 'C';
  int keyLen_ = 0;
  bool descending_ = false;
  std::string low_, high_;
  // Cursor: the entry the table stands on, valid while the file version holds.
  TCdxPos pos_;
  uint64_t posVersion_ = 0;
  long posRec_ = 0;
};

class Index4 : public IIndexHook {
public:
  ~Index4() override;
  Index4(const Index4 &) = delete;
  Index4 &operator=(const Index4 &) = delete;

  // The production index path of a table: its name with ".cdx". Index
  // paths, like table paths, are the system's names; the index maps them.
  static std::string ProductionPath(const Data4 &data);
  // Opens an index file for the table; nullptr with the engine's error set.
  static std::unique_ptr<Index4> Open(Data4 &data, const std::string &path);
  // Creates (or replaces) the index file with these tags, built from the
  // table's records; nullptr with the engine's error set. Creating the
  // production index sets the table's has-index flag.
  static std::unique_ptr<Index4> Create(Data4 &data, const std::string &path,
                                        const std::vector<TagDef> &tags);

  Data4 &Table() const { return *data_; }
  const std::string &FileName() const { return path_; } // as given
  const std::vector<std::unique_ptr<Tag4>> &Tags();
  Tag4 *Tag(std::string_view name); // case-insensitive; nullptr when absent
  Tag4 *Selected() const { return selected_; }
  // Selects a tag (null: record order); a tag that cannot be used gives its
  // error and the selection stays.
  int Select(Tag4 *tag);
  // The definitions of the current tags (for rebuilding with another set).
  std::vector<TagDef> Definitions();

  // Rebuilds every tag from the table's records.
  int Reindex();
  // Writes changed nodes.
  int Flush();
  // Forgets the cached changes after a failed write (the mark stays on disk).
  void DropChanges();
  // The file was replaced beneath this opener: reads it and its tags anew.
  void Reload();
  // The table is held whole by this opener (its file lock) or no longer:
  // while it is, no other opener can change the index, so reads use the
  // cache without the index's lock once it was checked under it.
  void TableHeld(bool held) { file_.SetTableHeld(held); }
  // Checks the structure of the whole index file (TCdxFile::CheckStructure);
  // the engine's error when it finds damage.
  int Check();

  // Navigation in the selected tag's order (the table moves).
  int Top();
  int Bottom();
  int Skip(long n);
  int Seek(std::string_view key);
  int SeekDouble(double key);
  int SeekNext(std::string_view key);
  // Every distinct value of the first prefixLen key bytes of a tag, in key
  // order, with the lowest number of a record that holds it and is not
  // deleted (a value whose records are all deleted is left out). The table
  // does not move.
  int FirstRecordsByPrefix(Tag4 &tag, size_t prefixLen, std::vector<TKeyPrefixFirst> &out);
  // The tag's entries whose keys start with the text (cut or converted as
  // Seek does), in the tag's order and within its scope, leaving out
  // deleted records while the engine skips them; the records are read in
  // stretches, not one by one. The table does not move.
  int RecordsByPrefix(Tag4 &tag, std::string_view text, TKeyedRecords &out);
  // The same entries' keys and record numbers without their records
  // (images stay empty), deleted records among them: a walk going to the
  // records tells those itself.
  int RecordNumbersByPrefix(Tag4 &tag, std::string_view text, TKeyedRecords &out);
  // Their record numbers alone, in the same order: for a walk that reads
  // the records in another order and needs no key (nothing is kept for
  // them). The table does not move.
  int RecordOrderByPrefix(Tag4 &tag, std::string_view text, std::vector<long> &out);
  // The records of the numbers (any order, none past the count) as
  // RecordsByPrefix reads them, in that order and without keys, deleted
  // ones left out while the engine skips them: Data4::GoListed takes
  // their images while the table stays as read. The table does not move.
  int RecordsByNumbers(const std::vector<long> &recNos, TKeyedRecords &out);

  // IIndexHook
  int ChangeStarting(Data4 &data) override;
  void ChangeEnded(Data4 &data) override;
  int ChangeWritten(Data4 &data) override;
  int CheckWrite(Data4 &data, long recNo, std::string_view oldRecord,
                 std::string_view newRecord) override;
  int RecordWritten(Data4 &data, long recNo, std::string_view oldRecord,
                    std::string_view newRecord) override;
  int BuildBeside(Data4 &data, const std::string &newTable, long count,
                  std::vector<TSwapTarget> &files) override;
  void TablePacked(Data4 &data) override;
  void TableZapped(Data4 &data) override;

private:
  // Tags to build: the checked definitions with their parsed expressions.
  struct TBuildPlan {
    std::vector<TCdxFile::TBuildTag> tags;
    std::vector<std::unique_ptr<Expr4>> exprs, filters;
    std::vector<char> types;
  };

  explicit Index4(Data4 &data);
  int Fail(const std::string &text, int code = e4index);
  void Sync();
  void LoadTags();
  bool WriteNow() const;
  // No tag's entries differ between the two images of a record.
  bool KeepsEveryEntry(std::string_view oldRecord, std::string_view newRecord) const;
  std::unique_ptr<Tag4> MakeTag(const std::string &name, uint32_t header);
  int Rebuild(const std::vector<TagDef> &defs, const std::string &path);
  int Plan(const std::vector<TagDef> &defs, TBuildPlan &plan);
  // Keys of the count records of a table file laid out as this table.
  int Gather(TBuildPlan &plan, const std::vector<TagDef> &defs, const std::string &table,
             long count);
  // Writes the planned tags beside the index at path, swaps the new file in
  // and reopens it; on failure the old file stays.
  int Install(TBuildPlan &plan, const std::string &path);
  // At open: repairs the index when it is out of step with the table (the
  // mark of a writer that died, or a table state other than stored); an
  // index that cannot be repaired now is refused until it is. Always 0.
  int RecoverIfMarked();
  // Repairs an index that is out of step, under the table's repair locks
  // and the index's write lock; 0, or the engine's error.
  int Repair();
  int RebuildLocked();
  bool OutOfStep();
  TCdxFile::TTableState TableState();
  std::string StaleText() const;
  // Runs op (which takes its own lock scope); when it finds the index out of
  // step, repairs it and runs op once more.
  template <class Op> int Repaired(const Op &op);
  int FirstRecordsByName(const std::string &name, size_t prefixLen,
                         std::vector<TKeyPrefixFirst> &out);
  int RecordsByName(const std::string &name, std::string_view text, TKeyedRecords &out,
                    bool images = true, bool keys = true);
  // The images of out.recNos read into out (a stretch at a time), deleted
  // ones dropped while the engine skips them, and the state they were
  // read in; changes: the table's change count before anything was read.
  int ReadListedImages(TKeyedRecords &out, uint32_t changes);
  // Under a read scope: the index read anew where it changed, and the tag
  // of that name in it (nullptr when gone).
  Tag4 *SyncedTag(const std::string &name);
  int GoEnd(int dir);
  // The moves' own work, run in the table's Stable (data4.h).
  int GoEndRead(int dir);
  int SkipRead(long n);
  int SeekRead(std::string_view text);
  int SeekNextRead(std::string_view text);
  int RetryLocked(const std::function<int()> &op);
  // Runs a move under the read scope, without the lock while the cache is
  // current; when an unlocked read finds it stale, `again` makes the whole
  // move once more with the lock held. The file's errors become the engine's.
  // A template, so that stepping copies no closure to the heap.
  template <class Move, class Again> int Navigate(const Move &move, const Again &again);
  // Moves the table to the entry at p (or past the end); honours scope and
  // deleted records by stepping in dir (+1 tag order, -1 backwards).
  int Land(Tag4 &tag, TCdxPos p, int dir);
  // Skip's move on a selected tag, and its steps from the entry p (exact:
  // p is the current record's own entry, else the entry after where it
  // would be).
  int SkipOnTag(Tag4 &tag, long n);
  int StepOnTag(Tag4 &tag, TCdxPos p, bool exact, int dir, long steps);
  TCdxPos Step(Tag4 &tag, TCdxPos p, int dir);
  TCdxPos Locate(Tag4 &tag, bool &exact);
  bool Acceptable(Tag4 &tag, TCdxPos p, int &rc);
  int SeekKey(Tag4 &tag, std::string_view key, size_t len);

  friend class Tag4;
  Data4 *data_;
  std::string path_;
  TCdxFile file_;
  std::vector<std::unique_ptr<Tag4>> tags_;
  Tag4 *selected_ = nullptr;
  uint64_t syncedVersion_ = 0;
  bool forceLocked_ = false;
  // refused_: found out of step and not repaired yet; repairing_: inside
  // Repair; repairTried_: a move runs again after a repair.
  bool refused_ = false, repairing_ = false, repairTried_ = false;
  std::string seekProbe_;       // SeekKey's, kept from seek to seek
  std::string oldKey_, newKey_; // RecordWritten's, kept from record to record
  // Where a step began, to begin again from (its image's room is kept).
  Data4::TStanding moveStart_;
};

// Opens "<table>.cdx" when the table's header says it has a production
// index and the file exists, and gives it to the table; false with the
// engine's error set when it exists but cannot be used. An index file beside
// a table whose flag is clear was not kept up to date by the programs that
// wrote the table, so it is left alone rather than trusted. Nothing is
// opened while the engine's AutoOpen is off.
bool OpenProductionIndex(Data4 &data);

} // namespace xbase
