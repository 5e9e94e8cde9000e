// The start-up cover: a borderless stay-on-top window centred on the
// screen, showing the picture "cover" from the program's folder (the first
// of .jpg, .jpeg, .gif, .bmp, .emf found) at its own size; a click closes
// it. Without a picture it shows the program's caption on a plain face.
#pragma once

#include <QImage>
#include <QWidget>

namespace designer::shell {

class TCoverForm : public QWidget {
public:
  explicit TCoverForm(QWidget *parent = nullptr);
  bool HasPicture() const { return !picture_.isNull(); }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  QImage picture_;
};

} // namespace designer::shell
