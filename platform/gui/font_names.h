// Windows font names as the system's font records hold them (GBK) and the
// installed families that stand in for them. Pure name logic: what is
// installed is asked through a callback, so the choice is testable without
// a font database.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gui {

// Answers whether a family (UTF-8) is installed.
using FamilyInstalled = std::function<bool(std::string_view family)>;

// The families (UTF-8) to draw a Windows font name with, best first. The
// name is compared ignoring ASCII case, a leading '@' (the vertical form of
// a face) dropped. Known names give their installed stand-ins; a Latin face
// is followed by the stand-in of 宋体, which Windows links to it for Chinese
// characters. An unknown name installed as it stands is used as it is;
// any other name, the empty one included, is drawn as 宋体, as the Windows
// font mapper does on a Chinese system. When no stand-in of a face is
// installed its first one is still named, so the toolkit's own
// substitution applies.
std::vector<std::string> FontFamilies(std::string_view windowsName,
                                      const FamilyInstalled &installed);

} // namespace gui
