// The menu file: the text that names, for each menu item, its caption and
// the main window's command, from which the main menu, the sheet's context
// menu and the command tool bar are built.
//
// Form: lines end at LF or NUL; every CR is dropped. A section begins at the
// first line that is exactly "<name>" and ends at the line that, trimmed, is
// "</name>". Inside, lines are trimmed and lines of up to two characters
// skipped; the rest lose their first and last character (the angle
// brackets). An entry that begins with "Caption=" is a leaf; any other is a
// named item "name attributes" whose sub-items follow up to the line
// "</name>" (needed even without sub-items). Attributes are key=value pairs
// separated by blanks, keys found ignoring case, values optionally in double
// quotes (blanks allowed inside, a quote doubled): Caption ("-" a separator)
// and Command (an action name, ignoring case). Item names are identifiers,
// unique ignoring case across the menus built from files at one time.
//
// The reader keeps nothing between calls; the names already borne are the
// caller's (TMenuNames), so several sections can share them.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

inline constexpr const char *MainMenuSection = "Mainmenu";
inline constexpr const char *PopupMenuSection = "PopuMenu";
inline constexpr const char *ToolBarSection = "toolbar";
inline constexpr const char *DefaultMenuFile = "Standard.sys";

struct TMenuEntry {
  std::string Name; // empty for a leaf
  std::string Caption;
  std::string Command; // as written, trimmed
  // 1: hidden in a base installation (the built-in menus; files may say so
  // with Tag=1).
  int Tag = 0;
  std::vector<TMenuEntry> Items;
  bool IsSeparator() const { return Caption == "-"; }
  bool operator==(const TMenuEntry &) const = default;
};

// Upper-cased names of the named items built so far.
using TMenuNames = std::set<std::string>;

// A file's content as its lines.
std::vector<std::string> MenuFileLines(std::string_view content);
bool HasMenuSection(const std::vector<std::string> &lines, std::string_view section);
// The section's items; nothing when the section is missing. Raises
// "配置文件错误:找不到\"</top>\"标记!" for a failure inside a top-level named
// item, "Eof!" when the section's end is missing, and the naming errors.
// Items read before a failure are in `done` when given.
std::vector<TMenuEntry> ReadMenuSection(const std::vector<std::string> &lines,
                                        std::string_view section, TMenuNames &names,
                                        std::vector<TMenuEntry> *done = nullptr);
// The value of an attribute, empty when missing.
std::string MenuAttribute(std::string_view attributes, std::string_view key);

// Writes items in the file's form at the given depth (a TAB per level): an
// item without sub-items whose name begins with "N" (or has none) as a
// leaf, any other as a named item with its closing line; an item with an
// empty caption and no command is left out with its sub-items.
void WriteMenuItems(const std::vector<TMenuEntry> &items, int depth, std::string &out);
// "<section>", the items, "</section>", each line ending in CR LF.
void WriteMenuSection(std::string_view section, const std::vector<TMenuEntry> &items,
                      std::string &out);

// The menus the main window has when no menu file is found, in the file's
// own form: the main menu and the sheet's context menu.
const std::string &BuiltInMenuText();

} // namespace runtime
