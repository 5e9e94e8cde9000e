// "拾取指标" of the sheet pop-ups on list-query and horizontal-list sheets:
// a selected block goes to the batch dialog "批量指标拾取", one data cell
// to "编辑指标" (designer/formula/forms). The source sheet is shown
// meanwhile so its cells can be clicked; the edits are one undo step.
// "整理指标模板" keeps the user's indicator templates of analysis areas.
#pragma once

#include <memory>

namespace designer::formula {
class TFxqmodelfactory;
}

namespace designer::shell {

class TMainForm;
class TTaskCommands;

inline constexpr const char *PickZbCommand = "PickSheetZb";
inline constexpr const char *PickZbUndoCaption = "拾取指标";
inline constexpr const char *ListSourceMissingText = "清单列表未指定数据来源报表!";

class TIndicatorCommands {
public:
  TIndicatorCommands(TMainForm &frame, TTaskCommands &tasks, formula::TFxqmodelfactory &templates);
  TIndicatorCommands(const TIndicatorCommands &) = delete;
  TIndicatorCommands &operator=(const TIndicatorCommands &) = delete;

  void PickSheetIndicators();

private:
  TMainForm &frame_;
  TTaskCommands &tasks_;
  formula::TFxqmodelfactory &templates_;
};

// `templates`: the area dialog's store, which outlives the commands.
std::unique_ptr<TIndicatorCommands> InstallIndicatorCommands(TMainForm &frame, TTaskCommands &tasks,
                                                             formula::TFxqmodelfactory &templates);

} // namespace designer::shell
