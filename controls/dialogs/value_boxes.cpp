/*
 * Builds two modal question boxes and hands their outcome back to the caller. Each Ask function
 * creates its box on the stack, runs it through RunDialog and reads the result before the box goes
 * away. The OK button leads to the box's own accept override, which first runs the caller's check
 * and reaches QDialog::accept only if that passes, so a refusal leaves the box open with its edits
 * untouched. Cancel goes straight to reject and runs no check.
 */
#include "controls/dialogs/value_boxes.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "common/text/text_routines.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"

namespace controls {

namespace {

// Counted in QString characters, not in GBK bytes.
constexpr int kMaxFieldLength = 10000;

// Runs a caller's check routine; what it raises is shown and refuses.
template <typename Check> bool PassesCheck(QWidget *box, Check &&check) {
  // accept runs inside Qt's signal delivery, which exceptions must not cross, so both kinds are
  // caught here and become a refusal.
  try {
    return check();
  } catch (const rtl::Exception &e) {
    ShowError(e.Message, box);
  } catch (const std::exception &e) {
    ShowError(e.what(), box);
  }
  return false;
}

// The first three lines and then the whole rest.
common::TStringArray FieldLabels(std::string_view labels) {
  // Five lines A to E give A, B, C and "D CR LF E". The result never exceeds four entries, which
  // is the size of the labels_ and edits_ arrays.
  common::TStringArray lines = common::SplitToArray(labels, "\r\n");
  if (lines.size() > 4) {
    common::TStringArray rest(lines.begin() + 3, lines.end());
    lines.resize(3);
    lines.push_back(common::JoinStringArray(rest, "\r\n"));
  }
  return lines;
}

// The "确定" and "取消" row of a value box; gives the OK button.
QDialogButtonBox *OkCancelRow(QDialog *box, QPushButton *&ok) {
  auto *buttons = new QDialogButtonBox(box);
  ok = buttons->addButton(gbk::ToQString("确定"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  buttons->addButton(gbk::ToQString("取消"), QDialogButtonBox::RejectRole);
  // accept is virtual, so connecting QDialog's own still runs the override of the actual box.
  QObject::connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::reject);
  return buttons;
}

} // namespace

TFieldValuesBox::TFieldValuesBox(std::string_view caption, std::string_view labels,
                                 const std::vector<std::string> &values, rtl::TObject *object,
                                 TFieldValuesCheck check, QWidget *owner)
    : QDialog(owner), object_(object), check_(std::move(check)) {
  setWindowTitle(gbk::ToQString(caption));
  auto *form = new QFormLayout;
  const common::TStringArray lines = FieldLabels(labels);
  count_ = static_cast<int>(lines.size());
  for (int i = 0; i < count_; ++i) {
    std::string label = lines[i];
    const bool masked = label.size() >= 2 && label.ends_with("\\p");
    if (masked)
      label.resize(label.size() - 2);
    labels_[i] = new QLabel(gbk::ToQString(label), this);
    edits_[i] = new QLineEdit(this);
    // The limit also applies to the first text set below: a longer value is cut, and OK then gives
    // back the shortened one.
    edits_[i]->setMaxLength(kMaxFieldLength);
    if (masked)
      edits_[i]->setEchoMode(QLineEdit::Password);
    // Labels beyond the given values start with an empty edit, and values beyond the labels are
    // ignored.
    if (static_cast<std::size_t>(i) < values.size())
      edits_[i]->setText(gbk::ToQString(values[i]));
    form->addRow(labels_[i], edits_[i]);
  }
  QDialogButtonBox *buttons = OkCancelRow(this, ok_);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  if (count_ > 0)
    edits_[0]->setFocus();
}

// The check works on a fresh copy of the texts. Its changes reach values_ only when it accepts;
// they are not shown in the edits, and after a refusal the next OK reads the edits again.
void TFieldValuesBox::accept() {
  std::vector<std::string> values;
  for (int i = 0; i < count_; ++i)
    values.push_back(gbk::FromQString(edits_[i]->text()));
  if (check_ && !PassesCheck(this, [&] {
        // Starts as true, so a check that never touches the flag accepts.
        bool accepted = true;
        check_(values, object_, accepted);
        return accepted;
      }))
    return;
  values_ = std::move(values);
  QDialog::accept();
}

bool AskFieldValues(QWidget *owner, std::string_view caption, std::string_view labels,
                    std::vector<std::string> &values, rtl::TObject *object,
                    const TFieldValuesCheck &check) {
  TFieldValuesBox box(caption, labels, values, object, check,
                      owner ? owner : common::widgets::GetOwnerWindow());
  if (common::widgets::RunDialog(box) != QDialog::Accepted)
    return false;
  // Replaces the whole vector: with two labels, three values passed in come back as two.
  values = box.Values();
  return true;
}

TInputBox::TInputBox(std::string_view caption, std::string_view prompt,
                     std::string_view defaultText, rtl::TObject *object, TInputTextCheck check)
    : QDialog(nullptr), object_(object), check_(std::move(check)) {
  setWindowTitle(gbk::ToQString(caption));
  auto *label = new QLabel(gbk::ToQString(prompt), this);
  edit_ = new QLineEdit(gbk::ToQString(defaultText), this);
  QDialogButtonBox *buttons = OkCancelRow(this, ok_);
  const auto enableOk = [this] { ok_->setEnabled(!Text().empty()); };
  connect(edit_, &QLineEdit::textChanged, this, enableOk);
  // The first text was set before the signal was connected, so the button's initial state needs
  // this call.
  enableOk();
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(edit_);
  layout->addWidget(buttons);
  setMinimumWidth(320);
}

std::string TInputBox::Text() const {
  return rtl::Trim(gbk::FromQString(edit_->text()));
}

void TInputBox::accept() {
  // The OK button is off while the text is blank; Enter must not get past it.
  if (Text().empty())
    return;
  // This check has no flag: returning normally accepts, and raising is its way to refuse.
  if (check_ && !PassesCheck(this, [&] {
        check_(Text(), object_);
        return true;
      }))
    return;
  QDialog::accept();
}

bool AskInputText(std::string_view caption, std::string_view prompt, std::string_view defaultText,
                  rtl::TObject *object, const TInputTextCheck &check, std::string &text) {
  TInputBox box(caption, prompt, defaultText, object, check);
  const bool ok = common::widgets::RunDialog(box) == QDialog::Accepted;
  text = ok ? box.Text() : std::string();
  return ok;
}

} // namespace controls
