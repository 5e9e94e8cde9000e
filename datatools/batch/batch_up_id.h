// Setting one parent code (UPID) for many base units at once, in the
// current period or a range of periods of the current data set. Summary
// units are never changed, nor a unit made its own parent. Each unit's
// records change together under the task folder's journal (all its
// periods or none); a stop keeps the units already done.
#pragma once

#include <string>
#include <vector>

namespace lib {
class IProgress;
}
namespace rtl {
class TStringList;
}
namespace taskmodel {
class TRpDataset;
class TTask;
} // namespace taskmodel

namespace datatools {

inline constexpr const char *BatchSetUpIdCaption = "批量设置UpId";
inline constexpr const char *UpIdEmptyText = "UpId不能为空";
inline constexpr const char *UpIdNotDigitsText = "UpId不能包含非数字字符";

struct TBatchSetUpIdInfo {
  std::string UpId;
  bool SelectedOnly = true;
  bool OnlyCurrentPeriod = true;
  std::string PeriodFrom, PeriodTo;
};

// The parent code a choice names: the text before its first ",", or the
// whole text.
std::string UpIdOfChoice(const std::string &choice);
// Why a parent code is refused; empty when it is accepted.
std::string UpIdRefusal(const std::string &upId);

// "code,name" of every summary unit of the period, in key order (names
// from `nameField`); the table's tag and record are kept.
std::vector<std::string> SummaryUnitChoices(taskmodel::TRpDataset &unitTable,
                                            const std::string &period,
                                            const std::string &nameField);

// The periods the options name: the current one, or every period of the
// list between the two chosen ones (either order); none when one of them
// is not in the list.
std::vector<std::string> UpIdPeriods(const TBatchSetUpIdInfo &info, const rtl::TStringList &bbqs,
                                     const std::string &current);

// The periods in which the parent code is not a summary unit: units given
// it there drop out of the unit tree (the caller asks first).
std::vector<std::string> PeriodsWithoutParent(taskmodel::TRpDataset &unitTable,
                                              const std::string &upId,
                                              const std::vector<std::string> &periods,
                                              int unitCodeWidth);

// The codes of the base units among the records (in order; the table's
// position is kept).
std::vector<std::string> BaseUnitCodesOf(taskmodel::TRpDataset &unitTable,
                                         const std::vector<long> &records);

// Gives every unit its new parent code in each period where it has a base
// record. Refuses first (a protected task, a read-only login or data set).
// The number of records changed.
int RunBatchSetUpIdOn(taskmodel::TTask &task, taskmodel::TRpDataset &unitTable,
                      const std::string &upId, const std::vector<std::string> &periods,
                      const std::vector<std::string> &units, lib::IProgress *progress);

} // namespace datatools
