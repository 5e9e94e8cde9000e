// What a listing of a table's records read its images from, so that a
// walk can take an image for the record while the table stays so.
#pragma once

#include <cstdint>

namespace xbase {

// The table's change counter before the reads and the rewrite generation
// they saw (Index4::RecordsByPrefix). While both stand, no record was
// written since (Data4::GoListed).
struct TListedState {
  std::uint32_t changes = 0, generation = 0;
  bool kept = false; // false: nothing was listed, no image is current
};

} // namespace xbase
