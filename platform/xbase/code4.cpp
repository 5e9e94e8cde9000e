/*
 * Keeps the latest pending error and the list of open tables, which the calls that close or unlock
 * them all walk.
 */
#include "platform/xbase/code4.h"

#include "platform/xbase/data4.h"

#include <algorithm>

namespace xbase {

// Walks a copy of the list, because Close unregisters the table and so erases it from open_
// mid-loop.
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

// The pointers must not be null; without findings the result is empty, with no heading.
std::string TakeRecoveredText(std::initializer_list<Code4 *> engines) {
  std::string findings;
  for (Code4 *engine : engines) {
    // Each finding names its table.
    for (const std::string &finding : engine->Recovered)
      findings += "\n" + finding;
    engine->Recovered.clear();
  }
  if (findings.empty())
    return findings;
  return "以下数据表上次未正常关闭（如停电），打开时已检查并处理：" + findings;
}

// Only zero clears the text too.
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
