/*
 * Translates between cell members and the text rows of the property sheets. CellPropertyRows and
 * MultiCellPropertyRows build the rows, reading most values through ValueOf; PlanCellProperties
 * later converts the edited texts into typed settings, and ApplyCellProperties writes such a plan
 * into a cell. The field tables serve both directions, so a row's name must be spelled the same in
 * the row builders, the tables and the save code. Planning comes before applying, so that a
 * refused value is found before any cell is changed.
 */
#include "sheet/properties/prop_cell_rows.h"

#include <algorithm>

#include "controls/grids/pick_list_rules.h"
#include "controls/grids/property_rows.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "taskmodel/codes/code_dictionary.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_cell_arrays.h"
#include "taskmodel/reports/report_links.h"
#include "taskmodel/task/task.h"

namespace sheet {

using taskmodel::TDataCell;
using taskmodel::TDataCellExtras;
using taskmodel::TLayout;
using taskmodel::TMainCell;

namespace propcell {

// YesNo writes this text and ApplyCellPropertyLocks compares switch rows with it, so both must go
// on using the same constant.
constexpr const char *kYes = "是";
// The order of the items is part of the stored data: the cell holds a position, not the text.
// Moving an item in this list, or in the other lists read through ItemAt, would change what
// existing cells show.
constexpr const char *kDataKindList = "整型,浮点型,逻辑型,字符串,日期型,备注型,图形,OLE文档";
constexpr const char *kSwOptionList = "不参加,参加,自动设置";
// Each pair is quoted because the comma inside it belongs to the item, while the commas between
// the pairs separate items.
constexpr const char *kLogicList = "\"是,否\",\"真,假\",\"正确,错误\",\"√,×\",\"yes,no\"";
constexpr const char *kDateList =
    "YYYY年MM月DD日,YYYY年MM月,MM月DD日,YYYY-MM-DD,YYYY.MM.DD,MM-DD-YYYY,MM/DD/YYYY";
// Unlike the lists stored by position, the chosen text itself is converted to the number that is
// saved.
constexpr const char *kCodeStrNoList = "0,1,2";
constexpr const char *kCodeDisplayList = "代码,文字,代码文字,文字代码,代码(文字),文字(代码)";
constexpr const char *kOleList = "保持文档原样,中线对齐,按文档比例缩放,按表元大小缩放";
constexpr const char *kHorzList = "左对齐,右对齐,居中";
constexpr const char *kVertList = "上对齐,下对齐,居中";
constexpr const char *kIshorzList = "横排,竖排";
constexpr const char *kWrapList = "缩放字体,自动换行";
constexpr const char *kPrintColorList =
    "00FFFF80,0099FF80,00E4FFBF,8000000f,0,80,8000,8080,800000,800080,808000,808080,C0C0C0,FF,"
    "FF00,FFFF,FF0000,FF00FF,FF00FF,FFFF00,C0C0C0,808080,FFFFFF,1FFFFFFF,20000000,...";

// Data-cell properties that are one member each: what the rows show and
// what saving writes back, in one place.
// A text is a member of the cell or of its extras.
struct TTextField {
  // Exactly one of Member and Extra is set in each table entry; TextOf and SetTextOf choose by
  // whether Member is null.
  const char *Name;
  std::string TDataCell::*Member;
  std::string TDataCellExtras::*Extra;
};
constexpr TTextField kTextFields[] = {{"DetailName", &TDataCell::DetailName, nullptr},
                                      {"dataRange", nullptr, &TDataCellExtras::dataRange},
                                      {"Prefix", nullptr, &TDataCellExtras::Prefix},
                                      {"Suffix", nullptr, &TDataCellExtras::Suffix}};

const std::string &TextOf(const TDataCell &data, const TTextField &field) {
  return field.Member ? data.*field.Member : data.Extras().*field.Extra;
}

// The counterpart of TextOf. An extra is written through SetExtraText, since Extras() is used here
// only for reading.
void SetTextOf(TDataCell &data, const TTextField &field, const std::string &text) {
  if (field.Member)
    data.*field.Member = text;
  else
    data.SetExtraText(field.Extra, text);
}

// Ties a row name to a bool of the data cell. ValueOf, SaveKindOf and ApplyDataSetting all use the
// table, so one entry makes a property both readable and storable, though a row must still be
// added for it. Names and members can differ: "NeedAdjust" stands for IsUnitAdjust and
// "IsMultiSel" for EnumInput.
struct TFlagField {
  const char *Name;
  bool TDataCell::*Member;
};
constexpr TFlagField kFlagFields[] = {{"Separate", &TDataCell::Havesprt},
                                      {"AllowNull", &TDataCell::AllowNull},
                                      {"AutoSum", &TDataCell::AutoSum},
                                      {"autoGetPre", &TDataCell::autoGetPre},
                                      {"NeedAdjust", &TDataCell::IsUnitAdjust},
                                      {"IsMultiSel", &TDataCell::EnumInput},
                                      {"IsMultiSel.Allowkey", &TDataCell::AllowKey},
                                      {"iscodeinput", &TDataCell::CodeBound},
                                      {"iscodeinput.LeafNodeOnly", &TDataCell::OnlyAcceptLeaf},
                                      {"iscodeinput.LastSelected", &TDataCell::LastSelected},
                                      {"CanSetZB", &TDataCell::CanSetZB},
                                      {"IsOrderCell", &TDataCell::IsOrderCell}};

// Ties a row name to a byte that holds a position in List, counted from 0. A DateFormat of 3, for
// example, shows as "YYYY-MM-DD".
struct TIndexField {
  const char *Name;
  std::uint8_t TDataCell::*Member;
  const char *List;
};
constexpr TIndexField kIndexFields[] = {
    {"LogicDisplayFmt", &TDataCell::LogicFormat, kLogicList},
    {"DateDisplayFmt", &TDataCell::DateFormat, kDateList},
    {"iscodeinput.CodeDisplayfmt", &TDataCell::CodeDisplayFormat, kCodeDisplayList},
    {"NeedAdjust.SWOption", &TDataCell::swoption, kSwOptionList},
    {"OLEdispFormat", &TDataCell::OLEFormat, kOleList}};

template <typename Field, std::size_t N>
const Field *FindField(const Field (&fields)[N], std::string_view name) {
  // The match is exact, including case, while the sheet compares names without case. Names must
  // therefore arrive in the spelling of the rows, not in the upper-case form given to the grid.
  for (const Field &field : fields)
    if (name == field.Name)
      return &field;
  return nullptr;
}

std::string YesNo(bool flag) {
  return flag ? kYes : "否";
}

// Turns a stored position into its text: 2 in kHorzList gives "居中". A position outside the list
// gives an empty text, so an unexpected stored byte shows as a blank row.
std::string ItemAt(const char *list, int index) {
  const std::vector<std::string> items = controls::SplitOptionList(list);
  return index >= 0 && index < static_cast<int>(items.size())
             ? items[static_cast<std::size_t>(index)]
             : std::string();
}

// The place of the value among the list's items as the grid reads it; -1.
int IndexIn(std::string_view list, std::string_view value) {
  // The reverse of ItemAt. A text that matches no item gives -1, and PlanCellProperties then drops
  // the row instead of storing a position.
  const std::vector<std::string> items = controls::SplitOptionList(list);
  const auto it = std::find(items.begin(), items.end(), value);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

std::vector<std::string> LinesOf(const rtl::TStringList &lines) {
  std::vector<std::string> copy;
  for (int i = 0; i < lines.Count(); ++i)
    copy.push_back(lines[i]);
  return copy;
}

bool IsHeadTail(const TMainCell &cell) {
  return cell.HeadCell() && cell.HeadCell()->IsHeadCell();
}

// Each item is the report's name, a space and its alias, and the items are joined by commas. A
// cell without an owner report or task gets an empty list.
std::string LinkedReportList(const TMainCell &cell) {
  std::string list;
  const taskmodel::TReport *report = cell.OwnerReport();
  if (!report || !report->Task)
    return list;
  // The task lists its data reports before the others.
  for (const taskmodel::TReport *other : report->Task->TaskReports())
    if (other->Kind == taskmodel::rkPlanar)
      list += (list.empty() ? "" : ",") + other->Name + " " + other->Alias;
  return list;
}

// Offers only groups whose codes fit into the field: with a width of 6, a group of total length 6
// is listed and one of 8 is not. Without a task the list is empty.
std::string CodeGroupList(taskmodel::TTask *task, int width) {
  std::string list;
  if (!task)
    return list;
  taskmodel::TCodeDictionary &codes = task->CodeDictionary();
  for (int i = 0; i < codes.GroupCount(); ++i) {
    const taskmodel::TCode *group = nullptr;
    try {
      group = codes.GroupAt(i);
    } catch (const rtl::Exception &) {
      // The list only offers groups that can be read; a damaged one is
      // reported where it is used.
      continue;
    }
    if (group && group->TotalLength() <= width)
      list += (list.empty() ? "" : ",") + codes.NameAt(i);
  }
  return list;
}

// The value text of a property of a cell, as a row shows it.
std::string ValueOf(TMainCell &cell, std::string_view name) {
  // Layout, colour and font are answered for every cell, labels included. The names after them
  // need a data cell, so a label gives an empty text, as does a name not handled here.
  const TLayout layout(cell.Flags);
  if (name == "HorzAlign")
    return ItemAt(kHorzList, layout.HAlign);
  if (name == "VertAlign")
    return ItemAt(kVertList, layout.VAlign);
  // The list starts with "横排", so horizontal text is position 0. ApplyCellProperties reverses this
  // by testing for 0, whereas the wrap row below uses 1 for its true state.
  if (name == "Ishorz")
    return ItemAt(kIshorzList, layout.HorizontalText ? 0 : 1);
  if (name == "ReturnorFillfont")
    return ItemAt(kWrapList, layout.IsWordWrap() ? 1 : 0);
  if (name == "PrintColor")
    return rtl::IntToHex(cell.PrintColor, 6);
  if (name == "Font")
    return CellFontText(cell.Font);
  TDataCell *data = cell.IsLabel() ? nullptr : cell.DataCell();
  if (!data)
    return std::string();
  if (const TTextField *field = FindField(kTextFields, name))
    return TextOf(*data, *field);
  if (const TFlagField *field = FindField(kFlagFields, name))
    return YesNo(data->*field->Member);
  if (const TIndexField *field = FindField(kIndexFields, name))
    return ItemAt(field->List, data->*field->Member);
  if (name == "FieldName")
    return data->TitleOrFieldName();
  if (name == "DefaultValue")
    return data->Extras().DefaultValueZz;
  if (name == "FDataKind")
    return ItemAt(kDataKindList, data->DataType);
  if (name == "Len")
    return rtl::IntToStr(data->Len);
  if (name == "Dec")
    return rtl::IntToStr(data->Dec);
  if (name == "CalcConditionzzexp")
    return data->Extras().CalcConditionzzexp;
  if (name == "Note")
    return JoinCellPropLines(LinesOf(data->Extras().Note));
  // This flag is shown but is absent from kFlagFields, so SaveKindOf does not know it and saving
  // never writes it. AddCharRows adds its row as read-only to match.
  if (name == "IsMultiSel.IsMultiExp")
    return YesNo(data->IsMultiExp);
  if (name == "IsMultiSel.ItemList")
    return JoinCellPropLines(LinesOf(data->Extras().Enums));
  if (name == "IsMultiSel.MultiExp")
    return data->Extras().MultiExpZz;
  if (name == "iscodeinput.CodeGroup")
    return data->CodeName;
  if (name == "iscodeinput.CodeStrNo")
    return rtl::IntToStr(data->CodeIndex);
  return std::string();
}

// Appends rows for one cell to a vector owned by the caller. It holds references to both, so
// neither may go away while the list is in use.
class TRowList {
public:
  TRowList(TMainCell &cell, std::vector<TCellPropRow> &rows) : cell_(cell), rows_(rows) {}

  // Reads the value through ValueOf under the same name that saving uses later. The row stores the
  // opposite of editable, as its last member is the read-only mark.
  void Add(const char *caption, const char *name, const char *type, bool editable,
           const std::string &list = std::string()) {
    rows_.push_back({caption, name, type, ValueOf(cell_, name), list, !editable});
  }
  void AddYesNo(const char *caption, const char *name, bool editable = true) {
    Add(caption, name, "enumlist", editable, YesNoList);
  }
  // For values that ValueOf does not supply, such as link settings, expressions and the display
  // condition.
  void AddWithValue(const char *caption, const char *name, const char *type, bool editable,
                    const std::string &value, const std::string &list = std::string()) {
    rows_.push_back({caption, name, type, value, list, !editable});
  }

private:
  TMainCell &cell_;
  std::vector<TCellPropRow> &rows_;
};

// Only the sheet for several cells can ask for the order-cell row, and it does so when the first
// cell belongs to a planar report.
void AddNumberRows(TRowList &rows, bool orderCell) {
  rows.AddYesNo("数值显示带千分位", "Separate");
  if (orderCell)
    rows.AddYesNo("设为序号表元", "IsOrderCell");
  rows.AddYesNo("是否参与舍位平衡", "NeedAdjust");
  rows.Add("误差分配", "NeedAdjust.SWOption", "enumlist", true, kSwOptionList);
  rows.AddYesNo("自动汇总项", "AutoSum");
}

// A name with a dot belongs to the switch named before it: ApplyCellPropertyLocks opens the
// editable ones only while that switch is "是". The two rows for item formulas are read-only from
// the start and are not touched by those locks.
void AddCharRows(TRowList &rows, const TDataCell &data, taskmodel::TTask *task) {
  rows.AddYesNo("枚举列表输入", "IsMultiSel");
  rows.AddYesNo("枚举允许键盘输入", "IsMultiSel.Allowkey");
  rows.AddYesNo("使用枚举项公式", "IsMultiSel.IsMultiExp", false);
  rows.Add("枚举列表", "IsMultiSel.ItemList", "custom", true);
  rows.Add("枚举项公式", "IsMultiSel.MultiExp", "String", false);
  rows.AddYesNo("使用代码", "iscodeinput");
  // The field length limits the groups on offer, so that a chosen code fits into the cell.
  rows.Add("代码组名", "iscodeinput.CodeGroup", "enumlist", true, CodeGroupList(task, data.Len));
  rows.Add("代码文字序号", "iscodeinput.CodeStrNo", "enumlist", true, kCodeStrNoList);
  rows.Add("代码显示格式", "iscodeinput.CodeDisplayfmt", "enumlist", true, kCodeDisplayList);
  rows.AddYesNo("仅选择叶子结点", "iscodeinput.LeafNodeOnly");
  rows.AddYesNo("总显示最后选择代码", "iscodeinput.LastSelected");
}

// From the display formats to the code rows: the same in both sheets.
void AddFormatRows(TRowList &rows, const TDataCell &data, taskmodel::TTask *task) {
  if (data.DataType == taskmodel::dtLogical)
    rows.Add("逻辑值显示格式", "LogicDisplayFmt", "enumlist", true, kLogicList);
  if (data.DataType == taskmodel::dtDate)
    rows.Add("日期显示格式", "DateDisplayFmt", "enumlist", true, kDateList);
  rows.Add("前缀", "Prefix", "string", true);
  rows.Add("后缀", "Suffix", "string", true);
  rows.Add("计算条件", "CalcConditionzzexp", "String", false);
  rows.Add("表元脚本", "Note", "custom", false);
  if (data.IsUnitInfoField())
    rows.AddYesNo("设为分析指标", "CanSetZB");
  if (data.DataType == taskmodel::dtChar)
    AddCharRows(rows, data, task);
}

// Dereferences the data cell without a test, so the caller must have ruled out a label first.
void AddSingleDataRows(TRowList &rows, TMainCell &cell, taskmodel::TTask *task) {
  TDataCell &data = *cell.DataCell();
  const taskmodel::TReport *report = cell.OwnerReport();
  const std::uint8_t type = data.DataType;
  rows.Add("字段名", "FieldName", "String", false);
  rows.Add("表元详细名称", "DetailName", "string", true);
  rows.Add("缺省值", "DefaultValue", "string", false);
  rows.Add("数据类型", "FDataKind", "enumlist", false, kDataKindList);
  rows.Add("数据长度", "Len", "integer", false);
  // The decimals of a numeric cell are shown for every report but can be edited here only in an
  // analysis report.
  if (type == taskmodel::dtNumeric)
    rows.Add("小数位数", "Dec", "integer", report && report->IsAnalysisReport());
  if (data.IsNumeric())
    rows.Add("取数范围", "dataRange", "string", true);
  rows.AddYesNo("允许为空", "AllowNull");
  if (report && report->IsUnitReport())
    rows.AddYesNo("自动取前期", "autoGetPre");
  if (data.IsNumeric())
    AddNumberRows(rows, false);
  AddFormatRows(rows, data, task);
  if (type == taskmodel::dtDocument)
    rows.Add("显示方式", "OLEdispFormat", "enumlist", true, kOleList);
}

// Reads the link without creating one: a cell with no link shows an empty text, 0 rows and "否"
// twice. ApplyLinkSetting creates the link when settings are saved.
void AddLinkRows(TRowList &rows, TMainCell &cell) {
  const taskmodel::TlinkInfor *link = cell.Link.get();
  rows.AddWithValue("链接变长表", "LinkedPlanar", "enumlist", true,
                    link ? link->LinkText() : std::string(), LinkedReportList(cell));
  rows.AddWithValue("打印行数", "LinkedPlanar.PrintRowcount", "integer", true,
                    rtl::IntToStr(link ? link->PrintRowCount : 0));
  rows.AddWithValue("窗口内带合计行", "LinkedPlanar._NeedHj", "enumlist", true,
                    YesNo(link && link->IsPlanarLink()), YesNoList);
  rows.AddWithValue("按副关键字排序", "LinkedPlanar._SortByKeyCell", "enumlist", true,
                    YesNo(link && link->IsIndexedLink()), YesNoList);
}

// A floating cell gets only the alignment and direction rows; wrapping and print colour are left
// out.
void AddLayoutRows(TRowList &rows, bool floating) {
  rows.Add("水平对齐", "HorzAlign", "enumlist", true, kHorzList);
  rows.Add("垂直对齐", "VertAlign", "enumlist", true, kVertList);
  rows.Add("排版方式", "Ishorz", "enumlist", true, kIshorzList);
  if (floating)
    return;
  rows.Add("换行还是缩放", "ReturnorFillfont", "enumlist", true, kWrapList);
  rows.Add("打印颜色", "PrintColor", "colorenum", true, kPrintColorList);
}

// Names the multi-cell sheet compares between the cells.
constexpr const char *kDataDiffNames[] = {"DetailName",
                                          "DefaultValue",
                                          "FDataKind",
                                          "Len",
                                          "Dec",
                                          "Separate",
                                          "AllowNull",
                                          "AutoSum",
                                          "LogicDisplayFmt",
                                          "DateDisplayFmt",
                                          "Prefix",
                                          "Suffix",
                                          "NeedAdjust",
                                          "NeedAdjust.SWOption",
                                          "CalcConditionzzexp",
                                          "IsMultiSel",
                                          "IsMultiSel.Allowkey",
                                          "IsMultiSel.IsMultiExp",
                                          "IsMultiSel.MultiExp",
                                          "Note",
                                          "IsMultiSel.ItemList",
                                          "iscodeinput",
                                          "iscodeinput.CodeGroup",
                                          "iscodeinput.CodeStrNo",
                                          "iscodeinput.CodeDisplayfmt",
                                          "iscodeinput.LeafNodeOnly",
                                          "CanSetZB",
                                          "IsOrderCell"};
constexpr const char *kLayoutDiffNames[] = {"HorzAlign", "VertAlign", "Ishorz", "ReturnorFillfont",
                                            "PrintColor"};

// Most properties are compared by the text their row shows. The font is compared by its members,
// because CellFontText leaves out the style and two fonts differing only in bold would look equal.
// The notes and item lists are read from both data cells without a null test, so they may be asked
// for only when neither cell is a label.
bool SameProperty(TMainCell &a, TMainCell &b, std::string_view name) {
  if (name == "Font")
    return a.Font.Name == b.Font.Name && a.Font.Size == b.Font.Size && a.Font.Style == b.Font.Style;
  if (name == "Note" || name == "IsMultiSel.ItemList") {
    // Lines compared as lines: the row's text joins them.
    const TDataCell *da = a.DataCell();
    const TDataCell *db = b.DataCell();
    const bool note = name == "Note";
    // One line "a,b" and the two lines "a" and "b" give the same joined text but are different
    // lists.
    const TDataCellExtras &ea = da->Extras();
    const TDataCellExtras &eb = db->Extras();
    return LinesOf(note ? ea.Note : ea.Enums) == LinesOf(note ? eb.Note : eb.Enums);
  }
  return ValueOf(a, name) == ValueOf(b, name);
}

// Saving: the kind of conversion each row name asks.
enum class TSaveKind { Text, Flag, Index, Integer, Decimals, Color, Object };

// Searches the field tables first, then the names that need special handling. A name found in
// neither gives false, leaves kind unset and is not saved, so a new editable row needs an entry in
// one of them. Object marks values taken from TCellPropObjects instead of from the row's text.
bool SaveKindOf(std::string_view name, TSaveKind &kind) {
  static const std::pair<const char *, TSaveKind> others[] = {
      {"Dec", TSaveKind::Decimals},
      {"iscodeinput.CodeStrNo", TSaveKind::Integer},
      {"LinkedPlanar.PrintRowcount", TSaveKind::Integer},
      {"iscodeinput.CodeGroup", TSaveKind::Text},
      {"LinkedPlanar", TSaveKind::Text},
      {"LinkedPlanar._NeedHj", TSaveKind::Flag},
      {"LinkedPlanar._SortByKeyCell", TSaveKind::Flag},
      {"HorzAlign", TSaveKind::Index},
      {"VertAlign", TSaveKind::Index},
      {"Ishorz", TSaveKind::Index},
      {"ReturnorFillfont", TSaveKind::Index},
      {"PrintColor", TSaveKind::Color},
      {"Font", TSaveKind::Object},
      {"Borders", TSaveKind::Object},
      {"IsMultiSel.ItemList", TSaveKind::Object}};
  if (FindField(kTextFields, name))
    kind = TSaveKind::Text;
  else if (FindField(kFlagFields, name))
    kind = TSaveKind::Flag;
  else if (FindField(kIndexFields, name))
    kind = TSaveKind::Index;
  else {
    const auto *it = std::find_if(std::begin(others), std::end(others),
                                  [&](const auto &entry) { return name == entry.first; });
    if (it == std::end(others))
      return false;
    kind = it->second;
  }
  return true;
}

// Expects settings already converted by PlanCellProperties: flags and choices arrive as list
// positions, so a flag is set by 1 and cleared by 0. Names are tried in the tables first, then one
// by one; any other name changes nothing.
void ApplyDataSetting(TDataCell &data, const TCellPropSetting &setting,
                      const TCellPropObjects &objects) {
  const std::string &name = setting.Name;
  if (const TTextField *field = FindField(kTextFields, name))
    SetTextOf(data, *field, setting.Text);
  else if (const TFlagField *field = FindField(kFlagFields, name))
    data.*field->Member = setting.Number == 1;
  else if (const TIndexField *field = FindField(kIndexFields, name))
    data.*field->Member = static_cast<std::uint8_t>(setting.Number);
  else if (name == "Dec")
    data.Dec = static_cast<std::uint8_t>(setting.Number);
  else if (name == "iscodeinput.CodeStrNo")
    data.CodeIndex = static_cast<std::uint8_t>(setting.Number);
  else if (name == "iscodeinput.CodeGroup")
    data.CodeName = setting.Text;
  else if (name == "IsMultiSel.ItemList") {
    // An empty list still has to clear the items of a cell that has extras. A cell without extras
    // has nothing to clear and is passed over, so EditExtras is not called just to store an empty
    // list.
    if (!objects.ItemList.empty() || data.Exts) {
      rtl::TStringList &enums = data.EditExtras().Enums;
      enums.Clear();
      for (const std::string &line : objects.ItemList)
        enums.Add(line);
    }
  }
}

// A cell that cannot carry a link ignores the setting. Otherwise the first setting creates the
// link, which the cell owns, and later settings in the same plan change that same object.
void ApplyLinkSetting(TMainCell &cell, const TCellPropSetting &setting) {
  if (!cell.CanCarryLink())
    return;
  if (!cell.Link)
    cell.Link = std::make_unique<taskmodel::TlinkInfor>(&cell);
  taskmodel::TlinkInfor &link = *cell.Link;
  if (setting.Name == "LinkedPlanar")
    link.SetLinkText(setting.Text);
  else if (setting.Name == "LinkedPlanar.PrintRowcount")
    link.PrintRowCount = setting.Number;
  else if (setting.Name == "LinkedPlanar._NeedHj")
    link.NeedHj = setting.Number == 1;
  else if (setting.Name == "LinkedPlanar._SortByKeyCell")
    link.SortByKeyCell = setting.Number == 1;
}

} // namespace propcell

using namespace propcell;

std::string DecimalsRangeText() {
  return "小数位数只能在0和" + rtl::IntToStr(kMaxCellDecimals) + "之间!";
}

// The result is for display only. The item boundaries cannot be recovered from it when an item
// contains a comma, so saving takes the lines from TCellPropObjects.
std::string JoinCellPropLines(const std::vector<std::string> &lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i)
    text += (i ? "," : "") + lines[i];
  return text;
}

// The style is not part of the text, so a change from plain to bold leaves the row looking the
// same; the sheet has to mark the row as changed itself.
std::string CellFontText(const taskmodel::TCellFont &font) {
  return font.Name + "  " + rtl::IntToStr(font.Size);
}

// Copies the values that a row can show only in shortened form. The dialogs edit these copies, and
// the cell sees them only when ApplyCellProperties runs. A label has no data cell, so its note and
// item list stay empty.
TCellPropObjects CellPropertyObjects(TMainCell &cell) {
  TCellPropObjects objects;
  objects.Font = cell.Font;
  if (TDataCell *data = cell.IsLabel() ? nullptr : cell.DataCell()) {
    objects.Note = LinesOf(data->Extras().Note);
    objects.ItemList = LinesOf(data->Extras().Enums);
  }
  objects.Borders = BorderDefOf(cell);
  return objects;
}

// A data cell gets its data rows, a label that can carry a link gets the link rows, and any other
// label gets neither. Font, layout and expression rows follow for all of them; the expressions are
// read-only here.
std::vector<TCellPropRow> CellPropertyRows(TMainCell &cell, taskmodel::TTask *task) {
  std::vector<TCellPropRow> rows;
  TRowList list(cell, rows);
  const bool floating = IsHeadTail(cell);
  if (!cell.IsLabel())
    AddSingleDataRows(list, cell, task);
  else if (cell.CanCarryLink())
    AddLinkRows(list, cell);
  // The cast to THeadMainCell relies on IsHeadTail having found the cell to be a head cell, so it
  // must stay behind this test.
  if (floating)
    list.AddWithValue("显示条件", "DisplayCondition", "String", false,
                      static_cast<taskmodel::THeadMainCell &>(cell).DisplayCondition.zzexp);
  list.Add("字体", "Font", "custom", true);
  AddLayoutRows(list, floating);
  const taskmodel::TCellExpressions &exps = cell.Expressions();
  list.AddWithValue("背景色表达式", "bkColorExp", "custom", false, exps.BkColorExp);
  list.AddWithValue("字体颜色表达式", "fontColorExp", "custom", false, exps.FontColorExp);
  list.AddWithValue("不可见条件", "nonVisibleExp", "custom", false, exps.NonVisibleExp);
  list.AddWithValue("不可见显示文字", "nonVisibleTextExp", "custom", false, exps.NonVisibleTextExp);
  // Borders have no text form: the row stays empty and the sides are edited through the row's
  // button.
  if (!floating)
    list.AddWithValue("边框", "Borders", "custom", true, std::string());
  return rows;
}

// Builds the rows from the first cell, then blanks each compared value in which another cell
// differs. The first cell's type and report also decide which data rows appear. No cells give no
// rows.
std::vector<TCellPropRow> MultiCellPropertyRows(const std::vector<TMainCell *> &cells,
                                                taskmodel::TTask *task) {
  std::vector<TCellPropRow> rows;
  if (cells.empty())
    return rows;
  TMainCell &first = *cells.front();
  // A single label in the selection removes all data rows, which also makes it valid to read the
  // data cells of all the others.
  const bool anyLabel =
      std::any_of(cells.begin(), cells.end(), [](const TMainCell *c) { return c->IsLabel(); });
  TRowList list(first, rows);
  if (!anyLabel) {
    TDataCell &data = *first.DataCell();
    const taskmodel::TReport *report = first.OwnerReport();
    list.Add("表元详细名称", "DetailName", "string", true);
    list.Add("缺省值", "DefaultValue", "string", false);
    list.Add("数据类型", "FDataKind", "enumlist", false, kDataKindList);
    list.Add("数据长度", "Len", "integer", false);
    // This sheet omits the decimals row unless the condition holds, and then it is editable,
    // whereas the sheet for one cell shows it read-only outside analysis reports.
    if ((task && task->Options().DbVersion == 2) || (report && report->IsAnalysisReport()))
      list.Add("小数位数", "Dec", "integer", true);
    list.AddYesNo("允许为空", "AllowNull");
    if (data.IsNumeric())
      AddNumberRows(list, report && report->Kind == taskmodel::rkPlanar);
    AddFormatRows(list, data, task);
  }
  list.Add("水平对齐", "HorzAlign", "enumlist", true, kHorzList);
  list.Add("垂直对齐", "VertAlign", "enumlist", true, kVertList);
  list.Add("排版方式", "Ishorz", "enumlist", true, kIshorzList);
  list.Add("换行还是缩放", "ReturnorFillfont", "enumlist", true, kWrapList);
  list.Add("字体", "Font", "custom", true);
  list.Add("打印颜色", "PrintColor", "colorenum", true, kPrintColorList);

  // The data names join the comparison only when there are no labels, because SameProperty needs
  // data cells for some of them.
  std::vector<std::string> compared(std::begin(kLayoutDiffNames), std::end(kLayoutDiffNames));
  compared.push_back("Font");
  if (!anyLabel)
    compared.insert(compared.end(), std::begin(kDataDiffNames), std::end(kDataDiffNames));
  for (TCellPropRow &row : rows) {
    const bool checked = std::any_of(compared.begin(), compared.end(), [&](const std::string &n) {
      return gbk::SameText(n, row.Name);
    });
    if (!checked)
      continue;
    // The first difference settles the row. With alignments "左对齐", "左对齐" and "居中", the value is
    // cleared at i = 2. A single selected cell has nothing to be compared with and keeps all its
    // values.
    for (std::size_t i = 1; i < cells.size(); ++i)
      if (!SameProperty(first, *cells[i], row.Name)) {
        row.Value.clear();
        break;
      }
  }
  return rows;
}

// These are the three rows whose values ApplyCellPropertyLocks reads. A further switch has to be
// added in both places, or changing it would not renew the locks.
bool IsCellPropertySwitch(std::string_view name) {
  return gbk::SameText(name, "IsMultiSel") || gbk::SameText(name, "iscodeinput") ||
         gbk::SameText(name, "NeedAdjust");
}

// Works through two callbacks, so it needs no grid. Anything but "是" locks the dependent rows,
// including the blank shown when several cells differ. With "iscodeinput" at "否", for example, its
// five dependent rows become read-only. The lock callback also receives names the sheet may not
// contain, such as the code rows of a numeric cell.
void ApplyCellPropertyLocks(const std::function<std::string(std::string_view)> &valueOf,
                            const std::function<void(std::string_view, bool)> &setReadOnly) {
  const bool multi = valueOf("IsMultiSel") == kYes;
  setReadOnly("IsMultiSel.ItemList", !multi);
  setReadOnly("IsMultiSel.Allowkey", !multi);
  const bool code = valueOf("iscodeinput") == kYes;
  for (const char *name :
       {"iscodeinput.CodeGroup", "iscodeinput.CodeStrNo", "iscodeinput.CodeDisplayfmt",
        "iscodeinput.LeafNodeOnly", "iscodeinput.LastSelected"})
    setReadOnly(name, !code);
  setReadOnly("NeedAdjust.SWOption", valueOf("NeedAdjust") != kYes);
}

// Returns whether the text was acceptable and replaces a bad one with the nearest limit: "-1"
// becomes "0", and a number that is too large becomes kMaxCellDecimals. Text that is no number
// also becomes "0". False is returned even though the value now holds a usable text.
bool CheckDecimalsText(std::string &value) {
  int decimals = 0;
  if (!rtl::TryStrToInt(value, decimals) || decimals < 0) {
    value = "0";
    return false;
  }
  if (decimals > kMaxCellDecimals) {
    value = rtl::IntToStr(kMaxCellDecimals);
    return false;
  }
  return true;
}

// Converts the texts without touching a cell and keeps the order of the rows. Rows with an unknown
// name, or with a choice that is not in their list, are left out, and the cell keeps its value for
// them.
TCellPropPlan PlanCellProperties(const std::vector<TCellPropInput> &rows,
                                 const TCellPropObjects &objects) {
  TCellPropPlan plan;
  plan.Objects = objects;
  for (const TCellPropInput &row : rows) {
    // Has a value only after SaveKindOf returns true, so it must not be read before that test.
    TSaveKind kind;
    if (!SaveKindOf(row.Name, kind))
      continue;
    TCellPropSetting setting{row.Name, row.Value, 0};
    switch (kind) {
    case TSaveKind::Flag:
    case TSaveKind::Index:
      // The stored number is the position in the row's own list: "居中" in the horizontal list
      // becomes 2, the same number ItemAt reads back.
      setting.Number = IndexIn(row.List, row.Value);
      if (setting.Number < 0)
        continue;
      break;
    case TSaveKind::Integer:
      setting.Number = rtl::StrToInt(row.Value);
      break;
    case TSaveKind::Decimals: {
      setting.Number = rtl::StrToInt(row.Value);
      std::string checked = row.Value;
      // The sheet checks decimals only when they are edited, so a value the cell already held is
      // tested here for the first time. The check rewrites its argument and therefore works on a
      // copy.
      if (!CheckDecimalsText(checked))
        throw rtl::Exception(DecimalsRangeText());
      break;
    }
    case TSaveKind::Color:
      setting.Number = static_cast<int>(controls::PropertyColor(row.Value));
      break;
    case TSaveKind::Text:
    case TSaveKind::Object:
      break;
    }
    plan.Settings.push_back(std::move(setting));
  }
  return plan;
}

// Writes one plan into one cell, so the same plan can be used for a whole selection. Layout
// settings collect in a local TLayout taken from the current flags and are packed back after the
// loop, which leaves layout parts not named in the plan as they were. Data settings are skipped
// for a label, which has no data cell here.
void ApplyCellProperties(const TCellPropPlan &plan, TMainCell &cell) {
  TDataCell *data = cell.IsLabel() ? nullptr : cell.DataCell();
  TLayout layout(cell.Flags);
  for (const TCellPropSetting &setting : plan.Settings) {
    const std::string &name = setting.Name;
    if (name == "HorzAlign")
      layout.HAlign = static_cast<std::uint8_t>(setting.Number);
    else if (name == "VertAlign")
      layout.VAlign = static_cast<std::uint8_t>(setting.Number);
    else if (name == "Ishorz")
      layout.HorizontalText = setting.Number == 0;
    else if (name == "ReturnorFillfont")
      layout.SetWordWrap(setting.Number == 1);
    else if (name == "PrintColor")
      cell.PrintColor = setting.Number;
    else if (name == "Font")
      cell.Font = plan.Objects.Font;
    else if (name == "Borders") {
      // With no changed side the borders are not applied, so saving the sheet after an unrelated
      // edit does not rewrite them.
      if (const int sides = BorderChangedSides(plan.Objects.Borders))
        taskmodel::ApplyCellBorders(cell, plan.Objects.Borders.Borders, sides);
    } else if (name.starts_with("LinkedPlanar"))
      ApplyLinkSetting(cell, setting);
    else if (data)
      ApplyDataSetting(*data, setting, plan.Objects);
  }
  // Bit 7 is no layout bit; it stays as it was.
  cell.Flags = static_cast<std::uint8_t>((cell.Flags & 0x80) | layout.GetFlags());
  if (taskmodel::TReport *report = cell.OwnerReport())
    report->DefinitionChanged = true;
  // Comes last so that the display is renewed from the new formats, prefix and suffix together.
  if (data)
    data->RefreshDisplay();
}

// Gathers the selected cells from every report of the task that agrees with the current one on
// being an analysis report or not. If there is no task, or it lists no reports, only the current
// report is searched.
std::vector<TMainCell *> SelectedCellsLike(taskmodel::TReport &current) {
  std::vector<taskmodel::TReport *> reports;
  if (current.Task)
    reports = current.Task->TaskReports();
  if (reports.empty())
    reports.push_back(&current);
  std::vector<TMainCell *> cells;
  for (taskmodel::TReport *report : reports) {
    if (report->IsAnalysisReport() != current.IsAnalysisReport())
      continue;
    // Only positions that hold a main cell are taken, so a cell spread over several positions is
    // not added once for each of them.
    for (int r = 0; r < report->RowCount; ++r)
      for (int c = 0; c < report->ColCount; ++c)
        if (report->IsMainCellAt(r, c) && report->CellAt(r, c)->MainCell()->Selected)
          cells.push_back(report->CellAt(r, c)->MainCell());
    // Floating head cells are kept in a list of their own, apart from the rows and columns, so
    // they need a separate pass.
    for (const auto &head : report->HeadCells)
      if (head->HeadMainCell()->Selected)
        cells.push_back(head->HeadMainCell());
  }
  return cells;
}

} // namespace sheet
