/*
 * Keeps the count of users right when a text is assigned, and gives a text its own buffer before
 * it is changed.
 */
#include "taskmodel/cells/cell_props_text.h"

namespace taskmodel {

TCellPropsText::TCellPropsText(std::string_view text) : buffer_(new TBuffer(text)) {}

TCellPropsText &TCellPropsText::operator=(const TCellPropsText &other) noexcept {
  if (buffer_ != other.buffer_) {
    TCellPropsText copy(other);
    std::swap(buffer_, copy.buffer_);
  }
  return *this;
}

TCellPropsText &TCellPropsText::operator=(TCellPropsText &&other) noexcept {
  if (this != &other) {
    Release();
    buffer_ = other.buffer_;
    other.buffer_ = nullptr;
  }
  return *this;
}

TCellPropsText &TCellPropsText::operator=(std::string_view text) {
  // The view may point into this text's own buffer: copy before letting go.
  TCellPropsText made(text);
  // Trades buffers, so the destructor of the temporary lets go of this text's former one.
  std::swap(buffer_, made.buffer_);
  return *this;
}

std::string &TCellPropsText::Edit() {
  // A sole user edits its buffer in place; with two users this text gets a copy and the other
  // keeps the old bytes.
  if (!buffer_)
    buffer_ = new TBuffer(std::string_view());
  else if (buffer_->Users.load(std::memory_order_acquire) != 1)
    *this = std::string_view(buffer_->Text);
  return buffer_->Text;
}

const std::string &TCellPropsText::EmptyText() noexcept {
  static const std::string empty;
  return empty;
}

} // namespace taskmodel
