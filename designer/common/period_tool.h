// The period lister "Vintrel" beside the design program: run hidden on a
// data table, it writes the table's periods into a private temporary file,
// which is read into the list and removed. The design program's task reads
// its period list through it when "data\BBqList.LST" is missing.
#pragma once

#include <string>

#include "platform/rtl/string_list.h"

namespace designer::common {

inline constexpr const char *PeriodToolName = "Vintrel";

// The periods of the table; empty when the program or the table is
// missing. Raises when the run fails.
rtl::TStringList RunPeriodTool(const std::string &table, const std::string &programFolder);
// The same with the program beside the running one.
rtl::TStringList RunPeriodTool(const std::string &table);

} // namespace designer::common
