// A system library loaded with dlopen on its first use instead of being
// linked, so that starting a program does not map it and the libraries
// under it. Its functions are found by name into a table of pointers,
// filled once per library file.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace net {

class TLazyLibrary {
public:
  // `component` names the library to the clerk ("网络组件"), `need` says
  // what cannot be done without it ("无法连接服务器"), `package` what to
  // install ("libcurl").
  TLazyLibrary(std::string file, std::string component, std::string need, std::string package);

  // The file loaded from now on (a name the loader searches for, or a path).
  void Use(const std::string &file);

  // The table of the current file: loaded and filled on the first call
  // (`fill` finds each function with Resolve and names the first one missing;
  // false when one is). A library that is missing or lacks a function
  // throws rtl::Exception saying so in Chinese, again on each call,
  // without loading again.
  template <typename Table>
  const Table &Get(bool (*fill)(void *handle, Table &table, std::string &missing)) {
    std::lock_guard<std::mutex> guard(lock_);
    TLoaded &loaded = loaded_[file_];
    if (!loaded.Tried) {
      loaded.Tried = true;
      void *handle = Open(loaded.Fault);
      if (handle) {
        auto table = std::make_shared<Table>();
        std::string missing;
        if (fill(handle, *table, missing))
          loaded.Table = table;
        else
          loaded.Fault = Lacking(missing);
      }
    }
    if (!loaded.Table)
      Fail(loaded.Fault);
    return *static_cast<const Table *>(loaded.Table.get());
  }

  // A function of the library by name into its entry of a table; false,
  // with the name in `missing`, when the library has none of that name.
  template <typename Entry>
  static bool Resolve(void *handle, const char *name, Entry &entry, std::string &missing) {
    entry = reinterpret_cast<Entry>(Find(handle, name));
    if (!entry)
      missing = name;
    return entry != nullptr;
  }

private:
  struct TLoaded {
    bool Tried = false;
    std::shared_ptr<void> Table;
    std::string Fault;
  };
  static void *Find(void *handle, const char *name);
  void *Open(std::string &fault) const;
  std::string Lacking(const std::string &function) const;
  [[noreturn]] static void Fail(const std::string &fault);

  std::mutex lock_;
  std::string file_, component_, need_, package_;
  std::map<std::string, TLoaded> loaded_;
};

} // namespace net
