#include "platform/fs/path.h"

#include "platform/gbk/codec.h"
#include "platform/rtl/system_path.h"

#include <filesystem>

namespace fs {

std::string ToNative(std::string_view path) {
  std::string native;
  rtl::ResolveSystemPath(path, native);
  return native;
}

std::string ToNativeAsGiven(std::string_view path) {
  std::string native;
  rtl::ResolveSystemPath(path, native, true);
  return native;
}

std::string ShownPath(std::string_view path) {
  return rtl::ShownSystemPath(path);
}

std::optional<std::string> FindExisting(std::string_view path) {
  std::string native;
  if (path.empty() || !rtl::ResolveSystemPath(path, native))
    return std::nullopt;
  return native;
}

std::string FromNative(std::string_view native) {
  std::string out;
  const bool absolute = !native.empty() && native[0] == '/';
  if (absolute)
    out = "C:\\";
  bool first = true;
  std::size_t i = 0;
  while (i < native.size()) {
    while (i < native.size() && native[i] == '/')
      ++i;
    std::size_t end = native.find('/', i);
    if (end == std::string_view::npos)
      end = native.size();
    if (end > i) {
      // Not out.back(): a GBK name can end in the byte '\'.
      if (!first)
        out += '\\';
      out += gbk::FromUtf8(native.substr(i, end - i));
      first = false;
    }
    i = end;
  }
  return out;
}

std::optional<std::string> FromCommandLine(std::string_view arg) {
  if (arg.empty())
    return std::nullopt;
  std::error_code ec;
  std::filesystem::path native{std::string(arg)};
  if (native.is_relative()) {
    native = std::filesystem::current_path(ec) / native;
    if (ec)
      return std::nullopt;
  }
  const std::string absolute = native.lexically_normal().string();
  // The codec writes '?' for what GBK lacks (and for bytes that are not
  // UTF-8); such a name would lead to another file or none.
  if (gbk::ToUtf8(gbk::FromUtf8(absolute)) != absolute)
    return std::nullopt;
  return FromNative(absolute);
}

} // namespace fs
