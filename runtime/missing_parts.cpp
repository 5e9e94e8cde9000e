/*
 * Joins a feature name and a part name into one Chinese notice.
 */
#include "runtime/session/missing_parts.h"

namespace runtime {

std::string MissingPartText(std::string_view feature, std::string_view part) {
  return std::string(feature) + "属于" + std::string(part) + "部分，本版本尚未提供。";
}

} // namespace runtime
