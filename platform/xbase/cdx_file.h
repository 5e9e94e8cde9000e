// The compound index file (.cdx) in the FoxPro layout: 512-byte blocks; a
// 1024-byte header at offset 0 whose B-tree is the tag directory (tag names
// as keys, the offset of each tag's own 1024-byte header as the record
// number); per tag a header and a B-tree of compact nodes. Entries are
// ordered by key bytes (unsigned), then record number; a descending tag
// keeps this order on disk and is read backwards. Numbers are little-endian
// unless marked BE.
//
// File header and tag headers (1024 bytes; the file header's key length is
// 10 and its options 0xE0):
//   offset | size | meaning
//        0 |    4 | root node offset
//        4 |    4 | free list head: first freed block, 0 or -1 when none
//                   (file header only)
//        8 |    4 | change counter, BE (file header only; bumped by writers)
//       12 |    2 | key length, 1..240
//       14 |    1 | options: 1 unique, 8 FOR clause, 0x20 compact, 0x40
//                   compound, 0x80 the tag directory
//       15 |    1 | signature, 1
//       16 |    1 | changing mark, 0 or 1 (file header only; our own use of
//                   a reserved byte, see below)
//       17 |    1 | 'S' when bytes 18-25 hold the table's state (file
//                   header only; our own use, see below)
//       18 |    4 | the table's record count at the last consistent write
//       22 |    4 | the table's change counter then (data4.h)
//      502 |    2 | order: 0 ascending, 1 descending
//      504 |    2 | length of both expressions with their NULs
//      506 |    2 | length of the FOR expression with its NUL
//      510 |    2 | length of the key expression with its NUL
//      512 |  512 | key expression, NUL, FOR expression, NUL
//
// Node (512 bytes), common part:
//   offset | size | meaning
//        0 |    2 | attributes: 1 root, 2 leaf; FoxPro sets 4 as well on
//                   the leaves it writes (kept as read, no meaning here)
//        2 |    2 | entry count
//        4 |    4 | left sibling on the same level, -1 at the left end
//        8 |    4 | right sibling on the same level, -1 at the right end
// Interior node, from offset 12, per entry (key length + 8 bytes): the key,
// the record number BE and the child's offset BE; each entry names the
// greatest (key, record) of its child.
// Leaf node:
//   offset | size | meaning
//       12 |    2 | free bytes between the entries and the key bytes
//       14 |    4 | record-number mask
//       18 |    1 | duplicate-count mask
//       19 |    1 | trailing-count mask
//       20 |    1 | record-number bits
//       21 |    1 | duplicate-count bits
//       22 |    1 | trailing-count bits
//       23 |    1 | bytes per entry, 1..8
//       24 |  ... | entries: record number, duplicate count (bytes shared
//                   with the previous key), trailing count (pad bytes cut
//                   off: blanks, or NULs for binary keys), bit-packed low
//                   bits first; the rest of each key packed from the end of
//                   the node backwards
// A freed block holds the offset of the next freed block in its first word.
//
// Invariants between calls: nodes_ caches decoded nodes of the file as of
// the change counter counter_; a writer holds the exclusive lock byte,
// readers in shared mode the shared one, and whoever finds a counter other
// than its own drops every cached node and tree header; the same read takes
// the changing mark, and a mark this opener did not set is reported
// (ForeignMark) and keeps navigation from reading unlocked. Navigation may read
// without the lock while the counter is unchanged, since the cache then is
// a consistent picture; it takes the lock before any node comes from disk
// and starts over (TCdxRetry) if a writer came in between. A shared opener
// maps the file's first page (read-only, shared with the writers' pwrites)
// and reads the counter and the mark from it, so that a reader that seeks
// or steps again and again on an unchanged file pays no system call for
// them; the lock-free path trusts its cache until a writer's counter or
// mark says otherwise. Modified nodes stay
// in the cache (dirty) until Flush writes them with the headers and the new
// counter. Freed nodes are chained from the free list head.
//
// Changing mark: byte 16 of the file header, in the 486 bytes the format
// leaves reserved (FoxPro writes zeros there, Perl's XBase::Index reads
// bytes 0-15 and 502 on, python's readers never open the index), is 1 while a writer changes the
// index and the file may not agree with the table: it is set before the table is written and
// cleared by the same write that stores the new change counter, after every node. A shared writer
// holds the write lock for all of that; a file-locked or exclusive writer keeps the mark set until
// its batch is flushed. A shared rewrite that leaves every entry as it is writes no mark, only the
// table's new state below. The index that opens a file with the mark set decides whether a writer
// died (see Index4); other programs never read the byte.
//
// Table state: the write that clears the mark also stores the table's
// record count and change counter as they were when the index agreed with
// it (bytes 17-25, beside the mark, in the same reserved area). Writes are
// not synced one by one, so after a power loss the table may keep a record
// whose mark never reached the disk; an opener that finds the table's
// count or counter other than stored rebuilds the index (Index4).
//
// Life cycle: Open or Create; Close (or the destructor) flushes and closes.
// Damage found in the file raises TCdxError, which the index turns into the
// engine's error.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace xbase {

class TCdxError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Another writer changed the file while a read ran on the cache unlocked:
// the operation is to be run again.
class TCdxRetry {};

// The file carries the changing mark of a writer that is not this one and
// holds no lock that would say it is alive: the index cannot be trusted
// until it is repaired (Index4).
class TCdxStale {};

inline constexpr int kCdxBlock = 512;
inline constexpr int kCdxHeaderSize = 1024;
inline constexpr int kCdxMaxKey = 240;
// No node: a sibling pointer at the end of a level, an empty free list.
inline constexpr uint32_t kCdxNone = 0xFFFFFFFFu;

// Header fields (offsets in the file header and in each tag header).
inline constexpr int kCdxHdrRoot = 0;
inline constexpr int kCdxHdrFreeList = 4;
inline constexpr int kCdxHdrCounter = 8;
inline constexpr int kCdxHdrKeyLen = 12;
inline constexpr int kCdxHdrOptions = 14;
inline constexpr int kCdxHdrSignature = 15;
inline constexpr int kCdxHdrChanging = 16;
inline constexpr int kCdxHdrTableSig = 17;
inline constexpr int kCdxHdrTableCount = 18;
inline constexpr int kCdxHdrTableChanges = 22;
inline constexpr int kCdxHdrTableEnd = 26;
inline constexpr unsigned char kCdxTableStateSig = 'S';
inline constexpr int kCdxHdrOrder = 502;
inline constexpr int kCdxHdrExprsLen = 504;
inline constexpr int kCdxHdrForLen = 506;
inline constexpr int kCdxHdrKeyExprLen = 510;
inline constexpr int kCdxHdrExprs = 512;
inline constexpr unsigned char kCdxSignature = 1;

// Header options.
inline constexpr uint8_t kCdxOptUnique = 0x01;
inline constexpr uint8_t kCdxOptFor = 0x08;
inline constexpr uint8_t kCdxOptCompact = 0x20;
inline constexpr uint8_t kCdxOptCompound = 0x40;
inline constexpr uint8_t kCdxOptDirectory = 0x80;

// Node fields.
inline constexpr int kCdxNodeAttr = 0;
inline constexpr int kCdxNodeCount = 2;
inline constexpr int kCdxNodeLeft = 4;
inline constexpr int kCdxNodeRight = 8;
inline constexpr int kCdxNodeEntries = 12; // interior entries
inline constexpr int kCdxLeafFree = 12;
inline constexpr int kCdxLeafRecMask = 14;
inline constexpr int kCdxLeafDupMask = 18;
inline constexpr int kCdxLeafTrailMask = 19;
inline constexpr int kCdxLeafRecBits = 20;
inline constexpr int kCdxLeafDupBits = 21;
inline constexpr int kCdxLeafTrailBits = 22;
inline constexpr int kCdxLeafEntryBytes = 23;
inline constexpr int kCdxLeafEntries = 24;

// Node attributes.
inline constexpr uint16_t kCdxAttrRoot = 1;
inline constexpr uint16_t kCdxAttrLeaf = 2;
inline constexpr uint16_t kCdxAttrFoxPro = 4;
inline constexpr uint16_t kCdxAttrAll = kCdxAttrRoot | kCdxAttrLeaf | kCdxAttrFoxPro;

struct TCdxNode {
  uint32_t offset = 0;
  uint32_t tree = 0; // header offset of the tree it belongs to
  uint16_t attr = 0; // kCdxAttr* bits
  uint32_t left = kCdxNone, right = kCdxNone;
  std::string keys; // count * keyLen bytes
  std::vector<uint32_t> recs;
  std::vector<uint32_t> children; // interior only
  bool dirty = false;
  // A leaf's packed key bytes and greatest record number, as an insert
  // counted them for fitCount entries (-1: not counted). Only an insert
  // keeps them; any other change of a leaf sets fitCount to -1.
  int fitCount = -1, fitKeyBytes = 0;
  uint32_t fitMaxRec = 0;

  bool Leaf() const { return attr & kCdxAttrLeaf; }
  int Count() const { return int(recs.size()); }
};

// One B-tree: a tag, or the tag directory.
struct TCdxTree {
  uint32_t header = 0; // file offset of its 1024-byte header
  uint32_t root = 0;
  int keyLen = 0;
  uint8_t options = kCdxOptCompact; // kCdxOpt* bits
  bool descending = false;
  char pad = ' '; // the byte that trailing counts stand for
  std::string keyExpr, forExpr;
  bool dirty = false;
  // The nodes from the root to the rightmost leaf, as the file's shape
  // stamp edgeShape found them (keys appended in rising order go there).
  std::vector<TCdxNode *> edge;
  std::vector<std::pair<uint32_t, int>> edgePath; // the descent's path to it
  uint64_t edgeShape = 0;
  // Where the last look-up's descent ended (a leaf and the first entry in
  // it not below the key looked up), while the file's version and shape
  // are those stamped: a look-up of a key not below it starts there.
  struct TFinger {
    uint64_t version = 0, shape = 0;
    uint32_t leaf = kCdxNone;
    int index = 0;
    std::string key;
    uint32_t rec = 0;
  } finger;
};

// A position in a tree: a leaf and an entry in it (index == count: past it).
struct TCdxPos {
  uint32_t leaf = kCdxNone;
  int index = 0;
  bool Valid() const { return leaf != kCdxNone; }
};

// The entries of one leaf from a position on: their keys side by side
// (the tree's key length each) and record numbers. Good until the next
// tree operation.
struct TCdxRun {
  const char *keys = nullptr;
  const uint32_t *recs = nullptr;
  int count = 0;
};

struct TCdxEntry {
  std::string key;
  uint32_t rec = 0;
};

class TCdxFile {
public:
  TCdxFile() = default;
  ~TCdxFile();
  TCdxFile(const TCdxFile &) = delete;
  TCdxFile &operator=(const TCdxFile &) = delete;

  // Opens an existing file; throws TCdxError when it cannot be read.
  void Open(const std::string &path, bool readOnly, bool exclusive);
  // Writes a complete new file (replacing any file of that name) from the
  // given tags and their sorted entries, with this change counter.
  struct TBuildTag {
    std::string name;
    TCdxTree tree;
    std::vector<TCdxEntry> entries; // sorted
  };
  // The table's state the new file agrees with (see the header table).
  struct TTableState {
    uint32_t count = 0, changes = 0;
  };
  static void Build(const std::string &path, std::vector<TBuildTag> &tags, uint32_t counter,
                    const TTableState &table);
  // The change counter of an index file, 0 when it cannot be read.
  static uint32_t CounterOf(const std::string &path);
  void Close();
  // Forgets everything cached or pending: the file was replaced beneath it,
  // or damage stopped a change half-way (which must not reach the file).
  void Reload();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string &Path() const { return path_; }

  // Locking and cache validation around every operation.
  void BeginRead();
  // As BeginRead, without the lock while the cache is current; may raise
  // TCdxRetry from a later node read.
  void BeginOptimisticRead();
  void EndRead();
  // The table is held whole by this opener, so no other opener changes the
  // file: once a lock has checked the cache, reads take no lock.
  void SetTableHeld(bool held) {
    held_ = held;
    heldChecked_ = false;
  }
  // deferred: the caller keeps its changes in the cache until Flush (the
  // table is file-locked), so a batch takes the lock only for its first write.
  void BeginWrite(bool deferred = false);
  void EndWrite(); // dirty nodes stay until Flush
  void Flush();    // writes dirty nodes and headers, then clears the changing mark
  int Depth() const { return lockDepth_; }
  bool HasDirty() const { return dirtyCount_ > 0 || treesDirty_; }
  // Something for Flush to write: changes, or the mark to clear.
  bool Pending() const { return HasDirty() || markOnDisk_; }
  // Sets the changing mark (inside BeginWrite) unless this writer set it.
  void MarkChanging();
  // Reads the changing mark from the file.
  bool MarkSet();
  // The last read of the header under a lock found a mark this opener did
  // not set.
  bool ForeignMark() const { return foreignMark_; }
  // The mark on disk was set by this opener.
  bool OwnMark() const { return markOnDisk_; }
  // The table's state as stored with the last consistent write; false when
  // the file holds none (written by another program).
  bool StoredTableState(TTableState &out);
  // The table's state the next Flush stores.
  void SetTableState(const TTableState &state) {
    table_ = state;
    haveTable_ = true;
  }
  // A change that leaves every entry as it is sets no mark: the next Flush
  // still stores the table's new state (Index4::ChangeStarting).
  void OweTableState() { stateOwed_ = true; }
  // Copies a complete new file over this one in place, under the write
  // lock this opener holds, and forgets the cache.
  void ReplaceFrom(const std::string &newFile);
  uint32_t Counter() const { return counter_; }
  // Bumped whenever cached positions may have become stale.
  uint64_t Version() const { return version_; }
  // Bumped when the cache was dropped (another writer, or a rebuild).
  uint64_t Generation() const { return generation_; }

  // Tag directory: name -> tree (names upper-case, as stored).
  std::vector<std::pair<std::string, uint32_t>> ReadDirectory();
  TCdxTree &Tree(uint32_t header);

  // Tree operations (inside Begin/End).
  TCdxPos LowerBound(TCdxTree &t, std::string_view key, uint32_t rec);
  TCdxPos First(TCdxTree &t);
  TCdxPos Last(TCdxTree &t);
  // Moves to the next/previous entry; an invalid position at the ends.
  TCdxPos Next(TCdxTree &t, TCdxPos p);
  TCdxPos Prev(TCdxTree &t, TCdxPos p);
  // Normalises a past-the-end position to the next leaf's first entry.
  TCdxPos Settle(TCdxTree &t, TCdxPos p);
  std::string_view KeyAt(TCdxTree &t, TCdxPos p);
  uint32_t RecAt(TCdxTree &t, TCdxPos p);
  // A walk over many entries a leaf at a time: the entries from p to its
  // leaf's end, and the first entry after them (Next from the last).
  TCdxRun RunAt(TCdxTree &t, TCdxPos p);
  TCdxPos PastRun(TCdxTree &t, TCdxPos p);
  void Insert(TCdxTree &t, std::string_view key, uint32_t rec);
  // Insert unless the tree holds the key already (a unique tag keeps the
  // first record of a key); false then. One descent for both.
  bool InsertUnlessHeld(TCdxTree &t, std::string_view key, uint32_t rec);
  bool Remove(TCdxTree &t, std::string_view key, uint32_t rec);
  bool ContainsKey(TCdxTree &t, std::string_view key);
  // Every entry in storage order (checks and rebuilding).
  std::vector<TCdxEntry> Entries(TCdxTree &t);
  // Walks the directory, every tag and the free list, and throws TCdxError
  // at the first fault: entries out of order, counts a node cannot hold, a
  // parent entry other than the greatest of its child, leaves at different
  // depths, a root mark off the root, sibling links that do not chain each
  // level, a node reached twice, a free block that is in use.
  void CheckStructure();

  // Encodes a node into its 512-byte block.
  static void EncodeInto(const TCdxTree &t, const TCdxNode &n, unsigned char *b);

private:
  uint32_t TreeOf(const TCdxNode &n) const;
  void FreedPendingClear();
  TCdxNode &Node(TCdxTree &t, uint32_t offset);
  void Decode(TCdxTree &t, TCdxNode &n, const unsigned char *b);
  static void Encode(const TCdxTree &t, const TCdxNode &n, unsigned char *b);
  // Inserts at the place a descent found (path), splitting up as needed.
  // atEdge: the path is the tree's right edge (PastRightEdge).
  void InsertAt(TCdxTree &t, std::string_view key, uint32_t rec,
                std::vector<std::pair<uint32_t, int>> &path, bool atEdge = false);
  static bool LeafFits(const TCdxTree &t, const TCdxNode &n);
  // LeafFits after an insert at j, from the counts the last insert kept.
  static bool LeafFitsAfterInsert(const TCdxTree &t, TCdxNode &n, size_t j);
  static int InteriorCapacity(const TCdxTree &t) {
    return (kCdxBlock - kCdxNodeEntries) / (t.keyLen + 8);
  }
  void MarkDirty(TCdxNode &n);
  bool FreeBlockPlausible(uint32_t off) const;
  uint32_t Allocate();
  void FreeNode(uint32_t offset);
  void ReadHeaderWord();
  bool ReadCounterAndMark(uint32_t &counter, bool &foreign);
  void InvalidateCache();
  void LoadTreeHeader(TCdxTree &t);
  void WriteTreeHeader(const TCdxTree &t);
  TCdxError Damaged(const std::string &what) const;
  uint32_t EdgeLeaf(TCdxTree &t, bool right);
  uint32_t Neighbour(TCdxTree &t, const TCdxNode &n, bool right);
  void CheckTree(TCdxTree &t, std::unordered_set<uint32_t> &seen);
  void Descend(TCdxTree &t, std::string_view key, uint32_t rec,
               std::vector<std::pair<uint32_t, int>> &path);
  // The leaf and entry Descend would end at for (key, rec), found from the
  // tree's finger without a descent (the key is not below the finger's and
  // falls in its leaf or the next); false when it cannot tell.
  bool FromFinger(TCdxTree &t, std::string_view key, uint32_t rec, TCdxPos &at);
  // The path Descend finds for a key above every entry of the tree, from
  // the right edge kept since the last change of shape; false for any
  // other key.
  bool PastRightEdge(TCdxTree &t, std::string_view key, uint32_t rec,
                     std::vector<std::pair<uint32_t, int>> &path);
  // Where an insert of (key, rec) goes, its path checked; true when it is
  // the right edge.
  bool FindInsertPlace(TCdxTree &t, std::string_view key, uint32_t rec,
                       std::vector<std::pair<uint32_t, int>> &path);
  void FixParentKeys(TCdxTree &t, std::vector<std::pair<uint32_t, int>> &path, size_t level);
  void CheckPath(TCdxTree &t, const std::vector<std::pair<uint32_t, int>> &path);
  void SplitUp(TCdxTree &t, std::vector<std::pair<uint32_t, int>> &path, size_t level);
  void RemoveFromParent(TCdxTree &t, std::vector<std::pair<uint32_t, int>> &path, size_t level);
  void Begin(short type);
  void End();
  void Lock(short type);
  void Unlock();

  std::string path_;
  int fd_ = -1;
  // The file's header page mapped (shared openers), or null.
  const unsigned char *headMap_ = nullptr;
  void MapHead();
  void UnmapHead();
  bool readOnly_ = false, exclusive_ = false;
  uint32_t counter_ = 0, freeHead_ = kCdxNone;
  unsigned char headerTail_[4] = {}; // bytes 12-15, written back with the counter
  bool markOnDisk_ = false, foreignMark_ = false, haveTable_ = false, stateOwed_ = false;
  TTableState table_;
  int64_t fileEnd_ = 0;
  uint64_t version_ = 1, generation_ = 1;
  int lockDepth_ = 0;
  bool locked_ = false, optimistic_ = false;
  bool held_ = false, heldChecked_ = false;
  std::vector<std::pair<uint32_t, int>> lowerPath_; // LowerBound's, kept
  // Flush's changed nodes in file order, kept from flush to flush.
  std::vector<TCdxNode *> flushNodes_;
  std::vector<std::pair<uint32_t, int>> insertPath_; // an insert's, kept
  // Bumped whenever a node leaves the cache or a tree changes shape (a
  // split, a root read): the right edges kept in the trees are then stale.
  uint64_t shape_ = 1;

  bool freeDirty_ = false, treesDirty_ = false;
  int dirtyCount_ = 0;
  // Offsets of the nodes marked dirty since the last Flush, so that a Flush
  // after one record's change does not walk the whole cache.
  std::vector<uint32_t> dirtyOffsets_;
  std::vector<uint32_t> freedPending_;
  std::unordered_map<uint32_t, std::unique_ptr<TCdxNode>> nodes_;
  TCdxNode *lastNode_ = nullptr; // the node looked up last (stepping stays in one leaf)
  // Nodes looked up lately, by offset (seeks pass the same few interior
  // nodes again and again, and a walk's leaves one after another): a slot
  // stands while shape_ is what it was then, as no node has left the cache
  // since. Twice as many slots as cached nodes, a power of two, at most
  // kMaxNodeSlots.
  struct TNodeSlot {
    uint32_t offset = kCdxNone;
    uint64_t shape = 0;
    TCdxNode *node = nullptr;
  };
  static constexpr size_t kMaxNodeSlots = 4096;
  std::vector<TNodeSlot> nodeSlots_;
  void RememberNode(TCdxNode *n);
  std::map<uint32_t, TCdxTree> trees_;
  TCdxTree *lastTree_ = nullptr; // the tree Tree found last, while trees_ holds it
  void ForgetTrees();
};

} // namespace xbase
