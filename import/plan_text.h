// TPlanText: the text of an import's planned values, kept together until
// the plan is dropped. A value put in keeps its place while more are put in
// (the text grows by new blocks, never by moving), so a plan holds views of
// it rather than a string of its own for every value.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace import {

class TPlanText {
public:
  TPlanText() = default;
  TPlanText(const TPlanText &) = delete;
  TPlanText &operator=(const TPlanText &) = delete;

  // A copy of the text that lasts until Clear.
  std::string_view Keep(std::string_view text);
  // Every view Keep gave ends here; the first block stays for the next
  // plan.
  void Clear();

private:
  static constexpr std::size_t BlockSize = 64 * 1024;
  // Blocks of BlockSize, the last one in hand; texts of their own.
  std::vector<std::unique_ptr<char[]>> blocks_, own_;
  std::size_t used_ = 0;
};

} // namespace import
