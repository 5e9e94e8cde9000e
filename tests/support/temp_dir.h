// A private temporary folder for one test, removed with everything in it
// when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::filesystem::path &path() const { return path_; }
  // Path of a name inside the folder, as a native (UTF-8) string.
  std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// Writes bytes to a file, creating folders on the way.
void WriteFileBytes(const std::filesystem::path &path, const std::string &bytes);
// Reads a whole file; fails the test when it cannot.
std::string ReadFileBytes(const std::filesystem::path &path);

} // namespace testsupport
