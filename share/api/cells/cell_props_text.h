// The key=value property text of a sheet cell, shared between the cells
// that carry the same bytes. A report's cells repeat a few property texts
// over and over; each cell keeping its own copy cost as much to make and
// to free as the rest of the cell.
//
// Invariants. A text is empty (no buffer) or refers to one buffer; a
// buffer is never changed while more than one text refers to it, so
// copying a text copies a pointer and equal bytes read through any text
// stay equal. Edit gives the text a buffer of its own first (copy on
// write). Buffers count their users atomically: texts of different
// reports may share one.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace taskmodel {

class TCellPropsText {
public:
  TCellPropsText() noexcept = default;
  explicit TCellPropsText(std::string_view text);
  TCellPropsText(const TCellPropsText &other) noexcept : buffer_(other.buffer_) { Retain(); }
  TCellPropsText(TCellPropsText &&other) noexcept : buffer_(other.buffer_) {
    other.buffer_ = nullptr;
  }
  TCellPropsText &operator=(const TCellPropsText &other) noexcept;
  TCellPropsText &operator=(TCellPropsText &&other) noexcept;
  TCellPropsText &operator=(std::string_view text);
  TCellPropsText &operator=(const std::string &text) { return *this = std::string_view(text); }
  TCellPropsText &operator=(const char *text) { return *this = std::string_view(text); }
  ~TCellPropsText() { Release(); }

  const std::string &str() const noexcept { return buffer_ ? buffer_->Text : EmptyText(); }
  operator const std::string &() const noexcept { return str(); }
  bool empty() const noexcept { return str().empty(); }
  std::size_t size() const noexcept { return str().size(); }
  void clear() noexcept {
    Release();
    buffer_ = nullptr;
  }
  // The text to change in place, in a buffer of its own. The reference
  // holds until this text is next assigned, copied or edited.
  std::string &Edit();
  // Both refer to one buffer (and so hold the same bytes).
  bool SharesBuffer(const TCellPropsText &other) const noexcept {
    return buffer_ && buffer_ == other.buffer_;
  }

  friend bool operator==(const TCellPropsText &a, std::string_view b) noexcept {
    return std::string_view(a.str()) == b;
  }

private:
  struct TBuffer {
    explicit TBuffer(std::string_view text) : Text(text) {}
    std::atomic<std::size_t> Users{1};
    std::string Text;
  };

  static const std::string &EmptyText() noexcept;
  void Retain() noexcept {
    if (buffer_)
      buffer_->Users.fetch_add(1, std::memory_order_relaxed);
  }
  void Release() noexcept {
    if (buffer_ && buffer_->Users.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete buffer_;
  }

  TBuffer *buffer_ = nullptr;
};

} // namespace taskmodel
