// "按单位代码分列": the lower units listed (code, name), how their codes are
// cut for conditions, and which units are used (every one when none is
// selected).
#pragma once

#include <QDialog>

#include <array>
#include <string>
#include <vector>

#include "designer/formula/child_code_conditions.h"

class QRadioButton;
class QSpinBox;
class QTreeWidget;

namespace designer::formula::forms {

class Tgetchildcodefrom : public QDialog {
public:
  explicit Tgetchildcodefrom(std::vector<std::string> &lines, QWidget *parent = nullptr);

  TChildCodeSplit Split() const;
  // The numbers fit the longest code; else the message shown.
  bool CheckDigits();
  // The list becomes the selected lines when any is selected.
  void KeepSelected();
  void accept() override;

  QTreeWidget *List = nullptr;
  std::array<QRadioButton *, 4> Types{};
  QSpinBox *LeftEdit = nullptr, *RightEdit = nullptr, *FromEdit = nullptr, *ToEdit = nullptr;

private:
  void TypeChanged();
  std::vector<std::string> &lines_;
  std::size_t longest_ = 0;
};

// True with the split chosen (the list possibly cut to the chosen units).
bool ChooseChildCodes(std::vector<std::string> &lines, TChildCodeSplit &split,
                      QWidget *parent = nullptr);

} // namespace designer::formula::forms
