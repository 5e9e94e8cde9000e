// One open xBase table: the .dbf file in the FoxPro family layout, its .fpt
// memo file, the current record buffer, the deleted mark, null flags and the
// locks shared with other processes.
//
// File layout written: a 32-byte header (version 0x30, date, record count,
// header and record length, table flags), one 32-byte descriptor per field
// plus the hidden system field "_NullFlags", the terminator 0x0D and the
// 263-byte backlink area, so the header is 328 + 32 * fields bytes. Records
// follow, each a deleted-mark byte (' ' or '*') and the fields in order, the
// null-flag bytes last; an end-of-file byte 0x1A follows the last record.
// Character fields wider than 255 keep the high byte of their width in the
// decimals byte. Older FoxPro and dBASE III tables (no backlink, memo block
// numbers as text) are read as well; with Code4::Compatibility 26 they are
// what Create writes (version 0x03, or 0xF5 with memos; header 33 + 32 *
// fields bytes). Numbers are little-endian.
//
// Table header (32 bytes at offset 0):
//   offset | size | meaning
//        0 |    1 | version: 0x30 (0x31, 0x32) FoxPro 3 with backlink and
//                   field flags; 0x03 without memo, 0xF5 FoxPro 2 memo,
//                   0x83/0x8B dBASE memo, 0x02/0xFB FoxBASE
//        1 |    3 | date of the last change: year % 100, month, day
//        4 |    4 | record count
//        8 |    2 | header length: where the first record starts
//       10 |    2 | record length, the deleted mark included
//       12 |    4 | reserved, zeros
//       16 |    1 | open for writing: 1 from before the first change an
//                   opener makes until a clean close synced every file
//                   (our own use of a reserved byte, see Power cuts)
//       17 |    3 | reserved, zeros
//       20 |    4 | change counter: bumped by every record write of an
//                   indexed table (our own use of reserved bytes, which
//                   other readers skip; see Index4)
//       24 |    4 | rewrite generation: odd while a pack, zap or restore
//                   copies the table's files in, then the next even
//                   number (our own use of reserved bytes; swap_file.h)
//       28 |    1 | table flags: 0x01 production index (.cdx), 0x02 memo
//       29 |    3 | code page mark and reserved, zeros
//
// Field descriptor (32 bytes each, from offset 32, in record order):
//   offset | size | meaning
//        0 |   11 | name, upper case, NUL padded
//       11 |    1 | type
//       12 |    4 | offset of the field in the record
//       16 |    1 | width (its low byte for C and Z)
//       17 |    1 | decimals; for C and Z the high byte of the width
//       18 |    1 | field flags (FoxPro 3 only): 0x01 system, 0x02 null
//                   allowed, 0x04 binary (no code-page translation)
//       19 |   13 | reserved, zeros
// The descriptors end with the byte 0x0D; a FoxPro 3 table then has the
// 263-byte backlink area (zeros: the table belongs to no database).
//
// Null flags: the last descriptor is the system field "_NullFlags" (type
// '0', flags 0x05, width one byte per eight nullable fields, at least 1),
// last in the record. Bit n % 8 of its byte n / 8 is set while the n-th
// field that allows nulls (in record order) is null.
//
// Invariants between calls: recNo is the current record (0 before the first
// positioning, recCount + 1 at end of file); record_ holds that record as
// read from disk plus the caller's unwritten changes (changed_); pending
// memo values live in memoPending_ until the record is written. A changed
// record is written before the table moves, flushes or closes. In shared
// mode the record count is re-read from the header whenever it matters, so
// records that other processes appended become visible. A table opened
// read-only reads the records ahead in blocks while it steps (ahead_):
// it never writes, so what it shows is as current as the step that read
// the block, as for any reader without a lock; a move a little forward
// (within the block, or over a few pages) counts as steps; a jump or a
// refresh reads the record from disk.
//
// Locks: fcntl open-file-description locks in the usual xBase lock region
// below 0x7FFFFFFE (record n at 0x7FFFFFFE - n, the append byte at
// 0x7FFFFFFE, the whole region from 0x40000000 for a file lock); the byte
// 0x7FFFFFFF is held shared by every shared opener and exclusively by an
// exclusive one. Finishing a journal and repairing the index hold the
// rewrite byte 0x3FFFFFFF and 0x40000000 shared (data4_detail.h): one
// finisher at a time, no file lock meanwhile, record locks unhindered. Locks
// are tried Code4::LockAttempts times, Code4::LockDelay hundredths of a
// second apart.
//
// Crashes: a record write reaches the table between the index hooks'
// ChangeStarting and ChangeEnded, with the record's (or the append) lock
// held until the index is done, so the index can mark and recover every
// change (index4.h); when the index cannot take the change the table takes
// it back (the append's count, the update's old record) before the index
// is unlocked. A new memo value goes to new blocks (memo_file.h). Pack and
// zap write the new table, memo file and index beside the old ones and
// swap them in together (swap_file.h). Open first finishes a swap that a
// stopped program committed, and so does an opener that finds one when it
// takes a lock or writes (FinishLeftRewrite): nobody writes while a journal
// is left, so finishing it never copies old files over a later write. A
// record change read from the old files is then refused. Open removes the
// new files and the journal's temporary file of a rewrite that stopped
// before its commit.
//
// Readers beside a rewrite: a shared opener maps the table's first page
// and reads the rewrite generation from it (no system call). Every read
// the caller makes (go, skip, top, bottom, seek, a tag walk's step) runs
// in Stable: the generation is read before and after it; when it changed
// or is odd the read is made again on the new files, after waiting for the
// copy (kCopyLockByte) or, when its finisher stopped, finishing it (or,
// read-only, refusing). The generation is read while the copy lock is
// held shared: odd then means a stopped finisher, not the next rewrite
// already under way. Catching up keeps the record in hand (a step goes on
// from its key in the new files, never from its number, which a pack gave
// to another record), and a read made again first drops what the failed
// one cached. A memo read for a record of older files is
// refused. So what a reader is told comes from the old files or the new,
// never from both, and never a record of one with the index of the other.
//
// Power cuts: a cut keeps any subset of the writes since the last sync and
// may tear a write at a sector. Before its first change an opener sets the
// header's open-for-writing mark and syncs it, and holds kWriterByte shared
// while its mark stands; a clean close by the last such writer syncs the
// memo file, the index and the table, then clears the mark. So does a
// writer that stops writing while the table stays open, which is when a
// clerk's cut mostly comes: at the end of a hold (the batch's commit has
// synced the table already), and on its first move after WriterQuietMs
// without a change while it holds no lock and nothing unwritten (reading
// the clock is the only cost a move pays). Its next change marks the table
// again: one sync when a table starts being written, a few when it stops,
// never one per record. A run that holds the table for stretch after
// stretch keeps its mark between them (KeepWritingMark): each stretch's end
// syncs the table once (the commit) and the index once, and the mark goes
// at the run's last end. An opener for
// writing that finds the mark with no live writer and no other opener (it
// gets kWriterByte exclusively; nobody else holds the share byte, as after
// a cut) treats the table as possibly torn: it cuts a record count
// that runs past the file and trailing records whose deleted mark is
// neither blank nor '*' (an append whose page never reached the disk),
// checks every record's number, date, logical and memo-block bytes by type,
// rebuilds the index from the values and reports each finding in
// Code4::Recovered. A torn character field cannot be told from a written
// one without a record journal; it is not looked for. A batch commit syncs
// the memo file and the table before the index says it agrees with them.
//
// Life cycle: Open or Create gives a table in the engine's open list; Close
// writes what is pending, releases the locks and the files. A table that
// failed to open owns no file and writes nothing.
//
// Held writes: while this opener holds the table whole (LockAll), record
// images, the record count and the change counter are kept in memory and
// written in runs of adjacent records when the lock ends, on Flush, before
// a rewrite, an index rebuild or a kept copy, or once they pass a size;
// reads of the table look at them first. The index stays marked until
// they are on disk, so a stop before that leaves an index the next opener
// rebuilds from what reached the table, and the count never passes the
// records written (records first, the header last).
//
// Kept copies: work that must change a table all or nothing (a package
// load) arms a copy while it holds the table whole (KeepCopy); the files
// are copied just before this opener's first change (BeginChange, pack and
// zap), so a table the work never changes costs nothing. When the work
// fails they are put back in place through a swap journal as pack does
// (RestoreCopy), so the files are again what the copy saw and other
// openers' handles stay valid. The copies live in a folder the caller owns
// and go when the work ends (DropCopy, Close).
//
// Sources: data4.cpp (open, close, record writes, pack and zap), and by
// concern data4_header.cpp, data4_navigation.cpp, data4_locks.cpp,
// data4_fields.cpp, data4_memo.cpp, data4_keep.cpp (kept copies) and
// data4_durability.cpp (power cuts)
// (helpers they share: data4_detail.h).
#pragma once

#include "platform/rtl/byte_order.h"
#include "platform/xbase/code4.h"
#include "platform/xbase/listed_state.h"
#include "platform/xbase/swap_file.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace xbase {

class TMemoFile;
class Index4;
class Data4;

// Table header and field descriptor offsets (see the table above).
inline constexpr int kDbfHdrVersion = 0;
inline constexpr int kDbfHdrDate = 1;
inline constexpr int kDbfHdrCount = 4;
inline constexpr int kDbfHdrHeaderLen = 8;
inline constexpr int kDbfHdrRecordLen = 10;
inline constexpr int kDbfHdrWriting = 16;
inline constexpr int kDbfHdrChanges = 20;
inline constexpr int kDbfHdrRewrite = 24;
static_assert(kDbfHdrRewrite == TFileSwap::kTableRewriteAt);
inline constexpr int kDbfHdrFlags = 28;
inline constexpr int kDbfHdrSize = 32;
inline constexpr int kDbfFldName = 0;
inline constexpr int kDbfFldNameSize = 11;
inline constexpr int kDbfFldType = 11;
inline constexpr int kDbfFldOffset = 12;
inline constexpr int kDbfFldWidth = 16;
inline constexpr int kDbfFldDecimals = 17;
inline constexpr int kDbfFldFlags = 18;
inline constexpr int kDbfFldSize = 32;
inline constexpr int kDbfBacklinkSize = 263;
inline constexpr unsigned char kDbfFieldsEnd = 0x0D;
inline constexpr unsigned char kDbfEofMark = 0x1A;
// Table flags.
inline constexpr unsigned char kDbfHasIndex = 0x01;
inline constexpr unsigned char kDbfHasMemo = 0x02;
// Field flags.
inline constexpr unsigned char kDbfFldSystem = 0x01;
inline constexpr unsigned char kDbfFldNullable = 0x02;
inline constexpr unsigned char kDbfFldBinary = 0x04;

// A field of a table definition, as given to Create.
struct FieldDef {
  std::string name;
  char type = 'C';
  int len = 0;
  int dec = 0;
  int nulls = r4null; // r4null: null values allowed; 0: not allowed
};

// A field of an open table.
class Field4 {
public:
  std::string name;
  char type = 'C';
  int len = 0;
  int dec = 0;
  int offset = 0;   // in the record, the deleted mark at 0
  int nullBit = -1; // bit in the null flags, -1 when not nullable
  int memoSlot = -1;
  bool memoAsText = false; // FoxPro 2 tables keep memo block numbers as text
  Data4 *data = nullptr;

  bool IsMemo() const { return type == 'M' || type == 'G' || type == 'X'; }
  bool Nullable() const { return nullBit >= 0; }
};

// Fields side by side in a record (see Data4::AssignRun), checked once:
// where their bytes lie and the null flags they own.
struct FieldRun4 {
  const Data4 *data = nullptr;
  size_t start = 0, length = 0;
  // Record offset of a null flags byte, and the run's bits in it.
  std::vector<std::pair<size_t, unsigned char>> nullMasks;
  // By field: its null flag's byte and bit (bit 0: the field has none).
  std::vector<std::pair<size_t, unsigned char>> fieldNulls;
};

// Kept up to date by the table: the compound index registers one of these
// to see every record written, and packs and zaps.
class IIndexHook {
public:
  virtual ~IIndexHook() = default;
  // Around every record write: ChangeStarting before any byte of it reaches
  // the table (non-zero: the write does not happen), ChangeEnded after it
  // was written or refused.
  virtual int ChangeStarting(Data4 &) { return 0; }
  virtual void ChangeEnded(Data4 &) {}
  // After RecordWritten, before ChangeEnded: the change is made lasting
  // (a shared index writes it); non-zero and the table takes it back.
  virtual int ChangeWritten(Data4 &) { return 0; }
  // Before a record is written (appended when recNo is past the end, old
  // then empty): 0 lets it through, r4unique refuses it, e4unique fails it.
  virtual int CheckWrite(Data4 &data, long recNo, std::string_view oldRecord,
                         std::string_view newRecord) = 0;
  // After the record is on disk; non-zero (the engine's error set) and the
  // table takes the record back.
  virtual int RecordWritten(Data4 &data, long recNo, std::string_view oldRecord,
                            std::string_view newRecord) = 0;
  // Pack and zap: builds the index of the rewritten table (count records in
  // the file newTable) as "<file>.new" and names its file in files; the
  // table swaps it in with its own files, then calls TablePacked or
  // TableZapped.
  virtual int BuildBeside(Data4 &, const std::string &, long, std::vector<TSwapTarget> &) {
    return 0;
  }
  virtual void TablePacked(Data4 &data) = 0;
  virtual void TableZapped(Data4 &data) = 0;
};

// Record images held in memory by number (Data4's held writes), each
// record's bytes one after another in one buffer. Most come in rising
// numbers (a walk, appends), which go at the end without a search.
class THeldRecords {
public:
  bool empty() const { return places_.empty(); }
  size_t size() const { return places_.size(); }
  // The held image of a record; null when none.
  const char *Find(long recNo) const;
  // Holds the image (replacing one held); returns the bytes newly held.
  size_t Put(long recNo, std::string_view bytes);
  // Room for `more` bytes beside those held: `whole` bytes at once, or
  // its first 128 KB while it holds less: growing it step by step copies
  // what it holds and touches fresh pages each time.
  void Reserve(size_t more, size_t whole);
  // Drops the record's image; returns the bytes it held.
  size_t Erase(long recNo);
  void Clear();
  // Calls each(recNo, bytes) in rising numbers.
  template <class Each> void ForEach(Each each) const {
    for (const TPlace &place : places_)
      each(place.RecNo, std::string_view(bytes_.data() + place.At, place.Size));
  }

private:
  struct TPlace {
    long RecNo;
    size_t At, Size;
  };
  std::vector<TPlace>::const_iterator Lower(long recNo) const;
  std::vector<TPlace> places_;
  std::string bytes_;
};

class Data4 {
public:
  ~Data4();
  Data4(const Data4 &) = delete;
  Data4 &operator=(const Data4 &) = delete;

  // Opens an existing table; nullptr with the engine's error set on failure.
  // Paths are the system's file names (GBK, backslashes allowed); the
  // engine maps them with rtl::NativeFileName, as every file routine does.
  static std::unique_ptr<Data4> Open(Code4 &code, const std::string &path);
  // Creates a table (and its memo file when a field needs one) and opens it.
  // The table's header says whether it has a production index, so a stale
  // index file left beside the new table is not opened with it.
  static std::unique_ptr<Data4> Create(Code4 &code, const std::string &path,
                                       const std::vector<FieldDef> &fields);

  int Close();
  int Flush();

  Code4 &Engine() const { return *code_; }
  const std::string &FileName() const { return path_; }         // as given
  const std::string &NativeFileName() const { return native_; } // as opened
  const std::string &MemoFileName() const { return memoPath_; } // as opened
  bool IsExclusive() const { return exclusive_; }
  // A number no other table opened in this process had: what was found in
  // this table (its fields, which stay while it is open) can be kept by
  // it, even where a later table takes the same address.
  uint64_t Serial() const { return serial_; }

  // Structure.
  int NumFields() const { return int(fields_.size()); }
  Field4 *FieldJ(int j);                        // 1-based
  Field4 *Field(std::string_view name);         // case-insensitive
  int FieldNumber(std::string_view name) const; // 1-based, 0 when absent
  int RecWidth() const { return recordLen_; }
  int HeaderLength() const { return headerLen_; }
  bool HasMemo() const { return memo_ != nullptr; }
  // The header's flag: the table has a production (structural) index.
  bool HasProductionIndex() const { return (tableFlags_ & kDbfHasIndex) != 0; }
  // The table's change counter, read from the header (see kDbfHdrChanges).
  uint32_t ChangeCounter();
  // Sets or clears that flag in the header (no-op when opened read-only).
  int SetProductionIndexFlag(bool on);

  // Position.
  long RecCount();
  // The count as this opener last read or wrote it, without a look at the
  // header: every record up to it exists (Go reads the header only past it).
  long KnownRecCount() const { return recCount_; }
  long RecNo() const { return recNo_; }
  // Step reads of a writable table: while on, records visited one after
  // another are read 64 KB at a time as a read-only table's are. For a
  // walk that holds the table whole, or that only gathers what the
  // records said when it passed (keys to order them by); this opener's
  // writes, the end of a hold and turning it off drop what was read ahead.
  void SetStepReads(bool on);
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  int Top();
  int Bottom();
  int Skip(long n);
  int Go(long recNo);
  // Go to a record whose image a listing read: the image is taken for the
  // record while the table is as the listing found it (no write of any
  // opener counted since, the same files, none of this opener's writes
  // held); else the record is read as Go reads it.
  int GoListed(long recNo, std::string_view image, const TListedState &listed);
  // To the end, past the last record. A seek that finds nothing passes
  // freshCount false: the end's number is then the count last seen, with
  // no look at the header.
  int GoEof(bool freshCount = true);

  // Record buffer.
  const std::string &Record() const { return record_; }
  bool Changed() const { return changed_; }
  bool Deleted() const { return !record_.empty() && record_[0] == '*'; }
  int Delete();
  int Recall();
  int Blank();
  // Blank, and every nullable field null (as AssignNull on each would
  // leave it), in one copy.
  int BlankNull();
  int AppendStart(bool useMemoEntries);
  int Append();
  bool Appending() const { return appending_; }
  // Writes the record buffer if it holds changes.
  int FlushRecord();
  // Re-reads the current record from disk, dropping unwritten changes.
  int Refresh();
  // The table's rewrite generation as the header holds it now.
  uint32_t RewriteGeneration() const;

  // Whole-table maintenance (exclusive open or file lock).
  int Pack();
  int Zap();
  // With the table held whole: writes what is pending; the table, memo and
  // index files are copied into the folder before the first change.
  int KeepCopy(const std::string &folder);
  // Still held: drops what this opener has not written and puts the kept
  // files back in place; the copies go. 0 or an error code.
  int RestoreCopy();
  void DropCopy();
  bool HasCopy() const { return !kept_.empty() || !keepFolder_.empty(); }
  // Syncs the memo file and the table to disk (a batch's commit); false
  // when a sync failed.
  bool SyncToDisk();
  // Syncs a closed table's files (table, memo, production index, as the
  // engine names them) to disk; false when one exists and cannot be synced.
  static bool SyncFiles(const std::string &path);
  // Writes the held writes (see above); 0 or an error code. On failure
  // they are dropped and the count is read again from the file.
  int WriteHeld();
  // The held writes are written once they pass this many bytes: a run
  // of this size costs one write call, and a buffer this small stays in
  // the cache and is filled again in place, where a larger one touches
  // fresh pages (a page fault each) for every stretch of bytes held.
  static inline size_t HeldWriteLimit = size_t(64) << 10;
  // Records (and the end mark) one write of held records takes at most.
  static constexpr size_t kHeldWriteParts = 1024;
  // The open-for-writing mark of a writer that made no change for this
  // long goes at its next move (see Power cuts above).
  static inline int WriterQuietMs = 3000;
  // While kept, the end of a hold syncs what it wrote but leaves the
  // open-for-writing mark for the next hold (see Power cuts above); the
  // end of the hold after it is kept no longer clears it as usual.
  void KeepWritingMark(bool keep) { keepMark_ = keep; }

  // Locks.
  int LockRecord(long recNo);
  int LockAll();
  int LockAppend();
  int Unlock();
  bool IsRecordLocked(long recNo) const;
  bool IsFileLocked() const { return fileLocked_; }

  // Index hooks (not owned).
  void AddIndexHook(IIndexHook *hook);
  void RemoveIndexHook(IIndexHook *hook);
  // The production index (opened with the table, owned by it), or null.
  Index4 *Index() const { return index_.get(); }
  void SetIndex(std::unique_ptr<Index4> index);

  // Field access on the current record (used by the f4 calls).
  bool IsNull(const Field4 &f) const;
  bool IsNullIn(std::string_view record, const Field4 &f) const; // a record image's flag
  int AssignNull(Field4 &f);
  int AssignBytes(Field4 &f, std::string_view bytes); // raw, blank padded
  int AssignText(Field4 &f, std::string_view text);   // converted by type
  // A number field (N, F) takes a number given by its digits: the sign, the
  // whole digits and at most the field's places, written right-aligned with
  // every place, straight into the record: the bytes AssignText stores for
  // that text ("-12.3" in N(8,2): "  -12.30"; asterisks when it is wider).
  int AssignDigits(Field4 &f, bool negative, std::string_view whole, std::string_view places);
  int AssignDouble(Field4 &f, double v);
  int AssignLong(Field4 &f, long v);
  int AssignDateTime(Field4 &f, std::string_view text); // "CCYYMMDDhh:mm:ss"
  std::string_view Raw(const Field4 &f) const;
  // Stores bytes over fields[0..count), fields of this table lying side by
  // side in the record in that order (no memo), as AssignBytes would store
  // each its part: one lock check and one copy for the run (a copy between
  // tables stored alike).
  int AssignRun(Field4 *const *fields, size_t count, std::string_view bytes);
  // The same with the run checked once (PrepareRun) for many records.
  int PrepareRun(const Field4 *const *fields, size_t count, FieldRun4 &run);
  int AssignRun(const FieldRun4 &run, std::string_view bytes);
  // Whether a field of the run holds a null value in the current record.
  bool AnyNull(const FieldRun4 &run) const;
  double AsDouble(const Field4 &f) const;
  long AsLong(const Field4 &f) const;
  bool AsTrue(const Field4 &f) const;
  std::string AsDateTime(const Field4 &f) const;
  int MemoAssign(Field4 &f, std::string_view bytes);
  std::string MemoStr(const Field4 &f);
  long MemoLen(const Field4 &f);

private:
  explicit Data4(Code4 &code);
  int Fail(int code, const std::string &text);
  bool ParseHeader(const std::string &head, int64_t fileSize);
  // image: the record's bytes as a listing read them, taken instead of a
  // read while the table is as it was then.
  int ReadRecord(long recNo, const char *image = nullptr);
  // Fills record_ with record recNo from disk, or from the block read ahead
  // when a read-only table steps.
  bool ReadRecordBytes(long recNo);
  // The deleted marks of records (rising numbers, none past the count),
  // read a stretch at a time: records near one another share one read.
  int ReadDeletedMarks(const std::vector<long> &recNos, std::vector<char> &deleted);
  // Hands each(k, image) the image of record recNos[k] (rising numbers,
  // none past the count; held writes first), read a stretch at a time.
  int ReadRecordRuns(const std::vector<long> &recNos,
                     const std::function<void(size_t, const char *)> &each);
  // Records first to first + count - 1 (none past the count, no held
  // write among them) as they lie in the file, into `into`.
  int ReadRecordStretch(long first, size_t count, char *into);
  int WriteRecord();
  // One record image to the table at recNo, or to the held writes while the
  // table is held whole; last: it is the last record (the end mark follows).
  int PutRecord(long recNo, const std::string &bytes, bool last);
  bool HoldsWrites() const { return fileLocked_ && !exclusive_; }
  void DropHeld();
  int WriteHeaderCount(long count);
  long ReadHeaderCount();
  int PrepareWrite(Field4 &f);
  // PrepareWrite, answered at once for a record being appended (it needs
  // no lock of its own).
  int WriteReady(Field4 &f) { return appending_ && fd_ >= 0 && !readOnly_ ? 0 : PrepareWrite(f); }
  int SetDeletedMark(char mark);
  void SetNullBit(const Field4 &f, bool on);
  int BlankFrom(const std::string &image);
  // Made once the field list is read: a blank record's bytes from 1 to the
  // fields' end, and the same with every nullable field's null bit set.
  void MakeBlankImages();
  int LockRange(int64_t start, int64_t len, bool write, bool once);
  // Whole-table work (pack, zap, reindex, repairs) holds the file lock; an
  // exclusive or file-locked table has it already. A journal left before
  // the lock was had is finished first. Nests. 0, r4locked or an error.
  int LockForRewrite();
  void UnlockAfterRewrite();
  // Another opener holds a lock in the table's lock region (read-only
  // openers, which cannot lock for writing, ask this instead).
  bool TableLockedElsewhere() const;
  int FinishSwap();
  // Removes the new files of a pack or zap that stopped before its commit.
  void DropUnfinishedRewrite();
  int BeginChange();
  void EndChange();
  // RecordWritten and ChangeWritten of every hook unless rc is already an
  // error; the first error.
  int RecordWrittenToHooks(int rc, long recNo, std::string_view oldRecord);
  // Bumps the table's change counter (only for an index to compare).
  int CountChange();
  // Finishes a rebuild journal that a stopped program left (see data4.cpp);
  // sets rewritten_ when the files were replaced. 0 or an error. A reader
  // catching up passes reread false: it keeps the record in hand and forgets
  // the replaced files itself. LockAll passes holdTaken: its file lock was
  // just had and is looked under once; later writes under it look no more.
  int FinishLeftRewrite(bool reread = true, bool holdTaken = false);
  // Whether a rewrite's journal lies beside the table, looked for in the
  // table's folder, which is held open from the first look.
  bool JournalPending();
  // Holds off other finishers and file locks, not record locks (see
  // data4_detail.h); nests. 0 or r4locked.
  int LockForRepair(bool once);
  void UnlockAfterRepair();
  int Rewrite(bool keepRecords);
  void UnlockRange(int64_t start, int64_t len);
  int BeforeNewLock();
  int StoreMemos();
  uint32_t MemoBlock(const Field4 &f) const;
  void SetMemoBlock(const Field4 &f, uint32_t block);
  int SkipOver(int dir); // moves past deleted records when the engine skips them

  Code4 *code_;
  uint64_t serial_ = 0;
  std::string path_, native_, memoPath_;
  unsigned char tableFlags_ = 0;
  int fd_ = -1;
  bool exclusive_ = false, readOnly_ = false;
  unsigned char version_ = 0x30;
  int headerLen_ = 0, recordLen_ = 0;
  long recCount_ = 0;
  std::vector<std::unique_ptr<Field4>> fields_;
  // Looked up by string_view, so that a name already in upper case costs no copy.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, int, NameHash, std::equal_to<>>
      fieldIndex_; // upper-case name: FieldJ number
  int nullOffset_ = -1, nullLen_ = 0;
  std::unique_ptr<TMemoFile> memo_;
  std::vector<std::optional<std::string>> memoPending_;
  std::string record_, diskRecord_;
  std::string blankImage_, nullImage_;
  long recNo_ = 0;
  bool eof_ = false, bof_ = false, changed_ = false, appending_ = false;
  std::set<long> lockedRecords_;
  bool fileLocked_ = false, appendLocked_ = false;
  int rewriteDepth_ = 0;
  bool rewriteLocked_ = false;
  int repairDepth_ = 0;
  bool repairLocked_ = false, rewritten_ = false;
  uint32_t changes_ = 0;
  bool changesHeld_ = false;  // changes_ is current while the table is held whole
  bool countCurrent_ = false; // recCount_ was just written or read under the change's locks
  // BeginChange is called for a rewrite of the current record (diskRecord_
  // becoming record_): an index may find that it leaves every entry.
  bool rewriteStarting_ = false;
  // Held writes: record images by number, and whether recCount_ and
  // changes_ are newer than the header.
  THeldRecords heldRecords_;
  size_t heldBytes_ = 0;
  bool heldCount_ = false, heldChanges_ = false;
  std::vector<IIndexHook *> hooks_;
  std::unique_ptr<Index4> index_;
  // Files of KeepCopy: each file of the table and its copy.
  struct TKeptFile {
    TSwapTarget target;
    std::string copy;
  };
  std::vector<TKeptFile> kept_;
  std::string keepFolder_; // armed by KeepCopy until the copy is taken
  // Takes the armed copy; 0 or an error code.
  int TakeKeptCopy();
  // Read-ahead of a read-only table (or of a writable one in step reads):
  // records aheadFirst_ and the aheadCount_ - 1 after it as one read found
  // them; lastRead_ tells whether the table moves step by step.
  static constexpr size_t kReadAheadBytes = 64 * 1024;
  std::string ahead_;
  long aheadFirst_ = 0, aheadCount_ = 0, lastRead_ = 0;
  uint32_t aheadChanges_ = 0; // the change counter before the block was read (step reads)
  bool wentBack_ = false;     // the last read was a step back
  bool stepReads_ = false;
  bool ReadAhead(long recNo);
  // A writable table's step reads with an index keep a few walks through
  // the table side by side (a unit's rows lying far apart): the block and
  // place of each walk but the one in hand, most recent first.
  struct TAheadWalk {
    std::string bytes;
    long first = 0, count = 0, lastRead = 0;
    uint32_t changes = 0;
    bool wentBack = false;
  };
  static constexpr size_t kAheadWalks = 3;
  std::array<TAheadWalk, kAheadWalks> otherWalks_;
  // Makes walk k of otherWalks_ the one in hand, the one in hand the most
  // recent of the others.
  void TakeWalk(size_t k);
  // Parks the walk in hand as the most recent other one and starts afresh.
  void ParkWalk();
  // Drops everything read ahead (this opener's writes, a refresh).
  void DropReadAhead() {
    aheadCount_ = 0;
    for (TAheadWalk &w : otherWalks_)
      w.count = w.lastRead = 0;
  }

  // Readers beside a rewrite (see above): the first page of the table
  // mapped (null when exclusive or when it cannot be mapped), the
  // generation this opener's state belongs to, and how deep Stable nests.
  const unsigned char *headMap_ = nullptr;
  // The table's folder (JournalPending) and the journal's name in it.
  int folderFd_ = -1;
  std::string journalName_;
  // Power cuts (see above): this opener's open-for-writing mark stands.
  bool writingMarked_ = false;
  bool keepMark_ = false;
  // Successful syncs of the table and memo (SyncToDisk): an end of a hold
  // whose index flush synced them need not again.
  uint64_t dataSyncs_ = 0;
  int64_t lastChangeMs_ = 0; // monotonic: this opener's latest change began
  int MarkWriting();
  // Syncs the memo, index and table (the first and last not when
  // dataSynced: nothing was written to them since their sync), then clears
  // the mark unless it is kept.
  void ClearWriting(const std::string &indexNative, bool dataSynced = false);
  // Clears this opener's mark when its writes are all on disk and it has
  // been quiet for WriterQuietMs (or at once: the end of a hold).
  void SettleWriting(bool atOnce, bool dataSynced = false);
  // At open, the header's mark with no live writer: the table is checked
  // and mended (count, torn records, index); what was found is reported.
  void RecoverAfterCut(std::string &head, int64_t size);
  void CheckTornRecords();
  // After the index opened: records checked, index rebuilt, every file
  // synced and the mark cleared.
  void FinishRecovery();
  std::string TornField(std::string_view record) const;
  uint32_t seenRewrite_ = 0;
  uint32_t recordRewrite_ = 0; // the generation record_ was read in
  int stableDepth_ = 0;
  // Where the table stands, with the record in hand as read: a move made
  // again starts from there, never from a record read anew by its number,
  // which a rewrite may have given to another record.
  struct TStanding {
    long recNo = 0;
    bool eof = false, bof = false;
    std::string record;
    uint32_t recordRewrite = 0;
  };
  // A record's bytes over a buffer of the same size, as most copies of a
  // table's records are, without the string's general assignment.
  static void CopyRecordBytes(std::string &to, const char *from, size_t size) {
    if (to.size() == size)
      std::memcpy(to.data(), from, size);
    else
      to.assign(from, size);
  }
  void KeepPlace(TStanding &place) const {
    place.recNo = recNo_;
    place.eof = eof_;
    place.bof = bof_;
    CopyRecordBytes(place.record, record_.data(), record_.size());
    place.recordRewrite = recordRewrite_;
  }
  void BackTo(const TStanding &place) {
    recNo_ = place.recNo;
    eof_ = place.eof;
    bof_ = place.bof;
    record_ = place.record;
    recordRewrite_ = place.recordRewrite;
    if (!readOnly_)
      diskRecord_ = record_;
  }
  TStanding stablePlace_; // where a read in Stable began
  void MapHead();
  // A little-endian word of the mapped header (headMap_ set; `at` a
  // multiple of 4).
  uint32_t MappedHeadWord(int at) const;
  // RewriteGeneration off the mapped header (headMap_ set): read twice
  // by every move, kept in line. The writer's pwrite reaches the same
  // page; the load must not be moved across the reads it brackets.
  uint32_t MappedRewriteGeneration() const {
    const uint32_t raw = __atomic_load_n(
        reinterpret_cast<const uint32_t *>(headMap_ + kDbfHdrRewrite), __ATOMIC_SEQ_CST);
    return rtl::GetLE32(reinterpret_cast<const unsigned char *>(&raw));
  }
  // A memo read for the current record would be of replaced files: the
  // error is set.
  bool MemoOfReplacedFiles();
  // The moves' own work, run in Stable.
  int GoRead(long recNo, const char *image = nullptr);
  int SkipRead(long n);
  int TopRead();
  int BottomRead();
  // Brings this opener to the files a rewrite put in place (waiting for a
  // running copy, finishing a stopped one); 0 or an error. reload: what
  // this opener cached is dropped even when the generation looks unchanged
  // (a read that saw it change is made again).
  int CatchUpRewrite(bool reload);
  // What this opener knew of files that a rewrite replaced goes; reread:
  // the current record is read again by its number.
  void ForgetReplacedFiles(bool reread);
  // Runs a read (restartable from the position before it) so that it sees
  // one generation of the files; see the opening comment.
  template <class Read> int Stable(const Read &read);

  friend class Code4;
  friend class Index4;
};

// Read for every cell of every record a walk reads: kept in line.
inline bool Data4::IsNull(const Field4 &f) const {
  return f.nullBit >= 0 && IsNullIn(record_, f);
}

inline bool Data4::IsNullIn(std::string_view record, const Field4 &f) const {
  if (f.nullBit < 0 || nullOffset_ < 0 || size_t(nullOffset_ + f.nullBit / 8) >= record.size())
    return false;
  auto byte = static_cast<unsigned char>(record[size_t(nullOffset_ + f.nullBit / 8)]);
  return (byte >> (f.nullBit % 8)) & 1;
}

inline std::string_view Data4::Raw(const Field4 &f) const {
  return std::string_view(record_.data() + f.offset, size_t(f.len));
}

template <class Read> int Data4::Stable(const Read &read) {
  if (writingMarked_ && stableDepth_ == 0)
    SettleWriting(false);
  if (stableDepth_ > 0 || headMap_ == nullptr)
    return read();
  for (bool again = false;; again = true) {
    const uint32_t seen = MappedRewriteGeneration();
    // Made again: the failed read may have cached positions and nodes of
    // the new files under a generation that looks like the one in hand.
    if (again || seen != seenRewrite_ || (seen & 1u) != 0)
      if (int rc = CatchUpRewrite(again); rc < 0)
        return rc;
    const uint32_t before = seenRewrite_;
    KeepPlace(stablePlace_);
    ++stableDepth_;
    const int rc = read();
    --stableDepth_;
    if (MappedRewriteGeneration() == before)
      return rc;
    // Read while files were copied in: made again on the new ones, from
    // where it began.
    BackTo(stablePlace_);
  }
}

} // namespace xbase
