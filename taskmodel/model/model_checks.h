// Checks that raise the system's exception with a given text.
#pragma once

#include <string>
#include <string_view>

namespace taskmodel {

// Raises "<name> havn't  assigned!" for a null object.
void AssertAssigned(const void *object, std::string_view name);
void RaiseIf(bool flag, const std::string &message);

} // namespace taskmodel
