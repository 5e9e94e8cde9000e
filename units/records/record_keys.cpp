/*
 * Cuts or blank-pads key parts to an exact byte width.
 */
#include "units/records/record_keys.h"

#include "common/text/text_routines.h"

namespace units {

std::string PadToWidth(std::string_view text, int n) {
  return common::PadRightText(text, n, ' ');
}

} // namespace units
