// "复制指定报表户的数据到指定报表户中": one pair of unit codes for a copy
// between tasks, and the line form the copy's unit pairs are kept in:
// source code + "," + type + TAB + destination code + "," + type, where
// the type is "9" for a summary unit and "0" otherwise.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <string_view>

#include "platform/rtl/string_list.h"

class QCheckBox;
class QLineEdit;

namespace datatools {

inline constexpr const char *UnitCoupleCaption = "复制指定报表户的数据到指定报表户中";
inline constexpr const char *DestUnitListedText = "目的报表户已经存在！";
inline constexpr const char *UnitCodeMissingText = "报表户代码不能为空！";
inline constexpr int UnitCoupleCodeLength = 18;

struct TUnitCouple {
  std::string SourceCode, SourceType = "0";
  std::string DestCode, DestType = "0";
  bool operator==(const TUnitCouple &) const = default;
};

std::string UnitCoupleLine(const TUnitCouple &couple);
// Each part split at its last ","; a part without one is all code with an
// empty type.
TUnitCouple ParseUnitCoupleLine(std::string_view line);
// Why the couple cannot stand at `index` of the lines (-1: a new line):
// an empty code, or a destination code and type another line has.
std::string UnitCoupleRefusal(const rtl::TStringList &lines, int index, const TUnitCouple &couple);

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
