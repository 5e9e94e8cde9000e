/*
 * Holds the parts of TLazyLibrary that need no template: opening the library, finding a name in
 * it, and wording the errors that Get stores and throws.
 */
#include "platform/net/lazy_library.h"

#include <dlfcn.h>

#include <utility>

#include "platform/rtl/exception.h"

namespace net {

TLazyLibrary::TLazyLibrary(std::string file, std::string component, std::string need,
                           std::string package)
    : file_(std::move(file)), component_(std::move(component)), need_(std::move(need)),
      package_(std::move(package)) {}

void TLazyLibrary::Use(const std::string &file) {
  // Get reads file_ under the same lock. Tables already filled stay in loaded_ under their old
  // file name, so references to them remain valid.
  std::lock_guard<std::mutex> guard(lock_);
  file_ = file;
}

void *TLazyLibrary::Find(void *handle, const char *name) {
  return dlsym(handle, name);
}

void *TLazyLibrary::Open(std::string &fault) const {
  // Kept for the process's life: what it made (handles, callbacks) may
  // outlive any one caller.
  void *handle = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // Reading dlerror also clears it, so it is called once and kept.
    const char *reason = dlerror();
    fault = "没有找到" + component_ + file_ + "，" + need_ + "。请安装" + package_ + "。" +
            (reason ? std::string("\r\n") + reason : std::string());
  }
  return handle;
}

std::string TLazyLibrary::Lacking(const std::string &function) const {
  return component_ + file_ + "缺少" + function + "，" + need_ + "。请安装新版的" + package_ + "。";
}

void TLazyLibrary::Fail(const std::string &fault) {
  throw rtl::Exception(fault);
}

} // namespace net
