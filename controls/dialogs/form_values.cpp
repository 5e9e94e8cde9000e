#include "controls/dialogs/form_values.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>

#include <vector>

#include "common/files/folder_tree.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"

namespace controls {

namespace {

// The controls that keep a value, in the order they were made.
std::vector<QWidget *> ValueControls(const QWidget &form) {
  std::vector<QWidget *> controls;
  for (QWidget *child : form.findChildren<QWidget *>())
    if (qobject_cast<QLineEdit *>(child) || qobject_cast<QRadioButton *>(child) ||
        qobject_cast<QCheckBox *>(child))
      controls.push_back(child);
  return controls;
}

bool IsHiddenEntry(const QLineEdit *edit) {
  return edit->echoMode() != QLineEdit::Normal;
}

} // namespace

std::string CollectFormValues(const QWidget &form) {
  std::string text;
  for (QWidget *control : ValueControls(form)) {
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
      if (!IsHiddenEntry(edit))
        text += gbk::FromQString(edit->text());
    } else {
      text += static_cast<QAbstractButton *>(control)->isChecked() ? "true" : "false";
    }
    text += "\r\n";
  }
  return text;
}

void SaveFormValues(const QWidget &form, std::string_view fileName) {
  common::SaveFileText(CollectFormValues(form), fileName);
}

void LoadFormValues(QWidget &form, std::string_view fileName) {
  if (!fs::FileExists(fileName))
    return;
  rtl::TStringList lines;
  try {
    lines.LoadFromFile(std::string(fileName));
  } catch (const rtl::Exception &e) {
    ShowError(e.Message, &form);
    return;
  }
  int next = 0;
  for (QWidget *control : ValueControls(form)) {
    if (next >= lines.Count())
      break;
    const std::string line = lines[next++];
    const bool isTrue = line == "true";
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
      if (!IsHiddenEntry(edit) && !isTrue && line != "false")
        edit->setText(gbk::ToQString(line));
    } else if (auto *radio = qobject_cast<QRadioButton *>(control)) {
      if (isTrue) {
        radio->setChecked(true);
        emit radio->clicked(true);
      } else if (line == "false") {
        radio->setChecked(false);
      }
    } else if (auto *check = qobject_cast<QCheckBox *>(control)) {
      if (isTrue || line == "false")
        check->setChecked(isTrue);
    }
  }
}

void SetControlsEnabled(bool enabled, std::initializer_list<QWidget *> controls) {
  const QPalette standard = QApplication::palette();
  for (QWidget *control : controls) {
    if (!control)
      continue;
    control->setEnabled(enabled);
    if (qobject_cast<QLineEdit *>(control) || qobject_cast<QPlainTextEdit *>(control) ||
        qobject_cast<QTextEdit *>(control) || qobject_cast<QAbstractItemView *>(control)) {
      QPalette palette = control->palette();
      const QColor colour = standard.color(enabled ? QPalette::Base : QPalette::Button);
      palette.setColor(QPalette::Active, QPalette::Base, colour);
      palette.setColor(QPalette::Inactive, QPalette::Base, colour);
      palette.setColor(QPalette::Disabled, QPalette::Base, colour);
      control->setPalette(palette);
    }
  }
}

} // namespace controls
