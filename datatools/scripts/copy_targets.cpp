/*
 * Writes and reads the text lines that hold unit pairs, and tests a pair or a destination set
 * name, answering with the refusal text or an empty string. The duplicate test parses the stored
 * lines with the same reader, so codes and types are compared, not raw text.
 */
#include "datatools/scripts/copy_targets.h"

#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "units/list/data_set_names.h"

namespace datatools {

std::string UnitCoupleLine(const TUnitCouple &couple) {
  return couple.SourceCode + "," + couple.SourceType + "\t" + couple.DestCode + "," +
         couple.DestType;
}

namespace {

// The last comma divides, so a code may itself hold commas: "A,1,9" gives code "A,1" and type "9".
void SplitUnitCouplePart(std::string_view part, std::string &code, std::string &type) {
  const std::size_t comma = part.rfind(',');
  if (comma == std::string_view::npos) {
    code = std::string(part);
    type.clear();
    return;
  }
  code = std::string(part.substr(0, comma));
  type = std::string(part.substr(comma + 1));
}

} // namespace

TUnitCouple ParseUnitCoupleLine(std::string_view line) {
  TUnitCouple couple;
  const std::size_t tab = line.find('\t');
  SplitUnitCouplePart(line.substr(0, tab), couple.SourceCode, couple.SourceType);
  // The struct starts with type "0", which would otherwise remain for a line without a tab.
  couple.DestType.clear();
  if (tab != std::string_view::npos)
    SplitUnitCouplePart(line.substr(tab + 1), couple.DestCode, couple.DestType);
  return couple;
}

std::string UnitCoupleRefusal(const rtl::TStringList &lines, int index, const TUnitCouple &couple) {
  if (couple.SourceCode.empty() || couple.DestCode.empty())
    return UnitCodeMissingText;
  for (int i = 0; i < lines.Count(); ++i) {
    if (i == index)
      continue;
    // A blank line parses to an empty destination code, which cannot equal the non-empty one
    // required above.
    const TUnitCouple other = ParseUnitCoupleLine(lines[i]);
    if (other.DestCode == couple.DestCode && other.DestType == couple.DestType)
      return DestUnitListedText;
  }
  return std::string();
}

std::string DestDataSetRefusal(std::string_view name) {
  const std::string trimmed = rtl::Trim(name);
  const rtl::TStringList reserved = units::ReservedDataSetNames();
  if (reserved.IndexOf(gbk::UpperCase(trimmed)) >= 0)
    return trimmed + SystemDataSetNameTail;
  return units::DataSetNameRefusal(trimmed, &reserved);
}

} // namespace datatools
