// TPickUpRpCEllForm: a small window on top of the sheets that takes one
// data cell of a sheet, of the allowed types, clicked on the sheet or
// typed into its pick box. Its check is designer::formula's
// CheckPickedCell; picks arrive through the message hub while it is open,
// and the handler found before it is put back when it closes.
#pragma once

#include <string>

#include <QDialog>
#include <QPoint>

#include "designer/formula/cell_pick_rules.h"
#include "taskmodel/hub/messenger.h"

class QLineEdit;
class QToolButton;

namespace designer::formula::forms {

class TPickUpRpCEllForm : public QDialog {
public:
  TPickUpRpCEllForm(taskmodel::TReport &sheet, const std::string &caption,
                    const std::string &typeSet, QWidget *parent = nullptr);
  ~TPickUpRpCEllForm() override;

  QLineEdit *Edit() const { return edit_; }
  QToolButton *AcceptButton() const { return button_; }
  std::string Text() const;
  // Puts the text into the box when it passes the check; else shows why.
  bool SetCheckedText(const std::string &text);
  // A name picked on a sheet.
  void CellPicked(const std::string &name);
  void accept() override;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  taskmodel::TReport &sheet_;
  std::string typeSet_;
  QLineEdit *edit_ = nullptr;
  QToolButton *button_ = nullptr;
  taskmodel::TMessenger::TCellsPicked previous_;
};

// Shows the window topmost at the position given (when not null) without
// taking the focus, with the caption "<owner's caption>--<purpose>", and
// waits until it closes. The result is the box's text, or the initial text
// when cancelled; the window's last position is given back.
bool PickSheetCell(taskmodel::TReport &sheet, QWidget *owner, const std::string &initial,
                   const std::string &purpose, const std::string &typeSet, QPoint &position,
                   std::string &result);

} // namespace designer::formula::forms
