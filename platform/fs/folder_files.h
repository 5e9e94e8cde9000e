// A folder looked up once for reading many of its files (a task's sheets):
// a file whose name is spelt as on disk is read straight from the folder
// found; any other name, or any name when the folder was not found, is
// looked up the whole way as fs::ReadFileInto does, so the same file is
// read either way.
#pragma once

#include <string>
#include <string_view>

namespace fs {

class TFolderFiles {
public:
  explicit TFolderFiles(std::string_view folder);
  // The file `name` of the folder (GBK, one name) into `bytes`, whose
  // memory is used again; false when it cannot be read (`bytes` empty).
  bool ReadInto(std::string_view name, std::string &bytes) const;

private:
  // The folder as given, with its closing '\'.
  std::string folder_;
  // The folder found, with its closing '/'; empty when it was not found.
  std::string native_;
};

} // namespace fs
