#include "taskmodel/cells/report_cell_store.h"

#include <mutex>
#include <new>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define CELL_STORE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define CELL_STORE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define CELL_STORE_POISON(p, n) ((void)(p), (void)(n))
#define CELL_STORE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace taskmodel {

namespace {

// The header before every object: its store (none: the heap) and its
// rounded size. Its size keeps the object aligned for any cell.
struct alignas(alignof(std::max_align_t)) TCellHeader {
  TCellStore *Store;
  std::size_t Size;
};

constexpr std::size_t kCellAlign = alignof(std::max_align_t);
// Some sixty main cells or a hundred positions a block.
constexpr std::size_t kCellBlockBytes = 64 * 1024;

std::size_t RoundedCellSize(std::size_t size) {
  return (size + kCellAlign - 1) / kCellAlign * kCellAlign;
}

#if defined(__SANITIZE_ADDRESS__)
// The leak checker looks for pointers in the heap only: cells that hold
// the only pointer to a text must live there.
std::byte *NewCellBlock() {
  return new std::byte[kCellBlockBytes];
}
void DeleteCellBlock(std::byte *block) noexcept {
  delete[] block;
}
#else
std::byte *NewCellBlock() {
  void *block =
      ::mmap(nullptr, kCellBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED)
    throw std::bad_alloc();
  return static_cast<std::byte *>(block);
}
void DeleteCellBlock(std::byte *block) noexcept {
  ::munmap(block, kCellBlockBytes);
}
#endif

// Blocks of stores that went, kept for the stores that come. Closing a task
// and opening one again is common; memory given back to the system costs a
// fault per page when it is taken again, more than reading the cells. The
// blocks are mapped apart from the heap, so that keeping them takes nothing
// from other allocations; at most kReserveBlocks (the cells of a large
// task) are kept. Stores of several threads share the reserve.
class TCellBlockReserve {
public:
  static constexpr std::size_t kReserveBlocks = 1024;

  TCellBlockReserve() { blocks_.reserve(kReserveBlocks); }

  std::byte *Take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!blocks_.empty()) {
        std::byte *block = blocks_.back();
        blocks_.pop_back();
        return block;
      }
    }
    return NewCellBlock();
  }
  void Give(std::byte *block) noexcept {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Reserved room: pushing never allocates.
      if (blocks_.size() < kReserveBlocks) {
        blocks_.push_back(block);
        return;
      }
    }
    DeleteCellBlock(block);
  }

private:
  std::mutex mutex_;
  std::vector<std::byte *> blocks_;
};

TCellBlockReserve &CellBlockReserve() {
  // Never destroyed: a store may go after the static objects.
  static TCellBlockReserve *const reserve = new TCellBlockReserve();
  return *reserve;
}

} // namespace

void TCellStore::TBlockDeleter::operator()(std::byte *block) const noexcept {
  if (Size == kCellBlockBytes)
    CellBlockReserve().Give(block);
  else
    delete[] block;
}

TCellStore *TCellStore::Create() {
  return new TCellStore();
}

TCellStore::~TCellStore() {
  for (TBlock &block : blocks_)
    CELL_STORE_UNPOISON(block.Bytes.get(), block.Size);
}

void TCellStore::Close() {
  Release();
}

void TCellStore::Release() noexcept {
  if (--users_ == 0)
    delete this;
}

void *TCellStore::Take(std::size_t size) {
  // Loading makes cells and frees none: the lists are looked at only when
  // they hold something.
  if (freeSlots_ > 0)
    for (TFreeList &list : free_)
      if (list.Size == size && list.Head) {
        TFreeSlot *slot = list.Head;
        CELL_STORE_UNPOISON(slot, size);
        list.Head = slot->Next;
        --freeSlots_;
        return slot;
      }
  if (left_ < size) {
    // The rest of the block is left unused: cells are few sizes and small
    // beside a block.
    const std::size_t bytes = size > kCellBlockBytes ? size : kCellBlockBytes;
    std::unique_ptr<std::byte[], TBlockDeleter> block(
        bytes == kCellBlockBytes ? CellBlockReserve().Take() : new std::byte[bytes],
        TBlockDeleter{bytes});
    blocks_.push_back({std::move(block), bytes});
    next_ = blocks_.back().Bytes.get();
    left_ = bytes;
    CELL_STORE_POISON(next_, left_);
  }
  void *slot = next_;
  CELL_STORE_UNPOISON(slot, size);
  next_ += size;
  left_ -= size;
  return slot;
}

void TCellStore::Give(void *slot, std::size_t size) noexcept {
  if (!reuse_) {
    CELL_STORE_POISON(slot, size);
    return;
  }
  TFreeList *list = nullptr;
  for (TFreeList &each : free_)
    if (each.Size == size)
      list = &each;
  if (!list) {
    try {
      free_.push_back({size, nullptr});
    } catch (...) {
      // Not kept for reuse; the block still frees it with the store.
      return;
    }
    list = &free_.back();
  }
  auto *free = static_cast<TFreeSlot *>(slot);
  free->Next = list->Head;
  list->Head = free;
  ++freeSlots_;
  // The slot's link stays readable; the rest is off limits until reused.
  CELL_STORE_POISON(reinterpret_cast<std::byte *>(slot) + sizeof(TFreeSlot),
                    size - sizeof(TFreeSlot));
}

void *TCellStore::Allocate(TCellStore *store, std::size_t size) {
  const std::size_t total = sizeof(TCellHeader) + RoundedCellSize(size);
  void *memory = store ? store->Take(total) : ::operator new(total);
  auto *header = static_cast<TCellHeader *>(memory);
  header->Store = store;
  header->Size = total;
  if (store)
    ++store->users_;
  return header + 1;
}

void TCellStore::Free(void *memory) noexcept {
  if (!memory)
    return;
  auto *header = static_cast<TCellHeader *>(memory) - 1;
  TCellStore *store = header->Store;
  if (!store) {
    ::operator delete(header);
    return;
  }
  store->Give(header, header->Size);
  store->Release();
}

} // namespace taskmodel
