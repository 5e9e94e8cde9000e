// The parts of the system this version does not hold yet. Where a user
// reaches one, the program says which part it belongs to rather than doing
// nothing; CONTRIBUTING.md lists the hooks each part fills when it comes.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

inline constexpr const char *MainWindowPart = "主窗口";
inline constexpr const char *UnitsPart = "报表户与报表期";
inline constexpr const char *AnalysisPart = "查询与分析";
inline constexpr const char *ExchangePart = "数据包交换";

inline constexpr const char *UnitPaneFeature = "报表户列表";
inline constexpr const char *ReportManageFeature = "报表管理";
inline constexpr const char *InitPlansFeature = "变长表的初始化方案";
inline constexpr const char *TaskPackageFeature = "载入报表任务";
inline constexpr const char *DataPackageFeature = "接收上报数据";

// "<feature>属于<part>部分，本版本尚未提供。"
std::string MissingPartText(std::string_view feature, std::string_view part);

} // namespace runtime
