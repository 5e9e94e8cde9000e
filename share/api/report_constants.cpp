#include "share/api/report_constants.h"

#include <array>

#include "share/api/report.h"
#include "share/api/stream_blocks.h"

namespace shareapi {
namespace {

constexpr std::array<const char *, 9> kReportTypeNames = {
    "basic",      "planar",           "RPType_FormatCal", "RPType_Cal",
    "xxb",        "RpType_QueryList", "RpType_HoriList",  "RpType_FloatFormatCal",
    "RpType_View"};

} // namespace

std::string ReportTypeName(int code) {
  return code >= 0 && code < static_cast<int>(kReportTypeNames.size()) ? kReportTypeNames[code]
                                                                       : std::string();
}

std::string ReportTypeText(const TReport &report) {
  return ReportTypeName(ReportTypeCode(report.Kind, report.IsUnitReportName()));
}

} // namespace shareapi
