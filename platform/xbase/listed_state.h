// What a listing of a table's records read its images from, so that a
// walk can take an image for the record while the table stays so.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace xbase {

// The table's change counter before the reads and the rewrite generation
// they saw (Index4::RecordsByPrefix). While both stand, no record was
// written since (Data4::GoListed).
struct TListedState {
  std::uint32_t changes = 0, generation = 0;
  bool kept = false; // false: nothing was listed, no image is current
};

// Bytes that a buffer growing leaves as they were: a listing reads the
// records over them at once, and the tens of megabytes a task's tables
// hold are not cleared first.
template <class T> struct TUnclearedAllocator : std::allocator<T> {
  template <class U> struct rebind { using other = TUnclearedAllocator<U>; };
  TUnclearedAllocator() = default;
  template <class U> TUnclearedAllocator(const TUnclearedAllocator<U> &) noexcept {}
  template <class U> void construct(U *at) noexcept { ::new (static_cast<void *>(at)) U; }
  template <class U, class... Args> void construct(U *at, Args &&...args) {
    ::new (static_cast<void *>(at)) U(std::forward<Args>(args)...);
  }
};

// The images of listed records, one after another.
using TRecordImages = std::vector<char, TUnclearedAllocator<char>>;

} // namespace xbase
