/*
 * Compares the indicators of a source report by formulas such as share of a total, change against
 * the preceding indicator or change against a base, and lays the figures out as a sheet.
 * TCompareAnalyse holds the definition and keeps it in an ini file; TComparerpfFactory computes
 * the sheet from it. NewReport must run first: it finds the source, compiles the formulas, sets
 * the sheet's size and fills the named slots. BuildCells then puts those slots into each
 * comparison's formula and evaluates it cell by cell.
 */
#include "analysis/olap/compare_analysis.h"

#include <algorithm>
#include <cctype>

#include "analysis/areas/fxq_area.h"
#include "analysis/areas/fxq_calc.h"
#include "analysis/areas/indicator_rules.h"
#include "analysis/olap/olap_build.h"
#include "analysis/sheets/factory_cells.h"
#include "analysis/sheets/report_utils.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "common/files/file_paths.h"
#include "common/files/file_texts.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_head_texts.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"

namespace analysis {

namespace {

constexpr const char *kCompareOption = "Option";
constexpr int kCompareMaxIndicators = 100000;

// Bytes from 0x80 up count as part of a name, so a slot name directly joined to Chinese text is
// not taken for a whole name. The cast matters because std::isalnum is undefined for negative char
// values.
bool IsCompareNameByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return std::isalnum(byte) || c == '_' || byte >= 0x80;
}

// The brackets keep a negative value whole: 5 and -3 in "zb(i)-zb(i-1)" give "(5)-(-3)". Text that
// is no number counts as 0, while an empty value stays empty, which is how BuildCells marks that
// there is no preceding indicator.
std::string CompareSlotValue(const std::string &value) {
  if (value.empty())
    return value;
  double number = 0;
  return rtl::TryStrToFloat(rtl::Trim(value), number) ? "(" + rtl::Trim(value) + ")" : "(0)";
}

} // namespace

// The order matters twice: the constructor indexes the array by kind, and SetType and LoadFromFile
// walk it, which makes it the order of the sheet's comparisons. The "ca..." names are the section
// names in saved definitions, so renaming one would make existing files lose that comparison. As
// an example, zb(i) = 120 and zb(i-1) = 100 give 20 for 增幅.
const std::array<TCompareAnalyTypeRec, 5> &StandardCompareTypes() {
  static const std::array<TCompareAnalyTypeRec, 5> types = {{
      {caStruct, "caStruct", "结构比", "100*zb(i)/hjexp", "12.20", true},
      {caIncrement, "caIncrement", "增减额", "zb(i)-zb(i-1)", "12.20", false},
      {caIncrerate, "caIncrerate", "增幅", "100*(zb(i)-zb(i-1))/zb(i-1)", "12.20", true},
      {caBaseIncrement, "caBaseIncrement", "定基增减额", "zb(i)-baseexp", "12.20", false},
      {caBaseIncrerate, "caBaseIncrerate", "定基增减比", "100*(zb(i)-baseexp)/baseexp", "12.20",
       true},
  }};
  return types;
}

// Starts with one comparison chosen, since NewReport refuses an analysis that has none.
TCompareAnalyse::TCompareAnalyse(taskmodel::TTask &task) : TdynamicAnalyseObj(task) {
  Title = CompareDefaultTitle;
  Types.push_back(StandardCompareTypes()[caStruct]);
}

// The kind word is both the folder name here and the key under which InstallCompareAnalyses
// registers the class, so changing it also moves where definitions are looked for.
std::string TCompareAnalyse::DefinitionDir() const {
  return Task()->Paths().OlapPath() + CompareKindWord + "\\";
}

// Sets the bit at position Kind for each chosen comparison. NewReport takes 0 as "nothing chosen"
// and tests single bits to see which of the total and base formulas it has to compile.
int TCompareAnalyse::TypeMask() const {
  int mask = 0;
  for (const TCompareAnalyTypeRec &type : Types)
    mask |= 1 << type.Kind;
  return mask;
}

// Rebuilds the list in standard order instead of appending, so the order of clicking does not
// matter: with 增幅 chosen, adding 结构比 puts it in front. A comparison that is already present keeps
// its edited heading and formula; switching it off drops those edits, and switching it on again
// brings back the standard ones.
void TCompareAnalyse::SetType(std::uint8_t kind, bool chosen) {
  std::vector<TCompareAnalyTypeRec> kept;
  for (const TCompareAnalyTypeRec &standard : StandardCompareTypes()) {
    auto it = std::find_if(Types.begin(), Types.end(),
                           [&](const TCompareAnalyTypeRec &t) { return t.Kind == standard.Kind; });
    if (standard.Kind == kind) {
      if (chosen)
        kept.push_back(it != Types.end() ? *it : standard);
    } else if (it != Types.end()) {
      kept.push_back(*it);
    }
  }
  Types = std::move(kept);
}

// A file report wins over another analysis's sheet of the same name, and such a sheet counts only
// once it has been built. An empty or unmatched name falls back to the unit report, so the result
// is null only when that is not found either.
taskmodel::TReport *TCompareAnalyse::CompareSourceRpt() const {
  if (!SourceRptName.empty()) {
    if (taskmodel::TReport *report = taskmodel::FileReportOf(*Task(), SourceRptName))
      return report;
    TdynamicAnalyseObjs &analyses = TaskDynamicAnalyses(*Task());
    if (const int i = analyses.IndexOfName(SourceRptName); i >= 0 && analyses.ObjAt(i).BuiltReport)
      return analyses.ObjAt(i).BuiltReport;
  }
  return taskmodel::FileReportOf(*Task(), Task()->UnitReportName);
}

void TCompareAnalyse::SaveToFile(const std::string &path) const {
  fs::ForceDirectories(common::ExtractFilePath(path));
  // The whole definition is written aside and then put in place: sections
  // of dropped comparisons go, and a failed write leaves the old file.
  const std::string aside = path + ".new";
  // A file left by an interrupted save would otherwise pass its old sections on to the new
  // definition.
  fs::DeleteFile(aside);
  {
    // The inner braces end the ini object before its file is read back below.
    rtl::TIniFile ini(aside);
    ini.WriteString(kCompareOption, "Title", Title);
    ini.WriteString(kCompareOption, "FilterOption",
                    FilterOption() ? FilterOption()->SaveToText() : "");
    ini.WriteString(kCompareOption, "exprpf", SourceRptName);
    ini.WriteString(kCompareOption, "hjexp", hjexp.zzexp);
    ini.WriteString(kCompareOption, "baseexp", baseexp.zzexp);
    ini.WriteInteger(kCompareOption, "ZbCount", static_cast<int>(Zbs.size()));
    // Only a rotated analysis names its orientation, so other files keep
    // their bytes.
    if (Rotated)
      ini.WriteInteger(kCompareOption, "Rotate", 1);
    for (std::size_t n = 0; n < Zbs.size(); ++n) {
      const std::string section = "Zb" + std::to_string(n);
      ini.WriteString(section, "ZbName", Zbs[n].ZbName);
      ini.WriteString(section, "ZbCaption", Zbs[n].ZbCaption);
    }
    // The section's presence is what marks a comparison as chosen when the file is loaded, so
    // comparisons not chosen must leave no section behind.
    for (const TCompareAnalyTypeRec &type : Types) {
      ini.WriteString(type.Name, "disp", type.disp);
      ini.WriteString(type.Name, "exp", type.exp);
    }
  }
  const std::string bytes = common::ReadFileText(aside);
  fs::DeleteFile(aside);
  fs::ReplaceFile(path, bytes);
}

void TCompareAnalyse::LoadFromFile(const std::string &path) {
  rtl::TIniFile ini(path);
  ini.KeepFirstReading();
  Title = ini.ReadString(kCompareOption, "Title", Title);
  SourceRptName = ini.ReadString(kCompareOption, "exprpf", SourceRptName);
  if (FilterOption())
    FilterOption()->LoadFromText(ini.ReadString(kCompareOption, "FilterOption", ""));
  // Resetting the whole expression also drops compiled text belonging to the previous formula.
  hjexp = {};
  baseexp = {};
  hjexp.zzexp = ini.ReadString(kCompareOption, "hjexp", "");
  baseexp.zzexp = ini.ReadString(kCompareOption, "baseexp", "");
  Rotated = ini.ReadInteger(kCompareOption, "Rotate", 0) != 0 ? 1 : 0;
  // A damaged count makes no more rows than the file could describe.
  const int limit =
      static_cast<int>(std::min<std::int64_t>(fs::FileSize(path) / 8 + 1, kCompareMaxIndicators));
  // A file of 800 bytes allows at most 800 / 8 + 1 = 101 indicators, and a negative count becomes
  // 0.
  const int count = std::clamp(ini.ReadInteger(kCompareOption, "ZbCount", 0), 0, limit);
  Zbs.resize(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) {
    const std::string section = "Zb" + std::to_string(n);
    TCompareZb &zb = Zbs[static_cast<std::size_t>(n)];
    zb.ZbName = ini.ReadString(section, "ZbName", zb.ZbName);
    zb.ZbCaption = ini.ReadString(section, "ZbCaption", zb.ZbCaption);
  }
  Types.clear();
  // Each entry is copied by value, so the file's heading and formula override the copy and leave
  // the shared table alone; the remaining fields come from the table. A file without any of these
  // sections leaves Types empty.
  for (TCompareAnalyTypeRec type : StandardCompareTypes()) {
    if (!ini.SectionExists(type.Name))
      continue;
    type.disp = ini.ReadString(type.Name, "disp", type.disp);
    type.exp = ini.ReadString(type.Name, "exp", type.exp);
    Types.push_back(type);
  }
}

// Replaces whole slot names, ignoring case, in one pass from left to right; inserted values are
// not scanned again. With zb(i) = 25 and hjexp = 200, "100*zb(i)/hjexp" becomes "100*(25)/(200)".
// Slots are tried in their order, and the check of the following byte keeps "zb1" from matching
// the start of "zb12".
std::string FillCompareSlots(const std::string &formula,
                             const std::vector<std::pair<std::string, std::string>> &slots) {
  std::string result;
  std::size_t i = 0;
  while (i < formula.size()) {
    const bool starts = i == 0 || !IsCompareNameByte(formula[i - 1]);
    const std::pair<std::string, std::string> *found = nullptr;
    if (starts)
      for (const auto &slot : slots) {
        const std::size_t n = slot.first.size();
        // An empty name would match everywhere and never move `i` forward, so the loop would not
        // end.
        if (n == 0 || i + n > formula.size() ||
            !rtl::SameText(std::string_view(formula).substr(i, n), slot.first))
          continue;
        // A name that ends in a letter or digit must end there too.
        if (IsCompareNameByte(slot.first.back()) && i + n < formula.size() &&
            IsCompareNameByte(formula[i + n]))
          continue;
        found = &slot;
        break;
      }
    if (!found) {
      // Copy a whole GBK character, so no trail byte starts a name.
      const std::size_t step =
          static_cast<unsigned char>(formula[i]) >= 0x81 && i + 1 < formula.size() ? 2 : 1;
      result.append(formula, i, step);
      i += step;
      continue;
    }
    result += CompareSlotValue(found->second);
    i += found->first.size();
  }
  return result;
}

TComparerpfFactory::TComparerpfFactory(calc::TTaskCalc &calc, TCompareAnalyse &analysis)
    : TRpfFactory(*analysis.Task(), &calc), analysis_(analysis), calc_(calc) {}

// Finds a slot regardless of case, or adds it with the value "0". The reference points into
// values_, so adding another slot later may invalidate it.
std::string &TComparerpfFactory::Slot(const std::string &name) {
  for (auto &slot : values_)
    if (rtl::SameText(slot.first, name))
      return slot.second;
  values_.emplace_back(name, "0");
  return values_.back().second;
}

// Checks and compiles everything that can be refused before the sheet's size and the slots are
// touched, so an exception from these checks leaves both as they were.
void TComparerpfFactory::NewReport() {
  const int mask = analysis_.TypeMask();
  if (mask == 0)
    throw rtl::Exception(CompareNoTypeText);
  source_ = analysis_.CompareSourceRpt();
  if (!source_)
    throw rtl::Exception(FillMessage(AreaSourceMissingText, analysis_.SourceRptName));
  // A formula that is not wanted or is blank simply leaves the compiled text empty, which `fixed`
  // below reads as "use the sum". One that fails to compile is cleared before the throw, so no
  // failed text remains in the definition.
  auto compile = [&](taskmodel::TExp &exp, bool wanted, const char *caption, const char *error) {
    exp.hzexp.clear();
    if (!wanted || rtl::Trim(exp.zzexp).empty())
      return;
    exp.hzexp = calc_.CompileQuiet(*source_, exp.zzexp, caption);
    if (exp.hzexp.empty() || calc::IsFailedCompile(exp.hzexp)) {
      exp.hzexp.clear();
      throw rtl::Exception(error);
    }
  };
  compile(analysis_.hjexp, mask & (1 << caStruct), "合计公式", CompareTotalInvalidText);
  compile(analysis_.baseexp, mask & ((1 << caBaseIncrement) | (1 << caBaseIncrerate)), "基数公式",
          CompareBaseInvalidText);
  // An indicator per row and a column per comparison; rotated, the
  // other way round.
  int rows = static_cast<int>(analysis_.Zbs.size()) + 1;
  int cols = static_cast<int>(analysis_.Types.size()) + 2;
  if (analysis_.Rotated)
    std::swap(rows, cols);
  SetRowCount(rows);
  SetColCount(cols);
  // Otherwise a slot such as "zb7" from a longer list would survive into a shorter one.
  values_.clear();
  double sum = 0;
  for (std::size_t n = 0; n < analysis_.Zbs.size(); ++n) {
    // Unlike the total and base formulas, an indicator that does not compile stops nothing; it
    // takes part as 0.
    const std::string compiled = calc_.CompileQuiet(*source_, analysis_.Zbs[n].ZbName, "指标");
    const std::string value = compiled.empty() || calc::IsFailedCompile(compiled)
                                  ? std::string("0")
                                  : calc_.EvaluateFormula(*source_, compiled);
    Slot("zb" + std::to_string(n)) = value;
    sum += rtl::StrToFloatDef(rtl::Trim(value), 0);
  }
  // Without a formula of their own, total and base are both the sum of the indicators: for 10, 20
  // and 30 the first share is 100*(10)/(60).
  auto fixed = [&](const taskmodel::TExp &exp) {
    return exp.hzexp.empty() ? rtl::FloatToStr(sum) : calc_.EvaluateFormula(*source_, exp.hzexp);
  };
  Slot("hjexp") = fixed(analysis_.hjexp);
  Slot("baseexp") = fixed(analysis_.baseexp);
  // Both are created now although BuildCells fills them for each row. Its assignments from one
  // slot to another hold two references into values_, and adding a slot at that moment could leave
  // one of them dangling.
  Slot("zb(i)");
  Slot("zb(i-1)");
  TRpfFactory::NewReport();
}

void TComparerpfFactory::SetReportProperties() {
  SetDynamicSheetProperties(*Report, analysis_.Title, analysis_.Name, DynamicAnalysisGroupCaption);
}

void TComparerpfFactory::BuildCells() {
  TRpfFactory::BuildCells();
  taskmodel::TReport &report = *Report;
  // The layout is written an indicator per row; a rotated sheet takes
  // each cell at the mirrored place, its heads aligned as heads of the
  // line they now stand before.
  const bool rotated = analysis_.Rotated != 0;
  auto at = [&](int row, int col) {
    return rotated ? report.CellAt(col, row) : report.CellAt(row, col);
  };
  const int rowHead = rotated ? 2 : 0, colHead = rotated ? 0 : 2;
  // Goes through the main cell, since a cell may be covered by a merged one, and skips a place
  // without a data cell.
  auto put = [&](taskmodel::TCell &cell, const std::string &value) {
    taskmodel::TDataCell *data = cell.MainCell()->DataCell();
    if (data)
      data->SetValue(calc::FormatResultForDataCell(*data, value));
  };
  PutTitleCell(*this, at(0, 0), "指标名称", 2);
  const int rows = static_cast<int>(analysis_.Zbs.size());
  for (int n = 0; n < rows; ++n) {
    const TCompareZb &zb = analysis_.Zbs[static_cast<std::size_t>(n)];
    PutTitleCell(*this, at(n + 1, 0), zb.ZbCaption, rowHead);
    taskmodel::TCell &cell = *at(n + 1, 1);
    // The cell is typed before it is filled, because `put` formats the value by the data cell it
    // finds.
    TypeCellFromFormula(calc_, *source_, cell, zb.ZbName);
    put(cell, Slot("zb" + std::to_string(n)));
  }
  PutTitleCell(*this, at(0, 1), "指    标", colHead);
  for (std::size_t t = 0; t < analysis_.Types.size(); ++t) {
    const TCompareAnalyTypeRec &type = analysis_.Types[t];
    const int col = static_cast<int>(t) + 2;
    PutTitleCell(*this, at(0, col), type.disp, colHead);
    for (int j = 0; j < rows; ++j) {
      taskmodel::TCell &cell = *at(j + 1, col);
      TypeCellFromFormula(calc_, *source_, cell, type.CellText);
      Slot("zb(i)") = Slot("zb" + std::to_string(j));
      // The preceding value is that of the indicator listed just before, so the order of Zbs
      // affects the results. The first indicator has none and gets an empty text, which turns
      // "zb(i)-zb(i-1)" into "(5)-" for a value of 5.
      Slot("zb(i-1)") = j > 0 ? Slot("zb" + std::to_string(j - 1)) : std::string();
      put(cell, EvalReportText(calc_, *source_, FillCompareSlots(type.exp, values_)));
      // The standard percent formulas already multiply by 100, so only the sign is added and the
      // value stays as computed.
      if (type.Percent && cell.MainCell()->DataCell())
        cell.MainCell()->DataCell()->EditExtras().Suffix = "%";
    }
  }
  for (int r = 0; r < report.RowCount; ++r)
    FitColumnWidth(*report.CellAt(r, 0));
  if (rotated) // the indicators' captions head the columns
    for (int c = 1; c < report.ColCount; ++c)
      FitColumnWidth(*report.CellAt(0, c));
  report.AfterLoad();
}

namespace {

std::unique_ptr<calc::TCalcReport> BuildCompareSheet(calc::TTaskCalc &calc,
                                                     TCompareAnalyse &analysis,
                                                     const taskmodel::ITextMeasure *measure) {
  TComparerpfFactory factory(calc, analysis);
  factory.Measure = measure;
  factory.NewReport();
  factory.BuildCells();
  std::unique_ptr<calc::TCalcReport> sheet = factory.TakeReport();
  if (!sheet)
    return sheet;
  // Only a borrowed pointer: the sheet belongs to whoever receives the returned unique_ptr, and
  // BuiltReport is valid no longer than that sheet. CompareSourceRpt can offer it as a source to
  // other analyses.
  analysis.BuiltReport = sheet.get();
  // Each figure is named by its row's indicator and its column's heading.
  taskmodel::NameDataCellsFromHeads(*sheet, false);
  if (measure)
    AddAnalysisTitles(*analysis.Task(), *sheet, analysis.Title, std::string(), *measure);
  return sheet;
}

} // namespace

std::unique_ptr<calc::TCalcReport> BuildCompareRpt(calc::TTaskCalc &calc, TCompareAnalyse &analysis,
                                                   const taskmodel::ITextMeasure *measure) {
  return BuildCompareSheet(calc, analysis, measure);
}

taskmodel::TReport *AddCompareSheet(calc::TTaskCalc &calc, TCompareAnalyse &analysis,
                                    const taskmodel::ITextMeasure *measure) {
  // The lambda captures the parameter `measure` by reference, so it can be run only until this
  // function returns.
  return AddDynamicSheet(calc, analysis,
                         [&] { return BuildCompareSheet(calc, analysis, measure); });
}

void InstallCompareAnalyses() {
  TdynamicAnalyseClassCollection &classes = DynamicAnalyseClasses();
  // A repeated call finds the kind registered and returns, so the class is entered just once.
  if (classes.ClassOfKind(CompareKindWord))
    return;
  TdynamicAnalyseClass cls;
  cls.Kind = CompareKindWord;
  cls.ClassName = "TCompareAnalyse";
  cls.Create = [](taskmodel::TTask &task) { return std::make_unique<TCompareAnalyse>(task); };
  classes.Register(std::move(cls));
}

} // namespace analysis
