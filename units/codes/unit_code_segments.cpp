/*
 * Turns the task's unit-code structure and the fixed credit-code layout into segment descriptions
 * for segmented editors, and the structure into help text. The editor functions give each segment
 * a width and let BindSegmentGroup choose between a preset code and a picker; SegmentCodeGroup
 * answers by segment number which group to offer. Nothing is kept between calls: UnitCodeSections
 * reads the structure from the task each time.
 */
#include "units/codes/unit_code_segments.h"

#include "common/text/text_routines.h"
#include "platform/fs/files.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "units/codes/unit_codes.h"

namespace units {

namespace {

const taskmodel::TCode *ExistingGroup(const taskmodel::TTask &task, const std::string &name) {
  return name.empty() ? nullptr : task.LookupCodeGroup(name);
}

// A segment bound to its group: one code fills it, a tree or a list
// offers the codes.
void BindSegmentGroup(const taskmodel::TTask &task, TCodeSegment &segment,
                      const std::string &group) {
  // When no group is found the segment stays free text with CodeGroup empty, which
  // UnitCodeEditorSegments tests afterwards.
  const taskmodel::TCode *codes = ExistingGroup(task, group);
  if (!codes)
    return;
  segment.CodeGroup = group;
  if (codes->CodeCount() == 1) {
    segment.SingleCode = true;
    segment.Text = codes->CodeAt(0);
  } else {
    segment.Picker = codes->IsLeveled() ? TSegmentPicker::Tree : TSegmentPicker::List;
  }
}

bool EndsWithCreditSection(const std::vector<TCodeSection> &sections) {
  // A structure made of the credit section alone does not count, so removing the last section
  // leaves at least one.
  return sections.size() > 1 && sections.back().Description == CreditSectionMark;
}

} // namespace

std::vector<TCodeSection> UnitCodeSections(const taskmodel::TTask &task) {
  return taskmodel::CodeSectionsOf(task.UnitCodeSources);
}

std::vector<TCodeSegment> UnitCodeEditorSegments(taskmodel::TTask &task, bool nameWide) {
  int codeLength = task.Options().Option.UnitCodeWidth();
  int defaultWidth = codeLength;
  if (nameWide) {
    const taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
    const taskmodel::TDataCell *name = units ? units->DataCellByRef(task.UnitNameCell) : nullptr;
    defaultWidth += name ? name->Len : 0;
  }
  std::vector<TCodeSection> sections = UnitCodeSections(task);
  if (EndsWithCreditSection(sections)) {
    // Only codeLength shrinks; defaultWidth keeps the full width. With a code width of 28 and a
    // credit section of 18, codeLength is 10, and in an editor that is not name-wide a section
    // with a blank width gets 28 while one with width 0 gets 10.
    codeLength -= rtl::StrToIntDef(rtl::Trim(sections.back().Width), 0);
    sections.pop_back();
  }
  if (sections.empty())
    sections.push_back({});
  std::vector<TCodeSegment> segments;
  for (const TCodeSection &section : sections) {
    TCodeSegment segment;
    segment.Width = rtl::StrToIntDef(rtl::Trim(section.Width), defaultWidth);
    if (segment.Width <= 0)
      segment.Width = codeLength > 0 ? codeLength : defaultWidth;
    BindSegmentGroup(task, segment, section.CodeGroup);
    // Tested on the bound group, so a section naming an unknown group can still offer the unit
    // list.
    if (segment.CodeGroup.empty() && nameWide && sections.size() == 1 &&
        fs::FileExists(task.Paths().UserListPath()))
      segment.Picker = TSegmentPicker::List;
    segments.push_back(std::move(segment));
  }
  return segments;
}

std::vector<TCodeSegment> UsccEditorSegments(taskmodel::TTask &task) {
  std::vector<TCodeSegment> segments;
  for (const tCodeStruct &part : UsccSegments) {
    TCodeSegment segment;
    segment.Width = part.Length;
    segment.Credit = true;
    if (part.CodeGroup)
      BindSegmentGroup(task, segment, part.CodeGroup);
    segments.push_back(std::move(segment));
  }
  return segments;
}

std::string SegmentCodeGroup(const taskmodel::TTask &task, int number) {
  if (number > CreditCodeSegmentBase) {
    // Numbers count from 1 above the base: 1003 gives row 2, the area segment. 1000 itself is
    // looked up among the sections.
    const int row = number - CreditCodeSegmentBase - 1;
    if (row < 0 || row >= static_cast<int>(std::size(UsccSegments)))
      return {};
    const char *group = UsccSegments[row].CodeGroup;
    return group ? group : "";
  }
  const std::vector<TCodeSection> sections = UnitCodeSections(task);
  if (number < 1 || number > static_cast<int>(sections.size()))
    return {};
  return sections[static_cast<std::size_t>(number - 1)].CodeGroup;
}

std::string CodeStructureHelp(const taskmodel::TTask &task) {
  std::string help;
  const std::vector<TCodeSection> sections = UnitCodeSections(task);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const TCodeSection &section = sections[i];
    if (section.Description.empty())
      continue;
    // The number is the section's place in the structure: when the second of three has no
    // description, the others are still 1 and 3.
    help += "第" + std::to_string(i + 1) + "段，" + section.Width + "位";
    if (!section.CodeGroup.empty())
      help += "，对应代码组:" + section.CodeGroup + "\r\n";
    help += "说明:" + section.Description + "\r\n\r\n";
  }
  return help;
}

std::string SegmentCode(const std::string &text) {
  return text.substr(0, text.find(' '));
}

} // namespace units
