/*
 * Edits the slanted lines and text labels of the grid's current cell on an enlarged picture of it.
 * The form holds working copies of both, and the picture widget turns mouse input into changes to
 * them: joining anchors with the line tool, opening the text box with the text tool, or dragging a
 * label with neither. Label positions are fractions of the picture's size, so they do not depend
 * on the enlargement. The label being typed is known by its index, which has to be settled by
 * finishing the text before labels are searched or stored. The grid is written only on acceptance.
 */
#include "designer/editor/bias_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "designer/common/drawing.h"
#include "designer/editor/dialog_parts.h"
#include "designer/editor/table_line_forms.h"
#include "designer/model/model_grid.h"
#include "designer/surface/print_geometry.h"
#include "platform/gbk/qstring_codec.h"
#include "sheet/model/sheet/sheet_paint.h"

namespace designer::editor {

using gbk::FromQString;
using gbk::ToQString;

// The picture itself. A gesture lives in its members from press to release: start_ is set while a
// line is drawn, moving_ while a label is dragged, and -1 means no such gesture. It draws from the
// form's lists directly, so whoever changes them must call update().
class TBiasBox : public QWidget {
public:
  TBiasBox(TDrawBiasForm &form, int width, int height, QWidget *parent)
      : QWidget(parent), form_(form) {
    // The size is fixed, so the anchors are computed once.
    setFixedSize(width, height);
    anchors_ = surface::BiasAnchorPoints(width, height);
    // Moves then arrive without a pressed button too, which lets the cursor show the chosen tool.
    setMouseTracking(true);
  }
  const std::array<taskmodel::TPoint, surface::BiasAnchorCount> &Anchors() const {
    return anchors_;
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // Squares of 6 pixels around each anchor. The start of a line is red, and so is the anchor
    // under the mouse if a join to it is allowed; the idle value -1 matches no index.
    for (std::size_t i = 0; i < anchors_.size(); ++i)
      painter.fillRect(anchors_[i].X - 3, anchors_[i].Y - 3, 6, 6,
                       static_cast<int>(i) == start_ || static_cast<int>(i) == end_ ? Qt::red
                                                                                    : Qt::black);
    painter.setPen(Qt::black);
    // The label being edited is left out because the text box shows it.
    for (std::size_t i = 0; i < form_.Labels.size(); ++i)
      if (static_cast<int>(i) != form_.editing_) {
        const TBiasLabel &label = form_.Labels[i];
        // With a picture 200 wide, an XRate of 0.25 puts the text at x = 50. The rectangle is as
        // large as the picture, so a long text is cut by the widget's edge rather than by its own
        // rectangle.
        painter.drawText(QRect(surface::Nearest(width() * label.XRate),
                               surface::Nearest(height() * label.YRate), width(), height()),
                         Qt::AlignLeft | Qt::AlignTop, ToQString(label.Text));
      }
    const taskmodel::TRect whole{0, 0, width(), height()};
    for (const taskmodel::TSlantLine &line : form_.Lines.Lines) {
      common::TBorderLine border;
      border.Color = line.Line.Color;
      border.Width = line.Line.Width;
      border.Style = line.Line.Style;
      common::DrawBiasLine(painter, whole, static_cast<std::uint16_t>(line.Position), border);
    }
    if (start_ >= 0) {
      painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
      painter.drawLine(QPoint(anchors_[start_].X, anchors_[start_].Y), mouse_);
    }
    if (moving_ >= 0) {
      painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(outline_);
    }
  }
  void mousePressEvent(QMouseEvent *event) override {
    const QPoint at = event->position().toPoint();
    if (form_.TextTool->isChecked()) {
      form_.StartText(at.x(), at.y());
      return;
    }
    if (!form_.LineTool->isChecked()) {
      // Neither tool: a label is dragged by its outline.
      moving_ = form_.LabelAt(at.x(), at.y());
      if (moving_ >= 0) {
        // Only this outline follows the mouse; the label keeps its place until the release.
        outline_ = form_.LabelRect(moving_);
        mouse_ = at;
        update();
      }
      return;
    }
    // Stays -1 when the press misses the anchors, and the later move and release then do nothing
    // for a line.
    start_ = surface::BiasAnchorAt(anchors_, at.x(), at.y());
    mouse_ = at;
    update();
  }
  void mouseMoveEvent(QMouseEvent *event) override {
    const bool lineTool = form_.LineTool->isChecked(), textTool = form_.TextTool->isChecked();
    setCursor(lineTool ? Qt::CrossCursor : textTool ? Qt::IBeamCursor : Qt::ArrowCursor);
    if (moving_ >= 0) {
      // The mouse stays on the picture.
      const QPoint at = Confined(event->position().toPoint());
      // Shifted by the step since the last point, so the label stays held where it was gripped: a
      // move from x = 10 to 14 shifts it by 4.
      outline_.translate(at - mouse_);
      mouse_ = at;
      update();
      return;
    }
    if (start_ < 0)
      return;
    mouse_ = event->position().toPoint();
    const int over = surface::BiasAnchorAt(anchors_, mouse_.x(), mouse_.y());
    // end_ serves the red mark only; the release looks up the anchor under the mouse again.
    end_ = over >= 0 && over != start_ &&
                   surface::BiasJoinAllowed(surface::BiasAnchorCode(start_),
                                            surface::BiasAnchorCode(over))
               ? over
               : -1;
    update();
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (moving_ >= 0) {
      TBiasLabel &label = form_.Labels[static_cast<std::size_t>(moving_)];
      // The reverse of LabelRect: a left edge of 50 in a width of 200 is stored as 0.25. The cast
      // keeps the division from being done in integers.
      label.XRate = static_cast<double>(outline_.left()) / width();
      label.YRate = static_cast<double>(outline_.top()) / height();
      moving_ = -1;
      update();
      return;
    }
    if (start_ < 0)
      return;
    const QPoint at = event->position().toPoint();
    const int over = surface::BiasAnchorAt(anchors_, at.x(), at.y());
    if (over >= 0)
      form_.Lines.Add(surface::BiasAnchorCode(start_), surface::BiasAnchorCode(over),
                      form_.LineStyle);
    // Also reached when the release missed an anchor, so the dotted line goes away.
    start_ = end_ = -1;
    update();
  }
  void mouseDoubleClickEvent(QMouseEvent *event) override {
    if (!form_.LineTool->isChecked() || form_.Lines.Lines.empty())
      return;
    const QPoint at = event->position().toPoint();
    const int over = surface::BiasAnchorAt(anchors_, at.x(), at.y());
    if (over >= 0)
      form_.Lines.DeleteAt(surface::BiasAnchorCode(over));
    // Another release follows a double click; with start_ at -1 it adds no line.
    start_ = end_ = -1;
    update();
  }

private:
  // Qt keeps sending moves to the pressed widget when the mouse leaves it. With a width of 200, x
  // = 230 becomes 199.
  QPoint Confined(QPoint at) const {
    return {std::clamp(at.x(), 0, width() - 1), std::clamp(at.y(), 0, height() - 1)};
  }

  TDrawBiasForm &form_;
  std::array<taskmodel::TPoint, surface::BiasAnchorCount> anchors_;
  int start_ = -1;
  int end_ = -1;
  // The last mouse point: the free end of the dotted line, or the point from which the next drag
  // step is measured.
  QPoint mouse_;
  // The label being dragged and its outline.
  int moving_ = -1;
  QRect outline_;
};

// The picture is created before the text box, which is its child, and the cell's content is loaded
// last, when both can take its font. The scale is kept because Store() passes it to the grid.
TDrawBiasForm::TDrawBiasForm(model::TRPdatagrid &grid, int cellWidth, int cellHeight, double scale,
                             QWidget *parent)
    : QDialog(parent), grid_(grid), scale_(scale) {
  setWindowTitle(ToQString("设置斜线固定表元"));
  LineTool = CaptionButton("斜线", this);
  TextTool = CaptionButton("文字", this);
  // Pressing the tool that is down lifts it, and with both up the picture drags labels. An
  // exclusive button group would not allow that state.
  for (QPushButton *tool : {LineTool, TextTool})
    tool->setCheckable(true);
  // At most one tool is down; pressing either finishes the text first.
  connect(LineTool, &QPushButton::clicked, this, [this](bool down) {
    FinishText();
    if (down)
      TextTool->setChecked(false);
  });
  connect(TextTool, &QPushButton::clicked, this, [this](bool down) {
    FinishText();
    if (down)
      LineTool->setChecked(false);
  });
  box_ = new TBiasBox(*this, surface::Nearest(cellWidth * scale),
                      surface::Nearest(cellHeight * scale), this);
  // As a child of the picture the box has the picture's coordinates, so its x() and y() convert
  // straight to rates.
  Editor = new QLineEdit(box_);
  Editor->setFrame(false);
  Editor->hide();
  connect(Editor, &QLineEdit::returnPressed, this, [this] { FinishText(); });
  connect(Editor, &QLineEdit::textChanged, this, [this] { FitEditor(); });
  StyleButton = CaptionButton("线型", this);
  connect(StyleButton, &QPushButton::clicked, this, [this] { ChooseLineStyle(); });
  OkButton = CaptionButton("确定", this);
  QPushButton *cancel = CaptionButton("取消", this);
  // accept is virtual, so this reaches the override below and stores the work before closing.
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto *tools = new QHBoxLayout;
  tools->addWidget(LineTool);
  tools->addWidget(TextTool);
  tools->addWidget(StyleButton);
  tools->addStretch();
  tools->addWidget(OkButton);
  tools->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(tools);
  layout->addWidget(box_, 0, Qt::AlignCenter);
  // Without a current cell or its main cell the dialog opens with no lines or labels and the
  // default font.
  const model::TRPCell *cell = grid_.Cell(grid_.CurRow(), grid_.CurCol());
  if (cell && cell->MainCell()) {
    if (const taskmodel::TMainCell *main = cell->MainCell()->Main()) {
      // Copies, so a cancel leaves the cell as it was.
      Lines.Lines = main->SlantLines;
      for (const taskmodel::TBiasLabelInfo &label : main->SlantLabels)
        Labels.push_back({label.Text, label.XRate, label.YRate});
      // The cell's font enlarged as the picture is, for the texts and the
      // text box.
      QFont font = sheet::model::CellFont(*main);
      // Size 10 at scale 2.5 gives 25. Qt does not accept a point size of 0 or less, hence the
      // lower bound of 1.
      font.setPointSize(std::max(1, surface::Nearest(main->Font.Size * scale)));
      // Labels are painted and measured with this widget's font, so drawing and hit testing agree.
      box_->setFont(font);
      Editor->setFont(font);
    }
  }
}

QWidget *TDrawBiasForm::Picture() const {
  return box_;
}

// The index is not checked; it must be from 0 to BiasAnchorCount - 1.
QPoint TDrawBiasForm::AnchorPoint(int index) const {
  const taskmodel::TPoint p = box_->Anchors()[static_cast<std::size_t>(index)];
  return {p.X, p.Y};
}

// The style is kept for the lines drawn later and also applied through Lines to those already
// there.
void TDrawBiasForm::SetLineStyle(const taskmodel::TLineRecord &style) {
  LineStyle = style;
  Lines.ApplyStyle(style);
  box_->update();
}

void TDrawBiasForm::ChooseLineStyle() {
  // The line style dialog works on this copy, so a cancel changes nothing.
  surface::TBorderLine line;
  line.Color = LineStyle.Color;
  line.Width = LineStyle.Width;
  line.Style = LineStyle.Style;
  if (!ShowLineStyleDialog(line, this))
    return;
  SetLineStyle({line.Color, line.Width, line.Style});
}

// The area a label answers to, from the same corner at which it is painted. It is at least one
// full-width character wide, so a narrow text can still be hit, and its height comes from a fixed
// sample, the same for each label.
QRect TDrawBiasForm::LabelRect(int index) const {
  const TBiasLabel &label = Labels[static_cast<std::size_t>(index)];
  const QFontMetrics metrics(box_->font());
  const int width = std::max(metrics.horizontalAdvance(ToQString(label.Text)),
                             metrics.horizontalAdvance(ToQString("啊")));
  return {surface::Nearest(box_->width() * label.XRate),
          surface::Nearest(box_->height() * label.YRate), width,
          metrics.boundingRect(ToQString("啊Ag")).height()};
}

// Where labels overlap, the one earliest in the list is taken; -1 when none is hit. The label in
// the text box is passed over.
int TDrawBiasForm::LabelAt(int x, int y) const {
  for (std::size_t i = 0; i < Labels.size(); ++i)
    if (static_cast<int>(i) != editing_ && LabelRect(static_cast<int>(i)).contains(x, y))
      return static_cast<int>(i);
  return -1;
}

// Leaves room for one more full-width character after the text, so the next one typed does not
// scroll the box. An empty box gets the width of a short sample.
void TDrawBiasForm::FitEditor() {
  const QFontMetrics metrics(box_->font());
  const QString text = Editor->text();
  if (text.isEmpty())
    Editor->resize(metrics.horizontalAdvance(ToQString("啊ag")),
                   metrics.boundingRect(ToQString("啊Ag")).height());
  else
    Editor->resize(metrics.horizontalAdvance(text) + metrics.horizontalAdvance(ToQString("啊")),
                   metrics.boundingRect(text).height() + 5);
}

void TDrawBiasForm::StartText(int x, int y) {
  // Must come before the search: finishing can erase a label, and the ones after it then move down
  // by one index.
  FinishText();
  const int hit = LabelAt(x, y);
  if (hit >= 0) {
    // The label moves into the box, which opens where the label is with
    // the caret at the press.
    const QRect at = LabelRect(hit);
    editing_ = hit;
    Editor->setText(ToQString(Labels[static_cast<std::size_t>(hit)].Text));
    Editor->move(at.topLeft());
    // Qt raises textChanged only for a real change, so a box that already held this text would
    // otherwise keep its old size.
    FitEditor();
    Editor->show();
    Editor->setFocus();
    // The press is in picture coordinates, while cursorPositionAt expects the box's own.
    Editor->setCursorPosition(Editor->cursorPositionAt(QPoint(x, y) - at.topLeft()));
    box_->update();
    return;
  }
  // The new label is entered empty to hold its index; FinishText() fills it or takes it out again.
  // A press at x = 50 in a width of 200 gives 0.25.
  Labels.push_back(
      {"", static_cast<double>(x) / box_->width(), static_cast<double>(y) / box_->height()});
  editing_ = static_cast<int>(Labels.size()) - 1;
  Editor->clear();
  Editor->move(x, y);
  FitEditor();
  Editor->show();
  Editor->setFocus();
  box_->update();
}

// Does nothing when no label is being edited, so it can be called ahead of any other action.
// Otherwise the text and the box's place go into the label, or the label is erased when
// KeepBiasText refuses the text.
void TDrawBiasForm::FinishText() {
  if (editing_ < 0)
    return;
  const std::string text = FromQString(Editor->text());
  auto at = Labels.begin() + editing_;
  if (surface::KeepBiasText(text)) {
    at->Text = text;
    at->XRate = static_cast<double>(Editor->x()) / box_->width();
    at->YRate = static_cast<double>(Editor->y()) / box_->height();
  } else
    Labels.erase(at);
  // From here the label is painted and found by LabelAt() again.
  editing_ = -1;
  Editor->hide();
  box_->update();
}

void TDrawBiasForm::Store() {
  // A text still open in the box is taken in first; without this, OK would store the label's
  // earlier text, or an empty one for a new label.
  FinishText();
  std::vector<taskmodel::TBiasLabelInfo> labels;
  for (const TBiasLabel &label : Labels)
    labels.push_back({label.Text, label.XRate, label.YRate});
  grid_.SetBiasSel(labels, Lines.Lines, scale_);
}

void TDrawBiasForm::accept() {
  Store();
  QDialog::accept();
}

bool ShowBiasCellDialog(model::TRPdatagrid &grid) {
  const taskmodel::TRect cell = grid.CellRect(grid.CurRow(), grid.CurCol());
  const int width = cell.Right - cell.Left;
  const int height = cell.Bottom - cell.Top;
  // Filled in by BiasScale; when that returns false there is no usable scale, and the error is
  // shown in place of the dialog.
  double scale = 0;
  if (!surface::BiasScale(width, height, scale)) {
    common::ShowErrorTopmost(BiasCellNoSizeText);
    return false;
  }
  TDrawBiasForm dialog(grid, width, height, scale);
  // The result says only whether OK was pressed; the grid has by then been written through
  // accept().
  return ::common::widgets::RunDialog(dialog) == QDialog::Accepted;
}

} // namespace designer::editor
