// The frame's commands of the sheet editor's dialogs over the open task and
// its current sheet: "自定义属性" (the task's custom property
// declarations) and "表元、对象属性(&P)..." (the cell property dialog on the
// current cell or block), the row and column commands of "增删行列" and
// the table-line tool "表格和边框".
#pragma once

#include <memory>

namespace designer::editor {
class TDrawCellForm;
}

namespace designer::shell {

class TMainForm;
class TTaskCommands;

class TSheetEditCommands {
public:
  TSheetEditCommands(TMainForm &frame, TTaskCommands &tasks);
  ~TSheetEditCommands();
  TSheetEditCommands(const TSheetEditCommands &) = delete;
  TSheetEditCommands &operator=(const TSheetEditCommands &) = delete;

  void EditCustomProperties();
  // The current cell's or block's properties on the current sheet.
  void EditCellProperties();
  // "增加行(&Z)", "删除行(&D)", "增加列(&A)", "删除列(&R)": editor::TAddDelKind.
  void AddOrDeleteLines(int kind);
  // "表格线(&B)": the tool window "表格和边框" over the current sheet.
  void ShowTableLineTool();
  // "删除" of the analysis areas the current sheet's selection meets.
  void DeleteAreas();
  editor::TDrawCellForm *TableLineTool() const { return tableLines_.get(); }

private:
  TMainForm &frame_;
  TTaskCommands &tasks_;
  std::unique_ptr<editor::TDrawCellForm> tableLines_;
};

// Gives the frame these commands; they live as long as the returned
// object, which the task commands outlive.
std::unique_ptr<TSheetEditCommands> InstallSheetEditCommands(TMainForm &frame,
                                                             TTaskCommands &tasks);

} // namespace designer::shell
