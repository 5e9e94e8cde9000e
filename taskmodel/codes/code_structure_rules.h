// The unit-code structure of a task: how a unit code splits into segments,
// each a length, a description and optionally the code group whose codes
// fill it, stored as lines "length<2>description<2>group". The rules of the
// structure dialog that both programs show live here, apart from any
// window, so that both programs check and store a structure alike.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace rtl {
class TStringList;
}

namespace taskmodel {

struct TCodeSection {
  std::string Width; // as written; not always a number
  std::string Description;
  std::string CodeGroup;
};

inline constexpr int CodeStructureRowCount = 10;
inline constexpr const char *CodeStructureCaption = "定义用户代码结构";
inline constexpr const char *SegmentLengthNotNumberText = "用户代码长度必须为数字!";
inline constexpr const char *ZeroCodeLengthText = "用户代码长度不能为0!";
inline constexpr const char *SegmentGapText = "用户代码各段必须从第1段起连续定义长度，不能有空段!";
// The structure's format once the dialog has written it.
inline constexpr int EditedCodeStructureFormat = 2;

// The stored lines in order; one line of nothing is no structure.
std::vector<TCodeSection> CodeSectionsOf(const rtl::TStringList &lines);

// The rows the dialog shows: the stored sections, padded with empty rows
// to CodeStructureRowCount; a longer structure keeps all its sections.
std::vector<TCodeSection> CodeStructureRows(const rtl::TStringList &lines);

// The stored lines of the rows: the rows up to the first whose trimmed
// length is empty; without any, one line of an empty length with the first
// row's description and group.
std::vector<std::string> CodeStructureLines(const std::vector<TCodeSection> &rows);

// The code length of a group of the code folder: the sum of the positive
// numbers among the first sixteen TAB-separated fields of the first line of
// "<group>.COD"; -1 when the file is missing.
int CodeGroupLength(const std::string &codeFolder, const std::string &group);

struct TCodeStructureCheck {
  std::string Error; // empty: accepted
  int Row = -1;      // the row whose length cell is to be selected
};

// The checks on OK. Rows without a length (nor "0") are skipped; a length
// after an empty one is refused, since the stored structure ends at the
// first empty length and would lose it. A segment whose length differs
// from its group's asks `askCorrect`; yes writes the group's length into
// the row. A group whose file is missing has no length to correct to, so
// it is refused either way.
TCodeStructureCheck CheckCodeStructure(std::vector<TCodeSection> &rows, int unitCodeLength,
                                       const std::function<int(const std::string &)> &groupLength,
                                       const std::function<bool(const std::string &)> &askCorrect);

} // namespace taskmodel
