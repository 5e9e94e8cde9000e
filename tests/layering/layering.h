// The build's layering rules, checked over a source tree:
//  - dependencies point one way: a file of a source folder includes headers
//    only of that folder and of folders earlier in the order of building
//    (SYS_SOURCE_FOLDERS of the top CMakeLists.txt; a sub-folder that is
//    listed itself is a folder of its own);
//  - a library (sys_library) links only what it uses: each of the project's
//    libraries it names is one whose headers it includes, earlier than
//    itself, and each Qt module it names is one whose headers it includes;
//  - a library that includes no Qt Gui, Widgets or PrintSupport header does
//    not reach those modules through the libraries it links (one marked
//    NO_WIDGETS may reach Qt Gui: an engine standing on the headless
//    workbook);
//  - a library marked NO_WIDGETS (the models the windows stand on) includes
//    no Qt Widgets or PrintSupport header and reaches neither through its
//    links (a QT library reaches both);
//  - a program (sys_program) links only libraries built before it or in its
//    own folder; no file of a source folder includes a header of the tree
//    outside every source folder (tests/), and no folder builds sources
//    from outside itself;
//  - every namespace a folder's file opens outside all braces is the
//    folder's own (its path with "::" for "/", platform/ and tools/ left
//    out, lib/class as lib) or one inside it; anonymous ones, std and fmt,
//    and blocks that only declare another library's classes ahead are fine;
//  - an engine's library (engine_layers.h) is marked NO_WIDGETS, a file of
//    a folder's library includes no header of a library the folder makes
//    after it (an engine sits below its forms/), and the rows of folders
//    that must stand in an order (the design program's layers) do;
//  - inside a library that holds several topics, includes run to the same
//    or an earlier topic (topic_order.h);
//  - a call or header that one owner keeps (forbidden_calls.h) is used only
//    where its row allows it.
// Only the build's own text is read (CMakeLists.txt files and each source
// once: its #include lines, namespaces and names); nothing is compiled.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/layering/engine_layers.h"
#include "tests/layering/forbidden_calls.h"
#include "tests/layering/topic_order.h"

namespace layering {

// One line per broken rule, naming the file or library; empty when the tree
// keeps every rule. qtHeaders is the folder that holds QtCore, QtGui, ...;
// the Qt rules are skipped when it is empty.
std::vector<std::string> CheckTree(const std::filesystem::path &root,
                                   const std::filesystem::path &qtHeaders);
// The same with the given topic orders in place of the tree's own, and no
// forbidden calls (a made-up tree lacks the folders the rows name).
std::vector<std::string> CheckTree(const std::filesystem::path &root,
                                   const std::filesystem::path &qtHeaders,
                                   const std::vector<TopicOrder> &topics);
// The same with other rows of forbidden calls than the project's, and no
// topic orders.
std::vector<std::string> CheckTree(const std::filesystem::path &root,
                                   const std::filesystem::path &qtHeaders,
                                   const std::vector<ForbiddenCall> &forbidden);

// The same with other engines and orders than the tree's, and neither
// topic orders nor forbidden calls.
std::vector<std::string> CheckTree(const std::filesystem::path &root,
                                   const std::filesystem::path &qtHeaders,
                                   const EngineLayers &layers);

// A file's bytes.
std::string ReadText(const std::filesystem::path &path);
// The text a compiler reads as code: comments, string and character
// literals and preprocessor lines blanked out (line ends kept).
std::string CodeOnly(const std::string &text);

} // namespace layering
