/*
 * Stops a forbidden change of units by raising the first refusal that applies, tested in the order
 * protection, read-only login, read-only data set and, for deletions, query input.
 */
#include "units/codes/unit_change_rules.h"

#include "platform/rtl/exception.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"

namespace units {

void CheckUnitChangeAllowed(const taskmodel::TTask &task, TUnitRecordChange change) {
  static const char *const protectedTexts[] = {AddUnitProtectedText, DeleteProtectedText,
                                               RecodeProtectedText};
  static const char *const readonlyTexts[] = {AddUnitReadonlyText, DeleteReadonlyText,
                                              RecodeReadonlyText};
  // The enumerator's position picks the text, so Recode takes index 2; both arrays must keep the
  // order of TUnitRecordChange and gain a text with each new enumerator.
  const auto index = static_cast<std::size_t>(change);
  if (task.Options().InProtect)
    throw rtl::Exception(protectedTexts[index]);
  if (task.IsReadonlyLogin())
    throw rtl::Exception(readonlyTexts[index]);
  if (task.Context().IsSameUnitDataSet())
    throw rtl::Exception(change == TUnitRecordChange::Delete ? DeleteReadonlySetText
                                                             : ReadonlySetEditText);
  if (change == TUnitRecordChange::Delete && task.Context().IsQueryInputMode())
    throw rtl::Exception(DeleteQueryModeText);
}

} // namespace units
