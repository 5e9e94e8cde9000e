// TRpSheet: the Qt view of a report sheet. It paints the model's report at
// its scroll position (frozen rows and columns stay in place at the top
// and left), keeps the scroll bars and the in-place editor in step with the
// model, and forwards keys, typing, the mouse and the wheel. Every rule
// lives in TSheetModel; refusals raised there are shown here.
#pragma once

#include <QAbstractScrollArea>
#include <QPointer>

#include <functional>

#include "sheet/sheet_model.h"

class QLineEdit;

namespace sheet {

class TRpSheet : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TRpSheet(TSheetModel &model, QWidget *parent = nullptr);
  ~TRpSheet() override;

  TSheetModel &Model() { return model_; }
  // The in-place editor (hidden while no edit is open).
  QLineEdit *Editor() const { return editor_; }
  // Paints the whole client area onto any device: the screen, a picture.
  void PaintTo(QPainter &painter, const QRect &area);
  // Brings scroll bars, editor and picture up to date with the model.
  void Sync();
  // Told after every Sync (rulers follow the scroll position).
  std::function<void()> OnSynced;

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QPoint FrozenSize() const;
  shareapi::TPoint ToModel(const QPoint &widgetPoint) const;
  void ScrollAction(Qt::Orientation orientation, int action);
  void ThumbReleased(Qt::Orientation orientation);
  // Runs a model call; a refusal is shown and answers false.
  template <class Call> bool Guarded(Call call);
  void PlaceEditor();

  TSheetModel &model_;
  QLineEdit *editor_;
  bool syncing_ = false;
};

} // namespace sheet
