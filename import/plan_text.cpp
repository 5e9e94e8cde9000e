#include "import/plan_text.h"

#include <cstring>

namespace import {

std::string_view TPlanText::Keep(std::string_view text) {
  if (text.empty())
    return std::string_view("", 0);
  char *at = nullptr;
  if (text.size() > BlockSize / 4) {
    // A long text has a block of its own; the block in hand goes on.
    own_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
    at = own_.back().get();
  } else {
    if (blocks_.empty() || text.size() > BlockSize - used_) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(BlockSize));
      used_ = 0;
    }
    at = blocks_.back().get() + used_;
    used_ += text.size();
  }
  std::memcpy(at, text.data(), text.size());
  return {at, text.size()};
}

void TPlanText::Clear() {
  own_.clear();
  if (blocks_.size() > 1)
    blocks_.erase(blocks_.begin() + 1, blocks_.end());
  used_ = 0;
}

} // namespace import
