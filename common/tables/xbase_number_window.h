// Where a numeric field's number is read in line (common/tables/
// xbase_field_read.h: NumberWindowOf, WindowNumberText), kept apart so that
// a plan of many fields holds its windows without the field readers.
#pragma once

#include <cstdint>

namespace common {

// Where a numeric field's number is read in line, its 16 bytes at once:
// the record's 16 bytes that end where the field ends (the field and what
// stands before it, never a byte behind the record), as lane bits (bit i:
// the window's byte i).
struct TNumberWindow {
  std::uint32_t Start = 0; // the window's first byte in the record
  std::uint16_t Field = 0; // the field's bytes
  std::uint16_t Whole = 0; // the field's bytes before its point
  std::uint16_t Places = 0;
  std::uint8_t Point = 0; // the point's byte
};

} // namespace common
