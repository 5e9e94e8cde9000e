/*
 * Builds the names of data cells from the fixed cells beside and above them. NameCellsInRect loads
 * the task's rules once, then ForDataMainCells passes each data cell to NameOf, which collects
 * titles by way of TitleOfCell and NormaliseTitle, and SetName stores the result. Clearing takes
 * the same path with an empty name. The rule lines are looked up in tables that are built on first
 * use and kept, so pointers into them stay valid.
 */
#include "designer/surface/auto_naming.h"

#include <algorithm>

#include "designer/model/model_cell.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/string_filter.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"

namespace designer::surface {

namespace {

constexpr int NumberCount = 512;

std::vector<std::string> Wrapped(const std::vector<std::string> &texts, std::string_view before,
                                 std::string_view after) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const std::string &text : texts)
    out.push_back(std::string(before) + text + std::string(after));
  return out;
}

// The texts of each built-in rule, in the order of the rule names of
// model::BuiltInFilterRules.
const std::array<std::vector<std::vector<std::string>>, 4> &RuleTexts() {
  // NamingRuleTexts uses a rule's position in the name list as its index here, so an entry added
  // or moved in one list must be added or moved in the other.
  static const std::array<std::vector<std::vector<std::string>>, 4> table = [] {
    const auto &dec = DecimalNumbers();
    const auto &chn = ChineseNumerals();
    const auto &stems = StemsAndBranches();
    std::array<std::vector<std::vector<std::string>>, 4> t;
    t[model::flPrefix] = {Wrapped(dec, "(", ")"),
                          Wrapped(chn, "(", ")"),
                          Wrapped(stems, "(", ")"),
                          Wrapped(dec, "（", "）"),
                          Wrapped(chn, "（", "）"),
                          Wrapped(stems, "（", "）"),
                          {"其中："},
                          {"其中:"},
                          dec,
                          Wrapped(chn, "", "、")};
    t[model::flSuffix] = {{":"}, {"："}};
    t[model::flEqual] = {UnitsOfMeasure(), dec, chn, stems, {""}, {"-"}, {"*"}};
    t[model::flLeft] = {{"、"}, {"."}};
    return t;
  }();
  return table;
}

std::string WithoutControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The blank (32) goes too. Compared as a signed char, the bytes of double-byte characters would
  // be negative and would be dropped as well. In GBK both bytes of such a character lie above 32,
  // so none is split.
  for (char c : text)
    if (static_cast<unsigned char>(c) > 32)
      out += c;
  return out;
}

bool EndsWithChar(std::string_view text, std::string_view tail) {
  // The match must begin where a character begins; otherwise the second byte of a double-byte
  // character could be taken for the start of the tail.
  return text.size() >= tail.size() && text.ends_with(tail) &&
         gbk::IsCharStart(text, text.size() - tail.size());
}

// The last text of the rule that the title begins (or ends) with.
const std::string *LastMatch(const std::vector<std::string> &texts, std::string_view title,
                             bool atEnd) {
  // The search goes on after a hit because the longer numbers stand later in the tables: "12人数"
  // begins with both "1" and "12", and the later hit "12" leaves "人数" rather than "2人数".
  const std::string *found = nullptr;
  for (const std::string &text : texts)
    if (atEnd ? EndsWithChar(title, text) : title.starts_with(text))
      found = &text;
  return found;
}

void ReplaceAll(std::string &text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so one call does not join a replacement with what
  // follows it; NameOf repeats the call for that reason.
  for (std::size_t at = gbk::Find(text, from); at != std::string::npos;
       at = gbk::Find(text, from, at + to.size()))
    text.replace(at, from.size(), to);
}

template <typename Visit>
void ForDataMainCells(model::TRPForm &sheet, const TNameRect &rect, Visit visit) {
  model::TRPdatagrid &grid = sheet.Grid();
  // The rectangle is clamped to the grid, so a block reaching past the edge is harmless to the
  // loops, and a default TNameRect, whose Right and Bottom are 0, visits nothing.
  const int bottom = std::min(rect.Bottom, grid.Rows());
  const int right = std::min(rect.Right, grid.Cols());
  for (int row = std::max(rect.Top, 1); row <= bottom; ++row)
    for (int col = std::max(rect.Left, 1); col <= right; ++col) {
      model::TRPCell *cell = grid.Cell(row, col);
      // A merged block is visited once, through its main cell.
      if (!cell || !grid.IsMainCell(row, col) || cell->Kind() != model::ckDataCell)
        continue;
      if (taskmodel::TDataCell *def = cell->Data().Def())
        visit(*cell, *def, row, col);
    }
}

TNameRect WholeSheet(const model::TRPForm &sheet) {
  // The order is Left, Top, Right, Bottom, so the column count comes before the row count.
  return {1, 1, sheet.Grid().Cols(), sheet.Grid().Rows()};
}

void SetName(model::TRPCell &cell, taskmodel::TDataCell &def, std::string name) {
  // An unchanged name leaves no undo record. For a changed one the cell is recorded before the
  // assignment, while it still has the old name.
  if (def.DetailName == name)
    return;
  cell.RecordUndo();
  def.DetailName = std::move(name);
}

} // namespace

// Works for 0 to 999, since each decimal place indexes the ten digits; a negative number would
// index before the table. The tens decide the form: 12 gives 十二, but 112 gives 一百一十二, and 105 puts
// 零 in the empty place, while 200 ends after 二百.
std::string ChineseNumeral(int n) {
  static constexpr const char *digits[10] = {"零", "一", "二", "三", "四",
                                             "五", "六", "七", "八", "九"};
  if (n < 10)
    return digits[n];
  const int hundreds = n / 100, tens = n / 10 % 10, units = n % 10;
  std::string text;
  if (hundreds)
    text += std::string(digits[hundreds]) + "百";
  if (tens == 0) {
    if (hundreds && units)
      text += "零";
  } else if (tens == 1) {
    text += hundreds ? "一十" : "十";
  } else {
    text += std::string(digits[tens]) + "十";
  }
  if (units)
    text += digits[units];
  return text;
}

const std::vector<std::string> &DecimalNumbers() {
  static const std::vector<std::string> table = [] {
    std::vector<std::string> t;
    for (int i = 0; i < NumberCount; ++i)
      t.push_back(std::to_string(i));
    return t;
  }();
  return table;
}

const std::vector<std::string> &ChineseNumerals() {
  static const std::vector<std::string> table = [] {
    std::vector<std::string> t;
    for (int i = 0; i < NumberCount; ++i)
      t.push_back(ChineseNumeral(i));
    return t;
  }();
  return table;
}

const std::vector<std::string> &StemsAndBranches() {
  static const std::vector<std::string> table = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛",
                                                 "壬", "癸", "子", "丑", "寅", "卯", "辰", "巳",
                                                 "午", "未", "申", "酉", "戌", "亥"};
  return table;
}

const std::vector<std::string> &UnitsOfMeasure() {
  static const std::vector<std::string> table = {
      "台",       "座",     "辆",       "艘",       "架",     "套",       "个",     "只",
      "头",       "张",     "件",       "支",       "枝",     "根",       "条",     "把",
      "块",       "卷",     "副",       "片",       "组",     "份",       "幅",     "双",
      "对",       "棵",     "株",       "井",       "米",     "盘",       "平方米", "立方米",
      "筒",       "千克",   "克",       "盆",       "万个",   "具",       "百副",   "百支",
      "百把",     "百个",   "百片",     "刀",       "疋",     "公担",     "扇",     "百枝",
      "千只",     "千块",   "千盒",     "千枝",     "千个",   "亿支",     "亿个",   "万套",
      "千张",     "万张",   "千伏安",   "千瓦",     "千瓦时", "千升",     "英尺",   "吨",
      "长吨",     "短吨",   "司马担",   "司马斤",   "斤",     "磅",       "担",     "英担",
      "短担",     "两",     "市担",     "盎司",     "克拉",   "市尺",     "码",     "英寸",
      "寸",       "升",     "毫升",     "英加仑",   "美加仑", "立方英尺", "立方尺", "平方码",
      "平方英尺", "平方尺", "英制马力", "公制马力", "令",     "箱",       "批",     "罐",
      "桶",       "扎",     "包",       "箩",       "打",     "筐",       "罗",     "匹",
      "册",       "本",     "发",       "枚",       "捆",     "袋",       "粒",     "盒",
      "合",       "瓶",     "千支",     "万双",     "万粒",   "千粒",     "千米",   "千英尺",
      "部",       "人",     "人次",     "万米",     "百米",   "厘米",     "吨位"};
  return table;
}

// A nullptr is an ordinary answer: NormaliseTitle then skips the line, or in the flEqual list
// compares it as plain text.
const std::vector<std::string> *NamingRuleTexts(int list, std::string_view name) {
  if (list < 0 || list >= model::FilterListCount)
    return nullptr;
  const std::vector<std::string> &names = model::BuiltInFilterRules(list);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name)
      return &RuleTexts()[static_cast<std::size_t>(list)].at(i);
  return nullptr;
}

void TNamingRules::Load(model::TRpProject &task) {
  model::TStringFilter filter;
  filter.Task = &task;
  // All four files are tried before any list is assigned, so an exception here leaves Lists as it
  // was. A file that does not exist is no error; a path that exists but does not read is.
  for (int i = 0; i < model::FilterListCount; ++i) {
    const std::string path = filter.FileName(model::FilterFileWord(i));
    if (fs::FileExists(path) || fs::DirectoryExists(path))
      if (!fs::ReadFile(path))
        throw rtl::Exception(NamingRulesUnreadableText + path);
  }
  filter.LoadAll();
  for (int i = 0; i < model::FilterListCount; ++i)
    Lists[static_cast<std::size_t>(i)] = filter.List(i);
}

bool TNamingRules::NormaliseTitle(std::string_view text, std::string &title) const {
  // The four lists apply in a fixed order, each to what the one before left over, and in each list
  // the first line that matches ends the search. With fitting rules "(二) 收入：" becomes "(二)收入：",
  // then "收入：", then "收入". `title` is overwritten even when the result is false.
  title = WithoutControls(text);
  if (title.empty())
    return false;
  // One prefix at most is removed: a second number behind the first stays in the title unless a
  // later list takes it away.
  for (const std::string &line : Lists[model::flPrefix])
    if (const auto *texts = NamingRuleTexts(model::flPrefix, line))
      if (const std::string *hit = LastMatch(*texts, title, false)) {
        title.erase(0, hit->size());
        break;
      }
  for (const std::string &line : Lists[model::flSuffix])
    if (const auto *texts = NamingRuleTexts(model::flSuffix, line))
      if (const std::string *hit = LastMatch(*texts, title, true)) {
        title.erase(title.size() - hit->size());
        break;
      }
  // A title equal to a rule's text as a whole is dropped, so a cell holding just a unit or a
  // number adds nothing to a name. This runs after the prefix and suffix are cut, so what they
  // leave is compared.
  for (const std::string &line : Lists[model::flEqual]) {
    const auto *texts = NamingRuleTexts(model::flEqual, line);
    const bool equal =
        texts ? std::find(texts->begin(), texts->end(), title) != texts->end() : title == line;
    if (equal) {
      title.clear();
      break;
    }
  }
  for (const std::string &line : Lists[model::flLeft])
    if (const auto *texts = NamingRuleTexts(model::flLeft, line)) {
      // Each flLeft rule has a single text, so the first one is the whole rule. Everything up to
      // and including the first separator goes: "a、b、c" becomes "b、c".
      const std::string &separator = texts->front();
      if (const std::size_t at = gbk::Find(title, separator); at != std::string::npos) {
        title.erase(0, at + separator.size());
        break;
      }
    }
  title = WithoutControls(title);
  return !title.empty();
}

bool TNamingRules::TitleOfCell(const model::TRPCell *cell, std::string &title) const {
  if (!cell || !cell->IsMainCell() || !cell->IsFixed() || cell->Text().empty())
    return false;
  return NormaliseTitle(cell->Text(), title);
}

// Joins the titles on the left with those above, the left ones first. With fixed cells "资产" and
// "流动" in columns 1 and 2 and data in 3 and 4, the cell in column 4 passes over column 3, then
// takes "流动" and puts "资产" before it, giving "资产流动".
std::string TNamingRules::NameOf(const model::TRPForm &sheet, int row, int col, int leftBound,
                                 int topBound) const {
  const model::TRPdatagrid &grid = sheet.Grid();
  // Walks from the cell towards the bound; titles read from the far end.
  const auto scan = [&](int steps, auto position) {
    std::string titles;
    // Several steps can land in one merged cell, and its title must count once, so cells are
    // remembered by their main cell.
    std::vector<const model::TRPCell *> used;
    for (int i = 1; i <= steps; ++i) {
      int r = 0, c = 0;
      position(i, r, c);
      int mainRow = r, mainCol = c;
      grid.MainCellOf(r, c, mainRow, mainCol);
      const model::TRPCell *cell = grid.Cell(mainRow, mainCol);
      if (!cell)
        break;
      const bool fixed = cell->IsFixed();
      std::string title;
      if (fixed && std::find(used.begin(), used.end(), cell) == used.end() &&
          TitleOfCell(cell, title)) {
        // The walk moves away from the data cell, so a title found later is put in front.
        titles = title + titles;
        used.push_back(cell);
      }
      // Cells that are not fixed are passed over until a title is found; after that the first one
      // ends the walk, so titles beyond another data region are not mixed in. A fixed cell without
      // a usable title does not stop it.
      if (!titles.empty() && !fixed)
        break;
    }
    return titles;
  };
  // The step count includes the bound itself: from column 5 with leftBound 2 there are 3 steps, to
  // columns 4, 3 and 2.
  std::string name = scan(col - std::max(leftBound, 1), [&](int i, int &r, int &c) {
    r = row;
    c = col - i;
  });
  name += scan(row - std::max(topBound, 1), [&](int i, int &r, int &c) {
    r = row - i;
    c = col;
  });
  // One pass turns "合计合计合计" into "合计合计", because it does not look back at its own result, so it
  // repeats until no double is left.
  for (const char *total : {"合计", "小计"}) {
    const std::string doubled = std::string(total) + total;
    while (gbk::Find(name, doubled) != std::string::npos)
      ReplaceAll(name, doubled, total);
  }
  return name;
}

void NameCellsInRect(model::TRPForm &sheet, const TNameRect &rect) {
  // The rules are loaded before the first cell changes, so an unreadable rule file leaves the
  // sheet's names as they were.
  TNamingRules rules;
  if (sheet.Project())
    rules.Load(*sheet.Project());
  ForDataMainCells(sheet, rect,
                   [&](model::TRPCell &cell, taskmodel::TDataCell &def, int row, int col) {
                     // The rectangle also bounds the search for titles, so a block must include
                     // its title cells. A data cell in the block's first column gets no left
                     // title, and a cell that finds no title at all has its name cleared.
                     SetName(cell, def, rules.NameOf(sheet, row, col, rect.Left, rect.Top));
                   });
}

void NameSheet(model::TRPForm &sheet) {
  NameCellsInRect(sheet, WholeSheet(sheet));
}

void ClearNamesInRect(model::TRPForm &sheet, const TNameRect &rect) {
  ForDataMainCells(sheet, rect, [](model::TRPCell &cell, taskmodel::TDataCell &def, int, int) {
    SetName(cell, def, std::string());
  });
}

void ClearSheetNames(model::TRPForm &sheet) {
  ClearNamesInRect(sheet, WholeSheet(sheet));
}

void AutoNameSheetCommand(model::TRPForm &sheet) {
  const model::TRPdatagrid &grid = sheet.Grid();
  if (grid.HasBlockSelection()) {
    const model::TSel &sel = grid.Sel();
    NameCellsInRect(sheet, {sel.Left, sel.Top, sel.Right, sel.Bottom});
  } else {
    NameSheet(sheet);
  }
  // The sheet is marked even when no name came out different.
  sheet.SetModified(true);
}

void NameAllDataSheets(model::TRpProject &task, bool dataSheetsOnly) {
  for (int i = 0; i < task.SheetCount(); ++i) {
    model::TRPForm *sheet = task.Sheet(i);
    if (!sheet || (dataSheetsOnly && sheet->IsAnalysisTable()))
      continue;
    // A sheet with a block selection is named in that block alone. The rules are read again for
    // each sheet, so an exception part way leaves the earlier sheets already named.
    AutoNameSheetCommand(*sheet);
  }
}

void ClearTaskNames(model::TRpProject &task) {
  for (int i = 0; i < task.SheetCount(); ++i)
    if (model::TRPForm *sheet = task.Sheet(i)) {
      // Unlike naming, clearing ignores block selections and includes the analysis sheets.
      ClearSheetNames(*sheet);
      sheet->SetModified(true);
    }
}

} // namespace designer::surface
