// The segments of the unit-code editors: the task's unit-code structure
// (one entry per section, "width<2>description<2>code group") and the five
// parts of the unified social credit code, as the add-unit dialog, the
// registration editor and the unit-list editor set up their segmented code
// editors; and the help text that explains the structure.
#pragma once

#include <string>
#include <vector>

#include "taskmodel/codes/code_structure_rules.h"

namespace taskmodel {
class TTask;
}

namespace units {

// Marks the section of the structure that holds the credit code.
inline constexpr const char *CreditSectionMark = "TYSHXYDM";
inline constexpr int CreditCodeSegmentBase = 1000;

using TCodeSection = taskmodel::TCodeSection;

// The task's unit-code structure in order.
std::vector<TCodeSection> UnitCodeSections(const taskmodel::TTask &task);

enum class TSegmentPicker { None, List, Tree };

// One segment of a code editor.
struct TCodeSegment {
  int Width = 0;
  std::string CodeGroup; // empty, or a group the dictionary has
  TSegmentPicker Picker = TSegmentPicker::None;
  // A group of exactly one code: the segment holds that code.
  bool SingleCode = false;
  std::string Text;
  bool Credit = false; // a credit-code segment: asks with 1000 + n
};

// The unit-code editor's segments, one per section but a trailing credit
// section. A name-wide editor is as wide as the code and the unit name
// together by default, and offers the unit list in a one-section structure
// when the list exists.
std::vector<TCodeSegment> UnitCodeEditorSegments(taskmodel::TTask &task, bool nameWide);
// The five segments of a credit code; the area segment offers its group
// when the dictionary has it.
std::vector<TCodeSegment> UsccEditorSegments(taskmodel::TTask &task);
// The code group a segment's picker offers: sections for numbers below
// 1001, the credit code's parts for 1001 to 1005; empty for none.
std::string SegmentCodeGroup(const taskmodel::TTask &task, int number);

// The help text of the structure: "第n段，w位" with its group and its
// description, per section with a description.
std::string CodeStructureHelp(const taskmodel::TTask &task);

// A segment's text up to its first blank (a picked entry brings its name
// after the code).
std::string SegmentCode(const std::string &text);

} // namespace units
