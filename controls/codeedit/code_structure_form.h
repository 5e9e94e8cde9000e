// The unit-code structure dialog "定义用户代码结构" of both programs: the
// segments of a unit code in a grid (length, description, code group) and
// whether unit codes are national standard codes. Its rules are
// taskmodel/codes/code_structure_rules.h.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace taskmodel {
struct TTaskHeader;
}

namespace controls::codeedit {

// Runs the dialog on the header's structure; on OK the structure, its
// format and the national-standard flag are stored in the header. The code
// groups are those of the code folder, offered by their names. True on OK.
bool EditCodeStructure(taskmodel::TTaskHeader &header, int unitCodeLength,
                       const std::string &codeFolder, const std::vector<std::string> &groupNames,
                       QWidget *parent);

} // namespace controls::codeedit
