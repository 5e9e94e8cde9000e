// TCellBordersForm: "编辑边框" for the border row of the cell property
// dialog: the edges of a cell or of a block (inner lines only for a
// block), each given a line style and a colour; an edge is marked changed
// when its line was chosen. A picture of the cell (or of a 2 x 2 block)
// shows the lines.
#pragma once

#include <QDialog>

#include "designer/surface/cell_border_edges.h"

class QComboBox;
class QListWidget;
class QPushButton;

namespace designer::editor {

class TCellBordersForm : public QDialog {
public:
  explicit TCellBordersForm(const surface::TBordersdef &def, QWidget *parent = nullptr);

  const surface::TBordersdef &Borders() const { return def_; }
  QListWidget *EdgeList() const { return edges_; }
  QComboBox *StyleList() const { return styles_; }
  QPushButton *ColourButton() const { return colour_; }
  // The edge selected in the list (1..6).
  int SelectedEdge() const;
  void ChooseStyle(int index);
  void ChooseColour(std::int32_t colour);

private:
  void ShowSelected();
  void PickColour();

  surface::TBordersdef def_;
  QListWidget *edges_;
  QComboBox *styles_;
  QPushButton *colour_;
  QWidget *picture_;
};

// Runs the dialog; on OK the definition takes its lines. True when an
// edge was changed.
bool EditBorders(surface::TBordersdef &def, QWidget *parent = nullptr);

} // namespace designer::editor
