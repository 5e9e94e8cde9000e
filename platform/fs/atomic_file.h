// Atomic replacement of a file named by a system path: the new content goes
// to a temporary file in the same folder, is flushed to disk and then
// renamed over the target, so readers see the old file or the new one and a
// failed write leaves the old file as it was. The mechanics are the
// run-time library's TAtomicFileWriter; this layer maps the path and gives
// the system's message. Life cycle: construct (creates the temporary file),
// Write any number of times, Commit once; an object destroyed without
// Commit removes its temporary file.
#pragma once

#include "platform/rtl/file_io.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace fs {

class AtomicFile {
public:
  // Raises rtl::Exception "can not create file :" + path when the temporary
  // file cannot be made (missing folder, no permission).
  explicit AtomicFile(std::string_view path);
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;

  // Raise rtl::Exception with the same text when writing fails.
  void Write(const void *data, std::size_t size);
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  // Flushes and renames over the target (keeping the old file's permission
  // bits). After a failure the target is unchanged.
  void Commit();

  // The native path of the file being replaced.
  const std::string &NativePath() const { return target_; }

private:
  [[noreturn]] void Fail();

  std::string path_;   // as given, for messages
  std::string target_; // native
  rtl::TAtomicFileWriter writer_;
};

// Writes the bytes to the file through an AtomicFile.
void ReplaceFile(std::string_view path, std::string_view bytes);

} // namespace fs
