/*
 * Splits paths into names and decides which of them may be used below a folder. Splitting,
 * checking and duplicate detection all go through EntryPathNames, so they agree on where a name
 * ends, also when a double-byte character contains the byte of a backslash.
 */
#include "common/archive/entry_name.h"

#include <algorithm>
#include <array>

#include "platform/gbk/gbk.h"

namespace common {

std::vector<std::string> EntryPathNames(std::string_view path) {
  // Starting with one name means an empty path gives one empty name, and "\a" gives an empty name
  // and "a".
  std::vector<std::string> names(1);
  for (std::size_t i = 0; i < path.size();) {
    const std::size_t n = gbk::CharLen(path, i);
    if (n == 1 && (path[i] == '\\' || path[i] == '/'))
      names.emplace_back();
    else
      names.back().append(path.substr(i, n));
    i += n;
  }
  return names;
}

bool IsDeviceName(std::string_view name) {
  // Cuts at the first dot, then trims: "nul .tar.gz" becomes "nul " and then "nul", which still
  // counts as the device.
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && (base.back() == ' ' || base.back() == '.'))
    base.pop_back();
  base = gbk::UpperCase(base);
  static const std::array<const char *, 6> plain = {"CON", "PRN",    "AUX",
                                                    "NUL", "CONIN$", "CONOUT$"};
  if (std::find(plain.begin(), plain.end(), base) != plain.end())
    return true;
  // COM1 to COM9 match; COM0 and COM10 do not.
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

bool IsPlainName(std::string_view name) {
  if (name.empty() || name.size() > kMaxEntryNameBytes || name == "." || name == "..")
    return false;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = gbk::CharLen(name, i);
    if (n == 1) {
      const auto c = static_cast<unsigned char>(name[i]);
      if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':')
        return false;
    }
    i += n;
  }
  return !IsDeviceName(name);
}

bool IsContainedPath(std::string_view path) {
  if (path.size() > kMaxEntryPathBytes)
    return false;
  // An empty name is not plain, so an empty path, a leading or trailing separator and a doubled
  // one all fail here.
  const std::vector<std::string> names = EntryPathNames(path);
  return std::all_of(names.begin(), names.end(),
                     [](const std::string &n) { return IsPlainName(n); });
}

std::string TEntryNameSet::Key(std::string_view path) {
  std::string key;
  bool first = true;
  for (const std::string &name : EntryPathNames(path)) {
    // "Docs/a.txt" and "docs\A.TXT" both give the key "DOCS\A.TXT".
    key += (first ? "" : "\\") + gbk::UpperCase(name);
    first = false;
  }
  return key;
}

bool TEntryNameSet::Add(std::string_view path) {
  return seen_.insert(Key(path)).second;
}

bool TEntryNameSet::Contains(std::string_view path) const {
  return seen_.count(Key(path)) > 0;
}

} // namespace common
