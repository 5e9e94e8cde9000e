#include "platform/fs/atomic_file.h"

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"

namespace fs {

AtomicFile::AtomicFile(std::string_view path) : path_(path), target_(ToNative(path)) {
  if (!writer_.Open(target_))
    Fail();
}

void AtomicFile::Fail() {
  writer_.Discard();
  throw rtl::Exception("can not create file :" + path_);
}

void AtomicFile::Write(const void *data, std::size_t size) {
  if (!writer_.Write(data, size))
    Fail();
}

void AtomicFile::Commit() {
  if (!writer_.Commit())
    Fail();
}

void ReplaceFile(std::string_view path, std::string_view bytes) {
  AtomicFile file(path);
  file.Write(bytes);
  file.Commit();
}

} // namespace fs
