#include "platform/win/settings_store.h"

#include "platform/gbk/gbk.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/number_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {

// ---- the tree of keys ----

struct RegKeyNode {
  std::string name;
  std::vector<std::pair<std::string, RegValue>> values;
  std::vector<std::unique_ptr<RegKeyNode>> subkeys; // in name order

  RegKeyNode *Child(std::string_view childName) const {
    for (const auto &k : subkeys)
      if (gbk::SameText(k->name, childName))
        return k.get();
    return nullptr;
  }
  RegKeyNode *AddChild(std::string_view childName) {
    if (RegKeyNode *k = Child(childName))
      return k;
    auto node = std::make_unique<RegKeyNode>();
    node->name = std::string(childName);
    auto at = std::find_if(subkeys.begin(), subkeys.end(),
                           [&](const auto &k) { return gbk::CompareText(k->name, childName) > 0; });
    return subkeys.insert(at, std::move(node))->get();
  }
  RegValue *Value(std::string_view valueName) {
    for (auto &v : values)
      if (gbk::SameText(v.first, valueName))
        return &v.second;
    return nullptr;
  }
};

std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t sep = gbk::Find(path, '\\', start);
    if (sep == std::string_view::npos)
      sep = path.size();
    if (sep > start)
      names.emplace_back(path.substr(start, sep - start));
    start = sep + 1;
  }
  return names;
}

// A name that survives the file form: no control bytes and no double-byte
// character cut at its end (it would swallow the '\' that follows).
bool IsStorableKeyName(std::string_view name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20)
      return false;
  std::size_t i = 0;
  while (i < name.size()) {
    if (gbk::IsLeadByte(static_cast<unsigned char>(name[i])) && i + 1 == name.size())
      return false;
    i += gbk::CharLen(name, i);
  }
  return true;
}

RegKeyNode *FindKey(const RegKeyNode &root, std::string_view path) {
  RegKeyNode *node = const_cast<RegKeyNode *>(&root);
  for (const std::string &name : SplitKeyPath(path))
    if (!(node = node->Child(name)))
      return nullptr;
  return node;
}

// ---- the file form ----

std::string EscapeRegText(std::string_view s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() + 2);
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += ch;
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the
// closing quote. Byte-wise, as it was written.
bool ParseQuoted(std::string_view line, std::size_t &pos, std::string &out) {
  if (pos >= line.size() || line[pos] != '"')
    return false;
  ++pos;
  while (pos < line.size()) {
    const char c = line[pos++];
    if (c == '"')
      return true;
    if (c != '\\' || pos >= line.size()) {
      out += c;
      continue;
    }
    const char e = line[pos++];
    if (e == 'r')
      out += '\r';
    else if (e == 'n')
      out += '\n';
    else if (e == 'x' && pos + 1 < line.size() && rtl::HexDigitOf(line[pos]) >= 0 &&
             rtl::HexDigitOf(line[pos + 1]) >= 0) {
      out += static_cast<char>(rtl::HexDigitOf(line[pos]) * 16 + rtl::HexDigitOf(line[pos + 1]));
      pos += 2;
    } else
      out += e;
  }
  return false;
}

bool ParseValueData(std::string_view text, RegValue &value) {
  if (!text.empty() && text[0] == '"') {
    std::size_t pos = 0;
    value.type = RegDataType::String;
    return ParseQuoted(text, pos, value.data);
  }
  if (text.substr(0, 6) == "dword:") {
    text.remove_prefix(6);
    if (text.empty() || text.size() > 8)
      return false;
    std::uint32_t n = 0;
    for (char c : text) {
      const int d = rtl::HexDigitOf(c);
      if (d < 0)
        return false;
      n = n * 16 + static_cast<std::uint32_t>(d);
    }
    value.type = RegDataType::Integer;
    value.number = n;
    return true;
  }
  if (text.substr(0, 4) == "hex:") {
    text.remove_prefix(4);
    value.type = RegDataType::Binary;
    for (std::size_t i = 0; i < text.size(); i += 3) {
      if (i + 1 >= text.size() || rtl::HexDigitOf(text[i]) < 0 ||
          rtl::HexDigitOf(text[i + 1]) < 0 || (i + 2 < text.size() && text[i + 2] != ','))
        return false;
      value.data += static_cast<char>(rtl::HexDigitOf(text[i]) * 16 + rtl::HexDigitOf(text[i + 1]));
    }
    return true;
  }
  return false;
}

// Lines that do not parse are skipped: a damaged file still gives what it
// holds intact.
std::unique_ptr<RegKeyNode> ParseRegFile(std::string_view text) {
  auto root = std::make_unique<RegKeyNode>();
  RegKeyNode *current = nullptr;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      current = root.get();
      for (const std::string &name : SplitKeyPath(line.substr(1, line.size() - 2)))
        current = current->AddChild(name);
      continue;
    }
    if (!current || line.empty())
      continue;
    std::string name;
    std::size_t pos = 0;
    if (line[0] == '@')
      pos = 1;
    else if (!ParseQuoted(line, pos, name))
      continue;
    RegValue value;
    if (pos >= line.size() || line[pos] != '=' || !ParseValueData(line.substr(pos + 1), value))
      continue;
    if (RegValue *old = current->Value(name))
      *old = std::move(value);
    else
      current->values.emplace_back(std::move(name), std::move(value));
  }
  return root;
}

void FormatKeys(const RegKeyNode &key, const std::string &path, std::string &out) {
  static const char hex[] = "0123456789abcdef";
  // Plain appends: concatenating onto a literal trips GCC 12's -Wrestrict
  // false positive at -O3.
  if (!path.empty() || !key.values.empty()) {
    out += "\n[";
    out += path;
    out += "]\n";
  }
  for (const auto &[name, value] : key.values) {
    if (name.empty()) {
      out += '@';
    } else {
      out += '"';
      out += EscapeRegText(name);
      out += '"';
    }
    out += '=';
    switch (value.type) {
    case RegDataType::String:
      out += '"';
      out += EscapeRegText(value.data);
      out += '"';
      break;
    case RegDataType::Integer: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(value.number));
      out += buf;
      break;
    }
    case RegDataType::Binary:
      out += "hex:";
      for (std::size_t i = 0; i < value.data.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(value.data[i]);
        if (i > 0)
          out += ',';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
      break;
    }
    out += '\n';
  }
  for (const auto &sub : key.subkeys)
    FormatKeys(*sub, path.empty() ? sub->name : path + "\\" + sub->name, out);
}

std::string FormatRegFile(const RegKeyNode &root) {
  std::string out = "REGEDIT4\n";
  FormatKeys(root, "", out);
  return out;
}

// ---- the files ----

struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  bool operator==(const FileIdentity &o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

struct CachedTree {
  bool valid = false;
  FileIdentity identity;
  std::shared_ptr<const RegKeyNode> tree;
};

std::mutex gSettingsMutex;
std::string gSettingsFolder;  // set for tests; empty: the default
CachedTree gSettingsCache[2]; // by root

std::string FolderLocked() {
  if (!gSettingsFolder.empty())
    return gSettingsFolder;
  const char *config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/')
    return std::string(config) + "/corvane";
  // Without HOME the account's own folder, never the current folder (which
  // may be a task folder).
  const char *home = std::getenv("HOME");
  if (!home || *home != '/') {
    const passwd *pw = getpwuid(geteuid());
    home = pw && pw->pw_dir && *pw->pw_dir == '/' ? pw->pw_dir : "/tmp";
  }
  return std::string(home) + "/.config/corvane";
}

std::string FileOf(HKEY root) {
  return FolderLocked() + (root == HKEY_LOCAL_MACHINE ? "/machine.reg" : "/user.reg");
}

// The file's identity, or size -1 when there is none.
FileIdentity IdentityOf(const std::string &native) {
  FileIdentity id;
  struct stat st;
  if (stat(native.c_str(), &st) == 0) {
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
  }
  return id;
}

// The settings files are named natively and opened as they are: a trip
// through the system's GBK path form would lose a folder name that GBK
// cannot spell and could pick up another spelling of the file.
// nullptr when the file is there but cannot be read: a change written over
// it from an empty tree would lose every setting it holds.
std::unique_ptr<RegKeyNode> LoadTree(const std::string &native) {
  std::string text;
  if (!rtl::ReadNativeFile(native, text) && errno != ENOENT)
    return nullptr;
  return ParseRegFile(text);
}

std::shared_ptr<const RegKeyNode> Snapshot(HKEY root) {
  std::lock_guard<std::mutex> lock(gSettingsMutex);
  const std::string file = FileOf(root);
  CachedTree &cache = gSettingsCache[root == HKEY_LOCAL_MACHINE];
  const FileIdentity id = IdentityOf(file);
  if (!cache.valid || !(cache.identity == id)) {
    std::shared_ptr<const RegKeyNode> tree = LoadTree(file);
    cache.tree = tree ? tree : std::make_shared<const RegKeyNode>();
    cache.identity = id;
    cache.valid = true;
  }
  return cache.tree;
}

class SettingsLock {
public:
  explicit SettingsLock(const std::string &native)
      : fd_(open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0)
      while (flock(fd_, LOCK_EX) != 0)
        if (errno != EINTR) {
          close(fd_);
          fd_ = -1;
          break;
        }
  }
  ~SettingsLock() {
    if (fd_ >= 0)
      close(fd_); // releases the lock
  }
  SettingsLock(const SettingsLock &) = delete;
  SettingsLock &operator=(const SettingsLock &) = delete;
  bool ok() const { return fd_ >= 0; }

private:
  int fd_;
};

// Read-modify-write under the lock. `change` answers whether it changed
// anything; the result is false when it did not or the file could not be
// written.
bool Modify(HKEY root, const std::function<bool(RegKeyNode &)> &change) {
  std::lock_guard<std::mutex> lock(gSettingsMutex);
  const std::string folder = FolderLocked();
  const std::string file = FileOf(root);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec))
    return false;
  chmod(folder.c_str(), 0700);
  SettingsLock fileLock(file + ".lock");
  if (!fileLock.ok())
    return false;
  std::unique_ptr<RegKeyNode> tree = LoadTree(file);
  if (!tree || !change(*tree))
    return false;
  rtl::TAtomicFileWriter writer;
  if (!writer.Open(file) || !writer.Write(FormatRegFile(*tree)) || !writer.Commit())
    return false;
  CachedTree &cache = gSettingsCache[root == HKEY_LOCAL_MACHINE];
  cache.tree = std::move(tree);
  cache.identity = IdentityOf(file);
  cache.valid = true;
  return true;
}

} // namespace

void SetSettingsFolder(std::string nativeFolder) {
  std::lock_guard<std::mutex> lock(gSettingsMutex);
  gSettingsFolder = std::move(nativeFolder);
  for (CachedTree &cache : gSettingsCache)
    cache = CachedTree();
}

std::string SettingsFolder() {
  std::lock_guard<std::mutex> lock(gSettingsMutex);
  return FolderLocked();
}

namespace store {

std::string NormalizeKeyPath(std::string_view path) {
  std::string out;
  for (const std::string &name : SplitKeyPath(path))
    out += (out.empty() ? "" : "\\") + name;
  return out;
}

bool KeyExists(HKEY root, std::string_view path) {
  return FindKey(*Snapshot(root), path) != nullptr;
}

std::optional<RegValue> ReadValue(HKEY root, std::string_view path, std::string_view name) {
  const auto tree = Snapshot(root);
  RegKeyNode *key = FindKey(*tree, path);
  RegValue *value = key ? key->Value(name) : nullptr;
  if (!value)
    return std::nullopt;
  return *value;
}

std::vector<std::string> SubKeyNames(HKEY root, std::string_view path) {
  std::vector<std::string> names;
  const auto tree = Snapshot(root);
  if (const RegKeyNode *key = FindKey(*tree, path))
    for (const auto &sub : key->subkeys)
      names.push_back(sub->name);
  return names;
}

std::vector<std::string> ValueNames(HKEY root, std::string_view path) {
  std::vector<std::string> names;
  const auto tree = Snapshot(root);
  if (const RegKeyNode *key = FindKey(*tree, path))
    for (const auto &value : key->values)
      names.push_back(value.first);
  return names;
}

bool CreateKey(HKEY root, std::string_view path) {
  const std::vector<std::string> names = SplitKeyPath(path);
  for (const std::string &name : names)
    if (!IsStorableKeyName(name))
      return false;
  if (KeyExists(root, path))
    return true;
  return Modify(root, [&](RegKeyNode &tree) {
    RegKeyNode *node = &tree;
    for (const std::string &name : names)
      node = node->AddChild(name);
    return true;
  });
}

bool WriteValue(HKEY root, std::string_view path, std::string_view name, const RegValue &value) {
  return Modify(root, [&](RegKeyNode &tree) {
    RegKeyNode *key = FindKey(tree, path);
    if (!key)
      return false;
    if (RegValue *old = key->Value(name))
      *old = value;
    else
      key->values.emplace_back(std::string(name), value);
    return true;
  });
}

bool DeleteValue(HKEY root, std::string_view path, std::string_view name) {
  return Modify(root, [&](RegKeyNode &tree) {
    RegKeyNode *key = FindKey(tree, path);
    if (!key)
      return false;
    auto at = std::find_if(key->values.begin(), key->values.end(),
                           [&](const auto &v) { return gbk::SameText(v.first, name); });
    if (at == key->values.end())
      return false;
    key->values.erase(at);
    return true;
  });
}

bool DeleteKey(HKEY root, std::string_view path) {
  std::vector<std::string> names = SplitKeyPath(path);
  if (names.empty())
    return false;
  const std::string last = names.back();
  names.pop_back();
  return Modify(root, [&](RegKeyNode &tree) {
    RegKeyNode *parent = &tree;
    for (const std::string &name : names)
      if (!(parent = parent->Child(name)))
        return false;
    auto at = std::find_if(parent->subkeys.begin(), parent->subkeys.end(),
                           [&](const auto &k) { return gbk::SameText(k->name, last); });
    if (at == parent->subkeys.end())
      return false;
    parent->subkeys.erase(at);
    return true;
  });
}

namespace {

std::vector<RegSubKey> SubKeysOf(const RegKeyNode &key) {
  std::vector<RegSubKey> list;
  for (const auto &sub : key.subkeys)
    list.push_back({sub->name, sub->values});
  return list;
}

} // namespace

std::vector<RegSubKey> ReadSubKeys(HKEY root, std::string_view path) {
  const auto tree = Snapshot(root);
  const RegKeyNode *key = FindKey(*tree, path);
  return key ? SubKeysOf(*key) : std::vector<RegSubKey>();
}

bool RewriteSubKeys(HKEY root, std::string_view path,
                    const std::function<bool(std::vector<RegSubKey> &)> &change) {
  const std::vector<std::string> names = SplitKeyPath(path);
  for (const std::string &name : names)
    if (!IsStorableKeyName(name))
      return false;
  return Modify(root, [&](RegKeyNode &tree) {
    RegKeyNode *key = &tree;
    for (const std::string &name : names)
      key = key->AddChild(name);
    std::vector<RegSubKey> list = SubKeysOf(*key);
    if (!change(list))
      return false;
    for (const RegSubKey &sub : list)
      if (sub.Name.empty() || !IsStorableKeyName(sub.Name))
        return false;
    std::vector<std::unique_ptr<RegKeyNode>> old = std::move(key->subkeys);
    key->subkeys.clear();
    for (RegSubKey &sub : list) {
      RegKeyNode *node = key->Child(sub.Name);
      if (!node) {
        node = key->AddChild(sub.Name);
        for (auto &kept : old)
          if (kept && gbk::SameText(kept->name, sub.Name)) {
            node->subkeys = std::move(kept->subkeys);
            break;
          }
      }
      node->values = std::move(sub.Values);
    }
    return true;
  });
}

} // namespace store

} // namespace win
