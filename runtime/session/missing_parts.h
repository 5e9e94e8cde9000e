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
inline constexpr const char *CommandsPart = "主窗口命令";
inline constexpr const char *ToolsPart = "数据交换、分析与数据工具";
inline constexpr const char *ExchangePart = "数据包交换";
inline constexpr const char *UsersPart = "任务用户与登录";
inline constexpr const char *TotalsPart = "汇总、平衡与指标工具";
inline constexpr const char *ReportsPart = "分析报告、统计图与导出";

inline constexpr const char *UnitPaneFeature = "报表户列表";
inline constexpr const char *ReportManageFeature = "报表管理";
inline constexpr const char *InitPlansFeature = "变长表的初始化方案";
inline constexpr const char *TaskPackageFeature = "载入任务包";
inline constexpr const char *TaskRestoreFeature = "任务备份恢复";
inline constexpr const char *LoadTaskPackageFeature = "载入报表任务";
inline constexpr const char *LoadDataPackageFeature = "接收上报数据";
inline constexpr const char *TaskLoginFeature = "任务登录";
inline constexpr const char *BatchUnitCodeFeature = "成批修改报表户代码";
inline constexpr const char *BatchSetUpIdFeature = "批量设置UpId";

// "<feature>属于<part>部分，本版本尚未提供。"
std::string MissingPartText(std::string_view feature, std::string_view part);

} // namespace runtime
