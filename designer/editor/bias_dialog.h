// "设置斜线固定表元": the diagonal lines and texts of the current cell,
// edited on an enlarged picture of it. Lines join two of the 16 anchors on
// the border ("斜线"); texts are typed where the clerk clicks ("文字") and
// moved by dragging with neither tool down. The rules are
// designer/surface's (bias_cell.h); confirming stores through the grid for
// the current cell or every main cell of the selected block.
#pragma once

#include <QDialog>

#include <array>
#include <string>
#include <vector>

#include "designer/surface/bias_cell.h"

class QLineEdit;
class QPushButton;

namespace designer::model {
class TRPdatagrid;
}

namespace designer::editor {

class TBiasBox;

struct TBiasLabel {
  std::string Text;
  double XRate = 0;
  double YRate = 0;
};

class TDrawBiasForm : public QDialog {
public:
  // `scale` from surface::BiasScale for the cell's size.
  TDrawBiasForm(model::TRPdatagrid &grid, int cellWidth, int cellHeight, double scale,
                QWidget *parent = nullptr);

  surface::TBiasLines Lines;
  std::vector<TBiasLabel> Labels;
  taskmodel::TLineRecord LineStyle{0, 1, 0};
  QPushButton *LineTool = nullptr;
  QPushButton *TextTool = nullptr;
  QPushButton *StyleButton = nullptr;
  QPushButton *OkButton = nullptr;
  QLineEdit *Editor = nullptr;
  QWidget *Picture() const;
  // Where anchor i sits on the picture.
  QPoint AnchorPoint(int index) const;
  // Every line takes the style (the line style dialog's choice).
  void SetLineStyle(const taskmodel::TLineRecord &style);
  // "线型": the line style dialog on the current style.
  void ChooseLineStyle();
  // The label a point of the picture falls on (its text's rectangle at its
  // place), the first in list order; -1 for none.
  int LabelAt(int x, int y) const;
  QRect LabelRect(int index) const;
  // The label being typed, -1 when none.
  int EditingLabel() const { return editing_; }
  // Ends the text being typed: kept, or its label deleted.
  void FinishText();
  // Stores into the grid; what "确定" does.
  void Store();

  void accept() override;

private:
  friend class TBiasBox;
  // A press in text mode: the label under it is edited in place (the caret
  // at the press), else a new one starts there.
  void StartText(int x, int y);
  // The text box fits its text: "啊" wider than the text and 5 pixels
  // higher, or "啊ag" by "啊Ag" while empty.
  void FitEditor();

  model::TRPdatagrid &grid_;
  double scale_;
  TBiasBox *box_ = nullptr;
  int editing_ = -1;
};

// The grid's current cell; false when cancelled or refused (a cell
// without width or height has nothing to draw on).
bool ShowBiasCellDialog(model::TRPdatagrid &grid);

inline constexpr const char *BiasCellNoSizeText = "表元的宽度或高度为零，不能设置斜线！";

} // namespace designer::editor
