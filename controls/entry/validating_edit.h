// The in-cell edit box: an edit window whose owner may refuse every typed
// or pasted change before it happens, which paints its own background
// colour and keeps Enter and Tab only when asked. Texts are GBK; positions
// and lengths are bytes.
#pragma once

#include <QTextEdit>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "controls/entry/entry_rules.h"
#include "controls/window/window.h"
#include "platform/gui/color_values.h"

namespace controls {

class TMyEdit : public TWindow {
public:
  // Accept starts true.
  using TValidateEvent =
      std::function<void(TMyEdit *sender, std::string_view newText, bool &accept)>;

  explicit TMyEdit(QWidget *parent);
  ~TMyEdit() override;

  QTextEdit *Edit() const { return edit_; }

  gui::TColor Color() const { return color_; }
  void SetColor(gui::TColor color);
  // The most bytes the box takes; -1 (after a change of style) or 0: no
  // limit set.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int length);
  void SetModified(bool modified);
  bool Modified() const;
  // ES_* bits: alignment, wrapping (without ES_AUTOHSCROLL) and read-only.
  // A change keeps the text and lifts the length limit.
  std::uint32_t Style() const { return style_; }
  void SetStyle(std::uint32_t style);
  int GetSelStart() const;
  int GetSelLength() const;
  void SetCaret(int pos);
  void SetOnValidate(TValidateEvent event) { OnValidate = std::move(event); }

  TValidateEvent OnValidate;
  TNotifyEvent OnChange;
  bool WantTabs = false;
  bool WantReturns = true;

protected:
  virtual void Change();
  virtual bool AcceptText(std::string_view newText);

private:
  class TControl;
  friend class TControl;

  // The text the selection's replacement by insert would give.
  std::string TextWith(std::string_view insert) const;
  // Within the length limit.
  bool Fits(std::string_view text) const;
  void ApplyStyle();

  QTextEdit *edit_;
  gui::TColor color_ = gui::RGB(255, 255, 255);
  int maxLength_ = 0;
  std::uint32_t style_ = ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
};

} // namespace controls
