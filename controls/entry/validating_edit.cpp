/*
 * Lets an owner judge new text before it reaches a text field. Keys and pastes arrive at the inner
 * control, which works out the text that would result, puts it to AcceptText and applies the byte
 * limit. What passes goes on to QTextEdit, whose textChanged signal then leads to Change and
 * OnChange. Style, colour and limit are kept in the outer box; ApplyStyle and SetColor push the
 * first two into the field.
 */
#include "controls/entry/validating_edit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>

#include "controls/entry/entry_rules.h"
#include "controls/window/raw_window.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"

namespace controls {

// Typed characters and pastes are asked for before they go in.
class TMyEdit::TControl : public TControlOf<QTextEdit> {
public:
  explicit TControl(TMyEdit *owner) : TControlOf<QTextEdit>(owner), box_(owner) {}

protected:
  void keyPressEvent(QKeyEvent *event) override {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (!box_->WantReturns) {
        event->accept();
        return;
      }
    } else if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
      if (!box_->WantTabs) {
        event->accept();
        return;
      }
    } else if (const QString text = event->text();
               !text.isEmpty() && text.at(0).unicode() > 31 && text.at(0).unicode() != 127) {
      // Only printable text gets here. Backspace (8), Delete (127) and Ctrl+V (22) carry control
      // codes and go straight to QTextEdit; the paste then comes back through insertFromMimeData.
      const std::string typed = gbk::FromQString(text);
      const std::string next = box_->TextWith(typed);
      if (!box_->AcceptText(next) || !box_->Fits(next)) {
        event->accept();
        return;
      }
    }
    QTextEdit::keyPressEvent(event);
  }

  void insertFromMimeData(const QMimeData *source) override {
    if (!source->hasText())
      return;
    std::string pasted = gbk::FromQString(source->text());
    if (!box_->AcceptText(box_->TextWith(pasted)))
      return;
    // Like the system's edit, a paste is cut to the room the limit leaves.
    if (box_->maxLength_ > 0) {
      // With a limit of 10, 8 bytes present and 3 of them selected, kept is 5 and room is 5. When
      // kept exceeds the limit, room must be 0, as the unsigned subtraction would wrap to a huge
      // number.
      const std::size_t kept =
          gbk::FromQString(toPlainText()).size() - static_cast<std::size_t>(box_->GetSelLength());
      const std::size_t room = static_cast<std::size_t>(box_->maxLength_) > kept
                                   ? static_cast<std::size_t>(box_->maxLength_) - kept
                                   : 0;
      pasted = std::string(gbk::Cut(pasted, room));
    }
    insertPlainText(gbk::ToQString(pasted));
  }

private:
  TMyEdit *box_;
};

TMyEdit::TMyEdit(QWidget *parent) : TWindow(parent), edit_(new TControl(this)) {
  edit_->setAcceptRichText(false);
  edit_->setFrameShape(QFrame::NoFrame);
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(edit_, &QTextEdit::textChanged, this, [this] { Guarded([this] { Change(); }); });
  AttachControl(edit_);
  ApplyStyle();
  SetColor(color_);
}

TMyEdit::~TMyEdit() = default;

void TMyEdit::SetColor(gui::TColor color) {
  color_ = color;
  QPalette palette = edit_->palette();
  palette.setColor(QPalette::Base, gui::ToQColor(color));
  edit_->setPalette(palette);
  edit_->viewport()->update();
}

// Text already in the field is not cut; the limit counts only for later typing and pastes.
void TMyEdit::SetMaxLength(int length) {
  maxLength_ = length;
}

bool TMyEdit::Fits(std::string_view text) const {
  return maxLength_ <= 0 || text.size() <= static_cast<std::size_t>(maxLength_);
}

void TMyEdit::SetModified(bool modified) {
  edit_->document()->setModified(modified);
}

bool TMyEdit::Modified() const {
  return edit_->document()->isModified();
}

void TMyEdit::SetStyle(std::uint32_t style) {
  if (style == style_)
    return;
  style_ = style;
  // Reached only on a real change of style, so a caller who changes it must set the limit again
  // afterwards.
  maxLength_ = -1;
  ApplyStyle();
}

void TMyEdit::ApplyStyle() {
  const Qt::Alignment align = style_ & ES_RIGHT    ? Qt::AlignRight
                              : style_ & ES_CENTER ? Qt::AlignHCenter
                                                   : Qt::AlignLeft;
  const QString text = edit_->toPlainText();
  edit_->setLineWrapMode(style_ & ES_AUTOHSCROLL ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
  edit_->setReadOnly(style_ & ES_READONLY);
  // Alignment belongs to each paragraph in QTextEdit, so the whole document is selected, through a
  // cursor of its own that leaves the user's selection alone.
  QTextCursor all(edit_->document());
  all.select(QTextCursor::Document);
  QTextBlockFormat format;
  format.setAlignment(align);
  all.mergeBlockFormat(format);
  edit_->setAlignment(align);
  // Checked first because setPlainText resets the undo history.
  if (edit_->toPlainText() != text)
    edit_->setPlainText(text);
}

int TMyEdit::GetSelStart() const {
  return GetEditSelStart(edit_);
}

int TMyEdit::GetSelLength() const {
  return GetEditSelLength(edit_);
}

void TMyEdit::SetCaret(int pos) {
  SetEditCaret(edit_, pos);
}

// The text is turned into GBK before the replacement because the selection is counted in bytes: a
// caret behind one Chinese character stands at 2, not 1.
std::string TMyEdit::TextWith(std::string_view insert) const {
  return ReplaceSelection(gbk::FromQString(edit_->toPlainText()), GetSelStart(), GetSelLength(),
                          insert);
}

void TMyEdit::Change() {
  if (OnChange)
    OnChange(this);
}

bool TMyEdit::AcceptText(std::string_view newText) {
  bool accept = true;
  if (OnValidate)
    OnValidate(this, newText, accept);
  return accept;
}

} // namespace controls
