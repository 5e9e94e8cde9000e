/*
 * Asks how a copy should treat data the target already holds. The dialog picks one mode for the
 * whole run, and the question box settles a single case during it. The mode is the position of the
 * checked radio button, so button order carries meaning.
 */
#include "datatools/forms/overwrite_option_form.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "units/list/unit_list_transfer.h"

namespace datatools {

TfrmExportdataOpt::TfrmExportdataOpt(int mode, QWidget *parent) : QDialog(parent) {
  setWindowTitle(gbk::ToQString("覆盖数据集设置"));
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(gbk::ToQString("数据集已存在请选择处理方式"), this));
  // The position of a text is its mode number: checking the third one yields 2. Reordering the
  // texts would change what callers receive.
  const char *texts[] = {"覆盖已存在的报表户", "覆盖前询问",
                         "不覆盖存在的报表户,只追加不存在的报表户", "完全替换原数据集"};
  for (std::size_t i = 0; i < Buttons.size(); ++i) {
    Buttons[i] = new QRadioButton(gbk::ToQString(texts[i]), this);
    layout->addWidget(Buttons[i]);
  }
  // A mode outside 0 to 3 leaves the buttons unchecked, and Mode then returns -1 until one is
  // chosen.
  if (mode >= 0 && mode < static_cast<int>(Buttons.size()))
    Buttons[static_cast<std::size_t>(mode)]->setChecked(true);
  auto *buttons = new QDialogButtonBox(this);
  QPushButton *start = buttons->addButton(gbk::ToQString("开始"), QDialogButtonBox::AcceptRole);
  buttons->addButton(gbk::ToQString("放弃"), QDialogButtonBox::RejectRole);
  start->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

int TfrmExportdataOpt::Mode() const {
  for (std::size_t i = 0; i < Buttons.size(); ++i)
    if (Buttons[i]->isChecked())
      return static_cast<int>(i);
  return -1;
}

bool EditOverwriteOption(int &mode, QWidget *owner) {
  TfrmExportdataOpt form(mode, owner);
  // Starting without a checked button counts as a cancel, and mode keeps its old value.
  if (common::widgets::RunDialog(form) != QDialog::Accepted || form.Mode() < 0)
    return false;
  mode = form.Mode();
  return true;
}

units::TOverwriteQuestion OverwriteQuestionBox(QWidget *owner) {
  units::TOverwriteQuestion ask;
  ask.Ask = [owner](const std::string &message) {
    const int answer =
        controls::AskWithButtons(message, "请确定", "以后不再询问", "覆盖\r\n忽略", owner);
    // The answer is a set of bits, so the button and the check box are read separately. An answer
    // without the first button's bit means do not overwrite.
    return units::TOverwriteReply{(answer & controls::kAskButton1) != 0,
                                  (answer & controls::kAskCheck1) != 0};
  };
  return ask;
}

} // namespace datatools
