// TEnhComboBox: a combo box drawn flat, its frame drawn while the mouse is
// over it or it has the focus, with a settable drop-down width and
// horizontal extent and an optional tooltip that shows the current item's
// full text when the box cuts it. TCustomEnhComboBox holds it all;
// TEnhComboBox is what forms use.
#pragma once

#include <QComboBox>
#include <QPalette>

#include <functional>
#include <string>

namespace controls {

enum class TComboStyle { csDropDown, csSimple, csDropDownList };

class TCustomEnhComboBox : public QComboBox {
public:
  explicit TCustomEnhComboBox(QWidget *parent = nullptr);

  TComboStyle Style() const { return style_; }
  void SetStyle(TComboStyle style);
  bool Flat() const { return flat_; }
  void SetFlat(bool flat);
  bool AlwaysShowBorder() const { return alwaysShowBorder_; }
  void SetAlwaysShowBorder(bool on);
  bool ShowBorderWhenInactive = false;
  bool Tooltip = false;
  std::function<void(QObject *sender)> OnCloseUp;

  // Never less than the box's own width.
  int DropDownWidth() const;
  void SetDropDownWidth(int width);
  int HorizontalExtent() const { return horizontalExtent_; }
  void SetHorizontalExtent(int extent);
  // Down opens the list, F4 does nothing.
  bool ExtendedInterface() const { return extendedUi_; }
  void SetExtendedInterface(bool on) { extendedUi_ = on; }

  // Width and height of an item's text in the box's font; (0, 0) for -1.
  virtual QSize GetItemExtent(int index) const;
  bool MouseInControl() const { return mouseInControl_; }
  bool FrameActive() const;
  bool ButtonPressed() const { return pressed_; }
  // The arrow button's rectangle.
  QRect ButtonRect() const;
  int ButtonWidth() const;

  // GBK.
  void AddItem(const std::string &text);
  std::string ItemText(int index) const;
  std::string Text() const;
  void SetText(const std::string &text);

  void showPopup() override;
  void hidePopup() override;

protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void PaintFlatFrame(QPainter &painter);

  TComboStyle style_ = TComboStyle::csDropDown;
  bool flat_ = true;
  bool alwaysShowBorder_ = false;
  bool mouseInControl_ = false;
  bool pressed_ = false;
  bool extendedUi_ = false;
  int dropDownWidth_ = 0;
  int horizontalExtent_ = 0;
  // Kept while the box is disabled.
  QPalette savedPalette_;
};

class TEnhComboBox : public TCustomEnhComboBox {
public:
  using TCustomEnhComboBox::TCustomEnhComboBox;
};

} // namespace controls
