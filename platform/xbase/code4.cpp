#include "platform/xbase/code4.h"

#include "platform/xbase/data4.h"

#include <algorithm>

namespace xbase {

Code4::~Code4() {
  // Tables outliving their engine would point at freed settings.
  for (Data4 *d : std::vector<Data4 *>(open_))
    d->Close();
}

int Code4::Error(int code, std::string text) {
  errorCode = code;
  errorText = std::move(text);
  return code;
}

int Code4::ErrorCodeSet(int value) {
  int old = errorCode;
  errorCode = value;
  if (value == 0)
    errorText.clear();
  return old;
}

void Code4::Register(Data4 *table) {
  open_.push_back(table);
}

void Code4::Unregister(Data4 *table) {
  open_.erase(std::remove(open_.begin(), open_.end(), table), open_.end());
}

void Code4::UnlockAll() {
  for (Data4 *d : std::vector<Data4 *>(open_))
    d->Unlock();
}

} // namespace xbase
