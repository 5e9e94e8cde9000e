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

// The best other spelling of `name` among a folder's entries: without
// regard to ASCII case, the smallest in byte order; empty when there is none.
std::string OtherSpelling(const std::vector<TFolderEntry> &entries, const std::string &name) {
  const std::string *best = nullptr;
  for (const TFolderEntry &candidate : entries)
    if (SameNameIgnoringCase(candidate.name, name) && (!best || candidate.name < *best))
      best = &candidate.name;
  return best ? *best : std::string();
}

bool HasName(const std::vector<TFolderEntry> &entries, const std::string &name) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const TFolderEntry &entry) { return entry.name == name; });
}

// The entries of a folder; false when it cannot be listed.
bool ListFolder(const std::string &dir, std::vector<TFolderEntry> &entries) {
  DIR *d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d)
    return false;
  while (const dirent *e = readdir(d))
    entries.push_back({e->d_name, e->d_type});
  closedir(d);
  return true;
}

long settleClockSkew = 0;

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
    std::vector<TFolderEntry> entries;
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

  // The folder's entries, listed again unless the kept listing still holds;
  // nullptr when the folder cannot be listed.
  const std::vector<TFolderEntry> *EntriesOf(const std::string &dir) {
    Stamp now;
    if (!StampOf(dir, now))
      return nullptr;
    auto it = listings.find(dir);
    if (it != listings.end() && it->second.stamp == now)
      return &it->second.entries;
    Listing fresh{now, {}};
    if (!ListFolder(dir, fresh.entries))
      return nullptr;
    timespec clock{};
    clock_gettime(CLOCK_REALTIME, &clock);
    const auto latest = std::max(now.mtime.tv_sec, now.ctime.tv_sec);
    if (clock.tv_sec + settleClockSkew - latest < kSettledSeconds) {
      // Changed too lately to tell a further change by its stamp.
      scratch = std::move(fresh.entries);
      if (it != listings.end())
        listings.erase(it);
      return &scratch;
    }
    return &(listings[dir] = std::move(fresh)).entries;
  }

  // The kept listing of a folder when it still holds; nullptr when none is
  // kept or the folder has changed since.
  const std::vector<TFolderEntry> *KeptEntriesOf(const std::string &dir) {
    auto it = listings.find(dir);
    if (it == listings.end())
      return nullptr;
    Stamp now;
    if (StampOf(dir, now) && it->second.stamp == now)
      return &it->second.entries;
    listings.erase(it);
    return nullptr;
  }

  std::vector<TFolderEntry> scratch;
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
  // A folder listed before and unchanged since answers with one look at
  // the folder, whether the name is there or not.
  if (const std::vector<TFolderEntry> *kept = memory ? memory->KeptEntriesOf(dir) : nullptr) {
    if (!HasName(*kept, name))
      return OtherSpelling(*kept, name);
    memory->existing.insert(exact);
    return name;
  }
  struct stat st;
  if (lstat(exact.empty() ? "." : exact.c_str(), &st) == 0) {
    if (memory)
      memory->existing.insert(exact);
    return name;
  }
  if (memory) {
    const std::vector<TFolderEntry> *entries = memory->EntriesOf(dir);
    return entries ? OtherSpelling(*entries, name) : std::string();
  }
  std::vector<TFolderEntry> entries;
  return ListFolder(dir, entries) ? OtherSpelling(entries, name) : std::string();
}

} // namespace

std::string ShownSystemPath(std::string_view path) {
  if (path.empty())
    return {};
  std::string native;
  ResolveSystemPath(path, native);
  return gbk::FromUtf8(native);
}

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

bool ListNativeFolder(const std::string &dir, std::vector<TFolderEntry> &entries) {
  entries.clear();
  TPathResolutionScope::Memory *memory =
      !dir.empty() && dir.front() == '/' ? activePathMemory : nullptr;
  if (!memory)
    return ListFolder(dir, entries);
  // Kept under the spelling the resolution uses: with the closing '/'.
  const std::vector<TFolderEntry> *listed = memory->EntriesOf(dir.back() == '/' ? dir : dir + '/');
  if (!listed)
    return false;
  entries = *listed;
  return true;
}

void SetSettleClockSkewForTesting(long seconds) {
  settleClockSkew = seconds;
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
