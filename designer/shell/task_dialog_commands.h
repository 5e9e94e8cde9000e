// The commands that hand the current sheet or the open task to a dialog
// the runtime program has as well: the sheet's colour scheme ("报表配色方案")
// and background ("报表背景颜色(&B)"), the formula browser ("浏览公式"), the
// calculated indicators ("计算指标"), the related tasks ("定义关联任务") and
// the filter manager ("过滤条件管理器"); also the current sheet's formula
// check ("检查报表内的所有公式") and the task window's status line
// ("状态行(&S)").
#pragma once

#include <memory>

namespace designer::shell {

inline constexpr const char *SheetFormulasPassedText = "报表公式检查完毕，没有发现错误。";

class TMainForm;
class TTaskCommands;

class TTaskDialogCommands {
public:
  TTaskDialogCommands(TMainForm &frame, TTaskCommands &tasks);

  // Each true when the clerk confirmed and something was stored.
  bool EditColorScheme();
  bool EditBackground();
  void ViewFormulas();
  bool EditCalcItems();
  bool EditRelatedTasks();
  bool ManageFilters();
  // True when every formula of the current sheet compiled.
  bool CheckSheetFormulas();
  void ShowStatusLine();

private:
  TMainForm &frame_;
  TTaskCommands &tasks_;
};

std::unique_ptr<TTaskDialogCommands> InstallTaskDialogCommands(TMainForm &frame,
                                                               TTaskCommands &tasks);

} // namespace designer::shell
