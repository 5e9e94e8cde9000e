// The tax-code options of a list report: two optional CR LF name=value
// files in the task's "_Resource" folder, "<report>.def" (the code group
// and its default codes) and "<report>_TaxCode.txt" (the code check, the
// sort indicators and their order). Without the .def file a report has
// none.
#pragma once

#include <string>

namespace taskmodel {

struct TAdvOption {
  std::string CodeGroup;
  std::string DefaultCodes;
  std::string ValidateCode;
  std::string SortIndicators; // "SortZb"
  bool Descending = true;     // "decedent"
};

// False, leaving the options as they were, when "<folder>\<report>.def"
// does not exist.
bool ReadTaxCodeOptions(const std::string &resourceFolder, const std::string &reportName,
                        TAdvOption &options);

} // namespace taskmodel
