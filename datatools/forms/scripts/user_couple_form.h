// "复制指定报表户的数据到指定报表户中": one pair of unit codes for a copy
// between tasks (the pair and its line form: copy_targets.h).
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <string_view>

#include "datatools/scripts/copy_targets.h"

class QCheckBox;
class QLineEdit;

namespace datatools {

inline constexpr const char *UnitCoupleCaption = "复制指定报表户的数据到指定报表户中";

class TfrmUserCouple : public QDialog {
public:
  // `check` decides on "确定" whether the dialog closes (it shows its own
  // refusal); none closes always.
  TfrmUserCouple(const TUnitCouple &couple, std::function<bool(const TUnitCouple &)> check,
                 QWidget *parent = nullptr);
  // The codes trimmed, each type "9" when its box is ticked, else "0".
  TUnitCouple Couple() const;
  void accept() override;

  QLineEdit *SourceCode = nullptr, *DestCode = nullptr;
  QCheckBox *SourceSummary = nullptr, *DestSummary = nullptr;

private:
  std::function<bool(const TUnitCouple &)> check_;
};

// True when confirmed; `couple` then holds the choice.
bool PickUnitCouple(TUnitCouple &couple, const std::function<bool(const TUnitCouple &)> &check,
                    QWidget *owner = nullptr);
// The unit-pair list's "+" (index -1) and "E": the dialog preset from the
// line at index, refusing by UnitCoupleRefusal; the line is added or
// replaced. True when the list changed.
bool EditUnitCoupleLine(rtl::TStringList &lines, int index, QWidget *owner = nullptr);

} // namespace datatools
