#include "platform/xbase/cdx_file.h"

#include "platform/rtl/byte_order.h"
#include "platform/rtl/checks.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/swap_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xbase {

using namespace xbase::io;

namespace {

constexpr int64_t kCdxLockByte = 0x7FFFFFFE;
constexpr int kCdxMaxDepth = 48;
constexpr int kLeafSpace = kCdxBlock - kCdxLeafEntries;

int BitsFor(uint32_t v) {
  int b = 0;
  while (v) {
    ++b;
    v >>= 1;
  }
  return b;
}

// Compares two entries: key bytes unsigned, then record number.
int CdxCompare(std::string_view a, uint32_t ra, std::string_view b, uint32_t rb) {
  int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0)
    return c;
  if (a.size() != b.size())
    return a.size() < b.size() ? -1 : 1;
  return ra < rb ? -1 : ra > rb ? 1 : 0;
}

struct LeafLayout {
  int recBits, dupBits, trailBits, bytes;
};

// As FoxPro packs a leaf: the fewest whole bytes per entry, the record
// number taking what the counts leave. A leaf FoxPro wrote therefore fits
// again when the engine writes it back.
LeafLayout LayoutFor(int keyLen, uint32_t maxRec) {
  LeafLayout l;
  l.dupBits = l.trailBits = BitsFor(uint32_t(keyLen));
  int need = BitsFor(maxRec) + l.dupBits + l.trailBits;
  l.bytes = std::max(1, (need + 7) / 8);
  l.recBits = std::min(32, l.bytes * 8 - l.dupBits - l.trailBits);
  return l;
}

int TrailCount(std::string_view key, char pad) {
  int n = 0;
  for (size_t i = key.size(); i > 0 && key[i - 1] == pad; --i)
    ++n;
  return n;
}

int DupCount(std::string_view a, std::string_view b, int limit) {
  int n = 0;
  while (n < limit && a[size_t(n)] == b[size_t(n)])
    ++n;
  return n;
}

} // namespace

TCdxFile::~TCdxFile() {
  try {
    Close();
  } catch (const TCdxError &) {
    // Closing after damage: nothing more can be written.
  }
}

void TCdxFile::Close() {
  if (fd_ < 0)
    return;
  // The file is closed and its lock released even when the last write
  // fails; a lock left behind would stop every other opener.
  std::exception_ptr failure;
  if (Pending() && !readOnly_) {
    try {
      Lock(F_WRLCK);
      Flush();
    } catch (...) {
      failure = std::current_exception();
    }
    Unlock();
  }
  UnmapHead();
  close(fd_);
  fd_ = -1;
  lastNode_ = nullptr;
  ++shape_;
  nodes_.clear();
  dirtyOffsets_.clear();
  ForgetTrees();
  lockDepth_ = 0;
  markOnDisk_ = false;
  if (failure)
    std::rethrow_exception(failure);
}

void TCdxFile::Reload() {
  lastNode_ = nullptr;
  ++shape_;
  nodes_.clear();
  dirtyCount_ = 0;
  dirtyOffsets_.clear();
  FreedPendingClear();
  freeDirty_ = treesDirty_ = markOnDisk_ = false;
  if (lockDepth_ > 0 || exclusive_) {
    // Inside a write: the lock held stays held.
    InvalidateCache();
    Tree(0);
    return;
  }
  Lock(F_RDLCK);
  try {
    InvalidateCache();
    Tree(0);
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
}

uint32_t TCdxFile::CounterOf(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  unsigned char b[4];
  bool ok = fd >= 0 && PReadAll(fd, b, 4, kCdxHdrCounter);
  if (fd >= 0)
    close(fd);
  return ok ? rtl::GetBE32(b) : 0;
}

void TCdxFile::Lock(short type) {
  if (exclusive_)
    return;
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kCdxLockByte;
  fl.l_len = 1;
  while (fcntl(fd_, F_OFD_SETLKW, &fl) != 0) {
    if (errno != EINTR)
      throw TCdxError("Cannot lock index file: " + path_);
  }
}

void TCdxFile::Unlock() {
  if (exclusive_)
    return;
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kCdxLockByte;
  fl.l_len = 1;
  fcntl(fd_, F_OFD_SETLK, &fl);
}

void TCdxFile::Open(const std::string &path, bool readOnly, bool exclusive) {
  Close();
  path_ = path;
  readOnly_ = readOnly;
  exclusive_ = exclusive;
  fd_ = open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd_ < 0)
    throw TCdxError("Cannot open index file: " + path);
  try {
    Lock(F_RDLCK);
    InvalidateCache();
    Tree(0);
    Unlock();
    MapHead();
  } catch (...) {
    close(fd_);
    fd_ = -1;
    throw;
  }
}

void TCdxFile::ReadHeaderWord() {
  unsigned char b[kCdxHdrChanging + 1];
  if (!PReadAll(fd_, b, sizeof b, 0))
    throw Damaged("no header");
  counter_ = rtl::GetBE32(b + kCdxHdrCounter);
  freeHead_ = rtl::GetLE32(b + kCdxHdrFreeList);
  std::memcpy(headerTail_, b + kCdxHdrKeyLen, sizeof headerTail_);
  foreignMark_ = b[kCdxHdrChanging] != 0 && !markOnDisk_;
}

void TCdxFile::MapHead() {
  // Opened at least a header and a block long (InvalidateCache); copies
  // of a new file over it keep that (TFileSwap::CopyInto).
  if (exclusive_ || fd_ < 0)
    return; // nobody else changes the file while it is open
  headMap_ = MapHeadBytes(fd_, kCdxHeaderSize);
}

void TCdxFile::UnmapHead() {
  UnmapHeadBytes(headMap_, kCdxHeaderSize);
}

// The counter and the mark, read together: the counter says whether the
// cache is current, the mark whether the file can be trusted at all.
bool TCdxFile::ReadCounterAndMark(uint32_t &counter, bool &foreign) {
  if (headMap_ != nullptr) {
    // Loads that stay in their place among the node reads they bracket, as
    // a read call would.
    static_assert(kCdxHdrCounter % 4 == 0);
    const uint32_t raw = __atomic_load_n(
        reinterpret_cast<const uint32_t *>(headMap_ + kCdxHdrCounter), __ATOMIC_SEQ_CST);
    unsigned char bytes[4];
    std::memcpy(bytes, &raw, sizeof bytes);
    counter = rtl::GetBE32(bytes);
    foreign = __atomic_load_n(headMap_ + kCdxHdrChanging, __ATOMIC_SEQ_CST) != 0 && !markOnDisk_;
    return true;
  }
  unsigned char b[kCdxHdrChanging + 1 - kCdxHdrCounter];
  if (!PReadAll(fd_, b, sizeof b, kCdxHdrCounter))
    return false;
  counter = rtl::GetBE32(b);
  foreign = b[kCdxHdrChanging - kCdxHdrCounter] != 0 && !markOnDisk_;
  return true;
}

bool TCdxFile::StoredTableState(TTableState &out) {
  unsigned char b[kCdxHdrTableEnd - kCdxHdrTableSig];
  if (!PReadAll(fd_, b, sizeof b, kCdxHdrTableSig))
    throw Damaged("no header");
  if (b[0] != kCdxTableStateSig)
    return false;
  out.count = rtl::GetLE32(b + kCdxHdrTableCount - kCdxHdrTableSig);
  out.changes = rtl::GetLE32(b + kCdxHdrTableChanges - kCdxHdrTableSig);
  return true;
}

void TCdxFile::ReplaceFrom(const std::string &newFile) {
  static_assert(TFileSwap::kIndexChangingAt == kCdxHdrChanging);
  if (!TFileSwap::MarkIndexChanging(fd_) ||
      !TFileSwap::CopyInto(newFile, fd_, TFileSwap::kIndexHeadBytes))
    throw TCdxError("Cannot write index file: " + path_);
  markOnDisk_ = false;
  InvalidateCache();
}

void TCdxFile::MarkChanging() {
  if (markOnDisk_)
    return;
  unsigned char one = 1;
  if (!PWriteAll(fd_, &one, 1, kCdxHdrChanging))
    throw TCdxError("Cannot write index file: " + path_);
  markOnDisk_ = true;
}

bool TCdxFile::MarkSet() {
  unsigned char b = 0;
  if (!PReadAll(fd_, &b, 1, kCdxHdrChanging))
    throw TCdxError("Index file is damaged (no header): " + path_);
  return b != 0;
}

void TCdxFile::InvalidateCache() {
  ReadHeaderWord();
  int64_t size = FileSizeOf(fd_);
  if (size < kCdxHeaderSize + kCdxBlock || size % kCdxBlock != 0)
    throw Damaged("bad size");
  fileEnd_ = size;
  lastNode_ = nullptr;
  ++shape_;
  nodes_.clear();
  dirtyCount_ = 0;
  dirtyOffsets_.clear();
  freeDirty_ = treesDirty_ = false;
  FreedPendingClear();
  // A rebuild by another opener may have moved the tags: only the directory
  // is known to stay; the index reads the tags again from it.
  ForgetTrees();
  Tree(0).pad = ' ';
  ++version_;
  ++generation_;
}

void TCdxFile::FreedPendingClear() {
  freedPending_.clear();
}

void TCdxFile::Begin(short type) {
  if (fd_ < 0)
    throw TCdxError("Index file is not open");
  if (lockDepth_ > 0 || exclusive_ || (type == F_RDLCK && held_ && heldChecked_)) {
    ++lockDepth_;
    return;
  }
  Lock(type);
  locked_ = true;
  ++lockDepth_;
  if (HasDirty()) {
    // Changes cached under the table's hold were checked when they began.
    heldChecked_ = held_ && !foreignMark_;
    return;
  }
  try {
    uint32_t counter = 0;
    if (!ReadCounterAndMark(counter, foreignMark_))
      throw Damaged("no header");
    if (counter != counter_)
      InvalidateCache();
    heldChecked_ = held_ && !foreignMark_;
  } catch (...) {
    --lockDepth_;
    locked_ = false;
    Unlock();
    throw;
  }
}

// The outermost end of a read or a write releases the lock.
void TCdxFile::End() {
  SYS_ASSERT(lockDepth_ > 0);
  if (--lockDepth_ > 0 || exclusive_)
    return;
  if (locked_)
    Unlock();
  locked_ = optimistic_ = false;
}

void TCdxFile::BeginRead() {
  Begin(F_RDLCK);
}

void TCdxFile::BeginOptimisticRead() {
  if (fd_ >= 0 && lockDepth_ == 0 && !exclusive_ && !HasDirty() && !(held_ && heldChecked_)) {
    // Unchanged since our cache was filled: cached nodes can be used without
    // the lock, which is taken only when a node has to come from the file.
    // A mark that is not this opener's is looked at under the lock.
    uint32_t counter = 0;
    bool foreign = false;
    if (ReadCounterAndMark(counter, foreign) && counter == counter_ && !foreign) {
      foreignMark_ = false;
      optimistic_ = true;
      ++lockDepth_;
      return;
    }
  }
  Begin(F_RDLCK);
}

void TCdxFile::EndRead() {
  End();
}

void TCdxFile::BeginWrite(bool deferred) {
  if (readOnly_)
    throw TCdxError("Index file is open read-only: " + path_);
  if (deferred && lockDepth_ == 0 && !exclusive_ &&
      (HasDirty() || (held_ && heldChecked_ && markOnDisk_))) {
    // The batch's first write validated the cache under the lock (and set
    // the mark); nothing reaches the file before Flush, which locks again.
    ++lockDepth_;
    return;
  }
  Begin(F_WRLCK);
}

void TCdxFile::EndWrite() {
  End();
}

void TCdxFile::Flush() {
  // The mark and the table's state the index now agrees with.
  unsigned char state[kCdxHdrTableEnd - kCdxHdrChanging] = {};
  rtl::PutLE32(state + kCdxHdrTableCount - kCdxHdrChanging, table_.count);
  rtl::PutLE32(state + kCdxHdrTableChanges - kCdxHdrChanging, table_.changes);
  state[kCdxHdrTableSig - kCdxHdrChanging] = kCdxTableStateSig;
  const size_t stateLen = haveTable_ ? sizeof state : 1;
  if (!HasDirty() && !freeDirty_ && freedPending_.empty()) {
    // Nothing changed: only the mark goes (or the state a change without
    // one owes), and other openers keep their cache.
    if ((markOnDisk_ || stateOwed_) && !PWriteAll(fd_, state, stateLen, kCdxHdrChanging))
      throw TCdxError("Cannot write index file: " + path_);
    markOnDisk_ = stateOwed_ = false;
    return;
  }
  // The changed nodes in file order: neighbours go in one write (a batch
  // that filled the index in key order changed a stretch of new blocks).
  std::vector<TCdxNode *> &dirty = flushNodes_;
  dirty.clear();
  for (uint32_t off : dirtyOffsets_)
    if (auto it = nodes_.find(off); it != nodes_.end() && it->second->dirty)
      dirty.push_back(it->second.get());
  if (int(dirty.size()) != dirtyCount_) {
    dirty.clear();
    for (auto &[off, n] : nodes_)
      if (n->dirty)
        dirty.push_back(n.get());
  }
  std::sort(dirty.begin(), dirty.end(),
            [](const TCdxNode *a, const TCdxNode *b) { return a->offset < b->offset; });
  dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
  // HasDirty and Begin trust the count to say whether the cache holds changes.
  SYS_ASSERT(int(dirty.size()) == dirtyCount_);
  // A run's blocks are put together on the stack, which is in use already:
  // a buffer of its own would touch fresh pages at each flush.
  constexpr size_t kRunBlocks = 16;
  unsigned char run[kRunBlocks * kCdxBlock];
  for (size_t first = 0; first < dirty.size();) {
    size_t end = first + 1;
    while (end < dirty.size() && end - first < kRunBlocks &&
           dirty[end]->offset == dirty[end - 1]->offset + kCdxBlock)
      ++end;
    for (size_t k = first; k < end; ++k)
      Encode(Tree(TreeOf(*dirty[k])), *dirty[k], run + (k - first) * kCdxBlock);
    if (!PWriteAll(fd_, run, (end - first) * kCdxBlock, dirty[first]->offset))
      throw TCdxError("Cannot write index file: " + path_);
    for (size_t k = first; k < end; ++k)
      dirty[k]->dirty = false;
    dirtyCount_ -= int(end - first);
    first = end;
  }
  dirtyOffsets_.clear();
  dirty.clear();
  unsigned char b[kCdxBlock];
  for (uint32_t off : freedPending_) {
    std::memset(b, 0, kCdxBlock);
    rtl::PutLE32(b, freeHead_);
    if (!PWriteAll(fd_, b, kCdxBlock, off))
      throw TCdxError("Cannot write index file: " + path_);
    freeHead_ = off;
    freeDirty_ = true;
  }
  freedPending_.clear();
  for (auto &[at, t] : trees_)
    if (t.dirty) {
      WriteTreeHeader(t);
      t.dirty = false;
    }
  treesDirty_ = false;
  // The free list head, the counter, the cleared mark and the table's
  // state are neighbours (the key length, options and signature between
  // them written back as read): one write, the last.
  static_assert(kCdxHdrCounter == kCdxHdrFreeList + 4 && kCdxHdrKeyLen == kCdxHdrCounter + 4 &&
                kCdxHdrChanging == kCdxHdrKeyLen + 4);
  unsigned char h[kCdxHdrTableEnd - kCdxHdrFreeList];
  rtl::PutLE32(h, freeHead_);
  rtl::PutBE32(h + 4, ++counter_);
  std::memcpy(h + 8, headerTail_, sizeof headerTail_);
  std::memcpy(h + 12, state, sizeof state);
  if (!PWriteAll(fd_, h, kCdxHdrChanging - kCdxHdrFreeList + stateLen, kCdxHdrFreeList))
    throw TCdxError("Cannot write index file: " + path_);
  freeDirty_ = markOnDisk_ = stateOwed_ = false;
}

void TCdxFile::LoadTreeHeader(TCdxTree &t) {
  unsigned char h[kCdxHeaderSize];
  if (int64_t(t.header) + kCdxHeaderSize > fileEnd_ || !PReadAll(fd_, h, sizeof h, t.header))
    throw Damaged("tag header missing");
  t.root = rtl::GetLE32(h + kCdxHdrRoot);
  ++shape_;
  t.keyLen = rtl::GetLE16(h + kCdxHdrKeyLen);
  t.options = h[kCdxHdrOptions];
  t.descending = rtl::GetLE16(h + kCdxHdrOrder) != 0;
  if (t.keyLen < 1 || t.keyLen > kCdxMaxKey)
    throw Damaged("bad key length");
  const char *pool = reinterpret_cast<const char *>(h + kCdxHdrExprs);
  const char *poolEnd = reinterpret_cast<const char *>(h + sizeof h);
  size_t keyEnd = size_t(std::find(pool, poolEnd, '\0') - pool);
  t.keyExpr.assign(pool, keyEnd);
  t.forExpr.clear();
  if (pool + keyEnd + 1 < poolEnd) {
    const char *f = pool + keyEnd + 1;
    t.forExpr.assign(f, size_t(std::find(f, poolEnd, '\0') - f));
  }
  if (!(t.options & kCdxOptFor))
    t.forExpr.clear();
  t.dirty = false;
}

void TCdxFile::WriteTreeHeader(const TCdxTree &t) {
  unsigned char b[4];
  rtl::PutLE32(b, t.root);
  if (!PWriteAll(fd_, b, 4, t.header + kCdxHdrRoot))
    throw TCdxError("Cannot write index file: " + path_);
}

TCdxTree &TCdxFile::Tree(uint32_t header) {
  // A walk asks for its tag's tree at every step: the last one found is
  // kept (a map's elements stay where they are until it is cleared).
  if (lastTree_ && lastTree_->header == header)
    return *lastTree_;
  auto it = trees_.find(header);
  if (it == trees_.end()) {
    TCdxTree t;
    t.header = header;
    LoadTreeHeader(t);
    it = trees_.emplace(header, std::move(t)).first;
  }
  lastTree_ = &it->second;
  return it->second;
}

void TCdxFile::ForgetTrees() {
  lastTree_ = nullptr;
  trees_.clear();
}

uint32_t TCdxFile::TreeOf(const TCdxNode &n) const {
  return n.tree;
}

TCdxNode &TCdxFile::Node(TCdxTree &t, uint32_t offset) {
  // Tree operations run inside a read or a write.
  SYS_ASSERT(lockDepth_ > 0);
  if (lastNode_ && lastNode_->offset == offset && lastNode_->tree == t.header)
    return *lastNode_;
  if (!nodeSlots_.empty()) {
    const TNodeSlot &slot = nodeSlots_[(offset / kCdxBlock) & (nodeSlots_.size() - 1)];
    if (slot.offset == offset && slot.shape == shape_ && slot.node->tree == t.header)
      return *(lastNode_ = slot.node);
  }
  auto it = nodes_.find(offset);
  if (it != nodes_.end()) {
    // A node reached from two trees (their key lengths differ) is damage.
    if (it->second->tree != t.header)
      throw Damaged("node shared by two tags");
    lastNode_ = it->second.get();
    RememberNode(lastNode_);
    return *lastNode_;
  }
  if (optimistic_) {
    if (io::beforeUnlockedIndexRead)
      io::beforeUnlockedIndexRead();
    Lock(F_RDLCK);
    optimistic_ = false;
    locked_ = true;
    unsigned char c[4];
    if (!PReadAll(fd_, c, 4, kCdxHdrCounter) || rtl::GetBE32(c) != counter_)
      throw TCdxRetry();
  }
  if (offset == kCdxNone || offset % kCdxBlock != 0 || offset < kCdxHeaderSize ||
      int64_t(offset) + kCdxBlock > fileEnd_)
    throw Damaged("bad node pointer");
  unsigned char b[kCdxBlock];
  if (!PReadAll(fd_, b, kCdxBlock, offset))
    throw TCdxError("Cannot read index file: " + path_);
  auto n = std::make_unique<TCdxNode>();
  n->offset = offset;
  n->tree = t.header;
  Decode(t, *n, b);
  lastNode_ = n.get();
  nodes_.emplace(offset, std::move(n));
  RememberNode(lastNode_);
  return *lastNode_;
}

void TCdxFile::RememberNode(TCdxNode *n) {
  size_t slots = nodeSlots_.size();
  while (slots < kMaxNodeSlots && slots < 2 * nodes_.size())
    slots = slots == 0 ? 256 : 2 * slots;
  if (slots != nodeSlots_.size())
    nodeSlots_.assign(slots, TNodeSlot{});
  nodeSlots_[(n->offset / kCdxBlock) & (slots - 1)] = TNodeSlot{n->offset, shape_, n};
}

void TCdxFile::Decode(TCdxTree &t, TCdxNode &n, const unsigned char *b) {
  n.attr = rtl::GetLE16(b + kCdxNodeAttr);
  int count = rtl::GetLE16(b + kCdxNodeCount);
  n.left = rtl::GetLE32(b + kCdxNodeLeft);
  n.right = rtl::GetLE32(b + kCdxNodeRight);
  if (n.attr & ~kCdxAttrAll)
    throw Damaged("bad node type");
  const size_t kl = size_t(t.keyLen);
  n.keys.assign(size_t(count) * kl, '\0');
  n.recs.assign(size_t(count), 0);
  n.fitCount = -1;
  n.children.clear();
  if (!n.Leaf()) {
    if (count > InteriorCapacity(t))
      throw Damaged("too many keys in a node");
    n.children.assign(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
      const unsigned char *e = b + kCdxNodeEntries + size_t(i) * (kl + 8);
      std::memcpy(n.keys.data() + size_t(i) * kl, e, kl);
      n.recs[size_t(i)] = rtl::GetBE32(e + kl);
      n.children[size_t(i)] = rtl::GetBE32(e + kl + 4);
    }
    return;
  }
  uint32_t recMask = rtl::GetLE32(b + kCdxLeafRecMask);
  int dupMask = b[kCdxLeafDupMask], trailMask = b[kCdxLeafTrailMask];
  int recBits = b[kCdxLeafRecBits], dupBits = b[kCdxLeafDupBits];
  int trailBits = b[kCdxLeafTrailBits], bytes = b[kCdxLeafEntryBytes];
  if (bytes < 1 || bytes > 8 || recBits + dupBits + trailBits > bytes * 8 || recBits > 32 ||
      dupBits > 16 || trailBits > 16 || count * bytes > kLeafSpace)
    throw Damaged("bad leaf layout");
  (void)dupMask;
  (void)trailMask;
  int end = kCdxBlock; // key bytes run backwards from here
  const int infoEnd = kCdxLeafEntries + count * bytes;
  for (int i = 0; i < count; ++i) {
    uint64_t v = 0;
    for (int k = bytes - 1; k >= 0; --k)
      v = (v << 8) | b[kCdxLeafEntries + i * bytes + k];
    uint32_t rec = uint32_t(v & recMask);
    int dup = int((v >> recBits) & ((1u << dupBits) - 1));
    int trail = int((v >> (recBits + dupBits)) & ((1u << trailBits) - 1));
    if (dup + trail > t.keyLen || (i == 0 && dup > 0))
      throw Damaged("bad key counts");
    int take = t.keyLen - dup - trail;
    if (end - take < infoEnd)
      throw Damaged("keys overlap");
    char *key = n.keys.data() + size_t(i) * kl;
    if (dup > 0)
      std::memcpy(key, key - kl, size_t(dup));
    std::memcpy(key + dup, b + end - take, size_t(take));
    std::memset(key + dup + take, t.pad, size_t(trail));
    end -= take;
    n.recs[size_t(i)] = rec;
  }
  // The free bytes say where the keys end: an entry count that does not
  // fit them (a flipped count would walk an empty leaf) is damage.
  if (rtl::GetLE16(b + kCdxLeafFree) != end - infoEnd)
    throw Damaged("entry count differs from the free bytes");
}

bool TCdxFile::LeafFits(const TCdxTree &t, const TCdxNode &n) {
  uint32_t maxRec = 0;
  for (uint32_t r : n.recs)
    maxRec = std::max(maxRec, r);
  LeafLayout l = LayoutFor(t.keyLen, maxRec);
  const size_t kl = size_t(t.keyLen);
  int used = 0;
  for (int i = 0; i < n.Count(); ++i) {
    std::string_view key(n.keys.data() + size_t(i) * kl, kl);
    int trail = TrailCount(key, t.pad);
    int dup = i == 0 ? 0
                     : DupCount(key, std::string_view(n.keys.data() + size_t(i - 1) * kl, kl),
                                t.keyLen - trail);
    used += l.bytes + t.keyLen - dup - trail;
    if (used > kLeafSpace)
      return false;
  }
  return true;
}

namespace {

// The packed bytes of entry i's key: what neither the entry before shares
// nor the trailing pad takes.
int PackedKeyBytes(const TCdxTree &t, const TCdxNode &n, size_t i) {
  const size_t kl = size_t(t.keyLen);
  std::string_view key(n.keys.data() + i * kl, kl);
  int trail = TrailCount(key, t.pad);
  int dup =
      i == 0 ? 0
             : DupCount(key, std::string_view(n.keys.data() + (i - 1) * kl, kl), t.keyLen - trail);
  return t.keyLen - dup - trail;
}

} // namespace

bool TCdxFile::LeafFitsAfterInsert(const TCdxTree &t, TCdxNode &n, size_t j) {
  const int count = n.Count();
  const uint32_t rec = n.recs[j];
  if (n.fitCount == count - 1) {
    // Entry j is new; entry j + 1 now follows it instead of entry j - 1.
    int delta = PackedKeyBytes(t, n, j);
    if (j + 1 < size_t(count)) {
      const size_t kl = size_t(t.keyLen);
      std::string_view next(n.keys.data() + (j + 1) * kl, kl);
      int trail = TrailCount(next, t.pad);
      int before = j == 0 ? 0
                          : DupCount(next, std::string_view(n.keys.data() + (j - 1) * kl, kl),
                                     t.keyLen - trail);
      delta += PackedKeyBytes(t, n, j + 1) - (t.keyLen - before - trail);
    }
    n.fitKeyBytes += delta;
    n.fitMaxRec = std::max(n.fitMaxRec, rec);
  } else {
    n.fitKeyBytes = 0;
    n.fitMaxRec = 0;
    for (size_t i = 0; i < size_t(count); ++i) {
      n.fitKeyBytes += PackedKeyBytes(t, n, i);
      n.fitMaxRec = std::max(n.fitMaxRec, n.recs[i]);
    }
  }
  n.fitCount = count;
  return count * LayoutFor(t.keyLen, n.fitMaxRec).bytes + n.fitKeyBytes <= kLeafSpace;
}

void TCdxFile::Encode(const TCdxTree &t, const TCdxNode &n, unsigned char *b) {
  SYS_ASSERT(n.keys.size() == size_t(n.Count()) * size_t(t.keyLen));
  // Splits keep an interior node within its block.
  SYS_ASSERT(n.Leaf() || (n.children.size() == n.recs.size() && n.Count() <= InteriorCapacity(t)));
  std::memset(b, 0, kCdxBlock);
  rtl::PutLE16(b + kCdxNodeAttr, n.attr);
  rtl::PutLE16(b + kCdxNodeCount, uint16_t(n.Count()));
  rtl::PutLE32(b + kCdxNodeLeft, n.left);
  rtl::PutLE32(b + kCdxNodeRight, n.right);
  const size_t kl = size_t(t.keyLen);
  if (!n.Leaf()) {
    for (int i = 0; i < n.Count(); ++i) {
      unsigned char *e = b + kCdxNodeEntries + size_t(i) * (kl + 8);
      std::memcpy(e, n.keys.data() + size_t(i) * kl, kl);
      rtl::PutBE32(e + kl, n.recs[size_t(i)]);
      rtl::PutBE32(e + kl + 4, n.children[size_t(i)]);
    }
    return;
  }
  uint32_t maxRec = 0;
  for (uint32_t r : n.recs)
    maxRec = std::max(maxRec, r);
  LeafLayout l = LayoutFor(t.keyLen, maxRec);
  rtl::PutLE32(b + kCdxLeafRecMask, l.recBits >= 32 ? 0xFFFFFFFFu : (1u << l.recBits) - 1);
  b[kCdxLeafDupMask] = (unsigned char)((1u << l.dupBits) - 1);
  b[kCdxLeafTrailMask] = (unsigned char)((1u << l.trailBits) - 1);
  b[kCdxLeafRecBits] = (unsigned char)l.recBits;
  b[kCdxLeafDupBits] = (unsigned char)l.dupBits;
  b[kCdxLeafTrailBits] = (unsigned char)l.trailBits;
  b[kCdxLeafEntryBytes] = (unsigned char)l.bytes;
  int end = kCdxBlock;
  for (int i = 0; i < n.Count(); ++i) {
    std::string_view key(n.keys.data() + size_t(i) * kl, kl);
    int trail = TrailCount(key, t.pad);
    int dup = i == 0 ? 0
                     : DupCount(key, std::string_view(n.keys.data() + size_t(i - 1) * kl, kl),
                                t.keyLen - trail);
    int take = t.keyLen - dup - trail;
    if (end - take < kCdxLeafEntries + (i + 1) * l.bytes)
      throw TCdxError("Index file is damaged (node overflows)");
    end -= take;
    std::memcpy(b + end, key.data() + dup, size_t(take));
    uint64_t v = uint64_t(n.recs[size_t(i)]) | (uint64_t(dup) << l.recBits) |
                 (uint64_t(trail) << (l.recBits + l.dupBits));
    for (int k = 0; k < l.bytes; ++k)
      b[kCdxLeafEntries + i * l.bytes + k] = (unsigned char)(v >> (8 * k));
  }
  rtl::PutLE16(b + kCdxLeafFree, uint16_t(end - (kCdxLeafEntries + n.Count() * l.bytes)));
}

void TCdxFile::MarkDirty(TCdxNode &n) {
  if (!n.dirty) {
    n.dirty = true;
    ++dirtyCount_;
    dirtyOffsets_.push_back(n.offset);
  }
  ++version_;
}

// A block the free list may hand out: inside the file, on a block boundary,
// and not a node or header this opener knows to be in use (handing out a
// live node would overwrite it while it is being changed).
bool TCdxFile::FreeBlockPlausible(uint32_t off) const {
  if (off % kCdxBlock != 0 || off < kCdxHeaderSize || int64_t(off) + kCdxBlock > fileEnd_)
    return false;
  if (nodes_.count(off))
    return false;
  for (const auto &[header, tree] : trees_)
    if (off >= header && off < header + kCdxHeaderSize)
      return false;
  return true;
}

uint32_t TCdxFile::Allocate() {
  uint32_t off;
  if (!freedPending_.empty()) {
    off = freedPending_.back();
    freedPending_.pop_back();
  } else if (freeHead_ != kCdxNone && freeHead_ != 0) {
    off = freeHead_;
    unsigned char b[4];
    if (!FreeBlockPlausible(off) || !PReadAll(fd_, b, 4, off))
      throw Damaged("bad free list");
    freeHead_ = rtl::GetLE32(b);
    freeDirty_ = true;
  } else {
    // Node offsets are 32-bit words.
    if (fileEnd_ + kCdxBlock > int64_t(0xFFFFFE00))
      throw TCdxError("Index file is full: " + path_);
    off = uint32_t(fileEnd_);
    fileEnd_ += kCdxBlock;
  }
  lastNode_ = nullptr;
  ++shape_;
  nodes_.erase(off);
  return off;
}

void TCdxFile::FreeNode(uint32_t offset) {
  SYS_ASSERT(offset % kCdxBlock == 0 && offset >= kCdxHeaderSize);
  lastNode_ = nullptr;
  ++shape_;
  auto it = nodes_.find(offset);
  if (it != nodes_.end()) {
    if (it->second->dirty)
      --dirtyCount_;
    nodes_.erase(it);
  }
  freedPending_.push_back(offset);
  freeDirty_ = true;
}

std::vector<std::pair<std::string, uint32_t>> TCdxFile::ReadDirectory() {
  std::vector<std::pair<std::string, uint32_t>> out;
  TCdxTree &dir = Tree(0);
  dir.pad = ' ';
  for (auto &e : Entries(dir)) {
    std::string name = e.key;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0'))
      name.pop_back();
    out.emplace_back(name, e.rec);
  }
  return out;
}

void TCdxFile::Descend(TCdxTree &t, std::string_view key, uint32_t rec,
                       std::vector<std::pair<uint32_t, int>> &path) {
  path.clear();
  const size_t kl = size_t(t.keyLen);
  uint32_t at = t.root;
  for (int depth = 0;; ++depth) {
    if (depth > kCdxMaxDepth)
      throw Damaged("tree too deep");
    TCdxNode &n = Node(t, at);
    // Binary search for the first entry not below (key, rec).
    int lo = 0, hi = n.Count();
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (CdxCompare(std::string_view(n.keys.data() + size_t(mid) * kl, kl), n.recs[size_t(mid)],
                     key, rec) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (n.Leaf()) {
      path.emplace_back(at, lo);
      return;
    }
    if (n.Count() == 0)
      throw Damaged("empty interior node");
    if (lo == n.Count())
      lo = n.Count() - 1;
    path.emplace_back(at, lo);
    at = n.children[size_t(lo)];
  }
}

// The leaf at the left or right end of a tree, found from the root.
uint32_t TCdxFile::EdgeLeaf(TCdxTree &t, bool right) {
  uint32_t at = t.root;
  for (int depth = 0;; ++depth) {
    if (depth > kCdxMaxDepth)
      throw Damaged("tree too deep");
    TCdxNode &n = Node(t, at);
    if (n.Leaf())
      return at;
    if (n.Count() == 0)
      throw Damaged("empty interior node");
    at = right ? n.children.back() : n.children.front();
  }
}

// A walk crosses from leaf n to its neighbour only when the neighbour names
// n back and its keys go on in order; a leaf without that neighbour must be
// the end of the tree. A damaged pointer would otherwise loop for ever or
// end the walk early without a word.
uint32_t TCdxFile::Neighbour(TCdxTree &t, const TCdxNode &n, bool right) {
  uint32_t at = right ? n.right : n.left;
  if (at == kCdxNone) {
    if (EdgeLeaf(t, right) != n.offset)
      throw Damaged("bad sibling pointer");
    return kCdxNone;
  }
  TCdxNode &m = Node(t, at);
  if (!m.Leaf() || (right ? m.left : m.right) != n.offset)
    throw Damaged("bad sibling pointer");
  const TCdxNode &lo = right ? n : m, &hi = right ? m : n;
  const size_t kl = size_t(t.keyLen);
  if (lo.Count() > 0 && hi.Count() > 0 &&
      CdxCompare(std::string_view(lo.keys.data() + size_t(lo.Count() - 1) * kl, kl), lo.recs.back(),
                 std::string_view(hi.keys.data(), kl), hi.recs.front()) >= 0)
    throw Damaged("keys out of order");
  return at;
}

TCdxError TCdxFile::Damaged(const std::string &what) const {
  return TCdxError("Index file is damaged (" + what + "): " + path_);
}

TCdxPos TCdxFile::Settle(TCdxTree &t, TCdxPos p) {
  long guard = fileEnd_ / kCdxBlock + 1;
  while (p.Valid()) {
    TCdxNode &n = Node(t, p.leaf);
    if (p.index < n.Count())
      return p;
    if (--guard < 0)
      throw Damaged("node chain loops");
    uint32_t next = Neighbour(t, n, true);
    if (next == kCdxNone)
      return TCdxPos();
    p = TCdxPos{next, 0};
  }
  return p;
}

namespace {
// The first of entries [from, count) of a leaf not below (key, rec).
int LowerInLeaf(const TCdxNode &n, size_t kl, int from, std::string_view key, uint32_t rec) {
  int lo = from, hi = n.Count();
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (CdxCompare(std::string_view(n.keys.data() + size_t(mid) * kl, kl), n.recs[size_t(mid)], key,
                   rec) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}
} // namespace

// Descend ends in the first leaf whose greatest entry is not below the key.
// Every entry before the finger's is below the finger's key, so a key not
// below it whose place the finger's leaf or the next one holds ends there:
// look-ups in rising order (a walk seeking its units one by one) go from
// leaf to leaf without passing the interior nodes again.
bool TCdxFile::FromFinger(TCdxTree &t, std::string_view key, uint32_t rec, TCdxPos &at) {
  const TCdxTree::TFinger &f = t.finger;
  if (f.leaf == kCdxNone || f.version != version_ || f.shape != shape_ ||
      CdxCompare(f.key, f.rec, key, rec) > 0)
    return false;
  const size_t kl = size_t(t.keyLen);
  uint32_t leaf = f.leaf;
  int from = f.index;
  for (int hop = 0; hop < 2; ++hop) {
    const TCdxNode &n = Node(t, leaf);
    if (!n.Leaf() || n.Count() == 0)
      return false;
    if (CdxCompare(std::string_view(n.keys.data() + size_t(n.Count() - 1) * kl, kl), n.recs.back(),
                   key, rec) >= 0) {
      at = TCdxPos{leaf, LowerInLeaf(n, kl, from, key, rec)};
      return true;
    }
    if (hop == 1 || n.right == kCdxNone)
      return false;
    leaf = Neighbour(t, n, true);
    from = 0;
  }
  return false;
}

TCdxPos TCdxFile::LowerBound(TCdxTree &t, std::string_view key, uint32_t rec) {
  TCdxPos at;
  bool pastEnd = false;
  if (!FromFinger(t, key, rec, at)) {
    // Kept from look-up to look-up: a seek allocates nothing.
    std::vector<std::pair<uint32_t, int>> &path = lowerPath_;
    path.clear();
    // A key past the greatest entry (a table filled in key order looks for
    // each new key before it adds it) lies beyond the end: the right edge
    // that such appends keep says so without a descent.
    pastEnd = PastRightEdge(t, key, rec, path);
    if (!pastEnd)
      Descend(t, key, rec, path);
    at = TCdxPos{path.back().first, path.back().second};
  }
  TCdxTree::TFinger &f = t.finger;
  f.version = version_;
  f.shape = shape_;
  f.leaf = at.leaf;
  f.index = at.index;
  f.key.assign(key.data(), key.size());
  f.rec = rec;
  return pastEnd ? TCdxPos() : Settle(t, at);
}

TCdxPos TCdxFile::First(TCdxTree &t) {
  return Settle(t, TCdxPos{EdgeLeaf(t, false), 0});
}

TCdxPos TCdxFile::Last(TCdxTree &t) {
  uint32_t at = EdgeLeaf(t, true);
  TCdxNode &n = Node(t, at);
  return n.Count() > 0 ? TCdxPos{at, n.Count() - 1} : Prev(t, TCdxPos{at, 0});
}

TCdxPos TCdxFile::Next(TCdxTree &t, TCdxPos p) {
  if (!p.Valid())
    return p;
  return Settle(t, TCdxPos{p.leaf, p.index + 1});
}

TCdxPos TCdxFile::Prev(TCdxTree &t, TCdxPos p) {
  if (!p.Valid())
    return p;
  if (p.index > 0)
    return TCdxPos{p.leaf, p.index - 1};
  long guard = fileEnd_ / kCdxBlock + 1;
  uint32_t at = Neighbour(t, Node(t, p.leaf), false);
  while (at != kCdxNone) {
    if (--guard < 0)
      throw Damaged("node chain loops");
    TCdxNode &n = Node(t, at);
    if (n.Count() > 0)
      return TCdxPos{at, n.Count() - 1};
    at = Neighbour(t, n, false);
  }
  return TCdxPos();
}

std::string_view TCdxFile::KeyAt(TCdxTree &t, TCdxPos p) {
  SYS_ASSERT(p.Valid());
  TCdxNode &n = Node(t, p.leaf);
  SYS_ASSERT(p.index >= 0 && p.index < n.Count());
  return std::string_view(n.keys.data() + size_t(p.index) * size_t(t.keyLen), size_t(t.keyLen));
}

TCdxRun TCdxFile::RunAt(TCdxTree &t, TCdxPos p) {
  SYS_ASSERT(p.Valid());
  TCdxNode &n = Node(t, p.leaf);
  SYS_ASSERT(p.index >= 0 && p.index < n.Count());
  return TCdxRun{n.keys.data() + size_t(p.index) * size_t(t.keyLen), n.recs.data() + p.index,
                 n.Count() - p.index};
}

TCdxPos TCdxFile::PastRun(TCdxTree &t, TCdxPos p) {
  if (!p.Valid())
    return p;
  return Settle(t, TCdxPos{p.leaf, Node(t, p.leaf).Count()});
}

uint32_t TCdxFile::RecAt(TCdxTree &t, TCdxPos p) {
  SYS_ASSERT(p.Valid());
  TCdxNode &n = Node(t, p.leaf);
  SYS_ASSERT(p.index >= 0 && p.index < n.Count());
  return n.recs[size_t(p.index)];
}

bool TCdxFile::ContainsKey(TCdxTree &t, std::string_view key) {
  TCdxPos p = LowerBound(t, key, 0);
  return p.Valid() && KeyAt(t, p) == key;
}

std::vector<TCdxEntry> TCdxFile::Entries(TCdxTree &t) {
  std::vector<TCdxEntry> out;
  long guard = fileEnd_ / kCdxBlock + 1;
  TCdxPos p = First(t);
  while (p.Valid()) {
    TCdxNode &n = Node(t, p.leaf);
    for (int i = 0; i < n.Count(); ++i)
      out.push_back(TCdxEntry{std::string(KeyAt(t, TCdxPos{p.leaf, i})), n.recs[size_t(i)]});
    if (--guard < 0)
      throw Damaged("node chain loops");
    uint32_t next = Neighbour(t, n, true);
    if (next == kCdxNone)
      break;
    p = TCdxPos{next, 0};
  }
  return out;
}

void TCdxFile::FixParentKeys(TCdxTree &t, std::vector<std::pair<uint32_t, int>> &path,
                             size_t level) {
  const size_t kl = size_t(t.keyLen);
  while (level > 0) {
    TCdxNode &child = Node(t, path[level].first);
    if (child.Count() == 0)
      return;
    TCdxNode &parent = Node(t, path[level - 1].first);
    size_t i = size_t(path[level - 1].second);
    std::memcpy(parent.keys.data() + i * kl, child.keys.data() + size_t(child.Count() - 1) * kl,
                kl);
    parent.recs[i] = child.recs.back();
    MarkDirty(parent);
    if (int(i) != parent.Count() - 1)
      return;
    --level;
  }
}

// Writes change the tree by where a node stands on the path from the root;
// a root mark that disagrees with it is damage, found before anything moves.
void TCdxFile::CheckPath(TCdxTree &t, const std::vector<std::pair<uint32_t, int>> &path) {
  for (size_t level = 0; level < path.size(); ++level)
    if (bool(Node(t, path[level].first).attr & kCdxAttrRoot) != (level == 0))
      throw Damaged("bad node type");
}

void TCdxFile::SplitUp(TCdxTree &t, std::vector<std::pair<uint32_t, int>> &path, size_t level) {
  const size_t kl = size_t(t.keyLen);
  ++shape_;
  TCdxNode *n = &Node(t, path[level].first);
  int count = n->Count();
  if (count < 2)
    throw Damaged("bad key counts");
  // Appends at the far right keep the left node full; others split evenly.
  int keep = (n->right == kCdxNone && path[level].second >= count - 1) ? count - 1 : count / 2;
  keep = std::clamp(keep, 1, count - 1);
  uint32_t roff = Allocate();
  auto r = std::make_unique<TCdxNode>();
  r->offset = roff;
  r->tree = t.header;
  r->attr = uint16_t(n->attr & ~kCdxAttrRoot);
  // The new node fills up as the one split did (appends at the far right
  // fill it alone): it takes that node's room at once rather than growing
  // step by step, each step a fresh allocation and a copy.
  r->keys.reserve(n->keys.capacity());
  r->recs.reserve(n->recs.capacity());
  r->keys.assign(n->keys, size_t(keep) * kl, std::string::npos);
  r->recs.assign(n->recs.begin() + keep, n->recs.end());
  if (!n->Leaf())
    r->children.assign(n->children.begin() + keep, n->children.end());
  n->keys.resize(size_t(keep) * kl);
  n->recs.resize(size_t(keep));
  n->fitCount = -1;
  if (!n->Leaf())
    n->children.resize(size_t(keep));
  r->left = n->offset;
  r->right = n->right;
  TCdxNode &rn = *nodes_.emplace(roff, std::move(r)).first->second;
  n = &Node(t, path[level].first); // the map may have rehashed
  if (rn.right != kCdxNone) {
    TCdxNode &after = Node(t, rn.right);
    after.left = roff;
    MarkDirty(after);
  }
  n->right = roff;
  MarkDirty(*n);
  MarkDirty(rn);
  std::string nMax(n->keys, size_t(keep - 1) * kl, kl);
  uint32_t nMaxRec = n->recs.back();
  std::string rMax(rn.keys, size_t(rn.Count() - 1) * kl, kl);
  uint32_t rMaxRec = rn.recs.back();
  if (level == 0) {
    n->attr = uint16_t(n->attr & ~kCdxAttrRoot);
    uint32_t poff = Allocate();
    auto p = std::make_unique<TCdxNode>();
    p->offset = poff;
    p->tree = t.header;
    p->attr = kCdxAttrRoot;
    p->keys = nMax + rMax;
    p->recs = {nMaxRec, rMaxRec};
    p->children = {n->offset, roff};
    TCdxNode &pn = *nodes_.emplace(poff, std::move(p)).first->second;
    MarkDirty(pn);
    t.root = poff;
    t.dirty = treesDirty_ = true;
    return;
  }
  TCdxNode &parent = Node(t, path[level - 1].first);
  size_t i = size_t(path[level - 1].second);
  std::memcpy(parent.keys.data() + i * kl, nMax.data(), kl);
  parent.recs[i] = nMaxRec;
  parent.keys.insert((i + 1) * kl, rMax);
  parent.recs.insert(parent.recs.begin() + long(i + 1), rMaxRec);
  parent.children.insert(parent.children.begin() + long(i + 1), roff);
  MarkDirty(parent);
  if (parent.Count() > InteriorCapacity(t)) {
    // The new entry's position decides the split like an insert does.
    path[level - 1].second = int(i + 1);
    SplitUp(t, path, level - 1);
  }
}

bool TCdxFile::PastRightEdge(TCdxTree &t, std::string_view key, uint32_t rec,
                             std::vector<std::pair<uint32_t, int>> &path) {
  if (t.edgeShape != shape_) {
    t.edge.clear();
    t.edgePath.clear();
    uint32_t at = t.root;
    for (int depth = 0;; ++depth) {
      if (depth > kCdxMaxDepth)
        throw Damaged("tree too deep");
      TCdxNode &n = Node(t, at);
      if (bool(n.attr & kCdxAttrRoot) != (depth == 0))
        throw Damaged("bad node type");
      t.edge.push_back(&n);
      t.edgePath.emplace_back(at, n.Leaf() ? 0 : n.Count() - 1);
      if (n.Leaf())
        break;
      if (n.Count() == 0)
        throw Damaged("empty interior node");
      at = n.children.back();
    }
    t.edgeShape = shape_;
  }
  const TCdxNode &leaf = *t.edge.back();
  const size_t kl = size_t(t.keyLen);
  // Only an empty tree has an empty leaf at its right end.
  if (leaf.Count() == 0
          ? t.edge.size() > 1
          : CdxCompare(std::string_view(leaf.keys.data() + size_t(leaf.Count() - 1) * kl, kl),
                       leaf.recs.back(), key, rec) >= 0)
    return false;
  // The branches' counts change only with the shape; the leaf's end moves.
  path = t.edgePath;
  path.back().second = leaf.Count();
  return true;
}

bool TCdxFile::FindInsertPlace(TCdxTree &t, std::string_view key, uint32_t rec,
                               std::vector<std::pair<uint32_t, int>> &path) {
  if (PastRightEdge(t, key, rec, path))
    return true;
  Descend(t, key, rec, path);
  CheckPath(t, path);
  return false;
}

void TCdxFile::Insert(TCdxTree &t, std::string_view key, uint32_t rec) {
  // Keys come padded to the tag's length, inside a write.
  SYS_ASSERT(key.size() == size_t(t.keyLen) && lockDepth_ > 0 && !readOnly_);
  std::vector<std::pair<uint32_t, int>> &path = insertPath_;
  const bool atEdge = FindInsertPlace(t, key, rec, path);
  InsertAt(t, key, rec, path, atEdge);
}

bool TCdxFile::InsertUnlessHeld(TCdxTree &t, std::string_view key, uint32_t rec) {
  SYS_ASSERT(key.size() == size_t(t.keyLen) && lockDepth_ > 0 && !readOnly_);
  std::vector<std::pair<uint32_t, int>> &path = insertPath_;
  const bool atEdge = FindInsertPlace(t, key, rec, path);
  // Entries before the place are below (key, rec), the one at it is not:
  // an entry of the key is the one on either side of the place, unless the
  // place begins its leaf and the entry before lies in the leaf to the left.
  const TCdxNode &leaf = atEdge ? *t.edge.back() : Node(t, path.back().first);
  const size_t kl = size_t(t.keyLen);
  const int j = path.back().second;
  auto keyIs = [&](int i) {
    return std::memcmp(leaf.keys.data() + size_t(i) * kl, key.data(), kl) == 0;
  };
  const bool held = (j < leaf.Count() && keyIs(j)) ||
                    (j > 0 ? keyIs(j - 1) : leaf.left != kCdxNone && ContainsKey(t, key));
  if (held)
    return false;
  InsertAt(t, key, rec, path, atEdge);
  return true;
}

void TCdxFile::InsertAt(TCdxTree &t, std::string_view key, uint32_t rec,
                        std::vector<std::pair<uint32_t, int>> &path, bool atEdge) {
  const size_t kl = size_t(t.keyLen);
  TCdxNode &leaf = atEdge ? *t.edge.back() : Node(t, path.back().first);
  size_t j = size_t(path.back().second);
  if (j == size_t(leaf.Count())) {
    leaf.keys.append(key.data(), kl);
    leaf.recs.push_back(rec);
  } else {
    leaf.keys.insert(j * kl, key.data(), kl);
    leaf.recs.insert(leaf.recs.begin() + long(j), rec);
  }
  MarkDirty(leaf);
  if (atEdge) {
    // The new entry is the greatest of every node on the edge: each
    // names it as its last.
    for (size_t level = t.edge.size() - 1; level-- > 0;) {
      TCdxNode &parent = *t.edge[level];
      const size_t i = size_t(parent.Count() - 1);
      std::memcpy(parent.keys.data() + i * kl, key.data(), kl);
      parent.recs[i] = rec;
      MarkDirty(parent);
    }
  } else if (int(j) == leaf.Count() - 1) {
    FixParentKeys(t, path, path.size() - 1);
  }
  if (!LeafFitsAfterInsert(t, leaf, j))
    SplitUp(t, path, path.size() - 1);
}

void TCdxFile::RemoveFromParent(TCdxTree &t, std::vector<std::pair<uint32_t, int>> &path,
                                size_t level) {
  const size_t kl = size_t(t.keyLen);
  TCdxNode &c = Node(t, path[level].first);
  uint32_t left = c.left, right = c.right, off = c.offset;
  TCdxNode *l = left != kCdxNone ? &Node(t, left) : nullptr;
  TCdxNode *r = right != kCdxNone ? &Node(t, right) : nullptr;
  if ((l && l->right != off) || (r && r->left != off))
    throw Damaged("bad sibling pointer");
  if (l) {
    l->right = right;
    MarkDirty(*l);
  }
  if (r) {
    r->left = left;
    MarkDirty(*r);
  }
  FreeNode(off);
  TCdxNode &parent = Node(t, path[level - 1].first);
  size_t i = size_t(path[level - 1].second);
  parent.keys.erase(i * kl, kl);
  parent.recs.erase(parent.recs.begin() + long(i));
  parent.children.erase(parent.children.begin() + long(i));
  MarkDirty(parent);
  if (parent.Count() == 0) {
    if (level - 1 == 0) {
      parent.attr = kCdxAttrRoot | kCdxAttrLeaf; // the tree is empty again
      parent.left = parent.right = kCdxNone;
      return;
    }
    RemoveFromParent(t, path, level - 1);
    return;
  }
  if (int(i) == parent.Count())
    FixParentKeys(t, path, level - 1);
}

bool TCdxFile::Remove(TCdxTree &t, std::string_view key, uint32_t rec) {
  // Keys come padded to the tag's length, inside a write.
  SYS_ASSERT(key.size() == size_t(t.keyLen) && lockDepth_ > 0 && !readOnly_);
  std::vector<std::pair<uint32_t, int>> path;
  Descend(t, key, rec, path);
  CheckPath(t, path);
  const size_t kl = size_t(t.keyLen);
  TCdxNode &leaf = Node(t, path.back().first);
  size_t j = size_t(path.back().second);
  if (int(j) >= leaf.Count() || leaf.recs[j] != rec ||
      std::memcmp(leaf.keys.data() + j * kl, key.data(), kl) != 0)
    return false;
  leaf.keys.erase(j * kl, kl);
  leaf.recs.erase(leaf.recs.begin() + long(j));
  leaf.fitCount = -1;
  MarkDirty(leaf);
  if (leaf.Count() == 0 && path.size() > 1) {
    RemoveFromParent(t, path, path.size() - 1);
    return true;
  }
  if (int(j) == leaf.Count() && leaf.Count() > 0)
    FixParentKeys(t, path, path.size() - 1);
  // A leaf another program packed tighter may still need two nodes here.
  if (!LeafFits(t, leaf))
    SplitUp(t, path, path.size() - 1);
  return true;
}

// ---------------------------------------------------------------------------
// Checking the structure

void TCdxFile::CheckTree(TCdxTree &t, std::unordered_set<uint32_t> &seen) {
  const size_t kl = size_t(t.keyLen);
  const bool unique = (t.options & kCdxOptUnique) && t.header != 0;
  std::vector<uint32_t> level{t.root};
  std::vector<TCdxEntry> bounds(1); // the parent's entry for each node; none for the root
  bool bounded = false;
  for (int depth = 0; !level.empty(); ++depth) {
    if (depth > kCdxMaxDepth)
      throw Damaged("tree too deep");
    std::vector<uint32_t> below;
    std::vector<TCdxEntry> belowBounds;
    const bool leaves = Node(t, level.front()).Leaf();
    std::string_view prev;
    uint32_t prevRec = 0;
    for (size_t i = 0; i < level.size(); ++i) {
      if (!seen.insert(level[i]).second)
        throw Damaged("node reached twice");
      TCdxNode &n = Node(t, level[i]);
      if (n.Leaf() != leaves || bool(n.attr & kCdxAttrRoot) != (depth == 0))
        throw Damaged("bad node type");
      if (n.left != (i == 0 ? kCdxNone : level[i - 1]) ||
          n.right != (i + 1 == level.size() ? kCdxNone : level[i + 1]))
        throw Damaged("bad sibling pointer");
      if (!n.Leaf() && n.Count() == 0)
        throw Damaged("empty interior node");
      if (n.Leaf() ? !LeafFits(t, n) : n.Count() > InteriorCapacity(t))
        throw Damaged("too many keys in a node");
      for (int k = 0; k < n.Count(); ++k) {
        std::string_view key(n.keys.data() + size_t(k) * kl, kl);
        uint32_t rec = n.recs[size_t(k)];
        if (!prev.empty() && CdxCompare(prev, prevRec, key, rec) >= 0)
          throw Damaged("keys out of order");
        if (leaves && unique && !prev.empty() && prev == key)
          throw Damaged("key twice in a unique tag");
        prev = key;
        prevRec = rec;
        if (!n.Leaf()) {
          below.push_back(n.children[size_t(k)]);
          belowBounds.push_back(TCdxEntry{std::string(key), rec});
        }
      }
      // Each entry above names the greatest entry of its child.
      if (bounded && (n.Count() == 0 || prev != bounds[i].key || prevRec != bounds[i].rec))
        throw Damaged("parent key differs from its child");
    }
    level = std::move(below);
    bounds = std::move(belowBounds);
    bounded = true;
  }
}

void TCdxFile::CheckStructure() {
  std::unordered_set<uint32_t> seen;
  CheckTree(Tree(0), seen);
  for (auto &[name, header] : ReadDirectory()) {
    if (!seen.insert(header).second || !seen.insert(header + kCdxBlock).second)
      throw Damaged("tag header in use twice");
    CheckTree(Tree(header), seen);
  }
  long guard = fileEnd_ / kCdxBlock;
  for (uint32_t at = freeHead_; at != 0 && at != kCdxNone;) {
    unsigned char b[4];
    if (--guard < 0 || at % kCdxBlock != 0 || at < kCdxHeaderSize ||
        int64_t(at) + kCdxBlock > fileEnd_ || !seen.insert(at).second || !PReadAll(fd_, b, 4, at))
      throw Damaged("bad free list");
    at = rtl::GetLE32(b);
  }
}

// ---------------------------------------------------------------------------
// Building a whole file

namespace {

void PutTreeHeader(std::string &img, uint32_t at, const TCdxTree &t, uint32_t root) {
  auto *h = reinterpret_cast<unsigned char *>(img.data() + at);
  rtl::PutLE32(h + kCdxHdrRoot, root);
  rtl::PutLE32(h + kCdxHdrFreeList, kCdxNone);
  rtl::PutLE16(h + kCdxHdrKeyLen, uint16_t(t.keyLen));
  h[kCdxHdrOptions] = t.options;
  h[kCdxHdrSignature] = kCdxSignature;
  rtl::PutLE16(h + kCdxHdrOrder, t.descending ? 1 : 0);
  size_t keyLen = std::min<size_t>(t.keyExpr.size(), 254);
  size_t forLen = (t.options & kCdxOptFor) ? std::min<size_t>(t.forExpr.size(), 254) : 0;
  rtl::PutLE16(h + kCdxHdrExprsLen, uint16_t(keyLen + 1 + forLen + 1));
  rtl::PutLE16(h + kCdxHdrForLen, uint16_t(forLen + 1));
  rtl::PutLE16(h + kCdxHdrKeyExprLen, uint16_t(keyLen + 1));
  std::memcpy(h + kCdxHdrExprs, t.keyExpr.data(), keyLen);
  if (forLen)
    std::memcpy(h + kCdxHdrExprs + keyLen + 1, t.forExpr.data(), forLen);
}

// Appends the nodes of a tree holding the sorted entries; returns the root.
uint32_t BuildTreeNodes(std::string &img, const TCdxTree &t, const std::vector<TCdxEntry> &es) {
  const size_t kl = size_t(t.keyLen);
  uint32_t maxRec = 0;
  for (auto &e : es)
    maxRec = std::max(maxRec, e.rec);
  LeafLayout l = LayoutFor(t.keyLen, maxRec);
  std::vector<TCdxNode> level;
  TCdxNode cur;
  cur.attr = kCdxAttrLeaf;
  int used = 0;
  std::string_view prev;
  for (auto &e : es) {
    std::string_view key(e.key.data(), kl);
    int trail = TrailCount(key, t.pad);
    int dup = cur.Count() == 0 ? 0 : DupCount(key, prev, t.keyLen - trail);
    int cost = l.bytes + t.keyLen - dup - trail;
    if (cur.Count() > 0 && used + cost > kLeafSpace) {
      level.push_back(std::move(cur));
      cur = TCdxNode();
      cur.attr = kCdxAttrLeaf;
      used = 0;
      cost = l.bytes + t.keyLen - trail;
    }
    cur.keys.append(key);
    cur.recs.push_back(e.rec);
    used += cost;
    prev = std::string_view(cur.keys.data() + size_t(cur.Count() - 1) * kl, kl);
  }
  level.push_back(std::move(cur));
  for (;;) {
    uint32_t base = uint32_t(img.size());
    for (size_t i = 0; i < level.size(); ++i) {
      level[i].offset = base + uint32_t(i) * kCdxBlock;
      level[i].left = i == 0 ? kCdxNone : base + uint32_t(i - 1) * kCdxBlock;
      level[i].right = i + 1 == level.size() ? kCdxNone : base + uint32_t(i + 1) * kCdxBlock;
    }
    if (level.size() == 1)
      level[0].attr |= kCdxAttrRoot;
    img.resize(img.size() + level.size() * kCdxBlock, '\0');
    for (auto &n : level)
      TCdxFile::EncodeInto(t, n, reinterpret_cast<unsigned char *>(img.data() + n.offset));
    if (level.size() == 1)
      return level[0].offset;
    std::vector<TCdxNode> up;
    int cap = (kCdxBlock - kCdxNodeEntries) / (t.keyLen + 8);
    for (size_t i = 0; i < level.size(); ++i) {
      if (up.empty() || up.back().Count() >= cap) {
        up.emplace_back();
        up.back().attr = 0; // interior
      }
      TCdxNode &p = up.back();
      const TCdxNode &c = level[i];
      p.keys.append(c.keys, size_t(c.Count() - 1) * kl, kl);
      p.recs.push_back(c.recs.back());
      p.children.push_back(c.offset);
    }
    level = std::move(up);
  }
}

} // namespace

void TCdxFile::EncodeInto(const TCdxTree &t, const TCdxNode &n, unsigned char *b) {
  Encode(t, n, b);
}

void TCdxFile::Build(const std::string &path, std::vector<TBuildTag> &tags, uint32_t counter,
                     const TTableState &table) {
  std::sort(tags.begin(), tags.end(),
            [](const TBuildTag &a, const TBuildTag &b) { return a.name < b.name; });
  std::string img(kCdxHeaderSize + kCdxBlock, '\0');
  TCdxTree dir;
  dir.keyLen = 10;
  dir.options = kCdxOptDirectory | kCdxOptCompound | kCdxOptCompact;
  dir.pad = ' ';
  std::vector<TCdxEntry> dirEntries;
  for (auto &tag : tags) {
    uint32_t at = uint32_t(img.size());
    img.resize(img.size() + kCdxHeaderSize, '\0');
    uint32_t root = BuildTreeNodes(img, tag.tree, tag.entries);
    PutTreeHeader(img, at, tag.tree, root);
    std::string name = tag.name.substr(0, 10);
    name.resize(10, ' ');
    dirEntries.push_back(TCdxEntry{name, at});
  }
  // The directory's single leaf sits right after the file header.
  PutTreeHeader(img, 0, dir, kCdxHeaderSize);
  TCdxNode dn;
  dn.attr = kCdxAttrRoot | kCdxAttrLeaf;
  for (auto &e : dirEntries) {
    dn.keys += e.key;
    dn.recs.push_back(e.rec);
  }
  if (!LeafFits(dir, dn))
    throw TCdxError("Too many tags for one index file: " + path);
  Encode(dir, dn, reinterpret_cast<unsigned char *>(img.data() + kCdxHeaderSize));
  if (img.size() > size_t(0xFFFFFE00))
    throw TCdxError("Index file is full: " + path);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    throw TCdxError("Cannot create index file: " + path);
  auto *h = reinterpret_cast<unsigned char *>(img.data());
  rtl::PutBE32(h + kCdxHdrCounter, counter);
  h[kCdxHdrTableSig] = kCdxTableStateSig;
  rtl::PutLE32(h + kCdxHdrTableCount, table.count);
  rtl::PutLE32(h + kCdxHdrTableChanges, table.changes);
  bool ok = PWriteAll(fd, img.data(), img.size(), 0);
  close(fd);
  if (!ok) {
    unlink(path.c_str()); // a half-written file would only take the space
    throw TCdxError("Cannot write index file: " + path);
  }
}

} // namespace xbase
