/*
 * Both helpers return silently when their condition holds and otherwise throw rtl::Exception,
 * building the message only then.
 */
#include "taskmodel/model/model_checks.h"

#include "platform/rtl/exception.h"

namespace taskmodel {

void AssertAssigned(const void *object, std::string_view name) {
  if (!object)
    throw rtl::Exception(std::string(name) + " havn't  assigned!");
}

void RaiseIf(bool flag, const std::string &message) {
  if (flag)
    throw rtl::Exception(message);
}

} // namespace taskmodel
