// The one mapping from paths as the system stores them to paths the file
// system opens. Every file routine of the run-time library maps through it
// (rtl::NativeFileName), and the file-system layer's fs::ToNative is the same
// function, so a file that one finds the other opens.
//
// A system path is GBK text with '\' (or '/') between names, in any letter
// case, as task folders copied from Windows hold them: "data\Default\REPORT1.Dbf",
// "C:\x\y". A native path is the UTF-8 path Linux opens. The mapping:
//   - a drive ("C:\" or "C:", any letter) or a leading separator is the
//     root "/";
//     "\\server\share" becomes "/server/share";
//   - other paths are relative to the current folder;
//   - each name is converted GBK -> UTF-8 and then looked up among the names
//     that exist on disk without regard to ASCII case, so "_REPORTS\a.rpf"
//     opens "_Reports/A.RPF". The exact name wins over other spellings; among
//     several other spellings the smallest in byte order wins.
// From the first name that does not exist on, the rest is kept as given
// (converted to UTF-8), so the result also serves to create new files.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

// Maps `path` into `native`; true when every name exists. With lastAsGiven
// the last name is kept as given even when it exists in another case (the
// name a renamed or new entry is to get).
bool ResolveSystemPath(std::string_view path, std::string &native, bool lastAsGiven = false);

// A system path as the clerk is shown it (fs::ShownPath, for the layers
// below platform/fs): the native form, existing names spelt as on disk, in
// GBK.
std::string ShownSystemPath(std::string_view path);

// One entry of a folder: its native name and its d_type (DT_UNKNOWN when the
// file system does not tell).
struct TFolderEntry {
  std::string name;
  unsigned char type = 0;
};

// The entries of native folder `dir` ("." and ".." among them) into
// `entries`; false when it cannot be listed. Inside a resolution scope an
// absolute folder's listing is the one the resolution keeps, so an
// operation lists each folder once.
bool ListNativeFolder(const std::string &dir, std::vector<TFolderEntry> &entries);

// Tests only: moves the clock that decides whether a folder's last change
// has settled `seconds` ahead, so that kept listings can be seen without
// waiting.
void SetSettleClockSkewForTesting(long seconds);

// While one lives on a thread, that thread's resolutions of absolute paths
// remember what they found, so that an operation that maps the same folders
// again and again (opening a task) looks at the disk once: names found as
// spelt count as there for the scope's life, and a folder's listing is
// used again while the folder's change stamp (device, inode, change and
// modification times) stays the same; such a folder also answers for names
// that are not there without a look at each. A listing taken within two seconds
// of the folder's last change is not kept, as timestamps may be too coarse
// to show a second change in the same tick. Scopes nest: an inner one uses
// the outer one's memory.
class TPathResolutionScope {
public:
  TPathResolutionScope();
  ~TPathResolutionScope();
  TPathResolutionScope(const TPathResolutionScope &) = delete;
  TPathResolutionScope &operator=(const TPathResolutionScope &) = delete;

  struct Memory;

private:
  std::unique_ptr<Memory> own_; // null inside an outer scope
};

} // namespace rtl
