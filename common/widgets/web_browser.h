// The desktop's web browser.
#pragma once

#include <string_view>

namespace common::widgets {

// Opens an http or https address in the desktop's web browser; other
// schemes are refused (false).
bool OpenHttpAddress(std::string_view url);

} // namespace common::widgets
