// The runtime program: the main window on the task folder, task file or
// task package named on the command line.
#include "runtime/main_form.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  runtime::TOpenRequest request;
  if (argc > 1)
    request.Path = argv[1];
  return runtime::RunMainWindow(request);
}
