// Small pieces the editor's dialogs share.
#pragma once

#include <QPushButton>

#include "platform/gbk/qstring_codec.h"

namespace designer::editor {

// A button of the system's own (GBK) caption.
inline QPushButton *CaptionButton(const char *text, QWidget *parent) {
  return new QPushButton(gbk::ToQString(text), parent);
}

} // namespace designer::editor
