// Every hook a test fills is filled by the program too. A hook is a
// std::function member (or one of a std::function alias) declared in a
// source folder's header, or a setter there (Set…, Register…, Install…,
// Use…) taking such a function or a factory. One that code under tests/
// fills and no source file fills is reported, unless:
//  - CONTRIBUTING.md's table "Hooks waiting for their parts" names it in a
//    row its part has not filled yet (the program says which part is
//    missing meanwhile);
//  - it is a callback of a reusable control (declared only under
//    controls/), which the windows using the control may leave alone;
//  - the caller allows it by name (the true test seams).
// Only text is read: "filled" is an assignment, a brace or constructor
// initialisation of the member, or a call of the setter.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace layering {

// One line per hook only tests fill; empty when there is none.
std::vector<std::string> CheckHooks(const std::filesystem::path &root,
                                    const std::set<std::string> &allowed);

} // namespace layering
