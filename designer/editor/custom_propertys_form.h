// TfrmCustomPropertys: the dialog "自定义属性" that declares a task's custom
// properties, one grid per level (表元, 报表, 任务) of 16 rows: name, caption
// and code group. A name typed twice in one grid (case ignored) is dropped
// and the cell keeps its text; a name the stored text could not carry is
// refused with a message. OK stores the declarations and removes the values
// of those that went (designer/surface/custom_property.h).
#pragma once

#include <QDialog>

#include <string>
#include <vector>

namespace designer::model {
class TRpProject;
}

class QTabWidget;
class QTableWidget;

namespace designer::editor {

class TfrmCustomPropertys : public QDialog {
public:
  static constexpr int PropertyRows = 16;

  TfrmCustomPropertys(model::TRpProject &task, QWidget *parent = nullptr);

  QTabWidget *PageControl() const { return pages_; }
  // 0 表元, 1 报表, 2 任务.
  QTableWidget *Grid(int page) const { return grids_[page]; }
  // What the clerk types into a cell: a refused name leaves the cell as it
  // was. False when refused.
  bool SetCellText(int page, int row, int col, const std::string &text);
  std::string CellText(int page, int row, int col) const;
  // "清空" and "删除此行" of the current page (rows from 0).
  void ClearPage();
  void DeleteRow(int row);

  void done(int result) override;

private:
  bool Store();

  model::TRpProject &task_;
  QTabWidget *pages_ = nullptr;
  QTableWidget *grids_[3] = {};
  std::vector<std::string> codeGroups_;
};

// The frame's "自定义属性": the dialog, modal, over the task. A damaged
// declaration text is named and nothing is shown or written.
void EditCustomPropertyDeclarations(model::TRpProject &task, QWidget *parent = nullptr);

} // namespace designer::editor
