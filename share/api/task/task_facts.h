// What the main window and the data-set commands ask about the open task:
// the kinds it belongs to, whether this computer has it installed, and the
// question before a survey top unit's data set is refreshed.
#pragma once

#include <string>

namespace taskmodel {

class TTask;

inline constexpr const char *RefreshDataSetLead = "您即将在数据集";
inline constexpr const char *RefreshDataSetTail = "刷新数据,是否继续?";

struct TTaskKindFlags {
  bool SurveyTask = false;          // a tax-survey task
  bool RegionalTask = false;        // a regional survey task (tags "SDDQ", "SDJT", "SDMC")
  bool TjTask = false;              // a task tagged "TJ"
  bool SummaryRegistration = false; // registered for a summary unit (type "9")
  std::string OwnUnitCode;          // the registration's own unit
};

TTaskKindFlags TaskKindFlags(const TTask &task);

// The installed-task registry given to the task holds its task file; false
// without a registry.
bool IsTaskRegistered(const TTask &task);

// For a survey task whose registered unit is the top unit, asks through the
// task's question (RefreshDataSetLead + the current set in double quotes +
// RefreshDataSetTail); "no" raises an exception with an empty message,
// which ends the command without a word. Otherwise asks nothing.
void ConfirmRefreshDataSet(const TTask &task);

} // namespace taskmodel
