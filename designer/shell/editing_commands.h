// The frame's editing commands over the current sheet that work on its
// cells' texts and layout: "序列填充", "自定义填充序列", "查找和替换",
// "全选", "清除(&B)", "设置为固定表元", "增/删合计行", " 字体(&F)", the formatting tool bar (font
// name and size, bold, italic, underline, larger, smaller, the alignments and the text direction),
// and the drop-downs of "撤销" and "重做" that take several steps at once.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QMenu;

namespace designer::editor {
class TRPForm;
}
namespace designer::model {
class TRPCell;
}

namespace designer::shell {

class TMainForm;
class TTaskCommands;

class TEditingCommands {
public:
  TEditingCommands(TMainForm &frame, TTaskCommands &tasks);

  // Whole grid selected: back to the current cell; otherwise the whole grid.
  void SelectAll();
  // "增/删合计行" of a variable-length sheet, after its question.
  void TotalRow();
  // One part of the tool bar's layout onto the selection, as one step.
  void ApplyFormat(const char *name);
  // The drop-down's entries, newest first, rebuilt from the undo stacks.
  void BuildUndoMenu(QMenu &menu, bool redo);
  QMenu *UndoMenu() const { return undoMenu_; }
  QMenu *RedoMenu() const { return redoMenu_; }

private:
  void Steps(int count, bool redo);
  // " 字体(&F)": the font dialog's font onto the selection.
  void ChooseFont();
  // The change on every main cell of the selection (or the current
  // block) as one step under the caption.
  void ApplyToSelection(editor::TRPForm &sheet, const std::string &caption,
                        const std::function<void(model::TRPCell &)> &change);

  TMainForm &frame_;
  TTaskCommands &tasks_;
  QMenu *undoMenu_ = nullptr;
  QMenu *redoMenu_ = nullptr;
};

std::unique_ptr<TEditingCommands> InstallEditingCommands(TMainForm &frame, TTaskCommands &tasks);

} // namespace designer::shell
