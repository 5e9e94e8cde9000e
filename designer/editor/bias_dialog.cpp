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
#include "designer/model/model_grid.h"
#include "designer/surface/print_geometry.h"
#include "platform/gbk/qstring_codec.h"

namespace designer::editor {

using gbk::FromQString;
using gbk::ToQString;

class TBiasBox : public QWidget {
public:
  TBiasBox(TDrawBiasForm &form, int width, int height, QWidget *parent)
      : QWidget(parent), form_(form) {
    setFixedSize(width, height);
    anchors_ = surface::BiasAnchorPoints(width, height);
    setMouseTracking(true);
  }
  const std::array<taskmodel::TPoint, surface::BiasAnchorCount> &Anchors() const {
    return anchors_;
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    for (std::size_t i = 0; i < anchors_.size(); ++i)
      painter.fillRect(anchors_[i].X - 3, anchors_[i].Y - 3, 6, 6,
                       static_cast<int>(i) == start_ || static_cast<int>(i) == end_ ? Qt::red
                                                                                    : Qt::black);
    painter.setPen(Qt::black);
    for (std::size_t i = 0; i < form_.Labels.size(); ++i)
      if (static_cast<int>(i) != form_.editing_) {
        const TBiasLabel &label = form_.Labels[i];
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
  }
  void mousePressEvent(QMouseEvent *event) override {
    const QPoint at = event->position().toPoint();
    if (form_.TextTool->isChecked()) {
      form_.StartText(at.x(), at.y());
      return;
    }
    if (!form_.LineTool->isChecked())
      return;
    start_ = surface::BiasAnchorAt(anchors_, at.x(), at.y());
    mouse_ = at;
    update();
  }
  void mouseMoveEvent(QMouseEvent *event) override {
    if (start_ < 0)
      return;
    mouse_ = event->position().toPoint();
    const int over = surface::BiasAnchorAt(anchors_, mouse_.x(), mouse_.y());
    end_ = over >= 0 && over != start_ &&
                   surface::BiasJoinAllowed(surface::BiasAnchorCode(start_),
                                            surface::BiasAnchorCode(over))
               ? over
               : -1;
    update();
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (start_ < 0)
      return;
    const QPoint at = event->position().toPoint();
    const int over = surface::BiasAnchorAt(anchors_, at.x(), at.y());
    if (over >= 0)
      form_.Lines.Add(surface::BiasAnchorCode(start_), surface::BiasAnchorCode(over),
                      form_.LineStyle);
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
    start_ = end_ = -1;
    update();
  }

private:
  TDrawBiasForm &form_;
  std::array<taskmodel::TPoint, surface::BiasAnchorCount> anchors_;
  int start_ = -1;
  int end_ = -1;
  QPoint mouse_;
};

TDrawBiasForm::TDrawBiasForm(model::TRPdatagrid &grid, int cellWidth, int cellHeight, double scale,
                             QWidget *parent)
    : QDialog(parent), grid_(grid), scale_(scale) {
  setWindowTitle(ToQString("设置斜线固定表元"));
  LineTool = CaptionButton("斜线", this);
  TextTool = CaptionButton("文字", this);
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
  Editor = new QLineEdit(box_);
  Editor->hide();
  connect(Editor, &QLineEdit::returnPressed, this, [this] { FinishText(); });
  OkButton = CaptionButton("确定", this);
  QPushButton *cancel = CaptionButton("取消", this);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto *tools = new QHBoxLayout;
  tools->addWidget(LineTool);
  tools->addWidget(TextTool);
  tools->addStretch();
  tools->addWidget(OkButton);
  tools->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(tools);
  layout->addWidget(box_, 0, Qt::AlignCenter);
  const model::TRPCell *cell = grid_.Cell(grid_.CurRow(), grid_.CurCol());
  if (cell && cell->MainCell()) {
    if (const taskmodel::TMainCell *main = cell->MainCell()->Main()) {
      Lines.Lines = main->SlantLines;
      for (const taskmodel::TBiasLabelInfo &label : main->SlantLabels)
        Labels.push_back({label.Text, label.XRate, label.YRate});
    }
  }
}

QWidget *TDrawBiasForm::Picture() const {
  return box_;
}

QPoint TDrawBiasForm::AnchorPoint(int index) const {
  const taskmodel::TPoint p = box_->Anchors()[static_cast<std::size_t>(index)];
  return {p.X, p.Y};
}

void TDrawBiasForm::SetLineStyle(const taskmodel::TLineRecord &style) {
  LineStyle = style;
  Lines.ApplyStyle(style);
  box_->update();
}

void TDrawBiasForm::StartText(int x, int y) {
  FinishText();
  Labels.push_back(
      {"", static_cast<double>(x) / box_->width(), static_cast<double>(y) / box_->height()});
  editing_ = static_cast<int>(Labels.size()) - 1;
  Editor->clear();
  Editor->move(x, y);
  Editor->show();
  Editor->setFocus();
  box_->update();
}

void TDrawBiasForm::FinishText() {
  if (editing_ < 0)
    return;
  const std::string text = FromQString(Editor->text());
  auto at = Labels.begin() + editing_;
  if (surface::KeepBiasText(text))
    at->Text = text;
  else
    Labels.erase(at);
  editing_ = -1;
  Editor->hide();
  box_->update();
}

void TDrawBiasForm::Store() {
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
  double scale = 0;
  if (!surface::BiasScale(width, height, scale)) {
    common::ShowErrorTopmost(BiasCellNoSizeText);
    return false;
  }
  TDrawBiasForm dialog(grid, width, height, scale);
  return ::common::widgets::RunDialog(dialog) == QDialog::Accepted;
}

} // namespace designer::editor
