// Where a copy between tasks goes: the pairs of unit codes a copy may
// name, in the line form the copy's unit pairs are kept in (source code +
// "," + type + TAB + destination code + "," + type, where the type is "9"
// for a summary unit and "0" otherwise), and the names a destination data
// set may take (a folder of the destination's data root).
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/string_list.h"

namespace datatools {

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

inline constexpr const char *SystemDataSetNameTail = "数据集已经被系统使用,请更名!";

// Why the (trimmed) name cannot take a copied set: the system's sets
// ("main", "main_ss", "main_ph" in any case) with SystemDataSetNameTail,
// then DataSetNameRefusal; empty when it can.
std::string DestDataSetRefusal(std::string_view name);

} // namespace datatools
