#include "designer/surface/float_settings.h"

#include <algorithm>

#include "designer/common/cell_names.h"
#include "designer/formula/indicator_refs.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"

namespace designer::surface {

namespace {

struct TWordRow {
  const char *stored;
  const char *word;
};
constexpr TWordRow kWords[] = {
    {"USERID()", "单位代码"}, {"ID()", "单位代码"},        {"USERNAME()", "单位名称"},
    {"NAME()", "单位名称"},   {"L_ID(1)", "注册单位代码"}, {"L_ID(0)", "上级代码"},
};

// The two basis forms by unit code, the design program's first.
constexpr std::string_view kLeftIdForms[] = {"LEFT(ID(),", "LEFTID("};

std::string Trimmed(std::string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
    ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
    --last;
  return std::string(text.substr(first, last - first));
}

bool IsIdExpression(std::string_view basis) {
  const std::string upper = gbk::UpperCase(Trimmed(basis));
  return upper == "ID()" || upper == "USERID()";
}

const taskmodel::TFXQ *FloatArea(const taskmodel::TReport &sheet) {
  return sheet.AnalysisAreas.empty() ? nullptr : sheet.AnalysisAreas.front().get();
}

} // namespace

std::string FloatDisplayWord(std::string_view stored) {
  const std::string upper = gbk::UpperCase(stored);
  for (const TWordRow &row : kWords)
    if (upper == row.stored)
      return row.word;
  return std::string(stored);
}

std::string FloatStoredExpression(std::string_view word) {
  for (const TWordRow &row : kWords)
    if (word == row.word)
      return row.stored;
  return std::string(word);
}

bool FloatCodeLength(std::string_view basis, int &length) {
  // The design program's form as it writes it (a basis typed in lower case
  // is the clerk's own and stays custom); the runtime's in any case.
  const std::string trimmed = Trimmed(basis);
  const std::string upper = gbk::UpperCase(trimmed);
  std::size_t start = 0;
  if (trimmed.starts_with(kLeftIdForms[0]))
    start = kLeftIdForms[0].size();
  else if (upper.starts_with(kLeftIdForms[1]))
    start = kLeftIdForms[1].size();
  else
    return false;
  const std::size_t close = trimmed.find(')', start);
  const std::string number = Trimmed(std::string_view(trimmed).substr(
      start, close == std::string::npos ? std::string::npos : close - start));
  length = rtl::StrToIntDef(number, DefaultCodeLength);
  return true;
}

TFloatSettings ReadFloatSettings(const taskmodel::TLinkObj *link) {
  TFloatSettings settings;
  const auto *zb = dynamic_cast<const taskmodel::TFloatZb *>(link);
  if (!zb) {
    settings.Basis = FloatDisplayWord("ID()");
    settings.Display = FloatDisplayWord("UserName()");
    return settings;
  }
  settings.ByUnitCode = FloatCodeLength(zb->Basis.zzexp, settings.CodeLength);
  if (!settings.ByUnitCode) {
    settings.Basis = FloatDisplayWord(zb->Basis.zzexp);
    settings.Display = FloatDisplayWord(zb->Display.zzexp);
    settings.CodeLength = DefaultCodeLength;
  }
  settings.Sort = zb->NeedSort;
  settings.SortKey = zb->SortKey;
  settings.Descending = zb->SortDescending;
  settings.Condition = zb->Filter.zzexp;
  settings.AllSubordinates = zb->Kind == taskmodel::lkFloatZb;
  return settings;
}

std::vector<std::pair<std::string, int>> FloatSortEntries(const taskmodel::TReport &sheet) {
  std::vector<std::pair<std::string, int>> entries;
  const taskmodel::TFXQ *area = FloatArea(sheet);
  if (!area)
    return entries;
  const taskmodel::TRect &r = area->FxqRect;
  if (area->RowisCondition)
    for (int col = r.Left; col <= r.Right; ++col)
      entries.emplace_back("第" + designer::common::ColumnLetters(col) + "列", col);
  else
    for (int row = r.Top; row <= r.Bottom; ++row)
      entries.emplace_back("第" + std::to_string(row) + "行", row);
  return entries;
}

bool CheckFloatSettings(const TFloatSettings &settings, formula::TDesignCompiler &compiler,
                        taskmodel::TReport &sheet) {
  if (settings.ByUnitCode) {
    if (settings.CodeLength < 1 || settings.CodeLength > MaxCodeLength) {
      compiler.ShowError(CodeLengthInvalidText);
      return false;
    }
    return true;
  }
  const auto check = [&](std::string_view text, const char *caption, const char *types) {
    return formula::CheckFormulaType(compiler, sheet, text, caption, types);
  };
  if (!settings.AllSubordinates && !check("L_ID(1)", "父节点", "C"))
    return false;
  if (!check(FloatStoredExpression(settings.Basis), "浮动依据:", "C") ||
      !check(FloatStoredExpression(settings.Display), "显示文字", "C"))
    return false;
  return Trimmed(settings.Condition).empty() || check(settings.Condition, "选择条件", "L");
}

std::unique_ptr<taskmodel::TFloatZb> MakeFloatZb(const TFloatSettings &settings) {
  std::unique_ptr<taskmodel::TFloatZb> zb;
  if (settings.AllSubordinates) {
    zb = std::make_unique<taskmodel::TFloatZb>();
  } else {
    auto node = std::make_unique<taskmodel::TSubNodeFloatZb>();
    node->ParentNode.zzexp = "L_ID(1)";
    zb = std::move(node);
  }
  if (settings.ByUnitCode) {
    zb->Basis.zzexp = "LEFT(ID()," + std::to_string(settings.CodeLength) + ")";
  } else {
    zb->Basis.zzexp = FloatStoredExpression(settings.Basis);
    zb->Display.zzexp = FloatStoredExpression(settings.Display);
  }
  zb->NeedSort = settings.Sort;
  zb->SortKey = settings.SortKey;
  zb->SortDescending = settings.Descending;
  zb->Filter.zzexp = settings.Condition;
  return zb;
}

bool CanPlaceFloatingCell(model::TRPForm &sheet, int row, int col, bool messages) {
  const auto refuse = [messages](const std::string &text) {
    if (messages)
      model::ShowErrorTopmost(text);
    return false;
  };
  const taskmodel::TFXQ *area = FloatArea(sheet.Report());
  if (!area)
    return refuse(NoAreaForFloatText);
  const taskmodel::TRect &r = area->FxqRect;
  const auto inside = [&r](int atRow, int atCol) {
    return atRow >= r.Top && atRow <= r.Bottom && atCol >= r.Left && atCol <= r.Right;
  };
  if (inside(row, col))
    return refuse(FloatInsideAreaText);
  const bool byRows = area->RowisCondition;
  const model::TRPdatagrid &grid = sheet.Grid();
  const int count = byRows ? grid.Cols() : grid.Rows();
  bool crossesArea = false;
  for (int i = 1; i <= count; ++i) {
    const int atRow = byRows ? row : i, atCol = byRows ? i : col;
    if (atRow == row && atCol == col)
      continue;
    crossesArea = crossesArea || inside(atRow, atCol);
    const model::TRPCell *other = grid.Cell(atRow, atCol);
    const taskmodel::TDataCell *def = other && other->IsMainCell() ? other->Data().Def() : nullptr;
    if (def && dynamic_cast<const taskmodel::TFloatZb *>(def->LinkedObject.get()))
      return refuse(std::string(byRows ? "该行已存在浮动表元" : "该列已存在浮动表元") +
                    other->CellName() + "!");
  }
  if (!crossesArea)
    return refuse(byRows ? "该行没有可浮动的分析项!" : "该列没有可浮动的分析项!");
  return true;
}

std::string CompleteFloatCondition(std::string_view condition, std::string_view basis) {
  int length = 0;
  if (!condition.empty() && IsIdExpression(basis))
    return IdConditionText;
  if (FloatCodeLength(basis, length))
    return "Left(id()," + std::to_string(length) + ")=Sval()";
  if (condition.empty())
    return IsIdExpression(basis) ? std::string(IdConditionText) : Trimmed(basis) + "=Sval()";
  return std::string(condition);
}

void ApplyFloatDefinition(model::TRPForm &sheet, int row, int col) {
  taskmodel::TReport &report = sheet.Report();
  if (report.AnalysisAreas.empty())
    return;
  taskmodel::TFXQ &area = *report.AnalysisAreas.front();
  const bool byRows = area.RowisCondition;
  const int at = byRows ? row : col;
  if (auto *floating = dynamic_cast<taskmodel::TFloatFormatCal *>(report.AnalyseObj.get());
      floating && std::find(floating->FloatRowCols.begin(), floating->FloatRowCols.end(), at) ==
                      floating->FloatRowCols.end())
    floating->FloatRowCols.push_back(at);
  const int offset = at - (byRows ? area.FxqRect.Top : area.FxqRect.Left);
  model::TRPCell *cell = sheet.Grid().Cell(row, col);
  const taskmodel::TDataCell *def = cell ? cell->Data().Def() : nullptr;
  const auto *zb =
      def ? dynamic_cast<const taskmodel::TFloatZb *>(def->LinkedObject.get()) : nullptr;
  if (!zb || offset < 0 || offset >= area.CalcConditions.Count())
    return;
  area.CalcConditions.SetStrings(
      offset, CompleteFloatCondition(area.CalcConditions[offset], zb->Basis.zzexp));
}

void RebuildFloatLines(model::TRPForm &sheet) {
  auto *floating = dynamic_cast<taskmodel::TFloatFormatCal *>(sheet.Report().AnalyseObj.get());
  if (!floating || sheet.SheetKind() != model::skFloatStat)
    return;
  const std::vector<int> lines = sheet.Grid().FloatLines();
  floating->FloatRowCols.assign(lines.begin(), lines.end());
}

} // namespace designer::surface
