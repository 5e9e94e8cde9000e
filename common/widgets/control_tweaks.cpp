/*
 * Two independent helpers that change Qt widgets in place and do nothing for a null pointer.
 */
#include "common/widgets/control_tweaks.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QWidget>

#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"

namespace common::widgets {

void FitComboDropWidth(QComboBox *combo) {
  if (!combo || !combo->view())
    return;
  int widest = 0;
  for (int i = 0; i < combo->count(); ++i)
    widest = std::max(widest,
                      gui::TextWidth(combo->font(), gbk::FromQString(combo->itemText(i)) + "    "));
  // When the items fit the box, the view's minimum width stays as it is, even one set by an
  // earlier call.
  if (widest > combo->width())
    combo->view()->setMinimumWidth(widest);
}

void EnableControlTree(QWidget *control, bool enabled, bool recurse) {
  if (!control)
    return;
  control->setEnabled(enabled);
  // When disabling, each child gets its own disabled state, so enabling just the parent later does
  // not bring it back.
  for (QWidget *child : control->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
    if (recurse)
      EnableControlTree(child, enabled, true);
    else
      child->setEnabled(enabled);
  }
}

} // namespace common::widgets
