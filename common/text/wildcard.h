// Wildcard patterns over the system's GBK strings; a double-byte character
// counts as one character.
#pragma once

#include <string_view>

namespace common {

// Case-sensitive match of "*", "?", "[set]" and "\" escapes; a "?" right
// after "*" needs no character of its own.
bool MatchWildcard(std::string_view pattern, std::string_view text);

} // namespace common
