// "对齐": how the selected drawing objects of a sheet are lined up, one
// choice across ("水平") and one down ("垂直"); the alignment itself is
// designer/surface's (object_align.h).
#pragma once

#include <QDialog>

#include <array>

class QRadioButton;

namespace designer::editor {

class TAlignForm : public QDialog {
public:
  explicit TAlignForm(QWidget *parent = nullptr);

  // 0 无变化, 1 左对齐, 2 右对齐, 3 中线对齐, 4 平均分布.
  int HorizontalChoice() const;
  // 5 无变化, 6 上对齐, 7 下对齐, 8 中线对齐, 9 平均分布 (the index + 5).
  int VerticalChoice() const;

  std::array<QRadioButton *, 5> Horizontal{};
  std::array<QRadioButton *, 5> Vertical{};
};

// The two choices; false when cancelled.
bool AskAlignment(int &horizontal, int &vertical);

} // namespace designer::editor
