// A private folder for a benchmark run's files, made on first use and
// removed with everything in it when the program ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchfolder {

class TBenchFolder {
public:
  explicit TBenchFolder(std::string pattern) {
    if (const char *made = mkdtemp(pattern.data()))
      path = made;
  }
  ~TBenchFolder() {
    std::error_code ec;
    if (!path.empty())
      std::filesystem::remove_all(path, ec);
  }
  TBenchFolder(const TBenchFolder &) = delete;
  TBenchFolder &operator=(const TBenchFolder &) = delete;
  std::string path;
};

// The folder of this run; the pattern ends in "XXXXXX" (see mkdtemp).
inline std::string BenchFolder(const char *pattern) {
  static TBenchFolder folder(pattern);
  return folder.path;
}

} // namespace benchfolder
