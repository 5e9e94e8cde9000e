// The design program. Its frame window opens empty until the designer's
// document model exists.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Brannick"));
  window.resize(1024, 700);
  window.show();
  return app.exec();
}
