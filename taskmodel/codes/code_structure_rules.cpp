/*
 * Converts a unit-code structure between stored lines and editable rows, and checks the rows
 * against a total length and the lengths of their code groups. CheckCodeStructure may correct
 * lengths in the rows it is given, so it belongs before CodeStructureLines packs them. Reading
 * group files stays in CodeGroupLength; the check gets group lengths and the user's answer through
 * callbacks.
 */
#include "taskmodel/codes/code_structure_rules.h"

#include "common/text/text_routines.h"
#include "platform/fs/files.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/codes/code_group_options.h"

namespace taskmodel {

namespace {

constexpr int kMaxGroupLengthFields = 16;

std::string GroupLengthText(const std::string &group) {
  return "用户分段代码长度必须等于指定代码组(" + group + ")的代码长度!";
}

std::string TooLongText(int unitCodeLength) {
  // The text says "less than", so a limit of 12 is shown as 13.
  return "用户代码总长度必须为小于" + rtl::IntToStr(unitCodeLength + 1) + "!";
}

} // namespace

std::vector<TCodeSection> CodeSectionsOf(const rtl::TStringList &lines) {
  std::vector<TCodeSection> sections;
  for (int i = 0; i < lines.Count(); ++i) {
    const common::TStringArray parts = common::SplitToArray(lines[i], "\x02");
    TCodeSection section;
    // Missing fields stay empty and fields after the third are dropped, so a short line still
    // gives a section.
    if (!parts.empty())
      section.Width = parts[0];
    if (parts.size() > 1)
      section.Description = parts[1];
    if (parts.size() > 2)
      section.CodeGroup = parts[2];
    sections.push_back(std::move(section));
  }
  if (sections.size() == 1 && sections[0].Width.empty() && sections[0].Description.empty() &&
      sections[0].CodeGroup.empty())
    sections.clear();
  return sections;
}

std::vector<TCodeSection> CodeStructureRows(const rtl::TStringList &lines) {
  std::vector<TCodeSection> rows = CodeSectionsOf(lines);
  if (rows.size() < static_cast<std::size_t>(CodeStructureRowCount))
    rows.resize(CodeStructureRowCount);
  return rows;
}

std::vector<std::string> CodeStructureLines(const std::vector<TCodeSection> &rows) {
  auto line = [](const TCodeSection &row) {
    return row.Width + "\x02" + row.Description + "\x02" + row.CodeGroup;
  };
  std::vector<std::string> lines;
  for (const TCodeSection &row : rows) {
    if (rtl::Trim(row.Width).empty())
      break;
    lines.push_back(line(row));
  }
  // Without any rows this gives two separators and nothing else, which CodeSectionsOf reads back
  // as no structure.
  if (lines.empty())
    lines.push_back(
        line({"", rows.empty() ? "" : rows[0].Description, rows.empty() ? "" : rows[0].CodeGroup}));
  return lines;
}

int CodeGroupLength(const std::string &codeFolder, const std::string &group) {
  // The parts are joined as they are, so codeFolder has to end with a path separator.
  const std::string path = codeFolder + group + ".COD";
  if (!fs::FileExists(path))
    return -1;
  TCodeLinesFile file;
  file.LoadFromFile(path);
  if (file.Lines().Count() == 0)
    return 0;
  const common::TStringArray fields = common::SplitToArray(file.Lines()[0], "\t");
  int length = 0;
  for (std::size_t i = 0; i < fields.size() && i < kMaxGroupLengthFields; ++i) {
    int value = 0;
    if (rtl::TryStrToInt(rtl::Trim(fields[i]), value) && value > 0)
      length += value;
  }
  return length;
}

TCodeStructureCheck CheckCodeStructure(std::vector<TCodeSection> &rows, int unitCodeLength,
                                       const std::function<int(const std::string &)> &groupLength,
                                       const std::function<bool(const std::string &)> &askCorrect) {
  int firstEmpty = -1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool empty = rtl::Trim(rows[i].Width).empty();
    if (empty && firstEmpty < 0)
      firstEmpty = static_cast<int>(i);
    else if (!empty && firstEmpty >= 0)
      return {SegmentGapText, static_cast<int>(i)};
  }
  // The gap check has passed, so an empty first row means that no row has a length. That is
  // accepted, whereas rows of "0" fail below with a zero sum.
  if (firstEmpty == 0)
    return {};
  int sum = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    TCodeSection &row = rows[i];
    const int index = static_cast<int>(i);
    const std::string text = rtl::Trim(row.Width);
    if (text.empty() || text == "0")
      continue;
    int length = 0;
    if (!rtl::TryStrToInt(text, length))
      return {SegmentLengthNotNumberText, index};
    const std::string group = rtl::Trim(row.CodeGroup);
    if (!group.empty()) {
      const int wanted = groupLength(group);
      if (wanted != length) {
        const std::string refusal = GroupLengthText(group);
        // The question is put even when the group's file is missing. A correction goes into the
        // caller's rows at once and stays there if a later row is refused.
        if (!askCorrect(refusal + "\r\n您要自动更正吗?") || wanted < 0)
          return {refusal, index};
        length = wanted;
        row.Width = rtl::IntToStr(wanted);
      }
    }
    // The corrected length is what counts: with a limit of 10, rows of 4 and 6 pass, while 4 and 7
    // are refused at the second row.
    sum += length;
    if (sum > unitCodeLength)
      return {TooLongText(unitCodeLength), index};
  }
  if (sum == 0)
    return {ZeroCodeLengthText, 0};
  return {};
}

} // namespace taskmodel
