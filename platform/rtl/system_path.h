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

#include <string>
#include <string_view>

namespace rtl {

// Maps `path` into `native`; true when every name exists. With lastAsGiven
// the last name is kept as given even when it exists in another case (the
// name a renamed or new entry is to get).
bool ResolveSystemPath(std::string_view path, std::string &native, bool lastAsGiven = false);

} // namespace rtl
