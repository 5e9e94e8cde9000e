// TFormFormula ("浏览计算公式"): the task's calculation and check formulas
// as a read-only tree (calc/views/formula_viewer_tree.h holds its rules), with a
// pop-up menu to build it again and to export all formulas or the current
// report's as text.
#pragma once

#include <QDialog>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "calc/views/formula_viewer_tree.h"

class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace calc::forms {

inline constexpr const char *RefreshTreeText = "刷新树";
inline constexpr const char *ExportAllText = "导出所有公式";
inline constexpr const char *ExportReportText = "导出当前表公式";
inline constexpr const char *TextFileFilter = "文本文件（*.TXT）|*.TXT";

class TFormFormula : public QDialog {
public:
  // Raises "Rpf is Nil" without a task.
  explicit TFormFormula(const taskmodel::TTask *task, QWidget *parent = nullptr);
  // The tree of whatever reports the source gives each time it is built
  // (the design program's sheets are no runtime task).
  using TSource = std::function<calc::TFormulaViewerSource()>;
  explicit TFormFormula(TSource source, QWidget *parent = nullptr);

  void BuildTree();
  QTreeWidget &Tree() const { return *tree_; }
  // The node behind a tree item; nullptr for none.
  const calc::TFormulaNode *NodeOf(QTreeWidgetItem *item) const;
  // The pop-up menu for the selected node; the caller owns it.
  QMenu *CreatePopupMenu();
  // Asks for a file through the save dialog and writes the export there;
  // false when the user cancels.
  bool ExportAll();
  bool ExportCurrentReport();

protected:
  void keyPressEvent(QKeyEvent *event) override;

private:
  bool SaveExport(const std::string &text);
  void AddItems(QTreeWidgetItem *parent, const calc::TFormulaNode &node);

  TSource source_;
  QTreeWidget *tree_;
  std::vector<calc::TFormulaNode> roots_;
  std::map<QTreeWidgetItem *, const calc::TFormulaNode *> nodes_;
};

// Opens the viewer modally for the task.
void ShowFormulaViewer(const taskmodel::TTask *task, QWidget *parent = nullptr);
void ShowFormulaViewer(TFormFormula::TSource source, QWidget *parent = nullptr);

} // namespace calc::forms
