// The compound index file (.cdx) in the FoxPro layout: 512-byte blocks; a
// 1024-byte header at offset 0 whose B-tree is the tag directory (tag names
// as keys, the offset of each tag's own 1024-byte header as the record
// number); per tag a header (root, key length, options, descending flag, key
// and FOR expression texts) and a B-tree of compact nodes. Interior nodes
// hold full keys with big-endian record number and child offset, each entry
// naming the greatest (key, record) of its child; leaf nodes hold bit-packed
// record number / duplicate count / trailing count entries with the key
// remainders packed from the end of the node backwards. Entries are ordered
// by key bytes (unsigned), then record number; a descending tag keeps this
// order on disk and is read backwards.
//
// Invariants between calls: nodes_ caches decoded nodes of the file as of
// the change counter counter_ (the big-endian word at offset 8 of the file
// header, bumped by every writer); a writer holds the exclusive lock byte,
// readers in shared mode the shared one, and whoever finds a counter other
// than its own drops every cached node and tree header. Navigation may read
// without the lock while the counter is unchanged, since the cache then is
// a consistent picture; it takes the lock before any node comes from disk
// and starts over (TCdxRetry) if a writer came in between. Modified nodes stay
// in the cache (dirty) until Flush writes them with the headers and the new
// counter. Freed nodes are chained through their first word from the free
// list head at offset 4.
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
#include <vector>

namespace xbase {

class TCdxError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Another writer changed the file while a read ran on the cache unlocked:
// the operation is to be run again.
class TCdxRetry {};

inline constexpr uint32_t kCdxNone = 0xFFFFFFFFu;
inline constexpr int kCdxBlock = 512;
inline constexpr int kCdxMaxKey = 240;

struct TCdxNode {
  uint32_t offset = 0;
  uint32_t tree = 0; // header offset of the tree it belongs to
  uint16_t attr = 0; // 1 root, 2 leaf
  uint32_t left = kCdxNone, right = kCdxNone;
  std::string keys; // count * keyLen bytes
  std::vector<uint32_t> recs;
  std::vector<uint32_t> children; // interior only
  bool dirty = false;

  bool Leaf() const { return attr & 2; }
  int Count() const { return int(recs.size()); }
};

// One B-tree: a tag, or the tag directory.
struct TCdxTree {
  uint32_t header = 0; // file offset of its 1024-byte header
  uint32_t root = 0;
  int keyLen = 0;
  uint8_t options = 0x20; // 1 unique, 8 FOR clause, 0x20 compact, 0x40 compound
  bool descending = false;
  char pad = ' '; // the byte that trailing counts stand for
  std::string keyExpr, forExpr;
  bool dirty = false;
};

// A position in a tree: a leaf and an entry in it (index == count: past it).
struct TCdxPos {
  uint32_t leaf = kCdxNone;
  int index = 0;
  bool Valid() const { return leaf != kCdxNone; }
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
  // Writes a complete new file content in place (or creates the file) from
  // the given tags and their sorted entries, then opens it.
  struct TBuildTag {
    std::string name;
    TCdxTree tree;
    std::vector<TCdxEntry> entries; // sorted
  };
  static void Build(const std::string &path, std::vector<TBuildTag> &tags, TCdxFile *reuse);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string &Path() const { return path_; }

  // Locking and cache validation around every operation.
  void BeginRead();
  // As BeginRead, without the lock while the cache is current; may raise
  // TCdxRetry from a later node read.
  void BeginOptimisticRead();
  void EndRead();
  // deferred: the caller keeps its changes in the cache until Flush (the
  // table is file-locked), so a batch takes the lock only for its first write.
  void BeginWrite(bool deferred = false);
  void EndWrite(); // dirty nodes stay until Flush
  void Flush();    // writes dirty nodes and headers
  int Depth() const { return lockDepth_; }
  bool HasDirty() const { return dirtyCount_ > 0 || treesDirty_; }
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
  void Insert(TCdxTree &t, std::string_view key, uint32_t rec);
  bool Remove(TCdxTree &t, std::string_view key, uint32_t rec);
  bool ContainsKey(TCdxTree &t, std::string_view key);
  // Every entry in storage order (checks and rebuilding).
  std::vector<TCdxEntry> Entries(TCdxTree &t);

  // Encodes a node into its 512-byte block.
  static void EncodeInto(const TCdxTree &t, const TCdxNode &n, unsigned char *b);

private:
  uint32_t TreeOf(const TCdxNode &n) const;
  void FreedPendingClear();
  TCdxNode &Node(TCdxTree &t, uint32_t offset);
  void Decode(TCdxTree &t, TCdxNode &n, const unsigned char *b);
  static void Encode(const TCdxTree &t, const TCdxNode &n, unsigned char *b);
  static bool LeafFits(const TCdxTree &t, const TCdxNode &n);
  static int InteriorCapacity(const TCdxTree &t) { return 500 / (t.keyLen + 8); }
  void MarkDirty(TCdxNode &n);
  uint32_t Allocate();
  void FreeNode(uint32_t offset);
  void ReadHeaderWord();
  void InvalidateCache();
  void LoadTreeHeader(TCdxTree &t);
  void WriteTreeHeader(const TCdxTree &t);
  void Descend(TCdxTree &t, std::string_view key, uint32_t rec,
               std::vector<std::pair<uint32_t, int>> &path);
  void FixParentKeys(TCdxTree &t, std::vector<std::pair<uint32_t, int>> &path, size_t level);
  void SplitUp(TCdxTree &t, std::vector<std::pair<uint32_t, int>> &path, size_t level);
  void RemoveFromParent(TCdxTree &t, std::vector<std::pair<uint32_t, int>> &path, size_t level);
  void Begin(short type);
  void End();
  void Lock(short type);
  void Unlock();

  std::string path_;
  int fd_ = -1;
  bool readOnly_ = false, exclusive_ = false;
  uint32_t counter_ = 0, freeHead_ = kCdxNone;
  int64_t fileEnd_ = 0;
  uint64_t version_ = 1, generation_ = 1;
  int lockDepth_ = 0;
  bool locked_ = false, optimistic_ = false;
  bool freeDirty_ = false, treesDirty_ = false;
  int dirtyCount_ = 0;
  std::vector<uint32_t> freedPending_;
  std::unordered_map<uint32_t, std::unique_ptr<TCdxNode>> nodes_;
  TCdxNode *lastNode_ = nullptr; // the node looked up last (stepping stays in one leaf)
  std::map<uint32_t, TCdxTree> trees_;
};

} // namespace xbase
