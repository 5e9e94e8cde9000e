/*
 * Reads a report's tax code options from its ".def" file and, where there is one, adds those of
 * the "_TaxCode.txt" file beside it.
 */
#include "taskmodel/reports/report_tax_codes.h"

#include <optional>

#include "common/text/string_map.h"
#include "platform/fs/files.h"

namespace taskmodel {

bool ReadTaxCodeOptions(const std::string &resourceFolder, const std::string &reportName,
                        TAdvOption &options) {
  std::string folder = resourceFolder;
  if (!folder.empty() && folder.back() != '\\')
    folder += '\\';
  const std::optional<std::string> def = fs::ReadFile(folder + reportName + ".def");
  if (!def)
    return false;
  // Reset only once the ".def" file is read: a false return leaves the caller's options alone, and
  // without the text file its options stay at their defaults.
  options = TAdvOption{};
  common::TStringMap defValues;
  defValues.ParseText(*def);
  options.CodeGroup = defValues.ValueOf("CodeGroup");
  options.DefaultCodes = defValues.ValueOf("defaultCodes");
  if (const std::optional<std::string> txt = fs::ReadFile(folder + reportName + "_TaxCode.txt")) {
    common::TStringMap txtValues;
    txtValues.ParseText(*txt);
    options.ValidateCode = txtValues.ValueOf("ValidateCode");
    options.SortIndicators = txtValues.ValueOf("SortZb");
    options.Descending = txtValues.ValueOf("decedent") == "true";
  }
  return true;
}

} // namespace taskmodel
