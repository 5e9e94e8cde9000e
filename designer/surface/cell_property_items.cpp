/*
 * Builds the property rows of one cell, a block or a head object, keeps them consistent while they
 * are edited, and writes the changed ones back. Build fills the rows from the first target and
 * blanks those on which the cells of a block differ. ValueChanged checks one edit, updates the
 * rows that depend on it and marks the row as changed. ApplyAll then turns each changed, writable
 * row into a writer and runs the writers over the targets. Row names tie these stages together:
 * the same string adds, finds, enables and writes a row, so a rename must be made in all of them.
 */
#include "designer/surface/cell_property_items.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "calc/compiler/formula_compiler.h"
#include "common/text/name_value_text.h"
#include "designer/common/design_boxes.h"
#include "designer/common/design_folders.h"
#include "designer/common/design_texts.h"
#include "designer/model/cell_style_exps.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_head_objects.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/cell_edit_rules.h"
#include "designer/surface/custom_property.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_links.h"

namespace designer::surface {

namespace {

// Runs parallel to model::DataKindLetters: DataTypeLetter uses one index for both, so the order
// here must follow the letters.
constexpr std::array<const char *, 8> kTypeNames = {"整型",   "浮点型", "逻辑型", "字符串",
                                                    "日期型", "备注型", "图形",   "OLE文档"};
constexpr const char *kYesNo = "否,是";
// An array instead of one comma list, because each text holds a comma of its own. The position in
// it is the number a cell stores.
constexpr const char *kLogicFormats[] = {"是,否", "真,假", "正确,错误", "√,×", "yes,no"};
// The position of a text in this list is the number a cell stores, as it is for the adjustment,
// code format and alignment lists below. Putting an entry in the middle would change what existing
// cells show.
constexpr const char *kDateFormats =
    "YYYY年MM月DD日,YYYY年MM月,MM月DD日,YYYY-MM-DD,YYYY.MM.DD,MM-DD-YYYY,MM/DD/YYYY";
constexpr const char *kSwOptions = "不参加,参加,自动设置";
constexpr const char *kCodeFormats = "代码,文字,代码文字,文字代码,代码(文字),文字(代码)";
constexpr const char *kHorizontal = "左对齐,居中,右对齐";
constexpr const char *kVertical = "上对齐,居中,下对齐";
constexpr const char *kTextAlign = "横排,竖排";
constexpr const char *kWrap = "缩放字体,自动换行";
// Hexadecimal without a prefix, the form that Hex writes and ParseHex reads. The closing "..." is
// no number and ParseHex refuses it.
constexpr const char *kColours = "0,80,8000,8080,800000,800080,808000,808080,C0C0C0,FF,FF00,FFFF,"
                                 "FF0000,FF00FF,FF00FF,FFFF00,C0C0C0,808080,FFFFFF,1FFFFFFF,"
                                 "20000000,...";
constexpr const char *kReservedFields[] = {"USERID", "USERNAME", "OPTION", "BBQ",
                                           "UPID",   "BTYPE",    "SHTAG",  "ISHJ"};
constexpr const char *kAddPropsPrefix = "addprops.";

// Keeps empty parts: "a," gives "a" and an empty text, and an empty list gives one empty option.
// The test is <= so that the part after a trailing comma is still taken.
std::vector<std::string> Options(std::string_view list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string_view::npos)
      end = list.size();
    out.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The texts joined by ",", each between `open` and `close`.
template <typename TTexts>
std::string Joined(const TTexts &texts, const char *open, const char *close) {
  std::string out;
  for (const char *text : texts)
    out += (out.empty() ? "" : ",") + std::string(open) + text + close;
  return out;
}

// Steps over `index` commas and takes the text up to the next one: in "a,b" index 1 starts at
// position 2 and gives "b". A negative index or one past the end gives an empty text, so a stored
// number without an option shows as a blank row.
std::string OptionAt(std::string_view list, int index) {
  if (index < 0)
    return {};
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    start = list.find(',', start);
    if (start == std::string_view::npos)
      return {};
    ++start;
  }
  const std::size_t end = list.find(',', start);
  return std::string(list.substr(start, end == std::string_view::npos ? end : end - start));
}

// The reverse of OptionAt, by exact match. RowWriter takes -1 as a reason to write nothing.
int IndexOfOption(std::string_view list, std::string_view value) {
  const std::vector<std::string> options = Options(list);
  for (std::size_t i = 0; i < options.size(); ++i)
    if (options[i] == value)
      return static_cast<int>(i);
  return -1;
}

std::string YesNo(bool on) {
  return on ? YesText : NoText;
}

// The cast to unsigned gives a negative colour its eight digits, so -1 becomes FFFFFFFF.
std::string Hex(std::int32_t colour) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(colour));
  return text;
}

// Eight digits at most, so the sum fits 32 bits: "FF00" gives 65280 and "FFFFFFFF" comes back as
// -1, matching Hex. `colour` is left alone when the text is refused.
bool ParseHex(std::string_view text, std::int32_t &colour) {
  const std::string t = rtl::Trim(text);
  if (t.empty() || t.size() > 8)
    return false;
  unsigned value = 0;
  for (const char c : t) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
    if (digit < 0)
      return false;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  colour = static_cast<std::int32_t>(value);
  return true;
}

int IntOf(std::string_view text, int otherwise) {
  return rtl::StrToIntDef(rtl::Trim(text), otherwise);
}

// "1,2,3": numbers 0 to 255 separated by ","; blanks around them allowed,
// an empty text is no numbers.
bool ArrangeNumbers(std::string_view text, std::vector<std::uint8_t> &numbers) {
  numbers.clear();
  if (rtl::Trim(text).empty())
    return true;
  // A doubled or trailing comma makes an empty part, so "1,,3" is refused. After a refusal
  // `numbers` still holds the parts read before the bad one; callers may use it only when the
  // result is true.
  for (const std::string &part : Options(text)) {
    const std::string t = rtl::Trim(part);
    // Digits only: no sign, no blank inside.
    if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    const int number = rtl::StrToIntDef(t, -1);
    if (number < 0 || number > 255)
      return false;
    numbers.push_back(static_cast<std::uint8_t>(number));
  }
  return true;
}

// RowWriter finds the size again by the two blanks, so the gap must stay the same in both places.
std::string FontText(const taskmodel::TCellFont &font) {
  return font.Name + "  " + std::to_string(font.Size);
}

} // namespace

// An index of 8 or more has no name and gives an empty text.
std::string DataTypeName(char letter) {
  const int index = model::DataKindIndex(letter);
  return index < 8 ? kTypeNames[static_cast<std::size_t>(index)] : std::string();
}

// Gives 0 for a text that is no type name, including the blank that a block of mixed types shows.
// Callers have to test for it before they store the letter.
char DataTypeLetter(std::string_view name) {
  for (std::size_t i = 0; i < kTypeNames.size(); ++i)
    if (name == kTypeNames[i])
      return model::DataKindLetters[i];
  return 0;
}

// --- Building the rows -----------------------------------------------------------------------

TCellPropertyItems::TCellPropertyItems(model::TRPForm &sheet) : sheet_(sheet) {
  Build(nullptr);
}

TCellPropertyItems::TCellPropertyItems(model::TRPForm &sheet, model::TRPDataHead &object)
    : sheet_(sheet) {
  Build(&object);
}

// The object alone, or the main cells of Rect row by row, so cells covered by a merge are left
// out. Build takes the first one as target_. ApplyAll asks again, which means Rect must still
// describe the cells the rows were built from.
std::vector<model::TRPCell *> TCellPropertyItems::Targets() const {
  if (object_)
    return {object_};
  std::vector<model::TRPCell *> cells;
  model::TRPdatagrid &grid = sheet_.Grid();
  for (int r = Rect.Top; r <= Rect.Bottom; ++r)
    for (int c = Rect.Left; c <= Rect.Right; ++c)
      if (model::TRPCell *cell = grid.Cell(r, c); cell && cell->IsMainCell())
        cells.push_back(cell);
  return cells;
}

// Works in two modes. Normally it appends a complete row. While Build compares the other cells of
// a block it fills only name, value and read-only state, reusing Rows from the front; valuesCount_
// then tells how many entries belong to the current cell, and those behind it are left over from
// an earlier one.
void TCellPropertyItems::Add(const char *caption, const char *name, const char *type,
                             std::string value, std::string list, bool readOnly) {
  if (valuesOnly_) {
    // The rows of the cell before are written over: their texts keep
    // their room.
    if (valuesCount_ == Rows.size())
      Rows.emplace_back();
    TCellPropertyRow &row = Rows[valuesCount_++];
    row.Name = name;
    row.Value = std::move(value);
    row.ReadOnly = readOnly;
    return;
  }
  TCellPropertyRow row;
  row.Name = name;
  row.Caption = caption;
  // Callers write both "enumlist" and "enumList"; ApplyAll compares with "ENUMLIST", so the case
  // is settled here.
  row.Type = gbk::UpperCase(type);
  row.Value = std::move(value);
  row.List = std::move(list);
  row.ReadOnly = readOnly;
  Rows.push_back(std::move(row));
}

// Settles the range first, since Targets reads object_ and Rect, then the rows of the first
// target, then the comparison within a block, and last the read-only states that follow from the
// type.
void TCellPropertyItems::Build(model::TRPDataHead *object) {
  model::TRPdatagrid &grid = sheet_.Grid();
  const model::TRpProject *task = sheet_.Project();
  // Locked only when a project refuses structure changes and the sheet is no analysis table; a
  // sheet without a project is open.
  StructureEditable = !task || task->CanChangeDbStructure(false) || sheet_.IsAnalysisTable();
  object_ = object;
  Block = !object && grid.HasBlockSelection();
  if (object) {
    // The last row and column lie before the first, so the range holds no cell; an object is
    // reached through object_ instead.
    Rect = {0, -1, 0, -1};
  } else if (Block) {
    Rect = grid.Sel();
  } else {
    int mr, mc, fr, fc;
    grid.MergedBounds(grid.CurRow(), grid.CurCol(), mr, mc, fr, fc);
    // For a merged cell the range is its main cell alone; the far corner from MergedBounds is not
    // used.
    Rect = {mr, mr, mc, mc};
  }
  const std::vector<model::TRPCell *> cells = Targets();
  // From here on target_ is set: a constructor that finds no cell ends with the exception.
  if (cells.empty())
    throw rtl::Exception("no cell");
  target_ = cells.front();
  // One fixed cell among the targets drops the data rows for all of them. AddDataRows relies on
  // this, as it dereferences Def() without a test.
  dataRows_ = std::none_of(cells.begin(), cells.end(),
                           [](const model::TRPCell *cell) { return cell->IsFixed(); });
  if (!object)
    Borders = BordersOf(grid, Rect, Block);
  if (dataRows_)
    AddDataRows(*target_);
  AddLayoutRows(*target_);
  AddExtensionRows(*target_);
  if (Block) {
    // A row whose cells differ shows empty; the font and the enumeration
    // list are each cell's own objects. The other cells' rows are built
    // one cell at a time, names and values only, and compared by name.
    std::vector<TCellPropertyRow> mine;
    // `mine` now holds the first cell's rows and Rows becomes the scratch space for the others,
    // until the two are swapped back below.
    mine.swap(Rows);
    std::vector<bool> differs(mine.size());
    for (std::size_t j = 0; j < mine.size(); ++j)
      differs[j] = mine[j].Name == "Font" || mine[j].Name == "IsMultiSel.ListStr";
    valuesOnly_ = true;
    for (std::size_t i = 1; i < cells.size(); ++i) {
      valuesCount_ = 0;
      if (dataRows_)
        AddDataRows(*cells[i]);
      AddLayoutRows(*cells[i]);
      AddExtensionRows(*cells[i]);
      const std::size_t count = valuesCount_;
      for (std::size_t j = 0; j < mine.size(); ++j) {
        if (differs[j])
          continue;
        const TCellPropertyRow *same =
            j < count && Rows[j].Name == mine[j].Name ? &Rows[j] : nullptr;
        for (std::size_t n = 0; !same && n < count; ++n)
          if (Rows[n].Name == mine[j].Name)
            same = &Rows[n];
        differs[j] = !same || same->Value != mine[j].Value;
      }
    }
    valuesOnly_ = false;
    Rows.swap(mine);
    mine.clear();
    // Read-only rows keep the first cell's text.
    for (std::size_t j = 0; j < Rows.size(); ++j)
      if (differs[j] && !Rows[j].ReadOnly)
        Rows[j].Value.clear();
  }
  // In a block of mixed types DataKind is blank by now, so no type matches and the rows bound to a
  // type become read-only.
  if (dataRows_)
    UpdateRowsForType(Value("DataKind"), false);
  // Must stay last: the update above can fill an empty IsUnitAdjust.SWOption even without
  // `defaults`, and Default sets Modified when it does.
  Modified = false;
}

// Needs a cell that is not fixed. Which rows appear depends on the type, on the sheet kind, on
// whether the cell is calculated and on Block, so the methods that look a row up must allow for
// its absence. DataKind stands before Size and Dec on purpose of order: ApplyAll writes in row
// order, so an entered length is written after the type.
void TCellPropertyItems::AddDataRows(model::TRPCell &cell) {
  model::TRPData data = cell.Data();
  const taskmodel::TDataCell &def = *data.Def();
  const model::TRpProject *task = sheet_.Project();
  const char letter = data.DataKind();
  const bool numeric = letter == 'I' || letter == 'N';
  // Left out for a block, because one field name cannot serve several cells.
  if (!Block)
    Add("字段名", "FieldName", "string", def.Exts ? def.Extras().DBFieldName : std::string(), {},
        !(task == nullptr || task->CanChangeDbStructure(false)));
  Add("表元详细名称", "DetailName", "String", def.DetailName);
  static const std::string typeList = Joined(kTypeNames, "", "");
  Add("数据类型", "DataKind", "enumlist", DataTypeName(letter), typeList);
  Add("默认值", "DefaultValue", "custom", EditorStartText(dmDefaultValue, cell));
  Add("数据长度", "Size", "integer", std::to_string(def.Len));
  Add("小数位数", "Dec", "integer", std::to_string(def.Dec));
  if (numeric)
    Add("取值范围", "dataRange", "string", def.Exts ? def.Extras().dataRange : std::string());
  Add("数值显示带千分位", "HaveSprt", "enumlist", YesNo(def.Havesprt), kYesNo);
  Add("允许为空", "AllowNull", "enumlist", YesNo(def.AllowNull), kYesNo);
  if (sheet_.SheetKind() == model::skInfoTable)
    Add("自动取前期", "autoGetPre", "enumlist", YesNo(def.autoGetPre), kYesNo);
  Add("自动汇总项", "IsAutoSum", "enumlist", YesNo(def.AutoSum), kYesNo);
  static const std::string logicList = Joined(kLogicFormats, "\"", "\"");
  Add("逻辑值显示格式", "LogicFormat", "enumlist",
      def.LogicFormat < std::size(kLogicFormats) ? kLogicFormats[def.LogicFormat] : "", logicList);
  Add("日期显示格式", "DateFormat", "enumList", OptionAt(kDateFormats, def.DateFormat),
      kDateFormats);
  Add("前缀", "Prefix", "string", def.Exts ? def.Extras().Prefix : std::string());
  Add("后缀", "Suffix", "string", def.Exts ? def.Extras().Suffix : std::string());
  if (numeric) {
    Add("是否参与舍位平衡", "IsUnitAdjust", "enumlist", YesNo(def.IsUnitAdjust), kYesNo);
    Add("误差分配", "IsUnitAdjust.SWOption", "enumlist", OptionAt(kSwOptions, def.swoption),
        kSwOptions);
    Add("采用时间计量单位", "IsDateTime", "enumlist", YesNo(def.IsDateTime), kYesNo);
  }
  if (data.Calculated())
    Add("计算条件", "CalcCondition", "custom", EditorStartText(dmCondition, cell));
  Add("填报说明", "Note", "custom", EditorStartText(dmNote, cell));
  Add("枚举列表输入", "IsMultiSel", "enumlist", YesNo(def.EnumInput), kYesNo);
  Add("枚举允许键盘输入", "IsMultiSel.AllowKeyInput", "enumlist", YesNo(def.AllowKey), kYesNo);
  Add("使用枚举项公式", "IsMultiSel.IsMultiExp", "enumlist", YesNo(def.IsMultiExp), kYesNo);
  Add("枚举列表", "IsMultiSel.ListStr", "custom", {});
  // The list is kept in the row's Text, which is what its writer stores; Value stays empty.
  Rows.back().Text = def.Exts ? def.Extras().Enums.Text() : std::string();
  Add("枚举项公式", "IsMultiSel.MultiExp", "custom",
      def.Exts ? def.Extras().MultiExpZz : std::string());
  // The folder is listed once for all the cells of a block.
  if (!codeGroupsListed_ && task) {
    for (const std::string &name :
         common::ListFileNamesByExt(const_cast<model::TRpProject *>(task)->CodeFolder(), ".COD"))
      codeGroups_ += (codeGroups_.empty() ? "" : ",") + name;
    codeGroupsListed_ = true;
  }
  const std::string &groups = codeGroups_;
  Add("使用代码", "IsCodeInput", "enumlist", YesNo(def.CodeBound), kYesNo);
  Add("代码组名", "IsCodeInput.CodeName", "enumlist", def.CodeName, groups);
  Add("代码文字序号", "IsCodeInput.CodeFieldi", "enumlist", std::to_string(def.CodeIndex), "0,1,2");
  Add("代码显示格式", "IsCodeInput.CodeFormat", "enumlist",
      OptionAt(kCodeFormats, def.CodeDisplayFormat), kCodeFormats);
  Add("仅选择叶子结点", "IsCodeInput.OnlySltLeaf", "enumlist", YesNo(def.OnlyAcceptLeaf), kYesNo);
  // A cell without input settings shows the rows empty.
  const taskmodel::TCellEditInfo *edit = def.CellEdit.get();
  static const std::string modes = Joined(taskmodel::InputModeNames, "", "");
  std::string arrange;
  // Builds the form that ArrangeNumbers reads back: the bytes 1, 2 and 3 become "1,2,3".
  if (edit)
    for (const std::uint8_t number : edit->ButtonArrange)
      arrange += (arrange.empty() ? "" : ",") + std::to_string(number);
  Add("输入方式", "celledit", "enumlist", edit ? OptionAt(modes, edit->InputMode) : std::string(),
      modes);
  Add("按钮布局", "celledit.arrange", "string", arrange);
  Add("只显示选择项", "celledit.onlyshowChecked", "enumlist",
      edit ? YesNo(edit->OnlyShowChecked) : std::string(), kYesNo);
}

void TCellPropertyItems::AddLayoutRows(model::TRPCell &cell) {
  model::TRPlayout layout = cell.Layout();
  if (object_)
    Add("显示条件", "DisplayCondition", "custom", object_->Head().DisplayCondition.zzexp);
  const int kind = sheet_.SheetKind();
  // Offered for a single label on a basic or analysis sheet. Each entry is the sheet code, a blank
  // and the detail name of a variable-length sheet.
  if (!Block && !object_ && cell.IsFixed() &&
      (kind == model::skBasic || kind == model::skAnalysis)) {
    // The variable-length tables of the task a label may show.
    std::string tables;
    if (const model::TRpProject *task = sheet_.Project())
      for (int i = 0; i < task->SheetCount(); ++i)
        if (const model::TRPForm *other = task->Sheet(i);
            other && other->SheetKind() == model::skVarLength)
          tables +=
              (tables.empty() ? "" : ",") + other->SheetCode() + " " + other->Report().DetailName;
    const taskmodel::TMainCell *main = cell.Main();
    Add("链接变长表", "LinkedPlanar", "enum",
        main && main->Link ? main->Link->LinkText() : std::string(), tables);
  }
  Add("水平对齐", "Horizontal", "enumlist", OptionAt(kHorizontal, layout.Horizontal()),
      kHorizontal);
  // The vertical values are stored from 4 upwards: 5 becomes index 1, the middle entry. The writer
  // adds the 4 again, so both places must agree.
  Add("垂直对齐", "Vertical", "enumlist", OptionAt(kVertical, layout.Vertical() - 4), kVertical);
  Add("字体", "Font", "custom", FontText(layout.Font()));
  Add("排版方式", "TextAlign", "enumlist", OptionAt(kTextAlign, layout.TextAlign()), kTextAlign);
  Add("换行还是缩放", "ReturnorFillfont", "enumlist", cell.IsWrap() ? "自动换行" : "缩放字体",
      kWrap);
  Add("背景颜色", "BkColor", "colorenum", Hex(layout.BkColor()), kColours);
  Add("打印颜色", "PrintColor", "colorenum", Hex(layout.PrintColor()), kColours);
  // The style expressions, each edited in the formula editor.
  const taskmodel::TMainCell *main = cell.Main();
  // Both the main cell and its expressions may be absent; the four rows are then shown empty.
  const bool has = main && main->Exps;
  Add("背景色表达式", "bkcolorexp", "custom", has ? main->Exps->BkColorExp : std::string());
  Add("字体颜色表达式", "fontcolorexp", "custom", has ? main->Exps->FontColorExp : std::string());
  Add("不可见条件", "nonVisibleExp", "custom", has ? main->Exps->NonVisibleExp : std::string());
  Add("不可见显示文字", "nonVisibleTextExp", "custom",
      has ? main->Exps->NonVisibleTextExp : std::string());
}

// Reads the declarations on first use and keeps them, so comparing a large block does not read
// them again for each cell. Without a project the set stays empty.
const TCustomPropery &TCellPropertyItems::Declared() {
  if (!declared_) {
    declared_ = std::make_shared<TCustomPropery>();
    if (model::TRpProject *task = sheet_.Project())
      ReadTaskDeclarations(*task, *declared_);
    // choices_ gets one entry for each declared property, empty where there is no code group,
    // because AddExtensionRows uses the same index for both.
    for (int i = 0; i < declared_->Cell.Count(); ++i) {
      const std::string group = declared_->Cell.Items(i).CodeGroup();
      choices_.push_back(group.empty() || !sheet_.Project()
                             ? std::string()
                             : CodeChoices(*sheet_.Project(), group));
    }
  }
  return *declared_;
}

void TCellPropertyItems::AddExtensionRows(model::TRPCell &cell) {
  if (object_)
    return;
  // A row without a value: the lines themselves are held in Borders, and ApplyAll only asks
  // whether this row exists.
  Add("边框", "Linesinf", "custom", {});
  if (!sheet_.Project())
    return;
  const TCustomPropery &declared = Declared();
  // A read-only heading for the declared properties that follow.
  Add("扩展属性", "addprops", "String", {}, {}, true);
  const taskmodel::TMainCell *main = cell.Main();
  for (int i = 0; i < declared.Cell.Count(); ++i) {
    const TPropertyItem &item = declared.Cell.Items(i);
    std::string value =
        main ? ::common::FetchParamValue(main->PropertyText(), item.Name) : std::string();
    const std::string &list = choices_[static_cast<std::size_t>(i)];
    if (!item.CodeGroup().empty())
      // The stored code shown with its caption, as the list offers it.
      for (const std::string &choice : Options(list))
        if (!value.empty() && choice.rfind(value + " ", 0) == 0)
          value = choice;
    // The prefix keeps a declared property apart from a built-in row of the same name, and
    // RowWriter recognises these rows by it.
    const std::string name = kAddPropsPrefix + item.Name;
    Add(item.Caption().c_str(), name.c_str(), item.CodeGroup().empty() ? "String" : "enumlist",
        value, list);
  }
}

std::string TCellPropertyItems::Caption() const {
  const std::string name = Block ? "[" + model::CellNameOf(Rect.Top, Rect.Left) + ":" +
                                       model::CellNameOf(Rect.Bottom, Rect.Right) + "]"
                                 : TargetName();
  return std::string(CellPropertyCaption) + "--" + name;
}

std::string TCellPropertyItems::TargetName() const {
  return object_ ? object_->Name() : target_->CellName();
}

TCellPropertyRow *TCellPropertyItems::Find(std::string_view name) {
  for (TCellPropertyRow &row : Rows)
    if (row.Name == name)
      return &row;
  return nullptr;
}

// A missing row and an empty one look the same here; use Find where the difference matters.
std::string TCellPropertyItems::Value(std::string_view name) const {
  for (const TCellPropertyRow &row : Rows)
    if (row.Name == name)
      return row.Value;
  return {};
}

// --- Type-dependent rows ------------------------------------------------------------------

void TCellPropertyItems::Enable(std::string_view name, bool on, bool clear) {
  // A missing row is passed over, so callers need not know which rows were built. Clearing does
  // not mark the row as changed, and ApplyAll leaves read-only rows out: what is cleared here is
  // the display, not the cell.
  if (TCellPropertyRow *row = Find(name)) {
    row->ReadOnly = !on;
    if (!on && clear)
      row->Value.clear();
  }
}

void TCellPropertyItems::Default(std::string_view name, const std::string &text) {
  // Fills only a row that is writable and empty, so a value already there wins. Enable must
  // therefore run before it. The row is marked as changed so that ApplyAll stores the default.
  if (TCellPropertyRow *row = Find(name); row && !row->ReadOnly && row->Value.empty()) {
    row->Value = text;
    row->Changed = true;
    Modified = true;
  }
}

// Opens, closes and clears the rows that hang on the type. Build passes `defaults` as false to
// show a cell as it is; ValueChanged passes true, so that rows opened by an edit get a starting
// value.
void TCellPropertyItems::UpdateRowsForType(const std::string &typeName, bool defaults) {
  const model::TRpProject *task = sheet_.Project();
  const int dbVersion = task ? task->DbVersion() : 1;
  // With database version 2 the decimals stay open even where the rest of the structure is locked.
  const bool decimalsEditable = StructureEditable || dbVersion == 2;
  if (!StructureEditable) {
    Enable("DataKind", false, false);
    Enable("FieldName", false, false);
  }
  const char letter = DataTypeLetter(typeName);
  // False for any list when the letter is 0, that is when the type name is blank or unknown.
  const auto is = [letter](const char *letters) {
    return letter != 0 && std::string_view(letters).find(letter) != std::string_view::npos;
  };
  const std::string integerSize = dbVersion == 2 ? "10" : "8";
  // Only C and N take a length of their own. D, L and X lose the text shown, while the other types
  // keep it.
  Enable("Size", StructureEditable && is("CN"), is("DLX"));
  if (defaults)
    Default("Size", letter == 'C' ? "24" : letter == 'I' ? integerSize : "12");
  if (is("IL"))
    if (TCellPropertyRow *size = Find("Size")) {
      size->Value = integerSize;
      size->Changed = StructureEditable;
    }
  // Only N has decimals; for the other types the row is read-only by now, so the default below
  // passes it over.
  Enable("Dec", decimalsEditable && letter == 'N', letter != 'N');
  if (defaults)
    Default("Dec", "2");
  // Each row with the types that open it. defaultsOf runs parallel to this table, so an entry
  // added to one needs its partner in the other.
  const std::pair<const char *, const char *> simple[] = {{"HaveSprt", "NI"},
                                                          {"IsAutoSum", "NI"},
                                                          {"LogicFormat", "L"},
                                                          {"DateFormat", "D"},
                                                          {"IsUnitAdjust", "NI"}};
  const char *defaultsOf[] = {YesText, YesText, "是,否", "YYYY年MM月DD日", YesText};
  for (std::size_t i = 0; i < std::size(simple); ++i) {
    Enable(simple[i].first, is(simple[i].second), true);
    if (defaults)
      Default(simple[i].first, defaultsOf[i]);
  }
  const TCellPropertyRow *adjust = Find("IsUnitAdjust");
  Enable("IsUnitAdjust.SWOption", adjust && adjust->Value == YesText && !adjust->ReadOnly, true);
  Default("IsUnitAdjust.SWOption", "自动设置");
  Enable("IsMultiSel", letter == 'C', true);
  if (defaults)
    Default("IsMultiSel", NoText);
  // Has to follow the Enable of IsMultiSel, whose value and read-only state decide the rows below
  // it.
  UpdateEnumRows();
  Enable("IsCodeInput", letter == 'C', true);
  if (defaults) {
    Default("IsCodeInput", NoText);
    if (TCellPropertyRow *code = Find("IsCodeInput");
        code && letter != 'C' && code->Value != NoText) {
      code->Value = NoText;
      code->Changed = true;
    }
  }
  UpdateCodeRows(defaults);
}

void TCellPropertyItems::UpdateEnumRows() {
  const TCellPropertyRow *multi = Find("IsMultiSel");
  const bool on = multi && multi->Value == YesText && !multi->ReadOnly;
  Enable("IsMultiSel.AllowKeyInput", on, true);
  Enable("IsMultiSel.IsMultiExp", on, true);
  if (on) {
    // Items come from the formula or from the list, never both.
    const TCellPropertyRow *exp = Find("IsMultiSel.IsMultiExp");
    const bool byFormula = exp && exp->Value == YesText;
    // Neither row is cleared while enumeration input is on, so switching between list and formula
    // and back keeps what was entered.
    Enable("IsMultiSel.MultiExp", byFormula, false);
    Enable("IsMultiSel.ListStr", !byFormula, false);
  } else {
    Enable("IsMultiSel.MultiExp", false, true);
    Enable("IsMultiSel.ListStr", false, true);
  }
}

void TCellPropertyItems::UpdateCodeRows(bool defaults) {
  const TCellPropertyRow *code = Find("IsCodeInput");
  // The code rows are open only while the switch says yes and is itself writable, so a type other
  // than C closes them too. The code group gets no default and stays blank until one is chosen.
  const bool on = code && code->Value == YesText && !code->ReadOnly;
  for (const char *name : {"IsCodeInput.CodeName", "IsCodeInput.CodeFieldi",
                           "IsCodeInput.CodeFormat", "IsCodeInput.OnlySltLeaf"})
    Enable(name, on, true);
  if (defaults) {
    Default("IsCodeInput.CodeFieldi", "0");
    Default("IsCodeInput.CodeFormat", "代码");
    Default("IsCodeInput.OnlySltLeaf", NoText);
  }
}

// --- Checks -----------------------------------------------------------------------------------

std::string TCellPropertyItems::CheckFieldName(const std::string &name) const {
  // Gives the message to show, or an empty text when the name may be used. An empty name passes: a
  // cell may go without one.
  if (name.empty())
    return {};
  if (Block)
    return FieldNameTakenText;
  // The reserved names are in capitals, so "userid" is refused as well.
  const std::string upper = gbk::UpperCase(name);
  for (const char *reserved : kReservedFields)
    if (upper == reserved)
      return FieldNameReservedText;
  if (std::string message = common::FieldNameError(upper); !message.empty())
    return message;
  // Every data cell of the grid and every header or footer data item is
  // a field of the sheet's table; the target's own definition is skipped.
  const taskmodel::TDataCell *own = target_->Data().Def();
  const auto taken = [&](const taskmodel::TDataCell *def) {
    // A definition without extras has no field name, and asking for its extras is avoided.
    return def && def != own && def->Exts && gbk::SameText(def->Extras().DBFieldName, name);
  };
  model::TRPdatagrid &grid = sheet_.Grid();
  // Rows and columns count from 1.
  for (int r = 1; r <= grid.Rows(); ++r)
    for (int c = 1; c <= grid.Cols(); ++c) {
      model::TRPCell *cell = grid.Cell(r, c);
      if (!cell || cell == target_ || !cell->IsMainCell() || cell->IsFixed())
        continue;
      if (taken(cell->Data().Def()))
        return FieldNameTakenText;
    }
  // A head cell may be null or have no main cell, and only those of kind ckData hold a field.
  for (const auto &head : sheet_.Report().HeadCells)
    if (taskmodel::TMainCell *main = head ? head->MainCell() : nullptr;
        main && main->Kind == taskmodel::ckData && taken(main->DataCell()))
      return FieldNameTakenText;
  return {};
}

// Gives true when the edit is accepted. A refused value still stands in its row, so the caller has
// to act on the result.
bool TCellPropertyItems::ValueChanged(const std::string &name, std::string &value) {
  Modified = true;
  // Stored before the checks, because UpdateRowsForType and UpdateEnumRows read the switches from
  // the rows and not from `value`.
  if (TCellPropertyRow *row = Find(name))
    row->Value = value;
  bool accepted = true;
  const auto refuse = [&accepted](const char *message) {
    common::ShowErrorTopmost(message);
    accepted = false;
  };
  if (name == "FieldName") {
    const std::string message = CheckFieldName(value);
    if (!message.empty()) {
      common::ShowErrorTopmost(message);
      accepted = false;
    } else {
      const model::TRpProject *task = sheet_.Project();
      // Asked only once the name itself has passed; a sheet without a project needs no leave.
      accepted = !task || task->CanChangeDbStructure(true);
    }
  } else if (name == "Dec") {
    const int size = IntOf(Value("Size"), 0);
    const int dec = IntOf(value, -1);
    // Decimals must be at least two below the length: with Size 10, 8 passes and 9 is refused. 0
    // passes for any length, while a blank or unreadable text counts as -1 and is refused.
    if (dec < 0 || (dec > 0 && dec >= size - 1))
      refuse(DecimalsRefusedText);
  } else if (name == "Size") {
    const TCellPropertyRow *decRow = Find("Dec");
    // The same rule seen from the length: with Dec 2, a Size of 3 is refused and 4 passes. Where
    // decimals are closed or blank there is nothing to compare, so no check is made.
    if (decRow && !decRow->ReadOnly && !decRow->Value.empty()) {
      const int dec = IntOf(decRow->Value, 0);
      const int size = IntOf(value, 0);
      if (size <= 0 || (dec > 0 && dec >= size - 1))
        refuse(SizeRefusedText);
    }
  } else if (name == "BkColor" || name == "PrintColor") {
    std::int32_t colour = 0;
    if (!ParseHex(value, colour))
      refuse(ColourRefusedText);
  } else if (name == "IsCodeInput" || name == "IsMultiSel" || name == "IsUnitAdjust") {
    if (value == YesText) {
      // Code input and enumeration input exclude each other.
      const char *other = name == "IsCodeInput" ? "IsMultiSel" : "IsCodeInput";
      if (name != "IsUnitAdjust" || Find("IsCodeInput"))
        if (TCellPropertyRow *row = Find(other))
          row->Value = NoText;
    }
    // Runs for a no as well, so that the rows under the switch are closed and cleared.
    UpdateRowsForType(Value("DataKind"), true);
  } else if (name == "LinkedPlanar") {
    // The linked rows show in place of the label's text: a label with text
    // keeps no link in its file.
    const taskmodel::TMainCell *main = target_->Main();
    // A blank text is accepted for any cell, as it names no table.
    if (!rtl::Trim(value).empty() && (!main || !main->CanCarryLink()))
      refuse(LinkNeedsBlankLabelText);
  } else if (name == "celledit.arrange") {
    // Each number becomes one byte: nothing may be cut.
    std::vector<std::uint8_t> numbers;
    if (!ArrangeNumbers(value, numbers))
      refuse(ArrangeRefusedText);
  } else if (name == "IsMultiSel.IsMultiExp") {
    UpdateEnumRows();
  } else if (name == "DataKind") {
    if (value == "图形")
      refuse(PictureCellRefusedText);
    else
      UpdateRowsForType(value, true);
  }
  // The mark lets ApplyAll write the row, so a refused edit does not set it.
  if (accepted)
    if (TCellPropertyRow *row = Find(name))
      row->Changed = true;
  Accepted = accepted;
  return accepted;
}

// --- Applying ---------------------------------------------------------------------------------

TCellPropertyItems::TRowWriter TCellPropertyItems::RowWriter(const TCellPropertyRow &row) {
  // The row's name is told and its value read once for the whole block;
  // the writer then does only what each cell needs.
  const std::string_view n = row.Name;
  // Many writers hold this text by reference, so the row must stay in place and unchanged until
  // they have run. ApplyAll keeps to this by leaving Rows alone between making the writers and
  // calling them.
  const std::string &v = row.Value;
  const bool yes = v == YesText;
  // A style expression is stored with its compiled form and listed with
  // the cells it reads, so the runtime repaints the cell when they change.
  if (n == "bkcolorexp" || n == "fontcolorexp" || n == "nonVisibleExp" ||
      n == "nonVisibleTextExp") {
    const model::TStyleExp which = n == "bkcolorexp"      ? model::TStyleExp::BkColor
                                   : n == "fontcolorexp"  ? model::TStyleExp::FontColor
                                   : n == "nonVisibleExp" ? model::TStyleExp::NonVisible
                                                          : model::TStyleExp::NonVisibleText;
    return [this, which, &v](model::TRPCell &cell) { model::SetStyleExp(cell, which, v, Hooks); };
  }
  // The expressions and the note are stored as the in-place editor stores
  // them: compiled where the formula hooks are given.
  if (n == "DefaultValue" || n == "CalcCondition" || n == "Note") {
    const int mode = n == "Note" ? dmNote : n == "CalcCondition" ? dmCondition : dmDefaultValue;
    return [this, mode, &v](model::TRPCell &cell) {
      if (!cell.IsFixed())
        StoreCellText(mode, cell, v, Hooks);
    };
  }
  if (n == "DisplayCondition") {
    // Only a head object carries this condition; the writer changes the object itself and needs
    // the cell just for compiling.
    if (!object_)
      return {};
    return [this, &v](model::TRPCell &cell) {
      taskmodel::TExp &condition = object_->Head().DisplayCondition;
      condition.zzexp = v;
      // The entered text is kept even if it does not compile; the compiled form is then empty, as
      // it is when no hook is given.
      condition.hzexp = !v.empty() && Hooks.Compile ? Hooks.Compile(cell, v) : std::string();
      if (calc::IsFailedCompile(condition.hzexp))
        condition.hzexp.clear();
    };
  }
  if (n == "LinkedPlanar")
    return [&v](model::TRPCell &cell) {
      taskmodel::TMainCell *main = cell.Main();
      if (!main || !cell.IsFixed())
        return;
      // Made on first use and owned by the main cell.
      if (!main->Link)
        main->Link = std::make_unique<taskmodel::TlinkInfor>(main);
      main->Link->SetLinkText(v);
    };
  if (n.starts_with(kAddPropsPrefix)) {
    const TCustomPropery &declared = Declared();
    std::string propName(n.substr(std::string_view(kAddPropsPrefix).size()));
    const TPropertyItem *item = declared.Cell.Find(propName);
    if (!item)
      return {};
    // Undoes the caption that AddExtensionRows put on: "01 North" is stored as "01". Without a
    // blank the whole text is taken.
    std::string stored = item->CodeGroup().empty() ? v : v.substr(0, v.find(' '));
    return [propName = std::move(propName), stored = std::move(stored)](model::TRPCell &cell) {
      if (taskmodel::TMainCell *main = cell.Main())
        ::common::SetParamValue(main->EditPropertyText(), propName, stored);
    };
  }
  if (n == "Horizontal" || n == "Vertical" || n == "TextAlign") {
    const int index = IndexOfOption(n == "Horizontal" ? kHorizontal
                                    : n == "Vertical" ? kVertical
                                                      : kTextAlign,
                                    v);
    // A text outside the list leaves the alignment of the cells as it is.
    if (index < 0)
      return {};
    if (n == "Horizontal")
      return [index](model::TRPCell &cell) { cell.Layout().SetHorizontal(index); };
    if (n == "Vertical")
      return [index](model::TRPCell &cell) { cell.Layout().SetVertical(index + 4); };
    return [index](model::TRPCell &cell) { cell.Layout().SetTextAlign(index); };
  }
  if (n == "ReturnorFillfont") {
    // Any other text means scaling the font. A blank does not get this far, as ApplyAll leaves out
    // blank list rows.
    const bool wrap = v == "自动换行";
    return [wrap](model::TRPCell &cell) { cell.SetWrap(wrap); };
  }
  if (n == "BkColor" || n == "PrintColor") {
    std::int32_t colour = 0;
    if (!ParseHex(v, colour))
      return {};
    if (n == "BkColor")
      return [this, colour](model::TRPCell &cell) {
        cell.Layout().SetBkColor(colour);
        // Choosing a background also switches this off for the whole report, not just for the
        // cell.
        sheet_.Report().useColorPlanColor = false;
      };
    return [colour](model::TRPCell &cell) { cell.Layout().SetPrintColor(colour); };
  }
  if (n == "Font") {
    // "name  size" as the font dialog leaves it; a size that is no number
    // leaves each cell's own.
    const std::size_t gap = v.rfind("  ");
    if (gap == std::string::npos)
      return {};
    const std::string_view sizeText = std::string_view(v).substr(gap + 2);
    const int size = IntOf(sizeText, 0);
    // Read twice with different fallbacks: "12" gives 12 both times, while "x" gives 0 and then 1.
    // Only equal results mean that the text was a number.
    const bool sized = size == IntOf(sizeText, 1);
    return [name = v.substr(0, gap), size, sized](model::TRPCell &cell) {
      const model::TRPlayout layout = cell.Layout();
      layout.Font().Name = name;
      if (sized)
        layout.Font().Size = size;
    };
  }
  // The rest are a data cell's: a fixed cell keeps what it has.
  const auto data = [](auto write) -> TRowWriter {
    // `write` is copied into the returned function, which outlives this call. Whatever `write`
    // holds by reference must therefore belong to the row or to this object, not to a local.
    return [write](model::TRPCell &cell) {
      if (!cell.IsFixed())
        write(cell, *cell.Data().Def());
    };
  };
  using taskmodel::TDataCell;
  using taskmodel::TDataCellExtras;
  if (n == "DataKind") {
    const char letter = DataTypeLetter(v);
    if (!letter)
      return {};
    return data([letter](model::TRPCell &cell, TDataCell &) {
      // The type is set before the scheme is applied, and both come before the writers of later
      // rows.
      cell.SetDataKind(letter, true);
      cell.ApplyScheme();
    });
  }
  // A flag of the data cell set to the row's yes or no.
  const auto flag = [&data, yes](bool TDataCell::*member) {
    return data([member, yes](model::TRPCell &, TDataCell &def) { def.*member = yes; });
  };
  const auto extra = [&data, &v](std::string TDataCellExtras::*member) {
    return data([member, &v](model::TRPCell &, TDataCell &def) { def.SetExtraText(member, v); });
  };
  if (n == "FieldName")
    return extra(&TDataCellExtras::DBFieldName);
  if (n == "DetailName")
    return data([&v](model::TRPCell &, TDataCell &def) { def.DetailName = v; });
  if (n == "dataRange")
    return extra(&TDataCellExtras::dataRange);
  if (n == "Prefix")
    return extra(&TDataCellExtras::Prefix);
  if (n == "Suffix")
    return extra(&TDataCellExtras::Suffix);
  // An unreadable text keeps each cell's own length.
  if (n == "Size")
    return data([&v](model::TRPCell &, TDataCell &def) { def.Len = IntOf(v, def.Len); });
  if (n == "Dec")
    return data([&v](model::TRPCell &, TDataCell &def) {
      // Clamped before the cast, because the field is one byte: 300 is stored as 255 instead of
      // wrapping to 44. An unreadable text keeps the cell's value.
      def.Dec = static_cast<std::uint8_t>(std::clamp(IntOf(v, def.Dec), 0, 255));
    });
  if (n == "IsCodeInput.CodeFieldi")
    return data([&v](model::TRPCell &, TDataCell &def) {
      def.CodeIndex = static_cast<std::uint8_t>(std::clamp(IntOf(v, def.CodeIndex), 0, 255));
    });
  if (n == "autoGetPre")
    return flag(&TDataCell::autoGetPre);
  if (n == "HaveSprt")
    return flag(&TDataCell::Havesprt);
  if (n == "AllowNull")
    return flag(&TDataCell::AllowNull);
  if (n == "IsAutoSum")
    return flag(&TDataCell::AutoSum);
  if (n == "IsUnitAdjust")
    return flag(&TDataCell::IsUnitAdjust);
  if (n == "IsDateTime")
    return flag(&TDataCell::IsDateTime);
  if (n == "IsMultiSel")
    return flag(&TDataCell::EnumInput);
  if (n == "IsMultiSel.AllowKeyInput")
    return flag(&TDataCell::AllowKey);
  if (n == "IsMultiSel.IsMultiExp")
    return flag(&TDataCell::IsMultiExp);
  if (n == "IsCodeInput")
    return flag(&TDataCell::CodeBound);
  if (n == "IsCodeInput.OnlySltLeaf")
    return flag(&TDataCell::OnlyAcceptLeaf);
  if (n == "IsCodeInput.CodeName")
    return data([&v](model::TRPCell &, TDataCell &def) { def.CodeName = v; });
  if (n == "IsMultiSel.ListStr")
    return data(
        [&row](model::TRPCell &, TDataCell &def) { def.EditExtras().Enums.SetText(row.Text); });
  if (n == "IsMultiSel.MultiExp")
    return data([this, &v](model::TRPCell &cell, TDataCell &def) {
      // Compiled again only when the text changed.
      if (v.empty()) {
        // Both forms go together, so no compiled formula is left behind without its text.
        def.SetExtraText(&TDataCellExtras::MultiExpZz, {});
        def.SetExtraText(&TDataCellExtras::MultiExpHz, {});
      } else if (v != def.Extras().MultiExpZz) {
        std::string code = CompileEnumFormula ? CompileEnumFormula(cell, v) : std::string();
        // A failed compile leaves the compiled form empty while the text is still stored.
        if (calc::IsFailedCompile(code))
          code.clear();
        def.EditExtras().MultiExpZz = v;
        def.EditExtras().MultiExpHz = code;
      }
    });
  if (n == "celledit" || n == "celledit.arrange" || n == "celledit.onlyshowChecked") {
    // The three rows share one settings object, so whichever is written first creates it and the
    // others fill in their part.
    const int part = n == "celledit" ? 0 : n == "celledit.arrange" ? 1 : 2;
    return data([part, yes, &v](model::TRPCell &, TDataCell &def) {
      if (!def.CellEdit)
        def.CellEdit = std::make_unique<taskmodel::TCellEditInfo>();
      taskmodel::TCellEditInfo &edit = *def.CellEdit;
      if (part == 0) {
        // A text that matches no mode leaves the mode as it was.
        for (std::size_t i = 0; i < std::size(taskmodel::InputModeNames); ++i)
          if (v == taskmodel::InputModeNames[i])
            edit.InputMode = static_cast<std::uint8_t>(i);
      } else if (part == 1) {
        std::vector<std::uint8_t> numbers;
        // Parsed into a local first, so an unreadable text cannot damage the stored layout. A
        // blank text parses as no numbers and empties it.
        if (ArrangeNumbers(v, numbers))
          edit.ButtonArrange = std::move(numbers);
      } else {
        edit.OnlyShowChecked = yes;
      }
    });
  }
  if (n == "LogicFormat")
    return data([&v](model::TRPCell &, TDataCell &def) {
      // Compared with the array directly: IndexOfOption would split each of these texts at its own
      // comma.
      for (std::size_t i = 0; i < std::size(kLogicFormats); ++i)
        if (v == kLogicFormats[i])
          def.LogicFormat = static_cast<std::uint8_t>(i);
    });
  if (n == "DateFormat" || n == "IsUnitAdjust.SWOption" || n == "IsCodeInput.CodeFormat") {
    const int index = IndexOfOption(n == "DateFormat"              ? kDateFormats
                                    : n == "IsUnitAdjust.SWOption" ? kSwOptions
                                                                   : kCodeFormats,
                                    v);
    if (index < 0)
      return {};
    // The three rows differ only in the byte they set, so a member pointer picks it once for all
    // cells.
    std::uint8_t TDataCell::*member = n == "DateFormat" ? &TDataCell::DateFormat
                                      : n == "IsUnitAdjust.SWOption"
                                          ? &TDataCell::swoption
                                          : &TDataCell::CodeDisplayFormat;
    return data([member, index](model::TRPCell &, TDataCell &def) {
      def.*member = static_cast<std::uint8_t>(index);
    });
  }
  // Rows without a value to store end here, such as Linesinf, whose lines ApplyAll handles itself.
  return {};
}

// Makes the writers once and then runs all of them on one cell before going to the next, in the
// order of the rows.
void TCellPropertyItems::ApplyAll() {
  std::vector<TRowWriter> writers;
  // A blank list row is left out, since no choice was made; a blank text row is written and so
  // empties the cell's text. Rows without a writer drop out here too.
  for (const TCellPropertyRow &row : Rows)
    if (row.Changed && !row.ReadOnly && !(row.Type == "ENUMLIST" && rtl::Trim(row.Value).empty()))
      if (TRowWriter writer = RowWriter(row))
        writers.push_back(std::move(writer));
  for (model::TRPCell *cell : Targets()) {
    // Comes before the first writer, so that the recorded state is the one before the changes.
    cell->RecordUndo();
    for (const TRowWriter &write : writers)
      write(*cell);
  }
  std::set<const model::TRPCell *> recorded;
  // Borders belong to the range and not to single cells, so they go in one call after the writers.
  // This does not depend on the Linesinf row being marked as changed.
  if (!object_ && Find("Linesinf"))
    ApplyBorders(sheet_.Grid(), Rect, Borders, recorded);
}

} // namespace designer::surface
