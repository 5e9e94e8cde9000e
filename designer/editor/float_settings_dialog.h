// "浮动属性设置": the float definition of one data cell of a floating
// statistics sheet, by unit code (the first n characters of the unit code)
// or custom (basis, display text), with its sort, select condition and
// range. Its rules are designer/surface/float_settings.h. The cell becomes
// a character cell, and takes the new definition, only when "确定" passes
// the checks.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "designer/surface/float_settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace designer::model {
class TRPForm;
class TRPCell;
} // namespace designer::model
namespace designer::formula {
class TDesignCompiler;
}

namespace designer::editor {

class Tostrelfloatpropform : public QDialog {
public:
  Tostrelfloatpropform(model::TRPForm &sheet, model::TRPCell &cell,
                       formula::TDesignCompiler &compiler, QWidget *parent = nullptr);

  // The settings as the fields hold them.
  surface::TFloatSettings Settings() const;
  // "确定": checks, and on success stores into the cell and accepts.
  void Confirm();

  QComboBox *Range = nullptr;
  QWidget *CodePanel = nullptr;
  QLineEdit *CodeLength = nullptr;
  QWidget *CustomPanel = nullptr;
  QLineEdit *Basis = nullptr;
  QLineEdit *Display = nullptr;
  QCheckBox *Sort = nullptr;
  QComboBox *SortKey = nullptr;
  QComboBox *Order = nullptr;
  QLineEdit *Condition = nullptr;
  QPushButton *OkButton = nullptr;
  QPushButton *CancelButton = nullptr;

private:
  void PickFormula(QLineEdit *field, const char *caption, char type, bool displayForm);

  model::TRPForm &sheet_;
  model::TRPCell &cell_;
  formula::TDesignCompiler &compiler_;
  bool byUnitCode_ = false;
};

// Shows the dialog for the cell (without blocking the program) and waits
// for it; true when it closed with "确定" and the definition was stored.
// The caller records the sheet in its undo operation first.
bool EditFloatSettings(model::TRPForm &sheet, model::TRPCell &cell, QWidget *parent = nullptr);

} // namespace designer::editor
