// The runtime program. Until the task model and the main form exist it
// opens its main window empty.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Ostrel"));
  window.resize(1024, 700);
  window.show();
  return app.exec();
}
