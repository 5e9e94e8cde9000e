/*
 * Lookups on a task's own tables, plus the period kind of a related task, which is read from that
 * task's file header and remembered by path.
 */
#include "taskmodel/task_tools/task_lookups.h"

#include <optional>

#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "taskmodel/task/task.h"

namespace taskmodel {

std::string TaskCodeField(const TTask &task, std::string_view group, std::string_view code,
                          int index) {
  const TCode *codes = task.LookupCodeGroup(group);
  return codes ? codes->GetCodeField(code, index) : std::string();
}

bool IsCalcItemRef(const TTaskHeader &task, std::string_view text) {
  // The size test turns away "%%" and a lone "%", whose one character would pass as both ends;
  // "%ab%" looks up "ab".
  if (text.size() <= 2 || text.front() != '%' || text.back() != '%')
    return false;
  return task.CalcItemIndex(std::string(text.substr(1, text.size() - 2))) >= 0;
}

int MergeCalcItems(const TTask &source, TTask &target) {
  int copied = 0;
  for (const TCalcItem &item : source.CalcItems)
    if (target.CalcItemIndex(item.Name) < 0) {
      // The target's own item wins, and a name repeated in the source is found here the second
      // time.
      target.CalcItems.push_back(item);
      ++copied;
    }
  if (copied > 0)
    target.HeaderChanged = true;
  return copied;
}

bool TTaskPeriodKinds::KindOf(const TTask &task, const std::string &name, int &kind) {
  if (name.empty()) {
    kind = task.BbqKind;
    return true;
  }
  const std::string path = task.Paths().RelatedTaskPath(name);
  if (path.empty())
    return false;
  // A remembered kind is returned without rereading the file, so later changes to it go unseen.
  if (auto known = kinds_.find(path); known != kinds_.end()) {
    kind = known->second;
    return true;
  }
  std::optional<std::string> bytes = fs::ReadFile(path);
  if (!bytes)
    return false;
  TTaskHeader header;
  try {
    rtl::TMemoryStream stream(std::move(*bytes));
    ReadTaskHeader(stream, header, nullptr);
  } catch (const rtl::Exception &) {
    // A damaged task file counts as missing: the caller falls back.
    return false;
  }
  kind = header.BbqKind;
  // Failures are not remembered; the next call tries the file again.
  kinds_[path] = kind;
  return true;
}

} // namespace taskmodel
