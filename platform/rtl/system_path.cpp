#include "platform/rtl/system_path.h"

#include "platform/gbk/codec.h"
#include "platform/gbk/gbk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <unordered_map>
#include <unordered_set>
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

// The best other spelling of `name` among a folder's names: without regard
// to ASCII case, the smallest in byte order; empty when there is none.
std::string OtherSpelling(const std::vector<std::string> &names, const std::string &name) {
  std::string best;
  for (const std::string &candidate : names)
    if (SameNameIgnoringCase(candidate, name) && (best.empty() || candidate < best))
      best = candidate;
  return best;
}

// The names of a folder; false when it cannot be listed.
bool ListFolderNames(const std::string &dir, std::vector<std::string> &names) {
  DIR *d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d)
    return false;
  while (const dirent *e = readdir(d))
    names.emplace_back(e->d_name);
  closedir(d);
  return true;
}

} // namespace

// Whole seconds since a folder's last change after which its listing is
// kept: more than two, the coarsest timestamps file systems keep.
constexpr long kSettledSeconds = 3;

struct TPathResolutionScope::Memory {
  struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{}, ctime{};
    bool operator==(const Stamp &o) const {
      return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec &&
             mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
             ctime.tv_nsec == o.ctime.tv_nsec;
    }
  };
  struct Listing {
    Stamp stamp;
    std::vector<std::string> names;
  };
  // Native paths found as spelt.
  std::unordered_set<std::string> existing;
  // Folder (with its closing '/') -> its names when last listed.
  std::unordered_map<std::string, Listing> listings;

  static bool StampOf(const std::string &dir, Stamp &stamp) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0)
      return false;
    stamp = {st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
    return true;
  }

  // The folder's names, listed again unless the kept listing still holds;
  // nullptr when the folder cannot be listed.
  const std::vector<std::string> *NamesOf(const std::string &dir) {
    Stamp now;
    if (!StampOf(dir, now))
      return nullptr;
    auto it = listings.find(dir);
    if (it != listings.end() && it->second.stamp == now)
      return &it->second.names;
    Listing fresh{now, {}};
    if (!ListFolderNames(dir, fresh.names))
      return nullptr;
    timespec clock{};
    clock_gettime(CLOCK_REALTIME, &clock);
    const auto latest = std::max(now.mtime.tv_sec, now.ctime.tv_sec);
    if (clock.tv_sec - latest < kSettledSeconds) {
      // Changed too lately to tell a further change by its stamp.
      scratch = std::move(fresh.names);
      if (it != listings.end())
        listings.erase(it);
      return &scratch;
    }
    return &(listings[dir] = std::move(fresh)).names;
  }

  std::vector<std::string> scratch;
};

namespace {

thread_local TPathResolutionScope::Memory *activePathMemory = nullptr;

// The name inside folder `dir` that spells `name` (exact first, then without
// regard to ASCII case); empty when there is none.
std::string FindNameIn(const std::string &dir, const std::string &name) {
  const std::string exact = dir + name;
  TPathResolutionScope::Memory *memory =
      !dir.empty() && dir.front() == '/' ? activePathMemory : nullptr;
  if (memory && memory->existing.count(exact) != 0)
    return name;
  struct stat st;
  if (lstat(exact.empty() ? "." : exact.c_str(), &st) == 0) {
    if (memory)
      memory->existing.insert(exact);
    return name;
  }
  if (memory) {
    const std::vector<std::string> *names = memory->NamesOf(dir);
    return names ? OtherSpelling(*names, name) : std::string();
  }
  std::vector<std::string> names;
  return ListFolderNames(dir, names) ? OtherSpelling(names, name) : std::string();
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

TPathResolutionScope::TPathResolutionScope() {
  if (activePathMemory == nullptr) {
    own_ = std::make_unique<Memory>();
    activePathMemory = own_.get();
  }
}

TPathResolutionScope::~TPathResolutionScope() {
  if (own_)
    activePathMemory = nullptr;
}

} // namespace rtl
