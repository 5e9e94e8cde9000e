// "分析区模板": a new indicator template, its name and content ("$$" the
// indicator, "@@" it one period back, "@@@" it last year) and whether the
// store keeps it.
#pragma once

#include <QDialog>

#include "designer/formula/area_templates.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace designer::formula::forms {

class Tdeffxqmodel : public QDialog {
public:
  explicit Tdeffxqmodel(QWidget *parent = nullptr);
  // "应用": refused with its message while the content is empty.
  void accept() override;

  QLineEdit *captionedit = nullptr, *valueedit = nullptr;
  QCheckBox *CheckBox1 = nullptr;
  QPushButton *ApplyButton = nullptr, *CancelButton = nullptr;
};

// True with the template made and whether to keep it.
bool NewTemplate(Tfxqmodel &model, bool &autoSave, QWidget *parent = nullptr);

} // namespace designer::formula::forms
