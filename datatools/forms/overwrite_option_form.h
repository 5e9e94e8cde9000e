// "覆盖数据集设置": how a copy treats units the target set already holds,
// one radio button per mode of data_set_copy.h, in mode order.
#pragma once

#include <QDialog>

#include <array>

class QRadioButton;

namespace units {
class TOverwriteQuestion;
}

namespace datatools {

class TfrmExportdataOpt : public QDialog {
public:
  explicit TfrmExportdataOpt(int mode, QWidget *parent = nullptr);

  // The checked button's position.
  int Mode() const;

  std::array<QRadioButton *, 4> Buttons{};
};

// True when "开始" was chosen; the mode is then updated.
bool EditOverwriteOption(int &mode, QWidget *owner = nullptr);

// "覆盖前询问"'s question: "覆盖" or "忽略", and "以后不再询问".
units::TOverwriteQuestion OverwriteQuestionBox(QWidget *owner);

} // namespace datatools
