// TFormSelcell: a small dialog that stays on top while the clerk clicks
// cells on the sheets, building a comma list of cell names (or one name)
// in its box "指标名称：", optionally with the task's calculated indicators
// from a list it shows on demand. Its rules are designer::formula's
// TCellListPick; picks arrive through the message hub while it is shown.
#pragma once

#include <string>

#include <QDialog>

#include "designer/formula/cell_pick_rules.h"
#include "taskmodel/hub/messenger.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace designer::formula::forms {

class TFormSelcell : public QDialog {
public:
  TFormSelcell(TDesignCompiler &compiler, taskmodel::TReport &sheet, const std::string &optionSet,
               bool multiple, const std::string &initial, const std::string &caption,
               QWidget *parent = nullptr);
  ~TFormSelcell() override;

  TCellListPick &Pick() { return pick_; }
  QLineEdit *Edit() const { return edit_; }
  QTreeWidget *IndicatorList() const { return list_; }
  QPushButton *CalcItemButton() const { return calcButton_; }
  // A name picked on a sheet (what a click on a sheet delivers).
  void CellPicked(const std::string &name);
  // Shows or hides the list of calculated indicators.
  void ToggleIndicators();
  void accept() override;

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  void TakeEdit();
  void ShowText();
  void Register();
  void Unregister();

  TCellListPick pick_;
  QLineEdit *edit_ = nullptr;
  QTreeWidget *list_ = nullptr;
  QPushButton *calcButton_ = nullptr;
  QWidget *top_ = nullptr;
  QWidget *bottom_ = nullptr;
  bool registered_ = false;
  taskmodel::TMessenger::TCellsPicked previous_;
};

// Shows TFormSelcell and waits, handling events, until it closes. Accepted:
// the edit text without one trailing ","; otherwise the initial text.
bool PickCellsDialog(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                     const std::string &initial, const std::string &optionSet, bool multiple,
                     const std::string &caption, std::string &result);

} // namespace designer::formula::forms
