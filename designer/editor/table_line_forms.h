// The table-line tool window "表格和边框" (draw or erase table lines with a
// chosen style and colour; erasing only while the database structure may
// change) and the line style dialog "线型设置".
#pragma once

#include <QDialog>

#include <functional>

#include "designer/surface/table_line_styles.h"

class QComboBox;
class QPushButton;

namespace designer::editor {

class TRPForm;

// A sample of the style across the rectangle in the colour: a white field,
// one pixel in the pen style for 0-5, two and three pixels for 6 and 7,
// two lines a pixel apart for 8.
void PaintLineSample(QPainter &painter, const QRect &rect, int index, const QColor &colour);
QColor ToQColor(std::int32_t colour);
// The style list of the line dialogs: `count` entries, each painted as its
// sample in the colour the owner gives at the moment.
QComboBox *MakeLineStyleBox(QWidget *parent, int count, std::function<QColor()> colour);
std::int32_t FromQColor(const QColor &colour);

class TDrawCellForm : public QDialog {
public:
  explicit TDrawCellForm(QWidget *parent = nullptr);

  // The sheet the tool works on; nullptr unbinds. mayErase: the database
  // structure may change, or the sheet is an analysis sheet.
  void Bind(TRPForm *sheet, bool mayErase);
  TRPForm *Sheet() const { return sheet_; }
  const surface::TBorderLine &TableLineStyle() const { return style_; }

  QPushButton *DrawButton() const { return draw_; }
  QPushButton *EraseButton() const { return erase_; }
  QComboBox *StyleList() const { return styles_; }
  QComboBox *ColourList() const { return colours_; }

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  void Toggled(bool drawButton, bool down);
  void SetState(std::uint8_t state);

  TRPForm *sheet_ = nullptr;
  surface::TBorderLine style_ = surface::ApplyLineStyle(surface::TBorderLine{}, 0);
  QPushButton *draw_ = nullptr;
  QPushButton *erase_ = nullptr;
  QComboBox *styles_ = nullptr;
  QComboBox *colours_ = nullptr;
};

class TsetlineForm : public QDialog {
public:
  TsetlineForm(const surface::TBorderLine &line, QWidget *parent = nullptr);

  surface::TBorderLine Line() const;
  QPushButton *ColourSwatch() const { return swatch_; }
  QComboBox *StyleList() const { return styles_; }
  void SetColour(std::int32_t colour);

private:
  surface::TBorderLine line_;
  QPushButton *swatch_ = nullptr;
  QComboBox *styles_ = nullptr;
};

// True on OK, the colour and style written back.
bool ShowLineStyleDialog(surface::TBorderLine &line, QWidget *parent = nullptr);

} // namespace designer::editor
