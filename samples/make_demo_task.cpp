// Writes the demo task "Demo.QRP" into the folder given (the build gives
// samples/), replacing the one there.
#include <cstdio>
#include <exception>

#include "samples/demo/demo_task_folder.h"

int main(int argc, char *argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeDemoTask <folder>\n");
    return 2;
  }
  try {
    samples::demo::BuildDemoTask(argv[1]);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "MakeDemoTask: %s\n", e.what());
    return 1;
  }
  return 0;
}
