/*
 * Walks the formula texts a sheet keeps outside its cells and builds the handling of cell-id tags
 * on that one walk. TagTextsBeforeEdit runs before a structure edit and FinishTaggedTexts after
 * it, each passing a visitor that rewrites the texts in place. TTextTagsOff saves the texts in one
 * walk and restores them in a second, so both walks must meet the same texts in the same order.
 */
#include "designer/model/sheet_formula_texts.h"

#include "calc/compiler/formula_rewrite.h"
#include "designer/model/analysis_areas.h"
#include "designer/model/analysis_lists.h"
#include "designer/model/model_formula_service.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/reports/report.h"

namespace designer::model {

namespace {

// Each expression between a pair of marks; an unpaired last mark and what
// follows it stay as they are.
void VisitMarked(taskmodel::TReport &against, const std::string &title, std::string &text,
                 const TFormulaTextVisit &visit) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = text.find('%', at);
    const std::size_t close = open == std::string::npos ? open : text.find('%', open + 1);
    if (close == std::string::npos)
      break;
    std::string piece = text.substr(open + 1, close - open - 1);
    if (!piece.empty())
      visit(against, title, piece);
    // For "a%B3%c%d" the first round visits B3 and copies "a%B3%"; the search goes on at "c",
    // finds a single mark and leaves the loop, and "c%d" is appended unchanged.
    out += text.substr(at, open + 1 - at) + piece + "%";
    at = close + 1;
  }
  if (at == 0)
    return;
  text = out + text.substr(at);
}

// "caption=expression" pairs joined by ";": the expressions. A map with
// quoted values is left alone rather than cut wrong.
void VisitMapValues(taskmodel::TReport &against, const std::string &title, std::string &text,
                    const TFormulaTextVisit &visit) {
  if (text.empty() || text.find('"') != std::string::npos)
    return;
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos)
      end = text.size();
    std::string pair = text.substr(start, end - start);
    // The first "=" splits the pair, so in "a=B3=B4" the value is "B3=B4"; a pair without one is
    // copied unvisited.
    if (const std::size_t eq = pair.find('='); eq != std::string::npos) {
      std::string value = pair.substr(eq + 1);
      if (!rtl::Trim(value).empty())
        visit(against, title, value);
      pair = pair.substr(0, eq + 1) + value;
    }
    out += pair;
    // The last piece ends at the text's size and gets no ";", while a trailing ";" in the text is
    // followed by one more, empty piece and so survives.
    if (end < text.size())
      out += ';';
    start = end + 1;
  }
  text = out;
}

// Finds the report an area reads: an empty exprpf means the task's information sheet. Without a
// task only the sheet itself can serve, when exprpf is empty or its own code. Null makes the
// caller skip the area.
taskmodel::TReport *AreaSource(TRPForm &sheet, const taskmodel::TFXQ &area) {
  TRpProject *task = sheet.Project();
  if (!task)
    return area.exprpf.empty() || rtl::SameText(area.exprpf, sheet.SheetCode()) ? &sheet.Report()
                                                                                : nullptr;
  TRPForm *source = area.exprpf.empty() ? task->InfoSheet() : task->SheetByName(area.exprpf);
  return source ? &source->Report() : nullptr;
}

const taskmodel::TFXQMacros *SheetMacros(const taskmodel::TReport &report) {
  if (const auto *fixed = dynamic_cast<const taskmodel::TFormatCal *>(report.AnalyseObj.get()))
    return &fixed->Macros;
  if (const auto *floating =
          dynamic_cast<const taskmodel::TFloatFormatCal *>(report.AnalyseObj.get()))
    return &floating->Macros;
  return nullptr;
}

// Which texts a structure edit of a sheet may reach: on that sheet every
// one, elsewhere those naming it ("CODE->") or read against it.
bool MayName(const taskmodel::TReport &against, const TRPForm &owner, const TRPForm &edited,
             const std::string &prefix, const std::string &text) {
  if (&owner == &edited || &against == &edited.Report())
    return true;
  // The prefix arrives in upper case, so only the text is raised here. This is a plain substring
  // test that may let too much through: "A1->" is also found in "BA1->".
  return text.find("->") != std::string::npos &&
         rtl::UpperCase(text).find(prefix) != std::string::npos;
}

template <class Each> void ForEachTaskSheet(TRpProject *task, TRPForm &alone, Each each) {
  // A sheet that its task does not find under its own code is walked alone, and the task's other
  // sheets are left untouched.
  if (!task || task->SheetByName(alone.SheetCode()) != &alone) {
    each(alone);
    return;
  }
  for (int i = 0; i < task->SheetCount(); ++i)
    if (TRPForm *sheet = task->Sheet(i))
      each(*sheet);
}

// The task's calculated indicators, read against its information sheet
// (their owner here); none without one.
template <class Each> void ForEachCalcItemText(TRpProject *task, Each each) {
  TRPForm *info = task ? task->InfoSheet() : nullptr;
  if (!info)
    return;
  for (taskmodel::TCalcItem &item : task->Header.CalcItems)
    if (!rtl::Trim(item.Formula).empty())
      each(*info, info->Report(), item.Formula);
}

} // namespace

// Visits the check formulas first, then each area with its conditions before its indicators, then
// the list's indicators. Blank formulas, conditions and names are skipped, so a visitor that
// blanks one shifts the positions in the next walk.
void ForEachSheetFormulaText(TRPForm &sheet, const TFormulaTextVisit &visit) {
  taskmodel::TReport &report = sheet.Report();
  // Item 0 is the built-in check, which names no cells.
  for (int i = 1; i < report.AuditItems.Count(); ++i) {
    taskmodel::TAuditItem &item = *report.AuditItems.At(i);
    if (!rtl::Trim(item.zz).empty())
      visit(report, "审核公式", item.zz);
    VisitMarked(report, "审核公式", item.note, visit);
    VisitMapValues(report, "审核公式", item.infodetail, visit);
  }
  const std::string prefix = "报表" + sheet.SheetCode();
  const taskmodel::TFXQMacros *macros = SheetMacros(report);
  for (const auto &area : report.AnalysisAreas) {
    taskmodel::TReport *source = area ? AreaSource(sheet, *area) : nullptr;
    if (!source)
      continue;
    for (int i = 0; i < area->CalcConditions.Count(); ++i) {
      std::string text = area->CalcConditions[i];
      if (rtl::Trim(text).empty())
        continue;
      visit(*source, prefix + "分析区条件", text);
      area->CalcConditions.SetStrings(i, text);
    }
    // Encoding and decoding must get the same macros and count, or the numbers would turn back
    // into other references; the visitor sees the coded copy in between.
    const int count = static_cast<int>(area->Zbs.size());
    for (const auto &zb : area->Zbs) {
      if (!rtl::Trim(zb->zbname).empty()) {
        // Indicator and macro references stand as numbers meanwhile.
        std::string coded = EncodeAreaRefs(zb->zbname, macros, count);
        visit(*source, prefix + "分析指标", coded);
        zb->zbname = DecodeAreaRefs(coded, macros, count);
      }
      if (!rtl::Trim(zb->ZbCondition).empty()) {
        std::string coded = EncodeAreaRefs(zb->ZbCondition, macros, count);
        visit(*source, prefix + "分析指标条件", coded);
        zb->ZbCondition = DecodeAreaRefs(coded, macros, count);
      }
    }
  }
  // A list's indicators, its item list gathered afresh from the cells.
  if (taskmodel::TReport *source = ListSourceReport(sheet))
    for (const auto &[expression, zb] : RefreshIndicators(report))
      if (!rtl::Trim(zb->Name).empty())
        visit(*source, "指标:" + zb->Caption, zb->Name);
}

void TagTextsBeforeEdit(TRPForm &edited) {
  TRpProject *task = edited.Project();
  if (!task)
    return;
  std::unique_ptr<IFormulaService> service = MakeFormulaService(*task);
  if (!service)
    return;
  const TQuietFormulas quiet(*service);
  const std::string prefix = rtl::UpperCase(edited.SheetCode()) + "->";
  const auto tag = [&](TRPForm &owner, taskmodel::TReport &against, const std::string &title,
                       std::string &text) {
    // A text left tagged by an edit that did not finish is tagged afresh.
    const std::string plain = service->StripCellIdTags(text);
    // A text that cannot name the edited sheet still loses tags left in it, so FinishTaggedTexts
    // passes it by.
    if (!MayName(against, owner, edited, prefix, plain)) {
      text = plain;
      return;
    }
    std::string tagged = service->TagCellIds(against, title, plain);
    // A text the tagger cannot read, or would write otherwise than with
    // its tags added, stays as it is.
    const bool same = !tagged.empty() && service->StripCellIdTags(tagged) == plain;
    text = same ? std::move(tagged) : plain;
  };
  ForEachTaskSheet(task, edited, [&](TRPForm &sheet) {
    ForEachSheetFormulaText(sheet, [&](taskmodel::TReport &against, const std::string &title,
                                       std::string &text) { tag(sheet, against, title, text); });
  });
  // The calculated indicators belong to the task, so they are tagged only when the edited sheet is
  // the one the task holds under its code.
  if (task->SheetByName(edited.SheetCode()) == &edited)
    ForEachCalcItemText(task, [&](TRPForm &info, taskmodel::TReport &against, std::string &text) {
      tag(info, against, CalcItemTextTitle, text);
    });
}

void FinishTaggedTexts(TRpProject *task, TRPForm &edited, bool adjust,
                       std::vector<std::string> &lost, bool keepLosing) {
  // One lookup is handed to every retagging call of the pass. Texts without a tag return at once,
  // so the walk may cover more texts than were tagged.
  calc::TCellIdLookup cells;
  const auto finish = [&](taskmodel::TReport &against, const std::string &title,
                          std::string &text) {
    if (text.find(calc::kCellIdTag) == std::string::npos)
      return;
    if (adjust) {
      // The losses of this text are kept apart from the caller's list, so that the keepLosing test
      // below is not swayed by references lost in earlier texts.
      std::vector<std::string> lostHere;
      std::string moved = calc::RetagCellRefs(against, text, title, lostHere, cells);
      if (lostHere.empty() || !keepLosing)
        text = std::move(moved);
      lost.insert(lost.end(), lostHere.begin(), lostHere.end());
    }
    text = calc::StripFormulaCellIds(text);
  };
  ForEachTaskSheet(task, edited, [&](TRPForm &sheet) { ForEachSheetFormulaText(sheet, finish); });
  ForEachCalcItemText(task, [&](TRPForm &, taskmodel::TReport &against, std::string &text) {
    finish(against, CalcItemTextTitle, text);
  });
}

// Saves each visited text, tagged or not, because the destructor matches texts by position alone.
// Clearing the list when no tag was met makes the destructor do nothing.
TTextTagsOff::TTextTagsOff(TRPForm &sheet) : sheet_(sheet) {
  bool tagged = false;
  ForEachSheetFormulaText(sheet, [&](taskmodel::TReport &, const std::string &, std::string &text) {
    texts_.push_back(text);
    if (text.find(calc::kCellIdTag) != std::string::npos) {
      tagged = true;
      text = calc::StripFormulaCellIds(text);
    }
  });
  if (!tagged)
    texts_.clear();
}

// Repeats the walk and puts the texts back by position. The sheet must outlive this object, and
// none of its texts may be added, removed or blanked meanwhile, or the later ones would be
// restored in the wrong place.
TTextTagsOff::~TTextTagsOff() {
  if (texts_.empty())
    return;
  std::size_t next = 0;
  ForEachSheetFormulaText(sheet_,
                          [&](taskmodel::TReport &, const std::string &, std::string &text) {
                            if (next < texts_.size())
                              text = texts_[next++];
                          });
}

} // namespace designer::model
