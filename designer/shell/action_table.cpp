/*
 * Holds the frame's commands as one constant table and gives access to it as a whole or by name. A
 * command's name is the key that ties things together: the lookup, the display-mode list and the
 * code that installs a handler all refer to a row by that exact string. Captions cannot serve as
 * keys, since SltAll and SelectAll share one. The rows are static and constant, so pointers handed
 * out stay valid for the whole run and nothing needs to be set up first.
 */
#include "designer/shell/action_table.h"

namespace designer::shell {

namespace {

// Short names for the menu paths, to keep the rows narrow. The text before the slash must equal an
// entry of MainMenus in the header, including the mnemonic after the ampersand; the text after it
// names a submenu.
constexpr const char *F = "文件(&F)";
constexpr const char *E = "编辑(&E)";
constexpr const char *EN = "编辑(&E)/自动命名";
constexpr const char *I = "表格(&I)";
// MarkedSubmenus in the header spells this path and the next one out again, so a changed text must
// be changed there too.
constexpr const char *IR = "表格(&I)/增删行列";
constexpr const char *IM = "表格(&I)/合并拆分";
constexpr const char *IH = "表格(&I)/行高列宽";
constexpr const char *O = "格式(&O)";
constexpr const char *D = "定义(&D)";
constexpr const char *DA = "定义(&D)/分析区";
constexpr const char *P = "任务(&P)";
constexpr const char *PD = "任务(&P)/数值指标默认值";
constexpr const char *V = "视图(&V)";
constexpr const char *H = "帮助(&H)";
// The last column of a row: the part that carries out the command. Rows with nullptr there, such
// as ExitRP and help, belong to the frame itself.
constexpr const char *T = TaskCommandsPart;
constexpr const char *S = SheetCommandsPart;
constexpr const char *X = DefinitionCommandsPart;
constexpr const char *W = TaskWindowPart;

// The columns follow TActionRow: name, caption, group, mark, keys, menu, part, checkable, checked.
// CopyAsNewRpf, for example, is in group 0 with mark 0, has the key Ctrl+N and stands in the file
// menu. The two flags default to false when left out: showtype is checkable but starts unchecked,
// while ShowNormal starts checked. Row order is menu order, so a new row goes where its item
// should appear, beside the others of its submenu. Keys must differ from row to row, because Qt
// treats a shortcut shared by two active actions as ambiguous.
constexpr TActionRow kRows[] = {
    // 文件
    {"NewRPPro", "新建报表任务(&W)", 0, 49, "", F, T},
    {"OpenRPPro", "打开报表任务(&K)", 0, 49, "", F, T},
    {"ReadBookAsPro", "读入整个Book成报表任务", 0, 49, "", F, T},
    {"NewData", "新建报表(&Y)", 1, 0, "", F, T},
    {"NewSingleSheet", "新建单表(&N)", 0, 0, "", F, T},
    {"AddRpToPro", "加入报表到任务(&J)", 17, 49, "", F, T},
    {"RemRpFromPro", "从任务中移走报表(&M)", 17, 49, "", F, T},
    {"CopyAsNewRpf", "复制报表", 0, 0, "Ctrl+N", F, T},
    {"SetAsXXb", "将当前报表设为信息表(&I)", 17, 50, "", F, T},
    {"SaveRP", "保存当前表样(&S)", 1, 0, "", F, T},
    {"SaveRPAs", "另存表样为(&A)", 1, 0, "", F, T},
    {"SaveAllRP", "全部保存(&Z)", 1, 0, "", F, T},
    {"SaveAsPro", "任务另存为", 1, 0, "", F, T},
    {"SaveAsHtml", "另存表样为HTML", 1, 0, "", F, T},
    {"SaveAsASheet", "保存当前表样为Excel的Sheet", 1, 0, "", F, T},
    {"SaveExcelAs", "保存任务为Excel的Book", 17, 0, "", F, T},
    {"AReadExcel", "读取Excel表样", 17, 0, "", F, T},
    {"ReadBookSheet", "读入Book中的一个Sheet", 0, 0, "", F, T},
    {"SetPage", "页面设置(&U)", 1, 0, "", F, T},
    {"PrintView", "打印预览(&V)", 1, 0, "", F, T},
    {"PrintRP", "打印(&P)", 1, 0, "", F, T},
    {"saverpfastemplate", "存为系统模板报表", 1, 0, "", F, T},
    {"ManageSysReport", "整理收藏夹", 0, 0, "", F, T},
    {"managezbmodel", "整理指标模板", 0, 0, "", F, T},
    {"SetWorkDir", "设置工作目录", -1, 0, "", F, T},
    {"autosaveoption", "自动保存设置", 0, 0, "", F, nullptr},
    {"aRun", "运行任务", 17, 0, "", F, T},
    {"ExitRP", "退出系统(&X)", 0, 0, "", F, nullptr},
    // 编辑
    {"undo", "撤销", 17, 0, "Ctrl+Z", E, S},
    {"Redo", "重做", 17, 0, "Ctrl+Y", E, S},
    {"RPCut", "剪切(&X)", 2, 50, "", E, S},
    {"RPCopy", "复制(&C)", 2, 0, "", E, S},
    {"RPPaste", "粘贴(&P)", 16, 50, "", E, S},
    {"PasteMode", "粘贴模板(&S)", 1, 0, "", E, S},
    {"PastText", "粘贴文字", 0, 0, "Ctrl+Alt+P", E, S},
    {"SltAll", "全选", 1, 0, "", E, S},
    {"SelectAll", "全选", 1, 0, "Ctrl+A", "", S},
    {"ClearCells", "清除(&B)", 14, 50, "", E, S},
    {"clearCellFieldName", "清除字段名", 1, 0, "", E, S},
    {"clearallReportFieldName", "清空所有表的字段名", 1, 0, "", E, S},
    {"RpFill", "序列填充", 2, 0, "", E, S},
    {"FillCell", "序列填充", 0, 0, "", "", S},
    {"delfilltxt", "自定义填充序列", 0, 0, "", E, S},
    {"findandreplace", "查找和替换", 1, 0, "", E, S},
    {"AutoNameRpf", "自动命名当前报表", 1, 0, "", EN, X},
    {"AutoNameCells", "自动命名表元块", 1, 0, "", EN, X},
    {"autonamepro", "自动命名全部基础报表", 1, 0, "", EN, X},
    {"clearnames", "清除块内表元命名", 1, 0, "", EN, X},
    {"clearAllNames", "清除全套报表命名", 1, 0, "", EN, X},
    {"SetStringFilter", "指标名称筛选规则", 1, 0, "", EN, X},
    {"autonamedbfield", "根据详细名称命名字段名", 1, 0, "", EN, X},
    // 表格
    {"AddRowAT", "增加行(&Z)", 5, 50, "", IR, S},
    {"AddColAt", "增加列(&A)", 5, 50, "", IR, S},
    {"DeleteRowAT", "删除行(&D)", 5, 50, "", IR, S},
    {"DeleteColAT", "删除列(&R)", 5, 50, "", IR, S},
    {"SumRow", "增/删合计行", 5, 50, "", IR, S},
    {"AllCombi", "完全合并(&M)", 4, 50, "", IM, S},
    {"RowCombi", "行合并(&R)", 4, 50, "", IM, S},
    {"ColCombi", "列合并(&C)", 4, 50, "", IM, S},
    {"SplitBk", "拆分(&S)", 4, 50, "", IM, S},
    {"SetRowH", "设置行高(&H)", 5, 0, "", IH, S},
    {"SetColW", "设置列宽(&W)", 5, 0, "", IH, S},
    {"SetLeftSc", "设置左边空(&L)", 1, 0, "", IH, S},
    {"SetTopSc", "设置上边空(&T)", 1, 0, "", IH, S},
    {"AddLine", "表头表尾-横/竖线(&L)", 3, 0, "", I, S, true},
    {"AddText", "表头表尾-文本(&T)", 3, 0, "", I, S, true},
    {"AddPicAT", "表头表尾-图形(&G)", 3, 0, "", I, S, true},
    {"AddDataHD", "表头表尾-数据项(&F)", 3, 50, "", I, S, true},
    {"AddVlDH", "表头表尾-虚拟数据项(&D)", 0, 50, "", I, S},
    {"DrawCellTool", "表格线(&B)", 1, 0, "", I, S},
    {"SetObjPro", "表元、对象属性(&P)...", 13, 0, "Ctrl+Q", I, S},
    {"SetFixcell", "设置为固定表元", 14, 50, "", I, S},
    {"setflaotprop", "浮动设置", 1, 0, "", I, S},
    {"setrpzbtodefault", "报表数值指标设为默认值", 1, 50, "", I, X},
    // 格式
    {"SetRPAlign", "对象排列(&A)", 1, 0, "", O, S},
    {"SetRPFont", " 字体(&F)", 6, 0, "Ctrl+F", O, S},
    {"SetRPBias", "设置斜线(&O)", 12, 50, "", O, S},
    {"SetRPBKColor", "报表背景颜色(&B)", 1, 0, "", O, S},
    {"CellColor", "报表配色方案", 1, 0, "", O, S},
    // 定义
    {"DefineExp", "定义公式(D)", 15, 0, "", D, X},
    {"DefDefaultValue", "缺省值", 0, 0, "", D, X},
    {"DefCaclcondition", "计算条件", 0, 0, "", D, X},
    {"AutoSetDefault", "缺省值取上期数", 1, 0, "", D, X},
    {"ReportCk", "报表审核定义(&C)", 1, 0, "", D, X},
    {"CheckRpExps", "检查报表内的所有公式", 1, 0, "", D, X},
    {"viewformula", "浏览公式", 1, 0, "", D, X},
    {"EditSheetExps", "公式编辑器", 1, 0, "", D, X},
    {"DefFxxAT", "新增/编辑", 11, 0, "", DA, X},
    {"DelFxxAT", "删除", 1, 0, "", DA, X},
    {"LocateFxq", "重定位分析区", 1, 0, "", DA, X},
    {"copyfxq", "复制分析区", 1, 0, "", DA, X},
    {"pastefxq", "粘贴分析区", 1, 0, "", DA, X},
    {"DefFtRP", "定义分析区", 18, 0, "", "", X},
    {"jszb", "计算指标", 17, 0, "", D, X},
    {"gettaskzb", "跨任务取数", 1, 0, "", D, X},
    {"PickSheetZb", "拾取指标", 1, 0, "", "", X},
    {"SetGroupCell", "分组表元设置", 1, 0, "", "", X},
    // 任务
    {"SetProPro", "任务属性(&T)...", 17, 0, "Ctrl+E", P, X},
    {"SetRPPro", "报表属性(&P)", 1, 0, "", P, X},
    {"SetRpOrder", "调整报表顺序", 1, 0, "", P, X},
    {"DefUseridStruct", "用户代码结构", 1, 0, "", P, X},
    {"defrelpro", "定义关联任务", 1, 0, "", P, X},
    {"afiltermanage", "过滤条件管理器", 17, 0, "", P, X},
    {"aImportNote", "导入填报说明", 0, 0, "", P, X},
    {"CustomProps", "自定义属性", -1, 0, "", P, X},
    {"restoreRpf", "恢复成浮动表", 0, 0, "", P, W},
    {"setpronumzbtodefault", "任务数值指标设为默认值", 1, 0, "", PD, X},
    {"setanalytodefault", "将全部分析表数值型指标设为默认值", 1, 0, "", PD, X},
    {"setdatareporttodeault", "将全部基础报表数值型指标设为默认值", 1, 0, "", PD, X},
    {"wanyuan2yuan", "万元表转成角分表", 1, 0, "", P, X},
    {"aPrintColor", "打印颜色", 1, 0, "F6", P, X, true},
    {"ShowUnique", "列出数据表元编号", 1, 0, "Shift+Ctrl+Z", "", X},
    {"showExp", "列出表元公式", 1, 0, "Shift+Ctrl+X", "", X},
    // 视图
    {"ShowNormal", "正常", 1, 0, "", V, X, true, true},
    {"showtype", "数据类型", 1, 0, "", V, X, true},
    {"showname", "表元详细名称", 1, 0, "", V, X, true},
    {"ShowAull", "非空表元", 1, 0, "", V, X, true},
    {"ShowCal", "自动汇总表元", 1, 0, "", V, X, true},
    {"ShowAdj", "计量单位调整表元", 1, 0, "", V, X, true},
    {"showuniqueid", "数据表元编号", 1, 0, "", V, X, true},
    {"showfieldname", "表元字段名称", 1, 0, "", V, X, true},
    {"showexpname", "表元公式", 1, 0, "", V, X, true},
    {"showdefaultvalue", "表元缺省值", 1, 0, "", V, X, true},
    {"shownote", "填报说明", 1, 0, "", V, X, true},
    {"showExpCondition", "计算条件", 1, 0, "", V, X, true},
    {"showFxqCondition", "分析区条件", 1, 0, "", V, X, true},
    {"showFxqZBExp", "分析区指标公式", 1, 0, "", V, X, true},
    {"ColTitleAT", "列标题(&H)", 1, 0, "", V, W, true, true},
    {"RowTitleAT", "行标题(&L)", 1, 0, "", V, W, true, true},
    {"StateBar", "状态行(&S)", 1, 0, "", V, W, true},
    {"ShowPro", "任务窗口(&V)", 17, 0, "", V, W, true, true},
    // 帮助
    {"help", "帮助", 0, 0, "F1", H, nullptr},
    {"funclist", "函数清单", 0, 0, "", H, nullptr},
    {"About", "关于系统", -1, 0, "", H, nullptr},
};

} // namespace

// Mode n stands at index n - 1: mode 1 is ShowNormal and mode 9, at index 8, is showexpname. The
// order matches that of the same rows in the view menu, and each name must be spelled exactly as
// in its row, upper and lower case included. Inserting an entry in the middle would renumber the
// modes after it. The extern declaration in the header gives this constant external linkage, which
// a const at namespace scope would otherwise lack.
const std::array<const char *, 14> DisplayModeActions = {
    "ShowNormal", "showtype",         "showname",         "ShowAull",    "ShowCal",
    "ShowAdj",    "showuniqueid",     "showfieldname",    "showexpname", "showdefaultvalue",
    "shownote",   "showExpCondition", "showFxqCondition", "showFxqZBExp"};

// Returns the first row and sets count to the number of rows, so callers walk from 0 to count - 1.
// The length comes from the array itself and follows when rows are added or removed.
const TActionRow *ActionRows(std::size_t &count) {
  count = std::size(kRows);
  return kRows;
}

// A linear search that compares whole names and respects case: "Redo" finds its row, "redo" gives
// nullptr. The first match wins, so a second row with the same name could not be reached from
// here. Callers must be ready for nullptr when a name is not in the table.
const TActionRow *FindActionRow(std::string_view name) {
  for (const TActionRow &row : kRows)
    if (name == row.name)
      return &row;
  return nullptr;
}

} // namespace designer::shell
