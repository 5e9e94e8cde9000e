// The period lister "Vintrel" beside the design program: run hidden on a
// data table, it writes the table's periods into a private temporary file,
// which is read into the list and removed. The design program's task reads
// its period list through it when "data\BBqList.LST" is missing.
#pragma once

#include <string>

#include "platform/rtl/string_list.h"

namespace designer::common {

inline constexpr const char *PeriodToolName = "Vintrel";
inline constexpr const char *PeriodToolFailedText = "取得信息表所有报表期出错！";

// Replaces the list by the table's periods in the lister's order: true when
// it did, and when the table is missing (the list stays). False when the
// program is missing or ended without its list (a table it cannot read).
// Raises PeriodToolFailedText when the program cannot be run.
bool ListPeriodsWithVintrel(const std::string &tablePath, rtl::TStringList &list,
                            const std::string &programFolder);
// The same with the program beside the running one.
bool ListPeriodsWithVintrel(const std::string &tablePath, rtl::TStringList &list);

// The periods of the table as a new list; empty where the above gives none.
rtl::TStringList RunPeriodTool(const std::string &table, const std::string &programFolder);
rtl::TStringList RunPeriodTool(const std::string &table);

} // namespace designer::common
