// The in-place cell editor of the design surface: the editor windows of
// cell_edit_windows.h with the rules of the sheet's display mode
// (designer/surface/cell_edit_rules.h) on top. It edits the property the
// mode shows of one grid cell, refuses cells the mode does not allow, and
// its "..." button opens the mode's dialog: the data type dialog
// ("数据类型选择"), the formula editor or the memo of the fill-in note.
#pragma once

#include <QDialog>

#include <string>

#include "designer/editor/cell_edit_windows.h"
#include "designer/model/model_cell.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace designer::editor {

class TRPForm;

class TRpCellViewEdit : public TCellViewEdit {
public:
  explicit TRpCellViewEdit(TRPForm &sheet);

  // Takes the cell (kind 1 or 5) and the sheet's display mode, makes the
  // editor of the mode's style on the rectangle and fills it.
  void Attach(int row, int col, const QRect &rect);
  // The cell attached; nullptr when none is or it is gone.
  model::TRPCell *Cell() const;
  int Mode() const { return mode_; }
  // The mode allows editing the cell; a refusal shows its message.
  bool CanEdit() const;
  // Writes the editor's text into the cell by the mode; true when it changed.
  bool StoreText();
  void HideEditor();
  // The "..." button's work.
  void ButtonClicked();
  const std::string &NoteText() const { return noteText_; }

private:
  TRPForm &sheet_;
  int row_ = 0;
  int col_ = 0;
  int mode_ = 1;
  QRect rect_;
  std::string noteText_;
};

// "数据类型选择": the type, its size and decimals of one cell.
class TSelectedDataKind : public QDialog {
public:
  TSelectedDataKind(model::TRPCell &cell, QWidget *parent);
  QComboBox &Kinds() const { return *kinds_; }
  QLineEdit &SizeEdit() const { return *size_; }
  QLineEdit &DecEdit() const { return *dec_; }
  QPushButton &OkButton() const { return *ok_; }
  void done(int result) override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  char Letter() const;
  void ShowFields(char letter);

  model::TRPCell &cell_;
  QComboBox *kinds_;
  QLineEdit *size_;
  QLineEdit *dec_;
  QPushButton *ok_;
};

// Shows the dialog modally for the cell; true when closed with OK (the type
// was set).
bool SelectDataKind(model::TRPCell &cell, QWidget *parent);

} // namespace designer::editor
