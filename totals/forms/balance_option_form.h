// The choice before a balance of a unit that has a saved result
// "舍位平衡": the saved result loaded (checked at start) or a new balance.
#pragma once

#include <QDialog>

class QRadioButton;

namespace totals {

inline constexpr const char *BalanceOptionCaption = "舍位平衡";
inline constexpr const char *LoadSavedBalanceText = "调出上次保存的舍位平衡结果";
inline constexpr const char *RedoBalanceText = "重新进行舍位平衡";

class TfmBalanceOpt : public QDialog {
  Q_OBJECT
public:
  explicit TfmBalanceOpt(QWidget *parent = nullptr);

  QRadioButton *rbLoad = nullptr;
  QRadioButton *rbRedo = nullptr;
};

enum class TBalanceMode { Cancel, Load, Redo };
TBalanceMode AskBalanceMode(QWidget *parent = nullptr);

} // namespace totals
