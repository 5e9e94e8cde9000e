// "设置复制模板": what copy and paste carry (the exchange buffer's copy
// mask), five boxes and the three-state "全部数据信息" over them; the rules
// are designer/surface's TCopyMaskBoxes.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>

class QCheckBox;

namespace designer::editor {

class TSetCopyForm : public QDialog {
public:
  explicit TSetCopyForm(std::int32_t mask, QWidget *parent = nullptr);
  std::int32_t Mask() const;

  std::array<QCheckBox *, 5> Boxes{};
  QCheckBox *All = nullptr;

private:
  void ShowAll(int state);
};

// Shows the dialog centred on `owner`; OK rebuilds the mask, Cancel leaves
// it. True on OK.
bool ShowCopyTemplateDialog(std::int32_t &mask, QWidget *owner = nullptr);

} // namespace designer::editor
