// Memory of a report's cells. Loading a report makes three objects for
// every position of its grid; asking the heap for each of them (and giving
// each back when the report closes) cost as much as reading the cells. A
// report therefore makes its positions, main cells and data cells in its
// cell store: blocks of memory cut one object after another.
//
// Invariants. Every object made through TCellStore::Allocate is preceded
// by a header naming its store, or none for an object taken from the heap
// (a cell made outside a report). A store lives while its report or any
// object made in it does: it counts them, and the last one to go frees the
// blocks, so a cell may outlive its report. A freed object's memory goes
// on a list per size and is taken again before the block is cut further.
// A store is used by one thread at a time, as its report is.
//
// Life cycle. The report makes its store (TCellStore::Create) and lets it
// go (Close) when it is destroyed, after freeing its cells without reuse
// (StopReuse); the cell classes route their operator new and delete
// through Allocate and Free. A store that goes leaves its blocks to a
// reserve (up to the cells of a large task, outside the heap) that later
// stores take from first.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace taskmodel {

class TCellStore {
public:
  static TCellStore *Create();
  TCellStore(const TCellStore &) = delete;
  TCellStore &operator=(const TCellStore &) = delete;

  // The owner lets go: the store goes with its last object.
  void Close();
  // The owner is freeing its cells: their slots are not kept for reuse,
  // the blocks go whole with the store.
  void StopReuse() { reuse_ = false; }
  // `size` bytes aligned for any cell, from the store or, without one,
  // from the heap.
  static void *Allocate(TCellStore *store, std::size_t size);
  // Memory from Allocate.
  static void Free(void *memory) noexcept;

private:
  struct TFreeSlot {
    TFreeSlot *Next;
  };
  struct TFreeList {
    std::size_t Size = 0;
    TFreeSlot *Head = nullptr;
  };

  // Blocks of the usual size go back to a reserve shared by the stores.
  struct TBlockDeleter {
    std::size_t Size = 0;
    void operator()(std::byte *block) const noexcept;
  };
  struct TBlock {
    std::unique_ptr<std::byte[], TBlockDeleter> Bytes;
    std::size_t Size;
  };

  TCellStore() = default;
  ~TCellStore();
  void *Take(std::size_t size);
  void Give(void *slot, std::size_t size) noexcept;
  void Release() noexcept;

  // The owner and the objects alive; a plain count, as one thread uses
  // the store at a time.
  std::size_t users_ = 1;
  bool reuse_ = true;
  std::vector<TBlock> blocks_;
  std::byte *next_ = nullptr;
  std::size_t left_ = 0;
  // Cells come in a few sizes.
  std::vector<TFreeList> free_;
  // Slots on the lists.
  std::size_t freeSlots_ = 0;
};

// Base of the cell classes: their operator new and delete go through the
// store. `new (store) TMainCell(...)` makes a cell in a report's store, a
// plain new (std::make_unique) takes it from the heap.
class TCellStoreAllocated {
public:
  static void *operator new(std::size_t size) { return TCellStore::Allocate(nullptr, size); }
  static void *operator new(std::size_t size, TCellStore *store) {
    return TCellStore::Allocate(store, size);
  }
  static void operator delete(void *memory) noexcept { TCellStore::Free(memory); }
  static void operator delete(void *memory, TCellStore *) noexcept { TCellStore::Free(memory); }
};

// Parts of a cell that few cells have are made on first use: read through
// PartOrNone (all defaults while there is none), change through EditPart.
template <class T> const T &PartOrNone(const std::unique_ptr<T> &part) {
  static const T none;
  return part ? *part : none;
}
template <class T> T &EditPart(std::unique_ptr<T> &part) {
  if (!part)
    part = std::make_unique<T>();
  return *part;
}

} // namespace taskmodel
