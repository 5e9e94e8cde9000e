// TCellPropertyForm: "表元属性", the properties of the current cell or the
// selected block in the runtime's property grid, over the rules of
// designer/surface/cell_property_items.h. A refused value stays in its
// row and the dialog does not close; Escape closes without asking or
// writing; closing after a change asks whether to save. Saving writes the
// changed rows as one undo step "表元属性".
#pragma once

#include <QDialog>

#include <memory>

#include "designer/surface/cell_property_items.h"

class QLabel;

namespace controls {
class TPropertyView;
}

namespace designer::editor {

class TCellPropertyForm : public QDialog {
public:
  explicit TCellPropertyForm(model::TRPForm &sheet, QWidget *parent = nullptr);
  ~TCellPropertyForm() override;

  controls::TPropertyView &PropertyView() const { return *view_; }
  surface::TCellPropertyItems &Items() const { return *items_; }
  QLabel *StatusText() const { return status_; }
  // Cleared when the changes were written.
  bool Unchanged() const { return unchanged_; }

  // The close box; Escape goes to EscapeClose.
  void reject() override;
  // Closes without asking and without writing, unless the last value
  // checked was refused.
  void EscapeClose();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // Read-only flags and values of every row as the rules left them.
  void ShowRows();
  void PickFont();

  std::unique_ptr<surface::TCellPropertyItems> items_;
  controls::TPropertyView *view_ = nullptr;
  QLabel *status_ = nullptr;
  bool unchanged_ = true;
};

// Runs the dialog on the sheet's current cell or block inside the undo
// operation "表元属性"; true when changes were written (the sheet is then
// marked modified and the operation committed).
bool EditCellProperties(model::TRPForm &sheet, QWidget *parent = nullptr);

} // namespace designer::editor
