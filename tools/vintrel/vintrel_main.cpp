// Vintrel: lists the reporting periods of a data table into a text file.
#include <cstdio>

int main(int argc, char *argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: Vintrel <table> <output>\n");
    return 2;
  }
  return 1;
}
