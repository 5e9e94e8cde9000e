#include "platform/rtl/system_path.h"

#include "platform/text/codec.h"
#include "platform/text/gbk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

namespace rtl {

namespace {

struct SplitPath {
  bool absolute = false;
  std::vector<std::string> names; // UTF-8
};

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

SplitPath Split(std::string_view path) {
  SplitPath out;
  std::size_t i = 0;
  if (path.size() >= 2 && path[1] == ':' && gbk::AsciiUpper(path[0]) >= 'A' &&
      gbk::AsciiUpper(path[0]) <= 'Z') {
    i = 2;
    out.absolute = true;
  }
  if (i < path.size() && IsSeparator(path[i]))
    out.absolute = true;
  std::string name;
  auto flush = [&] {
    if (!name.empty())
      out.names.push_back(gbk::ToUtf8(name));
    name.clear();
  };
  while (i < path.size()) {
    const std::size_t n = gbk::CharLen(path, i);
    if (n == 1 && IsSeparator(path[i]))
      flush();
    else
      name.append(path.substr(i, n));
    i += n;
  }
  flush();
  return out;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (gbk::AsciiUpper(a[i]) != gbk::AsciiUpper(b[i]))
      return false;
  return true;
}

// The name inside folder `dir` that spells `name` (exact first, then without
// regard to ASCII case); empty when there is none.
std::string FindNameIn(const std::string &dir, const std::string &name) {
  const std::string exact = dir + name;
  struct stat st;
  if (lstat(exact.empty() ? "." : exact.c_str(), &st) == 0)
    return name;
  DIR *d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d)
    return {};
  std::string best;
  while (const dirent *e = readdir(d)) {
    std::string_view candidate(e->d_name);
    if (SameNameIgnoringCase(candidate, name) && (best.empty() || candidate < best))
      best = candidate;
  }
  closedir(d);
  return best;
}

} // namespace

bool ResolveSystemPath(std::string_view path, std::string &native, bool lastAsGiven) {
  SplitPath split = Split(path);
  std::string last;
  if (lastAsGiven && !split.names.empty()) {
    last = std::move(split.names.back());
    split.names.pop_back();
  }
  // Built up with push_back: assigning a conditional literal here trips
  // GCC 12's -Wrestrict false positive at -O3.
  native.clear();
  if (split.absolute)
    native.push_back('/');
  bool found = true;
  for (std::size_t i = 0; i < split.names.size(); ++i) {
    if (i > 0)
      native += '/';
    const std::string &name = split.names[i];
    std::string onDisk = found ? FindNameIn(native, name) : std::string();
    if (onDisk.empty()) {
      found = false;
      onDisk = name;
    }
    native += onDisk;
  }
  if (!last.empty()) {
    if (!split.names.empty())
      native += '/';
    native += last;
  }
  return found;
}

} // namespace rtl
