// How the run-time library reaches files: the mapping from the system's file
// names to names the operating system opens, whole-file reads and the
// atomic replacement of a file.
//
// TAtomicFileWriter is the one place where a file is replaced atomically;
// SaveFileAtomic here and the file-system layer's AtomicFile / ReplaceFile
// sit on it. Life cycle: Open (creates a hidden temporary file beside the
// target), Write any number of times, Commit once (flush, rename over the
// target, flush the folder). Until Commit succeeds the target is untouched;
// a writer dropped or failed before that removes its temporary file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rtl {

// Maps a file name as the system holds it (GBK, possibly with backslashes)
// to the name handed to the operating system: ResolveSystemPath, the same
// mapping as fs::ToNative, with no set-up. A test may put another mapping in
// its place; nullptr restores the default.
using TFileNameMapper = std::string (*)(std::string_view name);
void SetFileNameMapper(TFileNameMapper mapper);
std::string NativeFileName(const std::string &name);

// A short GBK reason for an errno value, for messages.
std::string OsErrorText(int err);

// Reads the whole file; false when it cannot be opened or read (errno kept).
bool ReadWholeFile(const std::string &fileName, std::string &bytes);
// The same for a name the operating system opens as it is (no mapping).
bool ReadNativeFile(const std::string &nativeName, std::string &bytes);

// Works on native names only: callers map the system's names first. Every
// step answers false on failure with the reason in Error() (an errno value).
class TAtomicFileWriter {
public:
  TAtomicFileWriter() = default;
  ~TAtomicFileWriter() { Discard(); }
  TAtomicFileWriter(const TAtomicFileWriter &) = delete;
  TAtomicFileWriter &operator=(const TAtomicFileWriter &) = delete;

  // The new file gets the permission bits of the file it replaces.
  bool Open(const std::string &nativeTarget);
  bool Write(const void *data, std::size_t size);
  bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
  bool Commit();
  // Drops the temporary file; the target stays as it was.
  void Discard();

  bool IsOpen() const { return fd_ >= 0; }
  int Error() const { return error_; }
  // The temporary file's native name while open, for a writer that opens
  // the file by name itself (Commit still flushes it through this writer).
  const std::string &TempName() const { return temp_; }

private:
  bool Failed();

  std::string target_;
  std::string temp_;
  int fd_ = -1;
  int error_ = 0;
};

// Replaces the file with the bytes: they go to a temporary file in the same
// folder which is flushed and then renamed over the old one, so a failed
// write leaves the old file as it was. Raises EFCreateError on failure.
void SaveFileAtomic(const std::string &fileName, std::string_view bytes);

} // namespace rtl
