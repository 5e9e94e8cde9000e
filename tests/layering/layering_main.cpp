// Checks the source tree's layering rules (see layering.h) and fails with
// one line per broken rule.
#include <cstdio>

#include "tests/layering/layering.h"

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s <source folder> [<Qt headers folder>]\n", argv[0]);
    return 2;
  }
  const auto problems = layering::CheckTree(argv[1], argc == 3 ? argv[2] : "");
  for (const std::string &p : problems)
    std::fprintf(stderr, "%s\n", p.c_str());
  return problems.empty() ? 0 : 1;
}
