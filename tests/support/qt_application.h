// The one widget application of a test process: made on first use under the
// given program name and left to the end of the process (Qt's own exit
// handlers still use it).
#pragma once

#include <QApplication>

#include <string>

namespace testsupport {

inline void EnsureApplication(const char *programName) {
  // QApplication keeps these for its whole life.
  static int argc = 1;
  static std::string name;
  static char *argv[] = {nullptr, nullptr};
  if (qApp)
    return;
  name = programName;
  argv[0] = name.data();
  new QApplication(argc, argv);
}

} // namespace testsupport
