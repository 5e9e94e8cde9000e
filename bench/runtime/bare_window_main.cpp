// The peer of the start-up bench: a bare Qt main window of the runtime's
// size, shown as the runtime shows its own, answering on a local channel
// as the runtime does once its event loop runs. "close" ends it.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include "platform/win/local_channel.h"

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.resize(1024, 700);
  win::TLocalChannel channel("barewindow", [](const std::string &request) {
    if (request == "close")
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return std::string("ok");
  });
  window.showMaximized();
  return QApplication::exec();
}
