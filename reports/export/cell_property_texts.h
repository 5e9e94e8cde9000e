// The texts the cell property sheets show: their fixed choices, a font as
// one line, and the code groups that fit a cell's width.
#pragma once

#include <array>
#include <string>

namespace taskmodel {
struct TCellFont;
class TTask;
} // namespace taskmodel

namespace reports {

inline constexpr std::array<const char *, 2> FlagTexts{"1", "0"};
inline constexpr std::array<const char *, 3> TotalTakingTexts{"不参加", "参加", "自动设置"};
// By the data cell's type number (I N L C D M G X).
inline constexpr std::array<const char *, 8> DataTypeTexts{"整型",   "浮点型", "逻辑型", "字符串",
                                                           "日期型", "备注型", "图形",   "OLE文档"};
inline constexpr std::array<const char *, 3> HorzAlignTexts{"左对齐", "右对齐", "居中"};
inline constexpr std::array<const char *, 3> VertAlignTexts{"上对齐", "下对齐", "居中"};
inline constexpr std::array<const char *, 2> TextFitTexts{"缩放字体", "自动换行"};

// "<face>  <points>"; empty without a font.
std::string FontToText(const taskmodel::TCellFont *font);
// The names of the task's code groups, in the dictionary's order, whose
// codes are at most `width` long, joined by ","; a group that cannot be
// read is left out.
std::string CodeGroupsForWidth(taskmodel::TTask &task, int width);

} // namespace reports
