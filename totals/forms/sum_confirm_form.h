// The totals confirmation "汇总确认": the question, two hints and the two
// options (all superiors, re-total every lower unit). The upper-levels box
// stays hidden and ticked, so levels up always comes back on.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;

namespace totals {

inline constexpr const char *SumConfirmCaption = "汇总确认";
inline constexpr const char *SumHintTitle = "提示：";
inline constexpr const char *SumHintText = "填写完信息(封面)表后执行保存，系统自动开始汇总。";
inline constexpr const char *SumLevelsUpText = "层层汇总所有上级单位";
inline constexpr const char *SumRetotalLowerText = "重新汇总所有下级单位";

class TFormHZ : public QDialog {
  Q_OBJECT
public:
  explicit TFormHZ(const std::string &question, QWidget *parent = nullptr);

  QLabel *noticestr = nullptr;
  QLabel *Label1 = nullptr; // "提示："
  QLabel *Label2 = nullptr; // the hint after saving the cover sheet
  QCheckBox *CheckBox1 = nullptr;
  QCheckBox *CheckBox2 = nullptr;
};

// Shows the dialog; true on "确定", with the options' states.
bool ConfirmSum(const std::string &question, bool &levelsUp, bool &retotalLower,
                QWidget *parent = nullptr);

} // namespace totals
