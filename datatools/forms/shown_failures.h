// The data tools' windows run their work through ShowFailures: a failure is
// shown in an error box over the window, a stop stays silent, and the
// window goes on.
#pragma once

#include <exception>

#include "controls/dialogs/message_boxes.h"
#include "lib/class/progress.h"

class QWidget;

namespace datatools {

template <typename Work> void ShowFailures(QWidget *owner, Work work) {
  try {
    work();
  } catch (const std::exception &e) {
    if (!lib::IsCancelException(e))
      controls::ShowError(e.what(), owner);
  }
}

} // namespace datatools
