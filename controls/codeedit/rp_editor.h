// TRpEditor: the in-cell editor of report cells. The cell's data
// definition picks the control (share/api/codes/code_cell_editing.h); this class
// sets the control up for the cell (font, alignment, length limit,
// colour), fills its lists or its code tree, checks typed text against the
// cell and turns the control's state into the stored value and back.
#pragma once

#include <string>
#include <string_view>

#include "controls/celledit/cell_editor.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/task_tools/code_cell_editing.h"

namespace controls::codeedit {

class TRpEditor : public controls::TEditor {
public:
  TRpEditor(QWidget *host, taskmodel::ICodeCellTask *task);

  taskmodel::TRpEditorRules &Rules() { return rules_; }
  // Prepares the editor for the cell; raises when a code cell's group is
  // missing (the control is then made but left empty).
  void BindCell(taskmodel::TMainCell *cell);
  void FillChoices();

  bool AcceptsText(std::string_view text) override;
  void SetText(std::string_view text) override;
  std::string GetText() const override;

private:
  bool IsComboActive() const;

  taskmodel::TRpEditorRules rules_;
};

} // namespace controls::codeedit
