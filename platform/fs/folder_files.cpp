/*
 * Resolves a folder once in the constructor and joins later file names to the native path it
 * found, with ReadFileInto as the fallback.
 */
#include "platform/fs/folder_files.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/rtl/file_io.h"

namespace fs {

TFolderFiles::TFolderFiles(std::string_view folder) : folder_(folder) {
  if (folder_.empty() || (folder_.back() != '\\' && folder_.back() != '/'))
    folder_ += '\\';
  if (const auto native = FindExisting(folder_)) {
    native_ = *native;
    if (native_.empty() || native_.back() != '/')
      native_ += '/';
  }
}

bool TFolderFiles::ReadInto(std::string_view name, std::string &bytes) const {
  // A name holding a separator names another folder: looked up whole.
  const bool oneName = !name.empty() && name.find_first_of("\\/") == std::string_view::npos;
  // A miss here is not final: a name spelt in another letter case is still found by the full
  // look-up below.
  if (oneName && !native_.empty() && rtl::ReadNativeFile(native_ + gbk::ToUtf8(name), bytes))
    return true;
  return ReadFileInto(folder_ + std::string(name), bytes);
}

} // namespace fs
