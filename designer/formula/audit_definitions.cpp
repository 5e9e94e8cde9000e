/*
 * Checks, edits, imports and exports a sheet's audit formulas. TAuditWorkLists holds copies of the
 * sheet's items in one list per kind, so edits stay apart from the sheet until SaveTo replaces its
 * items. An edit travels from AuditEditOf through CheckAuditEdit, whose compiled code
 * StoreAuditEdit then needs. New tags come from one shared counter, which should first be told of
 * the tags in use through NoteTaskAuditTags. The lists count the numbers they drew, so that
 * Discard can give them back.
 */
#include "designer/formula/audit_definitions.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "calc/compiler/formula_rewrite.h"
#include "common/text/string_map.h"
#include "designer/formula/formula_text_tools.h"
#include "designer/formula/indicator_refs.h"
#include "designer/formula/sheet_checks.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/audits/report_audit.h"
#include "taskmodel/report_files/report_audits.h"
#include "taskmodel/reports/report.h"

namespace designer::formula {

namespace {

// The largest number that fits the eight digits of a tag.
constexpr long long kMaxAuditNumber = 99999999;

// A cheap test on the text alone: both brackets must occur, in whatever order.
bool HoldsBatch(std::string_view text) {
  return text.find('[') != std::string_view::npos && text.find(']') != std::string_view::npos;
}

// Either mark is enough. The working lists leave this item out and SaveTo puts it back, so both
// must use this same test.
bool IsBuiltinAudit(const taskmodel::TAuditItem &item) {
  return item.zz == taskmodel::BuiltinAuditFormula ||
         gbk::SameText(item.audittag, taskmodel::BuiltinAuditId);
}

// Children are dropped after Assign, so the copy stands alone in its flat list.
std::unique_ptr<taskmodel::TAuditItem> CopyAudit(const taskmodel::TAuditItem &item) {
  auto copy = std::make_unique<taskmodel::TAuditItem>();
  copy->Assign(item);
  copy->Children.clear();
  return copy;
}

// Cuts the field before the next TAB; the rest of the line when there is
// none. False when nothing is left.
bool CutAuditImportField(std::string_view &rest, bool &more, std::string &field) {
  // `more`, not an empty `rest`, marks the end, so a line ending in a TAB still yields one last
  // empty field.
  if (!more)
    return false;
  const std::size_t tab = rest.find('\t');
  if (tab == std::string_view::npos) {
    field = std::string(rest);
    rest = {};
    more = false;
    return true;
  }
  field = std::string(rest.substr(0, tab));
  rest.remove_prefix(tab + 1);
  return true;
}

std::string ImportErrorLine(int line, const char *reason, std::string_view expression = {},
                            bool withExpression = false) {
  std::string text = "第" + std::to_string(line) + "行审核公式\t" + reason;
  // The flag is separate from the text so that an empty expression still gets its own column.
  if (withExpression)
    text += "\t" + std::string(expression);
  return text;
}

bool HasLineBreakOrTab(std::string_view text) {
  return text.find_first_of("\t\r\n") != std::string_view::npos;
}

} // namespace

// --- Tags --------------------------------------------------------------------------------

bool IsNumberedAuditTag(std::string_view tag) {
  // Two leading bytes of any kind, then eight digits: "AB00000042" passes. Tags of another form
  // are left out of the counting.
  if (tag.size() != 10)
    return false;
  return std::all_of(tag.begin() + 2, tag.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string TAuditTagCounter::NewTag(std::string_view prefix) {
  ++value_;
  if (value_ > kMaxAuditNumber)
    throw rtl::Exception(AuditTagOverflowText);
  // Zeros fill up to eight digits, so 42 with prefix "AB" gives "AB00000042". The prefix must be
  // two bytes long for NoteUsed to recognise the tag later. The min keeps the unsigned subtraction
  // from wrapping.
  const std::string digits = rtl::IntToStr(value_);
  return std::string(prefix) + std::string(8 - std::min<std::size_t>(8, digits.size()), '0') +
         digits;
}

void TAuditTagCounter::NoteUsed(std::string_view tag) {
  if (!IsNumberedAuditTag(tag))
    return;
  const long long number = rtl::StrToInt64Def(tag.substr(2), 0);
  // The counter is only raised here: noting 7 when it stands at 42 changes nothing, noting 50
  // makes the next tag 51.
  value_ = std::max(value_, number);
}

// Numbers go back from the top: from 57, releasing 3 leaves 54 and the next tag is 55. This fits
// only while the last n numbers are the ones being given up.
int TAuditTagCounter::Release(int n) {
  value_ -= n;
  if (value_ < 0)
    throw rtl::Exception(AuditTagUnderflowText);
  return n;
}

TAuditTagCounter &AuditTagCounter() {
  // One counter serves every caller, created on first use, so tags drawn for different sheets do
  // not repeat each other.
  static TAuditTagCounter counter;
  return counter;
}

std::string TaskAuditTagPrefix(const model::TRpProject &task) {
  return taskmodel::TaskAuditTagPrefix(task.Options().AuditTagPre);
}

void NoteTaskAuditTags(const model::TRpProject &task) {
  for (int i = 0; i < task.SheetCount(); ++i)
    if (const model::TRPForm *sheet = task.Sheet(i))
      for (int k = 0; k < sheet->Report().AuditItems.Count(); ++k)
        AuditTagCounter().NoteUsed(sheet->Report().AuditItems.At(k)->audittag);
}

// --- Detail rows ---------------------------------------------------------------------------

TAuditDetails ParseAuditDetails(std::string_view text) {
  common::TStringMap map(";", "=");
  // Sorting is off so that rows keep the order in which they were written; BuildAuditDetails does
  // the same on the way back.
  map.SetSorted(false);
  map.ParseText(text);
  TAuditDetails rows;
  for (int i = 0; i < map.GetCount(); ++i)
    rows.emplace_back(map.NameAt(i), map.ValueAt(i));
  return rows;
}

std::string BuildAuditDetails(const TAuditDetails &rows) {
  common::TStringMap map(";", "=");
  map.SetSorted(false);
  // A row with a blank name is dropped together with its value.
  for (const auto &[name, value] : rows)
    if (!rtl::Trim(name).empty())
      map.SetValue(name, value);
  return map.BuildText();
}

// --- One check formula ---------------------------------------------------------------------

std::string TestAuditExpression(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                std::string_view text) {
  // The first letter of compiled code tells the result type, and an audit formula must be logical,
  // 'L'. The failure test comes first because a failed compile has no type to read. Callers take
  // an empty string as refusal.
  const std::string code = CompileArrayCondition(compiler, sheet, AuditTitle, text, true);
  if (calc::IsFailedCompile(code))
    return std::string();
  if (code[0] != 'L') {
    compiler.ShowError(AuditNotLogicalText);
    return std::string();
  }
  return code;
}

std::size_t AuditMemberCount(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                             std::string_view text) {
  // A formula without brackets counts as one member without being compiled.
  if (!HoldsBatch(text))
    return 1;
  std::vector<std::string> formulas;
  std::size_t members = 0;
  ExpandBatchFormula(compiler, sheet, text, formulas, false, false, &members);
  return members;
}

TDetailCheck CheckDetailIndicator(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                  std::string_view expression, std::string_view indicator) {
  if (rtl::Trim(indicator).empty())
    return TDetailCheck::Ok;
  bool compiles = true;
  std::size_t m = 1;
  if (HoldsBatch(indicator)) {
    std::vector<std::string> formulas;
    m = 0;
    ExpandBatchFormula(compiler, sheet, indicator, formulas, true, false, &m);
    // Each member must have produced its formula: three members with two formulas count as a
    // failed compile.
    compiles = m > 0 && formulas.size() == m;
  } else {
    compiles = !calc::IsFailedCompile(compiler.CompileFormula(sheet, "提示明细", indicator));
  }
  const std::size_t n = AuditMemberCount(compiler, sheet, expression);
  // A detail with one member goes with any audit formula, while one with several needs the same
  // number of members: 3 against 1 is BatchOnPlain, 3 against 4 is RangeMismatch, 3 against 3
  // passes. These answers come before a compile failure.
  if (n == 1 && m > 1)
    return TDetailCheck::BatchOnPlain;
  if (n != 1 && m > 1 && m != n)
    return TDetailCheck::RangeMismatch;
  return compiles ? TDetailCheck::Ok : TDetailCheck::CompileFailed;
}

bool AutoDetailRows(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                    std::string_view expression, TAuditDetails &rows) {
  TComparisonSides sides;
  const bool messages = compiler.MessagesOn();
  // The rows are only a suggestion, so a formula that does not split must not raise messages. The
  // former setting is restored before any return.
  compiler.MessagesOn() = false;
  const bool split = SplitComparison(compiler, sheet, expression, sides);
  compiler.MessagesOn() = messages;
  // `rows` is still untouched here, so on false the caller keeps what it had.
  if (!split || calc::IsFailedCompile(sides.LeftCode) || calc::IsFailedCompile(sides.RightCode))
    return false;
  rows.clear();
  rows.emplace_back("左边:", sides.Left);
  rows.emplace_back("右边:", sides.Right);
  if (sides.LeftCode[0] == 'I' || sides.LeftCode[0] == 'N')
    rows.emplace_back("左右差额:", sides.Left + "-(" + sides.Right + ")");
  return true;
}

std::string AutoAuditMessage(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                             std::string_view expression, bool monthlyTask) {
  // Here a single "[" is enough to give no message, unlike HoldsBatch, which wants both brackets.
  if (rtl::Trim(expression).empty() || expression.find('[') != std::string_view::npos)
    return std::string();
  const std::string text = calc::StripFormulaCellIds(expression);
  const bool boxes = compiler.MessageBoxes();
  compiler.SetMessageBoxes(false);
  std::string described;
  // Everything thrown is caught, so the line that restores the message boxes is reached and a
  // formula that cannot be described ends as an empty message.
  try {
    described = calc::DescribeFormula(compiler.Compiler(), compiler.Adapter(sheet), AuditTitle,
                                      text, monthlyTask);
  } catch (...) {
    described.clear();
  }
  compiler.SetMessageBoxes(boxes);
  return described;
}

// An item with `kind` set is stored with level 0 and so appears here with level 1; StoreAuditEdit
// turns it back into 0.
TAuditEdit AuditEditOf(const taskmodel::TAuditItem &item) {
  TAuditEdit edit;
  edit.Expression = item.zz;
  edit.Message = item.note;
  edit.Kind = item.kind ? 1 : 0;
  // A level outside 1..5 (an imported one) shows, and is stored, as 1.
  edit.Level = item.level >= 1 && item.level <= 5 ? item.level : 1;
  edit.Tag = item.audittag;
  edit.CanEditNote = item.canEditAuditNote;
  edit.RefCells = item.refcells;
  edit.Details = ParseAuditDetails(item.infodetail);
  return edit;
}

// The cheap tests run first and the compile last, stopping at the first failure. A failed compile
// leaves Message empty, so callers must look at Passed. An empty `unique` skips the duplicate
// test.
TAuditCheck CheckAuditEdit(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                           const TAuditEdit &edit, const TAuditDuplicateTest &unique) {
  TAuditCheck check;
  if (rtl::Trim(edit.Expression).empty()) {
    check.Message = AuditEmptyText;
    return check;
  }
  if (unique && !unique(edit.Expression)) {
    check.Message = AuditDuplicateText;
    return check;
  }
  // Only named rows count towards the limit, since BuildAuditDetails drops the others.
  const auto named = std::count_if(edit.Details.begin(), edit.Details.end(),
                                   [](const auto &row) { return !rtl::Trim(row.first).empty(); });
  if (named > AuditDetailRows) {
    check.Message = DetailTooManyText;
    return check;
  }
  check.Code = TestAuditExpression(compiler, sheet, edit.Expression);
  check.Passed = !check.Code.empty();
  return check;
}

void StoreAuditEdit(const TAuditEdit &edit, const std::string &code, taskmodel::TAuditItem &item) {
  item.zz = edit.Expression;
  item.hz = code;
  // Cleared whenever `hz` is replaced, here and in SaveTo, so that neither field keeps a value
  // belonging to the former expression.
  item.StoredSource.clear();
  item.StoredCompiled.clear();
  item.note = edit.Message;
  item.kind = edit.Kind != 0;
  item.canEditAuditNote = edit.CanEditNote;
  // Import applies the same "->" test to the compiled code; the two must stay alike.
  item.inform = code.find("->") != std::string::npos;
  item.level = item.kind ? 0 : edit.Level;
  item.SetTag(edit.Tag);
  item.refcells = edit.RefCells;
  item.infodetail = BuildAuditDetails(edit.Details);
}

// --- The working lists ------------------------------------------------------------------------

TAuditWorkLists::TAuditWorkLists(const taskmodel::TAuditItemList &items) {
  // Append is used rather than AddNew, so items the sheet already had do not count as new.
  for (int i = 0; i < items.Count(); ++i)
    if (!IsBuiltinAudit(*items.At(i)))
      Append(CopyAudit(*items.At(i)));
}

// The pointers are borrowed from the lists. Moving an item within or between lists keeps them
// valid; removing it does not.
std::vector<taskmodel::TAuditItem *> TAuditWorkLists::Shown(int kind,
                                                            std::string_view prefix) const {
  std::vector<taskmodel::TAuditItem *> shown;
  for (const auto &item : Kind(kind))
    if (prefix.empty() || gbk::SameText(item->TagPrefix, prefix))
      shown.push_back(item.get());
  return shown;
}

// Both kinds are searched. `except` lets an item under edit keep its own expression without
// clashing with itself.
bool TAuditWorkLists::HasExpression(std::string_view expression,
                                    const taskmodel::TAuditItem *except, bool ignoreCase) const {
  for (const TAuditItems &list : kinds_)
    for (const auto &item : list)
      if (item.get() != except &&
          (ignoreCase ? gbk::SameText(item->zz, expression) : item->zz == expression))
        return true;
  return false;
}

taskmodel::TAuditItem *TAuditWorkLists::Append(std::unique_ptr<taskmodel::TAuditItem> item) {
  // The list is chosen by the item's own `kind`, read before the item is moved away.
  TAuditItems &list = Kind(item->kind ? 1 : 0);
  list.push_back(std::move(item));
  return list.back().get();
}

// For items whose tag was drawn from the counter: the count is what Discard later releases.
taskmodel::TAuditItem *TAuditWorkLists::AddNew(std::unique_ptr<taskmodel::TAuditItem> item) {
  ++added_;
  return Append(std::move(item));
}

void TAuditWorkLists::ChangeKind(taskmodel::TAuditItem *item, int kind) {
  for (TAuditItems &list : kinds_)
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->get() == item) {
        // Ownership is taken out before the erase, which would otherwise destroy the item. The
        // caller's pointer stays valid.
        std::unique_ptr<taskmodel::TAuditItem> moved = std::move(*it);
        list.erase(it);
        moved->kind = kind != 0;
        // Levels follow the kind: 0 when `kind` is set, otherwise 1 to 5, with 1 for anything
        // outside.
        if (moved->kind)
          moved->level = 0;
        else if (moved->level < 1 || moved->level > 5)
          moved->level = 1;
        Kind(kind).push_back(std::move(moved));
        // The erase has invalidated the loop's iterator, so the search must end here.
        return;
      }
}

// Items are matched by address and destroyed, so the passed pointers are dead afterwards. `added_`
// stays, because a removed new item had still drawn its number.
void TAuditWorkLists::Remove(const std::vector<taskmodel::TAuditItem *> &items) {
  for (TAuditItems &list : kinds_)
    std::erase_if(list, [&items](const auto &item) {
      return std::find(items.begin(), items.end(), item.get()) != items.end();
    });
}

void TAuditWorkLists::ClearKind(int kind) {
  Kind(kind).clear();
}

void TAuditWorkLists::MoveShown(int kind, std::string_view prefix, int from, int to) {
  const std::vector<taskmodel::TAuditItem *> shown = Shown(kind, prefix);
  // Equal positions must stop here: the item would be erased, then not found as its own target,
  // and land at the end of the list.
  if (from == to || from < 0 || to < 0 || from >= static_cast<int>(shown.size()) ||
      to >= static_cast<int>(shown.size()))
    return;
  TAuditItems &list = Kind(kind);
  auto at = [&list](const taskmodel::TAuditItem *item) {
    return std::find_if(list.begin(), list.end(),
                        [item](const auto &p) { return p.get() == item; });
  };
  auto source = at(shown[from]);
  std::unique_ptr<taskmodel::TAuditItem> moved = std::move(*source);
  list.erase(source);
  // Looked up after the erase, which shifts positions. With A, a hidden x, B and C, moving shown 0
  // to 2 puts A behind C, giving x, B, C, A; moving 2 to 0 puts C before A.
  auto target = at(shown[to]);
  list.insert(from < to ? target + 1 : target, std::move(moved));
}

// The field order is the one Import reads, with level 0 standing for a set `kind`. One field
// holding a TAB or line break refuses the whole export. An empty list also gives empty text, so
// `refused` is what tells the two apart.
std::string TAuditWorkLists::ExportText(const std::vector<taskmodel::TAuditItem *> &items,
                                        std::string &refused) {
  std::string text;
  for (const taskmodel::TAuditItem *item : items) {
    const std::string fields[] = {std::string(rtl::Trim(item->zz)),
                                  std::string(rtl::Trim(item->note)), item->audittag,
                                  item->infodetail, item->refcells};
    for (const std::string &field : fields)
      if (HasLineBreakOrTab(field)) {
        refused = item->zz;
        return std::string();
      }
    text += fields[0] + "\t" + fields[1] + "\t" + std::to_string(item->kind ? 0 : item->level) +
            "\t" + fields[2] + "\t" + (item->canEditAuditNote ? "true" : "false") + "\t" +
            fields[3] + "\t" + fields[4] + "\r\n";
  }
  return text;
}

std::string ImportConflictText(const TImportQuestion &question) {
  // Lengths are in bytes: 30 are shown whole, 31 become 27 and three dots.
  const std::string shown = question.Expression.size() > 30
                                ? question.Expression.substr(0, 27) + "..."
                                : question.Expression;
  return "审核标记" + question.Tag + "重复！\r\n要导入的" +
         (question.Kind ? ReasonAuditName : LogicalAuditName) + "公式" + shown +
         "的审核标记已存在，要覆盖该审核公式，请选“覆盖”（默认），要为该审核公式重新生成审核"
         "标记，请选“保留”，要不导入该条，请选“跳过”。";
}

TImportResult TAuditWorkLists::Import(TDesignCompiler &compiler, taskmodel::TReport &sheet,
                                      std::string_view text, const std::string &tagPrefix,
                                      const TImportAsk &ask) {
  TImportResult result;
  std::set<std::string> tags; // upper-cased
  // Tags of both kinds are gathered, since a tag must be unique across the two lists.
  for (const TAuditItems &list : kinds_)
    for (const auto &item : list)
      tags.insert(rtl::UpperCase(item->audittag));
  int n = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Blank lines are counted too, so error messages give the line's place in the text.
    ++n;
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (rtl::Trim(line).empty())
      continue;
    std::vector<std::string> fields;
    {
      std::string_view rest = line;
      bool more = true;
      std::string field;
      // Six fields cut; the seventh takes the rest of the line.
      while (fields.size() < 6 && CutAuditImportField(rest, more, field))
        fields.push_back(field);
      // `more` is still set only if a TAB followed the sixth field, so a line of exactly six
      // fields gets no seventh.
      if (more)
        fields.emplace_back(rest);
    }
    const std::string &expression = fields[0];
    // Lines already imported are in the lists by now, so a formula repeated within the text is
    // refused as well. A refused line does not stop those after it.
    if (HasExpression(expression, nullptr, true)) {
      result.Errors.push_back(ImportErrorLine(n, "公式重复", expression, true));
      continue;
    }
    const std::string code =
        CompileArrayCondition(compiler, sheet, "第" + std::to_string(n) + "行", expression, false);
    if (calc::IsFailedCompile(code)) {
      result.Errors.push_back(ImportErrorLine(n, "语法错误", expression, true));
      continue;
    }
    if (code[0] != 'L') {
      result.Errors.push_back(ImportErrorLine(n, "不是逻辑型公式", expression, true));
      continue;
    }
    if (fields.size() < 2 || fields[1].empty()) {
      result.Errors.push_back(ImportErrorLine(n, "缺少提示信息"));
      continue;
    }
    auto item = std::make_unique<taskmodel::TAuditItem>();
    item->zz = expression;
    item->hz = code;
    item->note = fields[1];
    const std::string level = fields.size() > 2 ? std::string(rtl::Trim(fields[2])) : "";
    // Just "0" sets `kind`. A missing or unreadable level gives level 0 with `kind` unset, which
    // AuditEditOf shows as 1.
    if (level == "0") {
      item->kind = true;
      item->level = 0;
    } else {
      item->kind = false;
      item->level = rtl::StrToRoundedIntDef(level, 0);
    }
    item->inform = code.find("->") != std::string::npos;
    std::string tag;
    // The tag is read only from lines of five fields or more; a line of four gets a new tag.
    if (fields.size() >= 5) {
      tag = fields[3];
      item->canEditAuditNote =
          gbk::SameText(fields.size() == 5 ? std::string(rtl::Trim(fields[4])) : fields[4], "TRUE");
      if (fields.size() == 6)
        item->infodetail = BuildAuditDetails(ParseAuditDetails(rtl::Trim(fields[5])));
      if (fields.size() >= 7) {
        item->infodetail = BuildAuditDetails(ParseAuditDetails(fields[5]));
        item->refcells = std::string(rtl::Trim(fields[6]));
      }
    }
    // A tag the sheet file would not read back as one (it would shift the
    // fields after it) gets a new tag like a line without one.
    bool fresh = tag.empty() || !taskmodel::IsAuditId(tag);
    if (!fresh && tags.contains(rtl::UpperCase(tag))) {
      TImportAnswer answer = LastAnswer;
      // Once an answer is marked for reuse, later conflicts take it without asking. Without a
      // callback the answer is Overwrite.
      if (!ReuseAnswer) {
        bool reuse = false;
        answer = ask ? ask({tag, item->kind ? 1 : 0, expression}, reuse) : TImportAnswer::Overwrite;
        LastAnswer = answer;
        ReuseAnswer = reuse;
      }
      if (answer == TImportAnswer::Skip)
        continue;
      // The former holder may be in either list, so both are searched. The tag stays in `tags`, as
      // the new item takes it over.
      if (answer == TImportAnswer::Overwrite)
        for (TAuditItems &list : kinds_)
          std::erase_if(list, [&tag](const auto &p) { return gbk::SameText(p->audittag, tag); });
      else
        fresh = true;
    } else if (!fresh) {
      tags.insert(rtl::UpperCase(tag));
      // Raising the counter keeps NewTag from handing out this imported number later.
      AuditTagCounter().NoteUsed(tag);
    }
    if (fresh) {
      tag = AuditTagCounter().NewTag(tagPrefix);
      tags.insert(rtl::UpperCase(tag));
      // Only tags drawn from the counter are counted; one that came with the line must not be
      // released by Discard.
      ++added_;
    }
    item->SetTag(tag);
    Append(std::move(item));
    ++result.Imported;
  }
  return result;
}

void TAuditWorkLists::SaveTo(TDesignCompiler &compiler, taskmodel::TReport &sheet) {
  // Copied before ClearAudits empties the sheet. The built-in item goes back in first, and a new
  // one is made if the sheet had none.
  std::unique_ptr<taskmodel::TAuditItem> builtin;
  for (int i = 0; i < sheet.AuditItems.Count(); ++i)
    if (IsBuiltinAudit(*sheet.AuditItems.At(i))) {
      builtin = CopyAudit(*sheet.AuditItems.At(i));
      break;
    }
  taskmodel::ClearAudits(sheet);
  sheet.AuditItems.Add(builtin ? std::move(builtin) : taskmodel::MakeBuiltinAuditItem());
  for (const TAuditItems &list : kinds_)
    for (const auto &item : list) {
      // The sheet gets copies, so the working lists remain usable after saving. Each copy is
      // compiled again rather than relying on the code held in the list.
      taskmodel::TAuditItem *copy = sheet.AuditItems.Add(CopyAudit(*item));
      copy->hz = CompileArrayCondition(compiler, sheet, "审核公式", copy->zz, true);
      copy->StoredSource.clear();
      copy->StoredCompiled.clear();
    }
  taskmodel::CollectTagPrefixes(sheet);
  // The numbers now belong to saved items, so a later Discard must not release them.
  added_ = 0;
}

void TAuditWorkLists::Discard() {
  if (added_ > 0)
    AuditTagCounter().Release(added_);
  // Reset so that a second call releases nothing.
  added_ = 0;
}

// Works on the sheet's own items, the built-in one included, not on working copies. Only the three
// text fields change; the compiled `hz` stays as it is.
void UntagAuditFormulas(taskmodel::TReport &sheet) {
  for (int i = 0; i < sheet.AuditItems.Count(); ++i) {
    taskmodel::TAuditItem &item = *sheet.AuditItems.At(i);
    item.zz = calc::StripFormulaCellIds(item.zz);
    item.note = calc::StripFormulaCellIds(item.note);
    item.infodetail = calc::StripFormulaCellIds(item.infodetail);
  }
}

} // namespace designer::formula
