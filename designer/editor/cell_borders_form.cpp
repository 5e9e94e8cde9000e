/*
 * Lets the user pick an edge, give it a line style and a colour, and see the outcome drawn. The
 * form edits its own copy of the definition: each choice writes one edge into that copy, and
 * ShowSelected then refreshes the style list, the colour button and the picture from it. The
 * caller's definition is replaced only in EditBorders, after OK and when some edge is marked
 * changed.
 */
#include "designer/editor/cell_borders_form.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/color_values.h"
#include "sheet/model/sheet/cell_paint.h"
#include "sheet/properties/prop_scheme_dialogs.h"

namespace designer::editor {

namespace {

// Indexed by edge number less one, so edge 3 is "上边框". The two inner edges stand last because a
// single cell lists only the first four.
constexpr const char *kEdgeNames[] = {"左边框", "右边框",   "上边框",
                                      "下边框", "内部横线", "内部竖线"};

taskmodel::TLineRecord StyledLine(int index, std::int32_t colour) {
  const sheet::TBorderStyle style = sheet::BorderStyleAt(index);
  return {colour, style.Width, style.Pen};
}

// Width 0 or style 5 means no line. ShowSelected and ChooseColour make the same test, so the three
// must change together.
void DrawEdge(QPainter &painter, QPoint from, QPoint to, const taskmodel::TLineRecord &line) {
  if (line.Width == 0 || line.Style == 5)
    return;
  if (line.Style != sheet::kInsideFramePen) {
    sheet::model::DrawLineRecord(painter, from, to, line);
    return;
  }
  // A double line: two thin lines either side.
  const taskmodel::TLineRecord thin{line.Color, 1, 0};
  // The shift goes across the line. A vertical edge from (20,20) to (20,100) is drawn at x = 19
  // and x = 21, with column 20 between them.
  const QPoint shift = from.x() == to.x() ? QPoint(1, 0) : QPoint(0, 1);
  sheet::model::DrawLineRecord(painter, from - shift, to - shift, thin);
  sheet::model::DrawLineRecord(painter, from + shift, to + shift, thin);
}

// The cell, or a 2 x 2 block, with the definition's lines.
class TBordersPicture : public QWidget {
public:
  // Keeps a reference, not a copy, so a change the form makes shows at the next repaint; the
  // definition must outlive the painting.
  TBordersPicture(const surface::TBordersdef &def, QWidget *parent) : QWidget(parent), def_(def) {
    setFixedSize(160, 120);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // At 160 x 120 the corners are (20,20) and (140,100), and the inner lines cross at (80,60).
    // The dotted outline is drawn first, so an edge without a line still shows where it lies.
    const int l = 20, t = 20, r = width() - 20, b = height() - 20;
    const int mx = (l + r) / 2, my = (t + b) / 2;
    painter.setPen(QPen(Qt::lightGray, 1, Qt::DotLine));
    painter.drawRect(QRect(QPoint(l, t), QPoint(r, b)));
    DrawEdge(painter, {l, t}, {l, b}, def_.Line(surface::beLeft));
    DrawEdge(painter, {r, t}, {r, b}, def_.Line(surface::beRight));
    DrawEdge(painter, {l, t}, {r, t}, def_.Line(surface::beTop));
    DrawEdge(painter, {l, b}, {r, b}, def_.Line(surface::beBottom));
    if (def_.Block) {
      DrawEdge(painter, {l, my}, {r, my}, def_.Line(surface::beInnerH));
      DrawEdge(painter, {mx, t}, {mx, b}, def_.Line(surface::beInnerV));
    }
  }

private:
  const surface::TBordersdef &def_;
};

// Row 6 of 12 leaves room for the double line's rows 5 and 7.
QPixmap StylePicture(int index) {
  QPixmap picture(60, 12);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  DrawEdge(painter, {2, 6}, {58, 6}, StyledLine(index, 0));
  return picture;
}

} // namespace

// The picture is handed def_, the form's copy, and not the parameter; otherwise it would never
// show the edits.
TCellBordersForm::TCellBordersForm(const surface::TBordersdef &def, QWidget *parent)
    : QDialog(parent), def_(def), edges_(new QListWidget(this)), styles_(new QComboBox(this)),
      colour_(new QPushButton(this)), picture_(new TBordersPicture(def_, this)) {
  setWindowTitle(gbk::ToQString("编辑边框"));
  for (int edge = 1; edge <= (def_.Block ? 6 : 4); ++edge)
    edges_->addItem(gbk::ToQString(kEdgeNames[edge - 1]));
  edges_->setFixedWidth(90);
  // Item i is style i, so "无" lands on index kOfferedBorderStyles, the value ShowSelected selects
  // for an edge without a line.
  for (int i = 0; i < sheet::kOfferedBorderStyles; ++i)
    styles_->addItem(QIcon(StylePicture(i)), QString());
  // The last entry takes the line away.
  styles_->addItem(gbk::ToQString("无"));
  styles_->setIconSize(QSize(60, 12));
  colour_->setFixedSize(60, 20);
  auto *layout = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  top->addWidget(edges_);
  top->addWidget(picture_);
  auto *side = new QVBoxLayout;
  side->addWidget(new QLabel(gbk::ToQString("线型："), this));
  side->addWidget(styles_);
  side->addWidget(new QLabel(gbk::ToQString("线条颜色："), this));
  side->addWidget(colour_);
  side->addStretch();
  top->addLayout(side);
  layout->addLayout(top);
  auto *buttons = new QDialogButtonBox(this);
  buttons->addButton(gbk::ToQString("确定"), QDialogButtonBox::AcceptRole);
  buttons->addButton(gbk::ToQString("取消"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(edges_, &QListWidget::currentRowChanged, this, [this](int) { ShowSelected(); });
  // activated comes only from the user's own choice, not from setCurrentIndex. ShowSelected can
  // therefore move the list without setting an edge.
  connect(styles_, &QComboBox::activated, this, [this](int index) { ChooseStyle(index); });
  connect(colour_, &QPushButton::released, this, [this] { PickColour(); });
  edges_->setCurrentRow(0);
  ShowSelected();
}

// With no row selected currentRow is -1, which is raised to 0 and gives edge 1, so callers get a
// usable edge number.
int TCellBordersForm::SelectedEdge() const {
  return std::max(0, edges_->currentRow()) + 1;
}

void TCellBordersForm::ShowSelected() {
  const taskmodel::TLineRecord &line = def_.Line(SelectedEdge());
  styles_->setCurrentIndex(line.Width == 0 || line.Style == 5 ? sheet::kOfferedBorderStyles
                                                              : sheet::BorderStyleIndex(line));
  colour_->setStyleSheet(
      QStringLiteral("background-color: %1").arg(sheet::ColorOfWord(line.Color).name()));
  picture_->update();
}

// The edge keeps its colour when its style changes. An index outside the offered styles, the "无"
// entry or -1, removes the line.
void TCellBordersForm::ChooseStyle(int index) {
  const int edge = SelectedEdge();
  def_.SetLine(edge, index >= 0 && index < sheet::kOfferedBorderStyles
                         ? StyledLine(index, def_.Line(edge).Color)
                         : surface::NoBorderLine);
  ShowSelected();
}

void TCellBordersForm::ChooseColour(std::int32_t colour) {
  const int edge = SelectedEdge();
  taskmodel::TLineRecord line = def_.Line(edge);
  line.Color = colour;
  // A colour given to no line draws it thin and solid.
  if (line.Width == 0 || line.Style == 5)
    line = StyledLine(0, colour);
  def_.SetLine(edge, line);
  ShowSelected();
}

void TCellBordersForm::PickColour() {
  QColorDialog dialog(sheet::ColorOfWord(def_.Line(SelectedEdge()).Color), this);
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return;
  ChooseColour(static_cast<std::int32_t>(gui::ToColorValue(dialog.selectedColor())));
}

// The caller's definition stays untouched on cancel, and also on OK when no edge was changed.
bool EditBorders(surface::TBordersdef &def, QWidget *parent) {
  TCellBordersForm form(def, parent);
  if (::common::widgets::RunDialog(form) != QDialog::Accepted || !form.Borders().BordersChanged())
    return false;
  def = form.Borders();
  return true;
}

} // namespace designer::editor
