// TCellPropertyForm: "表元属性", the properties of the current cell or the
// selected block in the runtime's property grid, over the rules of
// designer/surface/cell_property_items.h. A refused value stays in its
// row and the dialog does not close; Escape closes without asking or
// writing; closing after a change asks whether to save. Saving writes the
// changed rows as one undo step "表元属性".
#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "designer/surface/cell_property_items.h"

class QLabel;

namespace controls {
class TPropertyView;
}

namespace designer::formula {
class TProjectCellFormulas;
}

namespace designer::editor {

class TCellPropertyForm : public QDialog {
public:
  explicit TCellPropertyForm(model::TRPForm &sheet, QWidget *parent = nullptr);
  // The rows of a header data item of the sheet.
  TCellPropertyForm(model::TRPForm &sheet, model::TRPDataHead &object, QWidget *parent = nullptr);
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
  void Setup();
  // "填报说明" and "枚举列表" in the memo box; "默认值", "计算条件", "显示条件",
  // "枚举项公式" and the style expressions in the formula editor.
  void EditNote(const std::string &name);
  void EditBorderRow();
  void EditFormulaRow(const std::string &name);
  void TakeRowValue(const std::string &name, const std::string &value);

  model::TRPForm &sheet_;
  std::unique_ptr<designer::formula::TProjectCellFormulas> formulas_;
  std::unique_ptr<surface::TCellPropertyItems> items_;
  controls::TPropertyView *view_ = nullptr;
  QLabel *status_ = nullptr;
  bool unchanged_ = true;
};

// Runs the dialog on the sheet's current cell or block, or on a header
// data item, inside the undo operation "表元属性"; true when changes were
// written (the sheet is then marked modified and the operation committed).
bool EditCellProperties(model::TRPForm &sheet, QWidget *parent = nullptr);
bool EditCellProperties(model::TRPForm &sheet, model::TRPDataHead *object,
                        QWidget *parent = nullptr);

} // namespace designer::editor
