// The period lister: the distinct reporting periods of one data table,
// written as a text file that the design program reads and deletes.
#pragma once

#include "platform/rtl/string_list.h"

#include <string>

namespace vintrel {

// The values of the field BBQ in record order (deleted records skipped),
// trimmed of bytes <= ' ', each value once: a value equal to an earlier one
// without regard to ASCII case is left out. Raises rtl::Exception when the
// table cannot be opened or has no field BBQ.
rtl::TStringList ListPeriods(const std::string &tablePath);

// Writes one value a line, every line ended by CR LF (no values: an empty
// file). The file is replaced through a temporary file in its folder, so it
// never holds half a list.
void WritePeriodFile(const rtl::TStringList &periods, const std::string &outputPath);

// The whole program: lists the table into the output file and returns 0.
// On failure returns 1 with the reason in errorText, and no file of the
// output's name is left (an older one is removed too), so the caller never
// reads a stale list.
int RunPeriodLister(const std::string &tablePath, const std::string &outputPath,
                    std::string &errorText);

} // namespace vintrel
