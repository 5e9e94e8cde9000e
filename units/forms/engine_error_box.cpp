/*
 * Takes and resets the engine's error code in one call, so an error shown once does not come up
 * again later.
 */
#include "units/forms/engine_error_box.h"

#include "common/widgets/message_boxes.h"
#include "platform/xbase/code4.h"

#include <QWidget>

namespace units::forms {

int ShowCodeBaseError(xbase::Code4 &engine) {
  const int code = engine.ErrorCodeSet(0);
  if (code != 0) {
    QWidget *owner = common::widgets::GetOwnerWindow();
    common::widgets::ShowMessageBox(std::to_string(code), "", lib::MB_OK, owner);
  }
  return code;
}

} // namespace units::forms
