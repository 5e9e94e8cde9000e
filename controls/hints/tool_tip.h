// The tool-tip window that gives the record navigator's buttons and the
// workbook window's controls their tips: one per process, made on first use. A tool is a widget;
// the tip shows when the toolkit asks the widget for its tip (hovering) and is wrapped at a width
// measured from the tool's text. Texts are GBK.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointer>

#include <string>
#include <string_view>

#include "controls/window/window.h"
#include "platform/gui/font_service.h"

namespace controls {

class THintWindow : public TWindow {
public:
  THintWindow();

  // Gives the window a tip, shown also while its window is inactive; an
  // empty text takes the window's own tool-tip text each time the tip is
  // shown.
  void AddTool(QWidget *window, std::string_view text);
  // The tip's wrapping width for a text: its widest line (CR LF separated)
  // in the tip's font, so that only CR LF breaks a line, at least 50 and at
  // most the width less 10 of the screen the window is on.
  int MaxTipWidth(QWidget *window, std::string_view text) const;

  // Each changes only when the value differs, then re-applies the font.
  void SetTextColor(const QColor &color);
  void SetBackColor(const QColor &color);
  void SetFontName(std::string_view name);
  void SetFontSize(int size);
  void SetFontStyle(std::uint8_t style);
  const gui::TFontSpec &FontSpec() const { return spec_; }
  const QFont &TipFont() const { return font_; }
  // The text shown now (GBK).
  const std::string &TipText() const { return shownText_; }

  // Shows the window's tip near a screen point.
  void ShowTip(QWidget *window, QPoint globalPos);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void ApplyFont();

  QColor textColor_;
  QColor backColor_;
  gui::TFontSpec spec_{"宋体", 10, 0};
  QFont font_;
  QHash<QWidget *, std::string> tools_;
  std::string shownText_;
};

// The shared tool-tip window, made on first use.
THintWindow &GetToolTipWindow();

} // namespace controls
