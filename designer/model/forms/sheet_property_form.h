// "报表属性设置": the properties of one sheet on tab pages by its kind:
// "基本属性" (code, names, flags, type, main key), "信息表" (the unit-name
// cell) and "变长表" (total mode, code cell, custom keys, multi-level
// totals). OK runs the rules of designer/model/sheet_properties.h; a
// refusal is shown and the dialog stays open with what was typed.
#pragma once

#include <QDialog>

#include "designer/model/sheet_properties.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace designer::model::forms {

inline constexpr const char *SheetPropertiesCaption = "报表属性设置";

class TRpPropertyForm : public QDialog {
public:
  TRpPropertyForm(TRPForm &sheet, QWidget *parent = nullptr);

  TSheetProperties Edited() const;
  QTabWidget *Pages() const { return pages_; }
  QLineEdit *CodeEdit() const { return code_; }
  QComboBox *TypeBox() const { return type_; }
  QComboBox *TotalModeBox() const { return totalMode_; }
  QComboBox *CodeCellBox() const { return codeCell_; }
  QLineEdit *KeyEdit() const { return keys_; }
  QLabel *TotalModeNote() const { return note_; }

  void accept() override;

private:
  void TotalModeChanged(int mode);
  void TypeChanged(int type);

  TRPForm &sheet_;
  TSheetProperties loaded_;
  QTabWidget *pages_;
  QWidget *planarPage_;
  QLineEdit *code_, *alias_, *detailName_, *unitNameCell_ = nullptr, *keys_;
  QCheckBox *printZero_, *needSum_, *needAdjust_, *subTotals_;
  QComboBox *type_, *totalMode_, *codeCell_;
  QLabel *note_;
  QPushButton *mainKey_;
};

// True when the dialog closed with OK.
bool ShowSheetProperties(TRPForm &sheet, QWidget *parent = nullptr);

} // namespace designer::model::forms
