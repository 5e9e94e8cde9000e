/*
 * Turns three constant tables into one list of action definitions and answers lookups in it by
 * name. The main table describes the actions; the two smaller ones refer to its rows by name and
 * add the shortcuts and the start state. The list is put together on first use and then kept, and
 * the name index is built over it, so an index handed out is a position in that same list. The
 * small tables must match the row names exactly, while a caller's name is matched without regard
 * to letter case.
 */
#include "runtime/window/action_catalogue.h"

#include "platform/gbk/gbk.h"

#include <map>
#include <set>

namespace runtime {

namespace {

using F = TActionFamily;

// One action as constant data. The shortcut and the start state are not here but in the tables
// below, which find their row by Name. The rows are written as positional braces, so a new field
// has to go last unless every row is changed with it.
struct CatalogueRow {
  // The key that the other tables and ActionIndexOf go by. It has to be unique: with a duplicate,
  // both the search in BuildCatalogue and the index settle on the earlier row, and the later one
  // could be reached by position only.
  const char *Name;
  // Not a key, since captions repeat: "统计图" belongs to aChat, aRpChat and aPopupChat.
  const char *Caption; // nullptr: the name
  // Copied through without being interpreted here. The type has to be signed, as the
  // AZbdataRangeSet row holds -2.
  int Tag;
  // Set for each action on its own, so two with one caption can differ: aDeleteRpf has it and
  // aDelete does not, though both are captioned "删除".
  bool Popup;
  TActionFamily Family;
};

// By tag, then by who does the work, in the main window's order.
constexpr CatalogueRow kCatalogueRows[] = {
    {"aOpenTask", "装载任务", 0, false, F::Shell},
    {"aUnreg", "注销任务", 0, false, F::Shell},
    {"aSearchTask", "搜索任务", 0, false, F::Shell},
    {"aWorkdir", "默认工作目录", 0, false, F::Shell},
    {"aExit", "退出", 0, false, F::Shell},
    {"aloadtask", "装入任务", 0, false, F::Shell},
    {"aReopen", nullptr, 0, false, F::Shell},
    {"aAbout", "关于...", 0, false, F::Shell},
    {"aModifyTaskCaption", "修改任务标题", 0, false, F::Shell},
    {"aSystemSetting", "系统设置", 0, false, F::Shell},
    {"aOstrelDataManager", "资源管理", 0, false, F::Shell},
    {"aFunc", "Ostrel函数清单", 0, false, F::Shell},
    {"aHome", "主页", 0, false, F::Shell},
    {"aBBS", "论坛", 0, false, F::Shell},
    {"aMail", "发送邮件", 0, false, F::Shell},
    {"aDownLoad", "下载更新版本", 0, false, F::Shell},
    {"aSaveMenus", nullptr, 0, false, F::Shell},
    {"aListRelationTasks", "从关系任务中拷贝数据", 0, false, F::Shell},
    {"aClickFile", nullptr, 0, false, F::Shell},
    {"aClickEdit", nullptr, 0, false, F::Shell},
    {"aClickReport", nullptr, 0, false, F::Shell},
    {"aClickSend", nullptr, 0, false, F::Shell},
    {"aClickAnalysis", "aClickanayse", 0, false, F::Shell},
    {"aClickConfig", nullptr, 0, false, F::Shell},
    {"aclickTool", nullptr, 0, false, F::Shell},
    {"aClickHelp", nullptr, 0, false, F::Shell},
    {"aStyle_simpl", "简约", 0, false, F::Shell},
    {"aStyle_standard", "标准", 0, false, F::Shell},
    {"aStyle_Complex", "丰富", 0, false, F::Shell},
    {"aExpandMenu", nullptr, 0, false, F::Shell},
    {"aHelp", "系统帮助", 0, false, F::Shell},
    {"MangeTaskGroup", "整理任务", 0, false, F::Shell},
    {"amanual", "快速指南", 0, false, F::Shell},
    {"aMoveTask", nullptr, 0, false, F::Shell},
    {"aSwitchSys", "减免税", 0, false, F::Shell},
    {"aIdcTool", "自编IDC码", 0, false, F::UnitPane},
    {"aShFilter", "显示未通过审核的记录", 0, false, F::UnitPane},
    {"aListOrphanNode", "列出不在树型结构中的报表户", 0, false, F::UnitPane},
    {"aBtypeFilter", "列出全部基层单位", 0, false, F::UnitPane},
    {"aUpdateBbhIds", "成批修改报表户代码", 0, false, F::UnitPane},
    {"aSearchBBHWithoutAuditNote", nullptr, 0, false, F::UnitPane},
    {"aSetErrorBBH", nullptr, 0, false, F::UnitPane},
    {"aUnSetErrorBBH", nullptr, 0, false, F::UnitPane},
    {"aSetQMark", nullptr, 0, false, F::UnitPane},
    {"aUnSetQMark", nullptr, 0, false, F::UnitPane},
    {"aClearIsChangeMark", nullptr, 0, false, F::UnitPane},
    {"aSetMarkChanged", nullptr, 0, false, F::UnitPane},
    {"aDoListUnique", "同户企业排查", 0, false, F::UnitPane},
    {"aGridSelectBackUserUpdate", "选择退回已修改的数据", 0, false, F::UnitPane},
    {"aQueryexport", "示例查询结果导出", 0, false, F::UnitPane},
    {"aImportSelectIdName", "导出指定企业名单", 0, false, F::UnitPane},
    {"aSystemMailParam", "系统默认e-mail参数", 0, false, F::Sheet},
    {"aPost", "保存", 0, false, F::Sheet},
    {"GetExps", nullptr, 0, false, F::Sheet},
    {"aFirstSheet", "第一页", 0, false, F::Sheet},
    {"aLastSheet", "最后一页", 0, false, F::Sheet},
    {"undo", "撤销", 0, false, F::Sheet},
    {"Redo", "恢复", 0, false, F::Sheet},
    {"aProxySetting", "代理设置", 0, false, F::Sheet},
    {"aprintAll", "打印全部", 0, false, F::Sheet},
    {"aExportTaskAudit", "导出任务审核公式", 0, false, F::Sheet},
    {"aImportTaskAudit", "导入任务审核公式", 0, false, F::Sheet},
    {"aNoteSaveAsWORD", "存为WORD", 0, false, F::Sheet},
    {"aCalcAllandAuditExp", "计算全部&审核当前表", 0, false, F::Sheet},
    {"aCalcAllandAuditByOption", "计算全部&详细审核", 0, false, F::Sheet},
    {"aNoteSaveAsTxt", "填报说明导出TXT", 0, false, F::Sheet},
    {"aSaveAsHTML", "另存为HTML", 0, true, F::Tools},
    {"aSaveAsExel", "另存为Excel", 0, true, F::Tools},
    {"aBackup", "备份任务", 0, false, F::Tools},
    {"aRestore", "恢复任务", 0, false, F::Tools},
    {"aPackDb", "数据库整理", 0, false, F::Tools},
    {"aloaddata", "读入Ostrel数据", 0, false, F::Tools},
    {"savetaskasExcel", "另存任务到Excel", 0, false, F::Tools},
    {"aAnalysis1", "分析表", 0, true, F::Tools},
    {"aRestoreFloat", "恢复成浮动分析表", 0, true, F::Tools},
    {"aSplitData2", "按下级单位导出", 0, true, F::Tools},
    {"AXmlCopareZgdata", "xml对比征管数据", 0, false, F::Tools},
    {"AQueryDataRange", "异常取值范围检索", 0, false, F::Tools},
    {"aLoadBackData", "装入退回清单", 0, false, F::Tools},
    {"aRefreshCurrentAnalysisRpf", "成批刷新当前户分析表", 0, false, F::Tools},
    {"aResigertask", "注册任务", 0, false, F::None},
    {"aUpgradeTask", "升级任务", 0, false, F::None},
    {"SaveAsExcel", "另存为EXCEL", 0, false, F::None},
    {"aDataset", nullptr, 0, false, F::None},
    {"aClosetask", "关闭任务", 1, false, F::Shell},
    {"aEditreginfo", "修改注册信息", 1, false, F::Shell},
    {"aEdittask", "编辑任务", 1, false, F::Shell},
    {"aTaskPreference", "任务选项", 1, false, F::Shell},
    {"aTaskProp", "任务属性", 1, false, F::Shell},
    {"aManageUser", "报表户管理", 1, false, F::Shell},
    {"aRelateTask", "关联任务", 1, false, F::Shell},
    {"aClose", nullptr, 1, false, F::Shell},
    {"aEditRpf", "编辑", 1, true, F::Shell},
    {"aManageUserList", "用户管理", 1, false, F::Shell},
    {"aModifyPassword", "修改我的密码", 1, false, F::Shell},
    {"aAutoSave", "自动存盘设置", 1, false, F::Shell},
    {"aLoginLog", "登录日志", 1, false, F::Shell},
    {"aSurvey", nullptr, 1, false, F::Shell},
    {"aPriorUser", nullptr, 1, false, F::UnitPane},
    {"aNextUser", nullptr, 1, false, F::UnitPane},
    {"aRefresh", "刷新所有节点", 1, false, F::UnitPane},
    {"aSelectAllNode", "选择全部节点", 1, false, F::UnitPane},
    {"aSelectBrother", "选中所有同级节点", 1, false, F::UnitPane},
    {"aSelectdescendant", "选中当前结点的所有下级节点", 1, false, F::UnitPane},
    {"aSelectChildren", "选中当前结点的所有直接下级节点", 1, false, F::UnitPane},
    {"aDeselectAllNode", "取消所有选择节点", 1, false, F::UnitPane},
    {"aRefreshCurNode", "刷新当前节点", 1, false, F::UnitPane},
    {"aGridSelectAll", nullptr, 1, false, F::UnitPane},
    {"aClearSelect", "清除选择", 1, false, F::UnitPane},
    {"aDisplayAll", "显示所有记录", 1, false, F::UnitPane},
    {"aAddUser", "录入报表", 1, false, F::UnitPane},
    {"aModifyUserInfo", "修改单位代码", 1, false, F::UnitPane},
    {"aCopyNodeData", "拷贝数据集", 1, false, F::UnitPane},
    {"aSelectCurrentRow", "选择当前行", 1, true, F::UnitPane},
    {"aAdd", "录入报表", 1, false, F::UnitPane},
    {"aCollectRecords", "搜集所有下级数据行", 1, true, F::UnitPane},
    {"aLocateUser", "代码定位", 1, false, F::UnitPane},
    {"aUserVariation", "变更清单", 1, false, F::UnitPane},
    {"aGridSelectBase", "选择全部基层报表户", 1, false, F::UnitPane},
    {"aUserlistFilter", "列出不在报表户列表中报表户", 1, false, F::UnitPane},
    {"aListUncheckedBBH", "列出未通过合理性审核的报表户", 1, false, F::UnitPane},
    {"aAddBBQ", "新增报表期", 1, false, F::UnitPane},
    {"abatchUpdatedefine", "成批修改报表户代码", 1, false, F::UnitPane},
    {"aBatchSetUpId", nullptr, 1, false, F::UnitPane},
    {"aInUserlistFilter", "列出在报表户列表中报表户", 1, false, F::UnitPane},
    {"aListBackData", "列出退回数据", 1, false, F::UnitPane},
    {"aListBackDataUpdate", "列出退回已经修改过的数据", 1, false, F::UnitPane},
    {"aClearBackData", "清空数据退回标记", 1, false, F::UnitPane},
    {"aGridSelectBackUser", "选择退回数据", 1, false, F::UnitPane},
    {"aUpdateBbhIdAUpids", " 根据清单更新报表户代码", 1, false, F::UnitPane},
    {"aUpdateBbhidTISHXYM", "根据表元更新报表户代码", 1, false, F::UnitPane},
    {"aCopy", "复制", 1, true, F::Sheet},
    {"aCut", "剪切", 1, true, F::Sheet},
    {"aPaste", "粘贴", 1, true, F::Sheet},
    {"aClear", "清除", 1, false, F::Sheet},
    {"aSelectall", "全选", 1, true, F::Sheet},
    {"aPrint", "打印", 1, false, F::Sheet},
    {"aCalcAll", "计算全部", 1, false, F::Sheet},
    {"apreview", "预览", 1, false, F::Sheet},
    {"aprintcfg", "打印设置", 1, false, F::Sheet},
    {"aCellprop", "表元属性", 1, true, F::Sheet},
    {"aRpfprop", "报表属性", 1, true, F::Sheet},
    {"aCalcitem", "计算指标", 1, false, F::Sheet},
    {"aFormula", "公式浏览", 1, false, F::Sheet},
    {"aQuery", "示例查询", 1, false, F::Sheet},
    {"aFilter", "浏览修改", 1, false, F::Sheet},
    {"aSum", "汇总", 1, false, F::Sheet},
    {"aSelectiveSum", "选择汇总", 1, false, F::Sheet},
    {"aBalance", "舍位平衡", 1, false, F::Sheet},
    {"aViewrowheader", "列标题", 1, false, F::Sheet},
    {"aViewColHeader", "行标题", 1, false, F::Sheet},
    {"aViewStatusbar", "状态行", 1, false, F::Sheet},
    {"aShortName", "代号", 1, false, F::Sheet},
    {"aAlias", "简称", 1, false, F::Sheet},
    {"aFullName", "详细名称", 1, false, F::Sheet},
    {"aRowfirst", "行优先", 1, false, F::Sheet},
    {"aColFirst", "列优先", 1, false, F::Sheet},
    {"aSetFix", "不滚动行列", 1, false, F::Sheet},
    {"aDeleteSelectRow", "删除选择行", 1, true, F::Sheet},
    {"aDeleteRow", "删除当前行", 1, true, F::Sheet},
    {"aDeleteAllRows", "清除所有行", 1, true, F::Sheet},
    {"aTaskMailParam", "当前任务e-mail参数", 1, false, F::Sheet},
    {"aSetDefaultValue", "恢复表元默认值", 1, true, F::Sheet},
    {"aHighLightShTag", "显示审核标记", 1, true, F::Sheet},
    {"setCodeGroup", "设置代码组", 1, false, F::Sheet},
    {"aAddRow", "增加行", 1, true, F::Sheet},
    {"aHideSheet", "隐藏当前报表", 1, true, F::Sheet},
    {"aEvaluateFormula", "公式计算", 1, false, F::Sheet},
    {"aHighLightBalanceRoots", "醒目显示舍位平衡根表元", 1, false, F::Sheet},
    {"aSetAsDelayBalanceRoot", "设置为舍位平衡延迟根表元", 1, true, F::Sheet},
    {"aSetAsNoDelayBalanceRoot", "不作为舍位平衡延迟根表元", 1, true, F::Sheet},
    {"aSaveReports", "保存任务格式", 1, false, F::Sheet},
    {"ASumNone", "无", 1, false, F::Sheet},
    {"aSumAverage", "均值", 1, false, F::Sheet},
    {"aSumCount", "计数", 1, false, F::Sheet},
    {"aSumMax", "最大值", 1, false, F::Sheet},
    {"aSumMin", "最小值", 1, false, F::Sheet},
    {"aSumSum", "求和", 1, false, F::Sheet},
    {"aSetBlanceRoots", "设置舍位平衡根表元", 1, false, F::Sheet},
    {"aSaveBalanceData", "保存舍位平衡数据", 1, true, F::Sheet},
    {"aLoadBalanceData", "装入舍位平衡数据", 1, true, F::Sheet},
    {"aPrintEmptryReport", "打印空表", 1, false, F::Sheet},
    {"aAlign", "对齐", 1, true, F::Sheet},
    {"aLeft", "左对齐", 1, false, F::Sheet},
    {"aCenter", "居中", 1, false, F::Sheet},
    {"aRight", "右对齐", 1, false, F::Sheet},
    {"aForbidencalc", "关闭计算公式", 1, false, F::Sheet},
    {"aEmpty", "清除当前表页", 1, false, F::Sheet},
    {"aProtect", "报表数据保护", 1, false, F::Sheet},
    {"aReplace", "查找替换", 1, false, F::Sheet},
    {"aInnercheck", "表内审核", 1, false, F::Sheet},
    {"aInterCheck", "表间审核", 1, false, F::Sheet},
    {"aViewAudit", "察看审核记录", 1, false, F::Sheet},
    {"aBatchBalance", "整体舍位平衡", 1, false, F::Sheet},
    {"aAdjustopt", "舍位平衡参数", 1, false, F::Sheet},
    {"aBatchCalc", "当前表计算全部", 1, false, F::Sheet},
    {"aSaveSeletiveSumResult", "保存选择汇总结果", 1, false, F::Sheet},
    {"aViewSelectiveSum", "调出选择汇总数据集", 1, false, F::Sheet},
    {"aselectcalc", "选择计算", 1, false, F::Sheet},
    {"aPrintColor", "打印颜色", 1, false, F::Sheet},
    {"acalcleiji", "累计计算", 1, false, F::Sheet},
    {"aWarningAuditCurrent", "合理性审核", 1, false, F::Sheet},
    {"aWarningAuditall", "合理性审核", 1, false, F::Sheet},
    {"aEditCaclItems", "计算指标", 1, false, F::Sheet},
    {"aTasksCale", "数量级调整", 1, false, F::Sheet},
    {"aAuditByOption", "详细审核", 1, false, F::Sheet},
    {"aEditCodeGroup", "代码组编辑", 1, false, F::Sheet},
    {"AViewCellNote", "表元填报说明", 1, false, F::Sheet},
    {"aBatchSum", "多期汇总", 1, false, F::Sheet},
    {"aDefineRecodeZb", "重码检索指标定义", 1, false, F::Sheet},
    {"aPackAuditNote", "整理审核说明", 1, false, F::Sheet},
    {"aSetIgnoreAuditnoteExp", "忽略填写审核说明公式", 1, false, F::Sheet},
    {"aeditListQuery", "编辑清单列表", 1, true, F::Tools},
    {"aOlap_DW", "按下级单位分列", 1, true, F::Tools},
    {"aOlap_BBQ", "按报表期分列", 1, true, F::Tools},
    {"aOlap", "新建多维分析", 1, true, F::Tools},
    {"aRotate", "旋转", 1, true, F::Tools},
    {"aExportTask", "导出任务", 1, false, F::Tools},
    {"aCopydata", "复制数据集", 1, false, F::Tools},
    {"aDeleteDataset", "删除数据集", 1, false, F::Tools},
    {"aSelectDataset", "指定当前数据集", 1, false, F::Tools},
    {"aChat", "统计图", 1, false, F::Tools},
    {"aReportManage", "报表管理", 1, false, F::Tools},
    {"adatasubmit", "上报数据", 1, false, F::Tools},
    {"aSendTask", "发布任务", 1, false, F::Tools},
    {"aDeleteRpf", "删除", 1, true, F::Tools},
    {"aRefreshAnalysis", "刷新分析表", 1, true, F::Tools},
    {"aSaveAs", "另存为固定分析表", 1, true, F::Tools},
    {"aAnalysis", "分析表", 1, true, F::Tools},
    {"aRpChat", "统计图", 1, true, F::Tools},
    {"aNewQueryList", "新建清单列表", 1, true, F::Tools},
    {"aCopyDataFromTask", "从关系任务中拷贝数据", 1, false, F::Tools},
    {"aManageChart", "统计图管理", 1, false, F::Tools},
    {"aDataMerge", "发送到上级报表期", 1, false, F::Tools},
    {"aDefineCopyTo", "定义", 1, false, F::Tools},
    {"aRefreshAllAnalysisRpf", "成批刷新分析表", 1, false, F::Tools},
    {"aolap_history", "历年同期分列", 1, true, F::Tools},
    {"aChangeDataset", "调出舍位平衡数据集", 1, false, F::Tools},
    {"aActoin", "读入其他软件数据", 1, false, F::Tools},
    {"aZbToText", "另存指标为文本", 1, true, F::Tools},
    {"aParam", "读入其他数据参数设置", 1, false, F::Tools},
    {"aDelTaskRelation", "删除对应关系", 1, false, F::Tools},
    {"aeditanysysrange", "分析范围设置", 1, true, F::Tools},
    {"aolap_BBQOLAP", "按年月(季)分列", 1, true, F::Tools},
    {"afiltermanage", "过滤条件管理器", 1, false, F::Tools},
    {"aeditanalysisPlan", "分析模板", 1, false, F::Tools},
    {"aMergeDataset", "数据集合并", 1, false, F::Tools},
    {"aSameBBHDataset", "同户数据集", 1, false, F::Tools},
    {"aDatasetmanage", "数据集管理", 1, false, F::Tools},
    {"aeditquerylistsortzb", "排序设定", 1, true, F::Tools},
    {"abatchUpdateCell", "应用到其他报表期", 1, true, F::Tools},
    {"aPublishAnalyse", "发布分析表", 1, false, F::Tools},
    {"aManageTaxData", "对比征管数据", 1, false, F::Tools},
    {"aloadanalyse", "装入分析表", 1, false, F::Tools},
    {"aTestdata", "测试数据", 1, false, F::Tools},
    {"alistuniqueqyid", "企业代码重码检索", 1, false, F::Tools},
    {"aSortFormatCal", "排序", 1, true, F::Tools},
    {"adelsorted", "删除排序区域", 1, true, F::Tools},
    {"atempzbtool", "指标调整工具", 1, false, F::Tools},
    {"ascaleCells", "数量级调整", 1, true, F::Tools},
    {"aSearchZb", "指标搜索", 1, false, F::Tools},
    {"aZbModifyTool", "指标透视工具", 1, true, F::Tools},
    {"aWriteBack", "回写基本表", 1, true, F::Tools},
    {"aOtherSoftOption", "接口参数设置", 1, false, F::Tools},
    {"aimportCWsoft", "读取财务软件数据", 1, false, F::Tools},
    {"aimportExcelData", "导入Excel数据", 1, false, F::Tools},
    {"aSaveAsEMF", "另存为Emf", 1, false, F::Tools},
    {"aimportzgdb_j", "导入征管数据", 1, false, F::Tools},
    {"aimportzgdb_z", "导入征管数据", 1, false, F::Tools},
    {"aforecast", "指标预测", 1, false, F::Tools},
    {"AChangedirMain", "调出主数据集", 1, false, F::Tools},
    {"aimportcsvdata", "导入标准数据", 1, false, F::Tools},
    {"aViewdatalog", "数据修改日志", 1, false, F::Tools},
    {"aSamebbhTool", "同户集工具", 1, false, F::Tools},
    {"analyReport", "分析报告", 1, false, F::Tools},
    {"aSplitData", "数据分割", 1, false, F::Tools},
    {"aUploadByUser", "分单位上报、", 1, false, F::Tools},
    {"aPublishWrp", "发布成Cadwick任务", 1, false, F::Tools},
    {"AExportNsrXX", "导出纳税人信息", 1, false, F::Tools},
    {"AImportNsrData", "导入纳税人税收信息", 1, false, F::Tools},
    {"AZGdmtoBBH", "征管税务机关代码与报表户对应设置", 1, false, F::Tools},
    {"AEditZGzbs", "编辑征管接口指标对应关系", 1, false, F::Tools},
    {"aSaveAsWsk", "另存为Sombrin任务", 1, false, F::Tools},
    {"AContinuUploadData", "续传数据", 1, false, F::Tools},
    {"aImportUsersFromExcel", "企业名录导入", 1, false, F::Tools},
    {"aDispatchUsers", "企业名录分发", 1, false, F::Tools},
    {"aImportXCBbhsData", "导入协查企业名单及数据", 1, false, F::Tools},
    {"adataGroupExport", "导出数据集", 1, false, F::Tools},
    {"adataGroupInport", "导入数据集", 1, false, F::Tools},
    {"aCheckUserVariance", "变更清单", 1, false, F::None},
    {"aNewAnalysisRpf", "新建分析表", 1, false, F::None},
    {"aRefreshAnalysisRpf", "刷新分析表", 1, false, F::None},
    {"aSaveAnalysisRpfAsExcel", "输出分析表为Excel", 1, false, F::None},
    {"aImport", "提取外部数据库", 1, false, F::None},
    {"aViewHeadcell", "表头表尾", 1, false, F::None},
    {"aPlanar", "变长表", 1, true, F::None},
    {"aSingleList", "清单列表", 1, true, F::None},
    {"aEditAnalisis", "编辑分析表", 1, true, F::None},
    {"aPopupChat", "统计图", 1, true, F::None},
    {"aRelate", "任务对应关系定义", 1, false, F::None},
    {"ainitRows", "变长表初始化数据行", 2, true, F::Sheet},
    {"aDelete", "删除", 4, false, F::UnitPane},
    {"aAudit", "审核当前表", 4, false, F::Sheet},
    {"aCalc", "计算当前报表", 4, false, F::Sheet},
    {"aAuditAll", "表内表间审核", 4, false, F::Sheet},
    {"aAuditRow", "审核当前行", 4, true, F::Sheet},
    {"aAuditRowWarning", "合理性审核当前行", 4, true, F::Sheet},
    {"aAuditExp", "审核当前表(包含合理)", 4, false, F::Sheet},
    {"aAuditAllExp", "审核所有(包含合理)", 4, false, F::Sheet},
    {"aAuditRowAllExp", "审核当前行(带合理性)", 4, true, F::Sheet},
    {"calcAndAudit", "计算&审核", 4, false, F::Sheet},
    {"AZbdataRangeSet", "指标取数范围设置", -2, false, F::Tools},
};

// Gives one key to one action. BuildCatalogue assigns these rows in order, so a second row for the
// same action would overwrite the first one's key; the table names no action twice.
struct CatalogueShortCut {
  // Must match a catalogue row letter for letter, capitals included, as with "undo" and "Redo";
  // anything else makes the building of the catalogue throw.
  const char *Name;
  // Compared as plain text when ownership is decided, so one key must be spelled one way:
  // "Ctrl+Shift+X" beside "Shift+Ctrl+X" would count as two keys, and both actions would own
  // theirs.
  const char *Keys;
};

// F12 is shared: the next unit comes first, the Excel export has no work.
constexpr CatalogueShortCut kCatalogueShortCuts[] = {
    {"aPriorUser", "F11"},
    {"aNextUser", "F12"},
    {"SaveAsExcel", "F12"},
    {"aQuery", "F3"},
    {"aBalance", "F4"},
    {"aProtect", "F5"},
    {"aPrintColor", "F6"},
    {"aCalcAll", "F9"},
    {"aAuditAll", "F10"},
    {"aCopy", "Ctrl+C"},
    {"aCut", "Ctrl+X"},
    {"aPaste", "Ctrl+V"},
    {"aSelectall", "Ctrl+A"},
    {"aLocateUser", "Ctrl+F"},
    {"aReplace", "Ctrl+H"},
    {"AChangedirMain", "Ctrl+M"},
    {"aAddBBQ", "Ctrl+N"},
    {"undo", "Ctrl+Z"},
    {"Redo", "Ctrl+Y"},
    {"aDeleteRow", "Ctrl+Del"},
    {"aBatchBalance", "Ctrl+F4"},
    {"aSaveAnalysisRpfAsExcel", "Ctrl+Alt+S"},
    {"GetExps", "Shift+Ctrl+X"},
    {"aSplitData", "Shift+Ctrl+U"},
    {"aPublishWrp", "Shift+Ctrl+O"},
    {"aSaveMenus", "Shift+Ctrl+F9"},
};

// Exact row names again: "aViewrowheader" has a small r where "aViewColHeader" has a capital C. An
// action that is not listed keeps the value a new TActionDef starts with.
constexpr const char *kCheckedAtStart[] = {"aViewrowheader", "aViewColHeader", "aViewStatusbar",
                                           "aViewHeadcell"};

// Works in three passes whose order matters: first all rows become definitions, then the shortcuts
// and after them the start states are put on by name. The later passes use references into the
// vector, which stay valid because nothing is appended once the first pass is over. An unknown
// name in either small table throws, so a partly filled list is never returned.
std::vector<TActionDef> BuildCatalogue() {
  std::vector<TActionDef> actions;
  // The final size is known, so the vector allocates once instead of moving its elements as it
  // grows.
  actions.reserve(std::size(kCatalogueRows));
  for (const CatalogueRow &row : kCatalogueRows) {
    TActionDef &action = actions.emplace_back();
    action.Name = row.Name;
    // The choice is made here once, so that no null pointer reaches Caption; aReopen, for one,
    // gets the caption "aReopen".
    action.Caption = row.Caption ? row.Caption : row.Name;
    action.Tag = row.Tag;
    action.Popup = row.Popup;
    // ShortCut, OwnsShortCut and CheckedAtStart stay as a new TActionDef has them; the passes
    // below set them for the actions they name.
    action.Family = row.Family;
  }
  // Hands out the element itself and not a copy, so that the passes below write into the list. The
  // return type has to be spelled out for that: a deduced one would drop the reference.
  auto find = [&actions](std::string_view name) -> TActionDef & {
    for (TActionDef &action : actions)
      if (action.Name == name)
        return action;
    // Reached when a table entry names no row, for instance after an action was renamed in one
    // table only. The exception leaves through ActionCatalogue, so such a slip shows at the first
    // use of the catalogue and not as a key that quietly does nothing.
    throw std::logic_error("unknown action");
  };
  // Views are enough here because the key texts are string literals, which outlive the set.
  std::set<std::string_view> keysTaken;
  // Goes in the order of the shortcut table, not of the catalogue. For F12 that decides the owner:
  // SaveAsExcel, with tag 0, is an earlier catalogue row than aNextUser, with tag 1, and would get
  // the key if the rows were walked instead.
  for (const CatalogueShortCut &key : kCatalogueShortCuts) {
    TActionDef &action = find(key.Name);
    // The key text is recorded even for an action that does not own it, so SaveAsExcel still
    // carries "F12".
    action.ShortCut = key.Keys;
    // The second part of insert's result is true only when the key was not in the set yet, so the
    // first action to name a key owns it. aNextUser puts "F12" in and gets true; SaveAsExcel finds
    // it there and gets false.
    action.OwnsShortCut = keysTaken.insert(key.Keys).second;
  }
  for (const char *name : kCheckedAtStart)
    find(name).CheckedAtStart = true;
  return actions;
}

} // namespace

// Callers share one list by const reference, and nothing here changes it once it is built, so a
// reference to an element or its index holds until the program's statics are destroyed.
const std::vector<TActionDef> &ActionCatalogue() {
  // Built on the first call, and by one thread even when several arrive together, as the language
  // guarantees for a local static. If BuildCatalogue throws, the static stays unmade and the next
  // call tries again.
  static const std::vector<TActionDef> actions = BuildCatalogue();
  return actions;
}

// The action's position in ActionCatalogue(), counted from 0, or -1 when no row has the name; test
// for -1 before subscripting. Letter case does not matter: "aOpenTask" and "AOPENTASK" both give
// 0, the first row. A row inserted in the table shifts those behind it, so anything stored beyond
// the running program should keep the name and not the number.
int ActionIndexOf(std::string_view name) {
  // Made once, on the first lookup, by a lambda called on the spot. The keys are strings of their
  // own, since the upper-cased text is a new value that no table row holds.
  static const std::map<std::string, int> index = [] {
    std::map<std::string, int> byName;
    // Asking through ActionCatalogue makes the list first if need be, so it does not matter which
    // of the two functions is called first.
    const std::vector<TActionDef> &actions = ActionCatalogue();
    // Walks upwards, and emplace leaves an existing key alone, so of two names that differed only
    // in letter case the earlier row would keep the entry.
    for (std::size_t i = 0; i < actions.size(); ++i)
      byName.emplace(gbk::UpperCase(actions[i].Name), static_cast<int>(i));
    return byName;
  }();
  // The argument has to be folded the same way as the keys; searched as given, "aOpenTask" would
  // miss the stored "AOPENTASK".
  const auto found = index.find(gbk::UpperCase(name));
  // Zero is a valid position, so a miss needs a value of its own.
  return found == index.end() ? -1 : found->second;
}

} // namespace runtime
