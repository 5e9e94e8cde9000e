// libzip as the workbook reader and the data-set import call it: loaded
// with dlopen when the first archive is opened, never at start, so that
// starting a program does not map libzip and the compression and
// cryptography libraries under it. Calls go through the table Zip()
// answers, one entry per function used, under its own name
// (Zip().zip_open(path, ZIP_RDONLY, &error)).
#pragma once

#include <zip.h>

#include <memory>
#include <string>

namespace xls {

#define XLS_ZIP_FUNCTIONS(X)                                                                       \
  X(zip_open)                                                                                      \
  X(zip_discard)                                                                                   \
  X(zip_get_num_entries)                                                                           \
  X(zip_name_locate)                                                                               \
  X(zip_stat_init)                                                                                 \
  X(zip_stat_index)                                                                                \
  X(zip_fopen_index)                                                                               \
  X(zip_fread)                                                                                     \
  X(zip_fclose)

struct TZip {
#define XLS_ZIP_ENTRY(name) decltype(&::name) name = nullptr;
  XLS_ZIP_FUNCTIONS(XLS_ZIP_ENTRY)
#undef XLS_ZIP_ENTRY
};

// The library the programs load: the system's libzip.
inline constexpr const char *ZipLibraryFile = "libzip.so.4";

// The loaded library. Loaded once per file; when it is missing or lacks a
// function, throws rtl::Exception saying so in Chinese (again on each
// call, without trying again).
const TZip &Zip();

// The file Zip() loads from now on; ZipLibraryFile unless changed.
void UseZipLibrary(const std::string &file);

// An archive opened for reading and a member being read, each closed
// (the archive unchanged) when it goes.
struct TZipCloser {
  void operator()(zip_t *archive) const { Zip().zip_discard(archive); }
};
struct TZipFileCloser {
  void operator()(zip_file_t *member) const { Zip().zip_fclose(member); }
};
using TZipArchive = std::unique_ptr<zip_t, TZipCloser>;
using TZipMember = std::unique_ptr<zip_file_t, TZipFileCloser>;

} // namespace xls
