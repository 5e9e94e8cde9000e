/*
 * Provides the controls for choosing a table line's style and colour, in a floating tool window
 * and in a dialog. Both use a combo box whose entries have no text: the row number is the style
 * index, and PaintLineSample draws it in a colour fetched from the owner at paint time, so a
 * colour change needs only a repaint. The tool window also drives the bound sheet: its two buttons
 * go through SetState, which sets the sheet's edit state and cursor together, and hiding the
 * window returns the sheet to idle. The dialog works on its own copy and writes back only on OK.
 */
#include "designer/editor/table_line_forms.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "designer/editor/sheet_view.h"
#include "platform/gbk/qstring_codec.h"

namespace designer::editor {

namespace {

// Paints each entry of a style list as its sample in the colour the
// owner gives.
class TLineStyleDelegate : public QStyledItemDelegate {
public:
  // The colour comes as a function, not a value, so an opened list shows the owner's current
  // colour without being rebuilt.
  TLineStyleDelegate(QObject *parent, std::function<QColor()> colour)
      : QStyledItemDelegate(parent), colour_(std::move(colour)) {}
  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    PaintLineSample(*painter, option.rect, index.row(), colour_());
    // The selection is a translucent layer over the sample (alpha 48 of 255), so the line under it
    // stays visible.
    if (option.state & QStyle::State_Selected)
      painter->fillRect(option.rect, QColor(0, 0, 128, 48));
  }
  // The entries hold empty strings, so their size has to be given here instead of being measured
  // from text.
  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
    return {80, 16};
  }

private:
  std::function<QColor()> colour_;
};

// The closed list shows the chosen entry's sample too.
class TLineStyleBox : public QComboBox {
public:
  // `colour` is copied into the member first because the delegate receives the original by move
  // below.
  TLineStyleBox(QWidget *parent, int count, std::function<QColor()> colour)
      : QComboBox(parent), colour_(colour) {
    for (int i = 0; i < count; ++i)
      addItem(QString());
    // setItemDelegate does not take ownership; passing the box as parent is what frees the
    // delegate with it.
    setItemDelegate(new TLineStyleDelegate(this, std::move(colour)));
  }

protected:
  // The base class draws the frame and arrow, then the sample covers just the edit field. With no
  // current entry the index is -1 and the field is left as drawn.
  void paintEvent(QPaintEvent *event) override {
    QComboBox::paintEvent(event);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    QPainter painter(this);
    if (currentIndex() >= 0)
      PaintLineSample(painter, field, currentIndex(), colour_());
  }

private:
  std::function<QColor()> colour_;
};

// The erasing cursor: a small eraser block.
QCursor EraseCursor() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(Qt::black);
  painter.setBrush(Qt::white);
  painter.drawRect(2, 6, 11, 7);
  painter.fillRect(3, 7, 4, 6, Qt::black);
  // The hot spot (2, 13) is the lower left corner of the block's outline.
  return QCursor(pixmap, 2, 13);
}

} // namespace

// Red is in the lowest byte: 0xFF8040 gives red 64, green 128 and blue 255. Bits above the third
// byte are dropped.
QColor ToQColor(std::int32_t colour) {
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// The reverse packing: red 64, green 128 and blue 255 give 0xFF8040 again. Alpha is not kept.
std::int32_t FromQColor(const QColor &colour) {
  return colour.red() | colour.green() << 8 | colour.blue() << 16;
}

// The style is applied to a default line, so the sample depends on the index and the given colour
// alone. The painter's own pen is restored afterwards for the caller.
void PaintLineSample(QPainter &painter, const QRect &rect, int index, const QColor &colour) {
  painter.save();
  painter.fillRect(rect, Qt::white);
  const surface::TBorderLine line = surface::ApplyLineStyle(surface::TBorderLine{}, index);
  static constexpr Qt::PenStyle kPens[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                           Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen};
  // Only styles below 6 have an entry in kPens; a higher one is drawn with the solid pen instead
  // of reading past the table.
  QPen pen(colour, line.Width, kPens[line.Style < 6 ? line.Style : 0]);
  painter.setPen(pen);
  const int y = rect.center().y();
  // Leaves 4 pixels free at both ends: a field 80 wide starting at 0 has right() 79, so the line
  // runs from 4 to 75.
  const int x1 = rect.left() + 4, x2 = rect.right() - 4;
  if (line.Double) {
    // The pair lies on either side of the middle row: with y at 10 the lines are drawn at 9 and
    // 11.
    painter.drawLine(x1, y - 1, x2, y - 1);
    painter.drawLine(x1, y + 1, x2, y + 1);
  } else {
    painter.drawLine(x1, y, x2, y);
  }
  painter.restore();
}

// --- The tool window ---------------------------------------------------------------------

TDrawCellForm::TDrawCellForm(QWidget *parent) : QDialog(parent) {
  setWindowTitle(gbk::ToQString("表格和边框"));
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  auto *layout = new QHBoxLayout(this);
  draw_ = new QPushButton(gbk::ToQString("在表格内画线"), this);
  erase_ = new QPushButton(gbk::ToQString("删除表格内线条"), this);
  for (QPushButton *button : {draw_, erase_}) {
    button->setCheckable(true);
    layout->addWidget(button);
  }
  styles_ = new TLineStyleBox(this, surface::ToolLineStyleCount,
                              [this] { return ToQColor(style_.Color); });
  layout->addWidget(styles_);
  colours_ = new QComboBox(this);
  // Read once and captured by the colour handler below, so the colour applied is the one the
  // swatch shows even if the palette changes later.
  const std::int32_t tooltip = FromQColor(QToolTip::palette().color(QPalette::ToolTipBase));
  for (int i = 0; i < surface::TableLineColourCount; ++i) {
    QPixmap swatch(24, 12);
    swatch.fill(ToQColor(surface::TableLineColour(i, tooltip)));
    colours_->addItem(QIcon(swatch), QString());
  }
  layout->addWidget(colours_);
  // Connected after the lists are filled: the first entry becomes current while filling, and that
  // must not count as a choice.
  connect(draw_, &QPushButton::toggled, this, [this](bool down) { Toggled(true, down); });
  connect(erase_, &QPushButton::toggled, this, [this](bool down) { Toggled(false, down); });
  connect(styles_, &QComboBox::currentIndexChanged, this,
          [this](int index) { style_ = surface::ApplyLineStyle(style_, index); });
  connect(colours_, &QComboBox::currentIndexChanged, this, [this, tooltip](int index) {
    style_.Color = surface::TableLineColour(index, tooltip);
    // The closed style list paints its sample in style_.Color, so it has to be redrawn.
    styles_->update();
  });
}

// Binds the window to another sheet, or to none with nullptr. The buttons are released while
// sheet_ still points to the old sheet, so a pressed one sets that sheet back to idle through
// Toggled; the old sheet must therefore still exist at this call.
void TDrawCellForm::Bind(TRPForm *sheet, bool mayErase) {
  if (sheet_ != sheet) {
    draw_->setChecked(false);
    erase_->setChecked(false);
  }
  sheet_ = sheet;
  erase_->setEnabled(mayErase);
}

// Does nothing while no sheet is bound, so the buttons and the show and hide events may call it at
// any time.
void TDrawCellForm::SetState(std::uint8_t state) {
  if (!sheet_)
    return;
  surface::TSheetSurface &surface = sheet_->Surface();
  surface.EditState = state;
  if (state == surface::esEraseTableLines) {
    // Both drag points start equal and at negative coordinates, so no position from an earlier
    // drag carries over into erasing.
    surface.DragOrigin = {-100, -100};
    surface.DragPoint = {-100, -100};
    sheet_->viewport()->setCursor(EraseCursor());
  } else if (state == surface::esDrawTableLines) {
    sheet_->viewport()->setCursor(Qt::CrossCursor);
  } else {
    sheet_->viewport()->unsetCursor();
  }
}

void TDrawCellForm::Toggled(bool drawButton, bool down) {
  if (down) {
    // The two buttons exclude each other.
    QPushButton *other = drawButton ? erase_ : draw_;
    // Without the block, raising the other button would call Toggled again and send the sheet
    // through idle on the way to its new state.
    const QSignalBlocker quiet(other);
    other->setChecked(false);
    SetState(drawButton ? surface::esDrawTableLines : surface::esEraseTableLines);
  } else {
    SetState(surface::esIdle);
  }
}

// Opens with drawing switched on. hideEvent has left the button raised, so checking it is a real
// change: toggled fires, and Toggled moves a bound sheet from esTableLineTool to esDrawTableLines.
void TDrawCellForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  SetState(surface::esTableLineTool);
  style_ = surface::ApplyLineStyle(style_, std::max(0, styles_->currentIndex()));
  draw_->setChecked(true);
}

// The buttons are raised silently and the sheet is set to idle once, which also restores the
// cursor when neither button was down.
void TDrawCellForm::hideEvent(QHideEvent *event) {
  {
    const QSignalBlocker quietDraw(draw_), quietErase(erase_);
    draw_->setChecked(false);
    erase_->setChecked(false);
  }
  SetState(surface::esIdle);
  QDialog::hideEvent(event);
}

QComboBox *MakeLineStyleBox(QWidget *parent, int count, std::function<QColor()> colour) {
  return new TLineStyleBox(parent, count, std::move(colour));
}

// --- The line style dialog ---------------------------------------------------------------

TsetlineForm::TsetlineForm(const surface::TBorderLine &line, QWidget *parent)
    : QDialog(parent), line_(line) {
  setWindowTitle(gbk::ToQString("线型设置"));
  auto *layout = new QVBoxLayout(this);
  swatch_ = new QPushButton(this);
  swatch_->setFixedHeight(20);
  // Called before the style list exists, which is why SetColour tests styles_ for null.
  SetColour(line.Color);
  connect(swatch_, &QPushButton::clicked, this, [this] {
    const QColor chosen = QColorDialog::getColor(ToQColor(line_.Color), this);
    // A cancelled colour dialog returns an invalid colour; the old one then stays.
    if (chosen.isValid())
      SetColour(FromQColor(chosen));
  });
  layout->addWidget(swatch_);
  styles_ =
      new TLineStyleBox(this, surface::LineStyleCount, [this] { return ToQColor(line_.Color); });
  styles_->setCurrentIndex(designer::common::BorderLineStyleCode(line));
  layout->addWidget(styles_);
  auto *buttons = new QDialogButtonBox(this);
  buttons->addButton(gbk::ToQString("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(gbk::ToQString("取消"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// Keeps the stored colour, the swatch and the style samples in step; name() gives the style sheet
// its #rrggbb form, so 0x0000FF (red) becomes #ff0000.
void TsetlineForm::SetColour(std::int32_t colour) {
  line_.Color = colour;
  swatch_->setStyleSheet(QStringLiteral("background-color: %1").arg(ToQColor(colour).name()));
  if (styles_)
    styles_->update();
}

// The chosen style is applied only here; until then line_ keeps the style it came with, and only
// its colour follows the user.
surface::TBorderLine TsetlineForm::Line() const {
  return surface::ApplyLineStyle(line_, styles_->currentIndex());
}

// On cancel `line` is left as it was.
bool ShowLineStyleDialog(surface::TBorderLine &line, QWidget *parent) {
  TsetlineForm form(line, parent);
  if (::common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  line = form.Line();
  return true;
}

} // namespace designer::editor
