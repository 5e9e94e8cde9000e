// A list of the task file whose items are made on first use. Reading the
// file checks the list's structure (counts, lengths, bounds) and keeps its
// bytes; the items are made from them the first time anything reads or
// changes them, which most openings of a task never do. They are made once,
// also when several threads ask at the same time. Otherwise the list is a
// std::vector<Item>, and callers that want one get the items.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/streams.h"

namespace taskmodel {

class TTask;

template <class Item> class TKeptList {
public:
  // Makes the items from the kept bytes, which the reading checked.
  using TMake = void (*)(rtl::TStream &stored, std::vector<Item> &items, TTask *task);

  using value_type = Item;
  using size_type = std::size_t;
  using iterator = typename std::vector<Item>::iterator;
  using const_iterator = typename std::vector<Item>::const_iterator;

  TKeptList() = default;
  TKeptList(TKeptList &&other) noexcept { TakeFrom(other); }
  TKeptList &operator=(TKeptList &&other) noexcept {
    if (this != &other)
      TakeFrom(other);
    return *this;
  }
  TKeptList(const TKeptList &) = delete;
  TKeptList &operator=(const TKeptList &) = delete;
  // Replaces the items, the file's too.
  TKeptList &operator=(std::vector<Item> items) {
    items_ = std::move(items);
    Forget();
    return *this;
  }

  // Keeps a file's bytes of the list, to be made by `make` on first use;
  // a list without items keeps nothing.
  void Keep(std::string stored, bool hasItems, TMake make, TTask *task) {
    items_.clear();
    stored_ = hasItems ? std::move(stored) : std::string();
    make_ = make;
    task_ = task;
    pending_.store(hasItems, std::memory_order_release);
  }

  const std::vector<Item> &Items() const {
    Make();
    return items_;
  }
  std::vector<Item> &Items() {
    Make();
    return items_;
  }
  operator const std::vector<Item> &() const { return Items(); }

  // Answered without making the items: kept bytes always hold some.
  bool empty() const { return !pending_.load(std::memory_order_acquire) && items_.empty(); }
  std::size_t size() const { return Items().size(); }
  const Item &operator[](std::size_t i) const { return Items()[i]; }
  Item &operator[](std::size_t i) { return Items()[i]; }
  const Item &back() const { return Items().back(); }
  Item &back() { return Items().back(); }
  const_iterator begin() const { return Items().begin(); }
  const_iterator end() const { return Items().end(); }
  iterator begin() { return Items().begin(); }
  iterator end() { return Items().end(); }
  void push_back(const Item &item) { Items().push_back(item); }
  void push_back(Item &&item) { Items().push_back(std::move(item)); }
  template <class... Args> Item &emplace_back(Args &&...args) {
    return Items().emplace_back(std::forward<Args>(args)...);
  }
  iterator erase(const_iterator at) { return Items().erase(at); }
  void resize(std::size_t count) { Items().resize(count); }
  void reserve(std::size_t count) { Items().reserve(count); }
  void clear() {
    items_.clear();
    Forget();
  }

private:
  void Make() const {
    if (pending_.load(std::memory_order_acquire))
      MakeFromStored();
  }
  void MakeFromStored() const {
    std::lock_guard<std::mutex> lock(making_);
    if (!pending_.load(std::memory_order_relaxed))
      return; // another thread made them meanwhile
    rtl::TMemoryStream stream(std::move(stored_));
    std::vector<Item> items;
    try {
      make_(stream, items, task_);
    } catch (...) {
      // The bytes were checked, so only memory can fail: they stay for
      // another try.
      stored_ = stream.TakeData();
      throw;
    }
    items_ = std::move(items);
    pending_.store(false, std::memory_order_release);
  }
  void Forget() {
    stored_ = std::string();
    pending_.store(false, std::memory_order_release);
  }
  void TakeFrom(TKeptList &other) {
    items_ = std::move(other.items_);
    stored_ = std::move(other.stored_);
    make_ = other.make_;
    task_ = other.task_;
    pending_.store(other.pending_.load(std::memory_order_acquire), std::memory_order_release);
    other.clear();
  }

  mutable std::vector<Item> items_;
  // The file's bytes of the list while its items are not made (pending_).
  mutable std::string stored_;
  TMake make_ = nullptr;
  TTask *task_ = nullptr;
  mutable std::atomic<bool> pending_{false};
  // Held while the items are made; each list has its own.
  mutable std::mutex making_;
};

// The bytes that `walk` reads from the stream, which it checks and steps
// over without keeping them: taken in place where the stream held them
// all in memory, else read again.
template <class Walk> std::string WalkedBytes(rtl::TStream &stream, Walk &&walk) {
  const std::string_view inPlace = stream.BytesInPlace();
  const std::int64_t start = stream.Position();
  walk();
  const std::int64_t size = stream.Position() - start;
  if (static_cast<std::uint64_t>(size) <= inPlace.size())
    return std::string(inPlace.data(), static_cast<std::size_t>(size));
  std::string bytes(static_cast<std::size_t>(size), '\0');
  stream.SetPosition(start);
  stream.ReadBuffer(bytes.data(), size);
  return bytes;
}

} // namespace taskmodel
