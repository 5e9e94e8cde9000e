// When the units of a task may be added, deleted or given new codes: the
// refusals the unit commands and the batch changes share, without a window.
#pragma once

namespace taskmodel {
class TTask;
}

namespace units {

inline constexpr const char *AddUnitProtectedText = "保护状态下不允许增加报表！";
inline constexpr const char *AddUnitReadonlyText = "只读用户，不允许增加报表！";
inline constexpr const char *ReadonlySetEditText = "只读数据集，不能编辑！";
inline constexpr const char *DeleteProtectedText = "保护状态下不允许删除报表！";
inline constexpr const char *DeleteReadonlyText = "只读用户，不允许删除报表！";
inline constexpr const char *DeleteReadonlySetText = "只读数据集，不能删除报表！";
inline constexpr const char *DeleteQueryModeText = "查询状态下，不能删除报表！";
inline constexpr const char *RecodeProtectedText = "保护状态下不允许修改报表代码！";
inline constexpr const char *RecodeReadonlyText = "只读用户，不允许修改报表代码！";

// Each change raises its refusal (rtl::Exception) and changes nothing: a
// protected task, a read-only login, a read-only (same-unit) data set, and
// for a deletion the query-input mode.
enum class TUnitRecordChange { Add, Delete, Recode };
void CheckUnitChangeAllowed(const taskmodel::TTask &task, TUnitRecordChange change);

} // namespace units
