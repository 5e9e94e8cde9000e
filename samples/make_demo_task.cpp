// Writes the demo task "Demo.QRP" into the folder given (the build gives
// samples/), replacing the one there.
#include <cstdio>
#include <exception>

#include "samples/builder/task_builder.h"

int main(int argc, char *argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeDemoTask <folder>\n");
    return 2;
  }
  try {
    const samples::builder::BuiltTask demo = samples::builder::DemoTask();
    // Registered to the first district office, so the runtime opens it at once.
    samples::builder::RegisterOwnUnit(samples::builder::BuildTask(argv[1], demo),
                                      demo.units.front());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "MakeDemoTask: %s\n", e.what());
    return 1;
  }
  return 0;
}
