// Harbel: its one window; the work arrives with the tool's core.

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Harbel"));
  window.show();
  return app.exec();
}
