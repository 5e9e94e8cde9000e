/*
 * Expands a report's check definitions into single items, compiles them, judges them against the
 * current data and collects the failures with their messages. A report is prepared once; after
 * that a run picks the items that apply, evaluates their token lists and turns each failure into a
 * level and, if asked, a result entry. In a batch run the selection, the tokens and the not-empty
 * cells are kept under the run's stamp and used again for the next unit. Separate helpers keep
 * failures and their notes in a detail table, hold the value-range selection, and prepare a
 * check's two sides for display. A compiled text of "-" stands for the not-empty check throughout.
 */
#include "calc/audits/task_audit.h"

#include <algorithm>

#include "calc/audits/audit_cell_groups.h"
#include "calc/audits/audit_note.h"
#include "calc/compiler/formula_analysis.h"
#include "common/crypto/md5.h"
#include "common/text/text_routines.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/engine_error.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report_cell_arrays.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"

namespace calc {

using taskmodel::TAuditItem;
using taskmodel::TDataCell;
using taskmodel::TReport;

namespace {

constexpr const char *kNotEmptyStart = "检查非空";

struct TDelimiters {
  std::string_view Open, Close;
};

TDelimiters PlaceholderDelimiters(std::string_view text) {
  // One "<#=" anywhere switches the whole text to that style, and percent signs are then ordinary
  // characters. In "50% of <#=B1#>" the only placeholder is B1.
  if (text.find("<#=") != std::string_view::npos)
    return {"<#=", "#>"};
  return {"%", "%"};
}

// Calls `each` for every placeholder of the text with its inner text and
// appends what it gives in its place; the rest is kept.
std::string MapPlaceholders(std::string_view text,
                            const std::function<std::string(const std::string &)> &each) {
  const TDelimiters d = PlaceholderDelimiters(text);
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text.find(d.Open, pos);
    const std::size_t close =
        open == std::string_view::npos ? open : text.find(d.Close, open + d.Open.size());
    // An opening mark without a closing one ends the search, and the rest is copied unchanged. In
    // "a%b%c%" the callback gets "b", and "c%" is kept as it stands.
    if (close == std::string_view::npos)
      break;
    out += text.substr(pos, open - pos);
    out += each(std::string(text.substr(open + d.Open.size(), close - open - d.Open.size())));
    pos = close + d.Close.size();
  }
  out += text.substr(pos);
  return out;
}

// Whether MapPlaceholders finds a placeholder in the text.
bool HasPlaceholder(std::string_view text) {
  const TDelimiters d = PlaceholderDelimiters(text);
  const std::size_t open = text.find(d.Open);
  return open != std::string_view::npos &&
         text.find(d.Close, open + d.Open.size()) != std::string_view::npos;
}

// name=value pairs of a ";" detail text, in order.
std::vector<std::pair<std::string, std::string>> DetailPairs(std::string_view details) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string &piece : common::SplitToArray(details, ";")) {
    if (piece.empty())
      continue;
    const std::size_t eq = piece.find('=');
    // Only the first "=" divides name and value, so a value may contain further ones. "A=B1=2;C"
    // gives A with "B1=2", then C with an empty value.
    if (eq == std::string::npos)
      pairs.emplace_back(piece, std::string());
    else
      pairs.emplace_back(piece.substr(0, eq), piece.substr(eq + 1));
  }
  return pairs;
}

bool AuditIsAccountingMonthly(const TReport &report) {
  return report.Task && report.Task->IsAccountingMonthlyTask();
}

std::string JoinLevels(const std::vector<std::string> &levels) {
  return common::JoinStringArray(levels, ",");
}

void AddLevel(std::vector<std::string> &levels, const std::string &level) {
  // Each level is listed once, in the order in which it first failed, since the list later becomes
  // a comma-separated text.
  if (std::find(levels.begin(), levels.end(), level) == levels.end())
    levels.push_back(level);
}

} // namespace

// --- Texts ---------------------------------------------------------------------------

bool HasBatchMacro(std::string_view text) {
  return HasBracketName(text);
}

bool IsCrossReportCheck(std::string_view source) {
  const std::string text = gbk::UpperCase(rtl::Trim(source));
  if (text.size() < 4)
    return false;
  bool quoted = false;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    // Quotes are tracked so that an arrow inside a text constant does not make the check a
    // cross-report one.
    if (text[i] == '"')
      quoted = !quoted;
    else if (!quoted && text[i] == '-' && text[i + 1] == '>')
      return true;
  }
  for (const char *name : {"GETHJH", "ISFILLED", "SUMIF", "COUNTIF"})
    if (text.find(name) != std::string::npos)
      return true;
  return false;
}

std::string ReplaceUnitCodeMarks(std::string_view rule, std::string_view id,
                                 std::string_view upId) {
  // One pass, so a replacement that spells "@Id" is not replaced again.
  std::string text;
  for (std::size_t i = 0; i < rule.size();) {
    // Five bytes are enough for the longer mark, "@UPID". Upper-casing the piece lets "@Id" and
    // "@upId" match in any spelling.
    const std::string rest = gbk::UpperCase(rule.substr(i, 5));
    if (rest.starts_with("@UPID")) {
      text += upId;
      i += 5;
    } else if (rest.starts_with("@ID")) {
      text += id;
      i += 3;
    } else {
      // A GBK character is copied as a pair. Its second byte can have the same value as "@", and
      // looked at alone it could be taken for the start of a mark.
      const bool pair = gbk::IsLeadByte(static_cast<unsigned char>(rule[i])) && i + 1 < rule.size();
      text += rule.substr(i, pair ? 2 : 1);
      i += pair ? 2 : 1;
    }
  }
  return text;
}

std::string RowCheckState(std::string_view levels) {
  // No failed level gives "1", failures of level 0 alone give "2", and anything else gives "0".
  // The joined text "0,1" therefore gives "0".
  if (levels.empty())
    return "1";
  return levels == "0" ? "2" : "0";
}

// --- Batch expansion ---------------------------------------------------------------------

void TExpandBatchObject::AddExpression(const std::string &name, const std::string &text) {
  values_.push_back({name, text, false});
}

void TExpandBatchObject::AddText(const std::string &name, const std::string &text) {
  values_.push_back({name, text, true});
}

std::vector<std::string> TExpandBatchObject::ExpansionsOf(const std::string &text) {
  std::vector<std::string> list;
  // A missing expander and one that reports failure both end in an empty list, which Count then
  // shows as 0.
  if (!expander_ || !expander_(report_, text, list))
    list.clear();
  return list;
}

void TExpandBatchObject::Expand() {
  for (TNamed &value : values_) {
    if (value.IsText) {
      // Placeholders are taken out first and replaced by numbered marks, so that what stands
      // inside them can be expanded apart from the surrounding text. "Sum %X%" becomes "Sum
      // <@0@>", with X kept under that mark. The number is the running size of the shared list, so
      // marks from several texts do not collide.
      value.Text = MapPlaceholders(value.Text, [this](const std::string &inner) {
        std::string name = "<@" + std::to_string(placeholders_.size()) + "@>";
        placeholders_.emplace_back(name, inner);
        return name;
      });
    } else if (HasBatchMacro(value.Text)) {
      lists_[value.Name] = ExpansionsOf(value.Text);
    }
  }
  // This loop has to come after the first one, which is what fills the placeholder list.
  for (const auto &[name, inner] : placeholders_)
    if (HasBatchMacro(inner))
      lists_[name] = ExpansionsOf(inner);
}

int TExpandBatchObject::Count(const std::string &name) const {
  // A text counts as one value even if its placeholders expanded to many. The caller takes the
  // number of items from the formula instead.
  for (const TNamed &value : values_)
    if (value.Name == name && value.IsText)
      return 1;
  auto it = lists_.find(name);
  // A name without a list was not expanded and stands for itself, hence 1. An expansion that gave
  // nothing returns 0, which is how callers notice it.
  return it == lists_.end() ? 1 : static_cast<int>(it->second.size());
}

std::string TExpandBatchObject::Value(const std::string &name, int index) const {
  auto entry = [](const std::vector<std::string> &list, int i) {
    // Lists may differ in length; an index past the end of the shorter one gives an empty text
    // instead of reading beyond it.
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(i)]
                                                       : std::string();
  };
  for (const TNamed &value : values_) {
    if (value.Name != name)
      continue;
    if (value.IsText) {
      std::string text = value.Text;
      for (const auto &[ph, inner] : placeholders_) {
        auto list = lists_.find(ph);
        // A placeholder goes back in the "<#=" form even if it was written with percent signs, and
        // so is still found when the message is filled in. If X expanded to B1 and B2, index 1
        // turns "Sum <@0@>" into "Sum <#=B2#>". An inner text without a list is the same for every
        // index.
        text = common::ReplaceAllText(
            text, ph, "<#=" + (list != lists_.end() ? entry(list->second, index) : inner) + "#>");
      }
      return text;
    }
    auto list = lists_.find(name);
    // A formula that was not expanded gives the same text for any index, so it can be combined
    // with lists of any length.
    return list != lists_.end() ? entry(list->second, index) : value.Text;
  }
  return {};
}

std::string TCalcExpStrInfo::FillPlaceholders(std::string_view text) const {
  return MapPlaceholders(
      text, [this](const std::string &inner) { return Prefix + Evaluate(inner) + Suffix; });
}

std::string TCalcExpStrInfo::FormatDetails(std::string_view details,
                                           std::string_view separator) const {
  std::string text;
  if (details.empty())
    return text;
  // The separator follows every pair, the last one included. With "Total=B1+B2", a sum of 30 and a
  // line break as separator, the text is "Total=30" and a line break.
  for (const auto &[name, expression] : DetailPairs(details))
    text += FillPlaceholders(name) + "=" + Evaluate(expression) + std::string(separator);
  return text;
}

// --- Value-range selection -----------------------------------------------------------------

namespace {

std::string RangeSelectPath(const std::string &taskFolder) {
  return taskFolder + "_resource\\" + RangeSelectFile;
}

int LevelOfText(std::string_view text) {
  int level = 0;
  // A text that is not made of digits gives level 0, the value at which range checks do not run.
  return rtl::TryDigitsToInt(rtl::Trim(text), level, 9) ? level : 0;
}

} // namespace

void TDataRangeSelect::Load(const std::string &taskFolder) {
  Lines.clear();
  Level = 0;
  // Open means that no selection exists and Contains accepts every name. It stays so if the file
  // is missing. A file that exists but lists no cells closes the selection, and Contains then
  // accepts none.
  Open = true;
  const std::string path = RangeSelectPath(taskFolder);
  if (!fs::FindExisting(path))
    return;
  rtl::TStringList lines;
  lines.LoadFromFile(path);
  Open = false;
  for (int i = 0; i < lines.Count(); ++i)
    Lines.push_back(lines[i]);
  const std::string key = std::string(RangeLevelKey) + "=";
  // The level line is optional and recognised only in first place. It is taken out so that Lines
  // holds cell names alone; otherwise Contains would compare against it and Save would write it a
  // second time.
  if (!Lines.empty() && gbk::UpperCase(Lines[0]).starts_with(gbk::UpperCase(key))) {
    Level = LevelOfText(std::string_view(Lines[0]).substr(key.size()));
    Lines.erase(Lines.begin());
  }
}

void TDataRangeSelect::Save(const std::string &taskFolder) const {
  rtl::TStringList lines;
  // The level goes first because Load looks for it only there.
  lines.Add(std::string(RangeLevelKey) + "=" + LevelText());
  for (const std::string &line : Lines)
    lines.Add(line);
  fs::ForceDirectories(taskFolder + "_resource");
  lines.SaveToFile(RangeSelectPath(taskFolder));
}

bool TDataRangeSelect::Contains(std::string_view cellName) const {
  return Open || std::any_of(Lines.begin(), Lines.end(), [&](const std::string &line) {
           return gbk::SameText(line, cellName);
         });
}

void TDataRangeSelect::SetLines(const std::vector<std::string> &lines,
                                const std::string &taskFolder) {
  Lines = lines;
  // Setting lines closes the selection at once, which is also the state that Load finds after the
  // file has been written.
  Open = false;
  Save(taskFolder);
}

void TDataRangeSelect::SetLevel(std::string_view text) {
  // Changes the level in memory only; the file gets it with the next Save.
  Level = LevelOfText(text);
}

// --- Audit detail table ------------------------------------------------------------------

int TAuditDetail::FieldWidth(std::string_view title) const {
  const TDataCell *cell = report_.DataCellByTitle(title);
  return cell ? cell->Len : 0;
}

std::string TAuditDetail::FieldNameOf(std::string_view title) const {
  const TDataCell *cell = report_.DataCellByTitle(title);
  return cell ? cell->FieldName() : std::string();
}

std::string TAuditDetail::Key(const std::string &period, const std::string &unit,
                              const std::string &unitType, const std::string &reportName,
                              const std::string &tag, const std::string &rowKey) const {
  // Builds the key in fixed-width parts, so every part starts at the same offset. A period "2024"
  // is filled up to "2024----". The "0" after the unit type matches the total-row field that Write
  // sets for a new record.
  std::string key = common::PadRightText(period, 8, '-') +
                    common::PadRightText(unit, unitCodeWidth_, ' ') + unitType + "0";
  key += common::PadRightText(reportName, FieldWidth("RPNAME"), ' ');
  // An empty row key is sought as "NULL", the text that Write stores for it. Both places must
  // agree, or records without a row key would not be found again.
  key += common::PadRightText(rowKey.empty() ? "NULL" : rowKey, FieldWidth("PLANARKEY"), ' ');
  key += common::PadRightText(tag, FieldWidth("AUDITTAG"), ' ');
  return key;
}

// Seeks under the main index and then puts the caller's index back. The table is left on the
// record found, and callers rely on that: after a hit, Write edits the current record and RunItems
// deletes it.
bool TAuditDetail::Find(const std::string &period, const std::string &unit,
                        const std::string &unitType, const std::string &reportName,
                        const std::string &tag, const std::string &rowKey) {
  const std::string before = table_.TagName();
  if (!gbk::SameText(before, taskmodel::MainIndexTag))
    table_.SetTag(taskmodel::MainIndexTag);
  const bool found = table_.Seek(Key(period, unit, unitType, reportName, tag, rowKey));
  if (!gbk::SameText(before, taskmodel::MainIndexTag))
    table_.SetTag(before);
  return found;
}

void TAuditDetail::SetTitled(std::string_view title, const std::string &text) {
  const std::string field = FieldNameOf(title);
  // Text longer than the field is cut at a whole character, so a double-byte one is not split. A
  // title that the report does not have is passed over without an error.
  if (!field.empty())
    table_.SetFieldText(field, common::CopyWholeChars(text, 0, FieldWidth(title)));
}

// Finds the record for the key or appends it. The key fields, the tag and the formula are written
// for a new record only; an existing one is locked and gets at most a new note and a missing row
// key.
void TAuditDetail::Write(const std::string &period, const std::string &unit,
                         const std::string &unitType, const std::string &reportName,
                         const std::string &tag, const std::string &source,
                         const std::string &rowKey, const std::string &note) {
  const bool found = Find(period, unit, unitType, reportName, tag, rowKey);
  if (!found) {
    table_.BeginAppend();
    table_.SetFieldText(taskmodel::BbqField, period);
    table_.SetFieldText(taskmodel::UnitIdField, unit);
    table_.SetFieldText(taskmodel::BtypeField, unitType);
    table_.SetFieldText(taskmodel::TotalRowField, "0");
    SetTitled("RPNAME", reportName);
    SetTitled("AUDITTAG", tag);
    SetTitled("AUDITEXP", source);
    SetTitled("PLANARKEY", rowKey);
  } else {
    table_.RecordLock();
  }
  try {
    // The note text "NULL" means that the stored note is to be left alone, whereas an empty text
    // overwrites it.
    if (note != "NULL")
      SetTitled("AUDITNOTE", note);
    const std::string keyField = FieldNameOf("PLANARKEY");
    // Fills a blank row key with the placeholder that Key uses, for new records as well as for
    // older ones that still have a blank there.
    if (!keyField.empty() && rtl::Trim(table_.GetFieldText(keyField)).empty())
      SetTitled("PLANARKEY", "NULL");
    // An existing record is flushed by hand and the engine's answer checked, while an appended one
    // is completed by Post.
    if (found)
      xbase::CheckEngineResult(table_.Engine(), table_.Handle()->FlushRecord());
    else
      table_.Post();
  } catch (...) {
    // Only an existing record was locked here. The lock is released before the error goes on, as
    // it would otherwise outlive the call.
    if (found)
      table_.Unlock();
    throw;
  }
  if (found)
    table_.Unlock();
}

// Writes to whatever record the table stands on, so the caller must have positioned it, for
// example with a successful Find.
void TAuditDetail::SetInfo(const std::string &text) {
  table_.RecordLock();
  SetTitled("AUDITINFO", text);
  xbase::CheckEngineResult(table_.Engine(), table_.Handle()->FlushRecord());
  table_.Unlock();
}

std::string TAuditDetail::GetNote() {
  const std::string field = FieldNameOf("AUDITNOTE");
  return field.empty() ? std::string() : table_.GetFieldText(field);
}

// --- The engine of check items ------------------------------------------------------------

TTaskAudit::TTaskAudit(TTaskCalc &calc) : calc_(calc) {
  rangeSelect_.Load(calc.Task().Paths().TaskFolder());
  // The default way to expand cell groups. It is a replaceable callback, and it is copied into
  // each batch object when that is made.
  ExpandCellGroups = [](TReport &report, std::string_view text, std::vector<std::string> &list) {
    list = ExpandCheckCellGroups(report, text);
    return true;
  };
}

std::string TTaskAudit::CompileQuiet(TReport &report, std::string_view source) {
  return calc_.CompileQuiet(report, source, std::string(AuditCaption) + ":" + std::string(source));
}

void TTaskAudit::SplitComparison(TReport &report, TAuditItem &item) {
  // The qualifier is needed: inside the class the plain name would mean this method and not the
  // free function.
  TComparisonSides sides = calc::SplitComparison(calc_.Compiler(), calc_.Adapter(report), item.zz);
  // A formula that is not a comparison leaves the four side fields as they were, so a caller that
  // reuses an item has to clear them first.
  if (!sides.Ok)
    return;
  item.lzz = sides.LeftText;
  item.rzz = sides.RightText;
  item.lhz = sides.LeftCode;
  item.rhz = sides.RightCode;
}

std::unique_ptr<TAuditItem> TTaskAudit::PreparedCopy(TReport &report, const TAuditItem &item) {
  auto copy = std::make_unique<TAuditItem>();
  copy->Assign(item);
  copy->Children.clear();
  (void)report;
  return copy;
}

// Turns one definition into the items that are judged. A not-empty definition becomes a marker
// item, a plain formula one copy, and a batch formula one copy for each expansion. All of them
// keep the definition's index, which is how a failure is traced back to its definition.
void TTaskAudit::ExpandItem(TReport &report, const TAuditItem &item, int index,
                            taskmodel::TAuditItemList &target) {
  if (item.zz.starts_with(kNotEmptyStart)) {
    auto check = std::make_unique<TAuditItem>();
    check->zz = NotEmptyCheckSource;
    check->hz = "-";
    check->level = 1;
    check->SetTag(NotEmptyCheckTag);
    check->ReportName = report.Name;
    check->DefIndex = index;
    target.Add(std::move(check));
    return;
  }
  if (!HasBatchMacro(item.zz)) {
    auto copy = PreparedCopy(report, item);
    // A compiled text already present is kept; compiling and the change of nulls to zero happen
    // only where it is missing.
    if (copy->hz.empty() && !copy->zz.empty()) {
      copy->hz = CompileQuiet(report, copy->zz);
      if (AuditIsAccountingMonthly(report))
        copy->NullToZero();
    }
    SplitComparison(report, *copy);
    copy->DefIndex = index;
    target.Add(std::move(copy));
    return;
  }
  // The formula, the message and the detail pairs go into one batch object so that the same index
  // picks matching parts of all of them. A detail's number ties its title to its expression.
  TExpandBatchObject batch(report, ExpandCellGroups);
  batch.AddExpression("zzexp", item.zz);
  batch.AddText("infostr", item.note);
  const auto details = DetailPairs(item.infodetail);
  for (std::size_t n = 0; n < details.size(); ++n) {
    batch.AddText("infodetail" + std::to_string(n), details[n].first);
    batch.AddExpression("infodetailexp" + std::to_string(n), details[n].second);
  }
  // A batch check that cannot be expanded is kept as one failing item
  // whose message says why: dropping it would pass a check never made.
  std::string refusal;
  try {
    batch.Expand();
    if (batch.Count("zzexp") == 0)
      refusal = taskmodel::CellArrayInvalidText;
  } catch (const rtl::Exception &e) {
    refusal = e.Message;
  }
  if (!refusal.empty()) {
    auto refused = PreparedCopy(report, item);
    // The abort byte makes the item count as a failed compile, so it is judged as failing without
    // being evaluated. The sides and details are cleared because they belong to a formula that was
    // not expanded.
    refused->hz = std::string(1, kAbortByte);
    refused->StoredCompiled.clear();
    refused->lzz.clear();
    refused->rzz.clear();
    refused->lhz.clear();
    refused->rhz.clear();
    refused->note = BatchFormulaErrorText + refusal;
    refused->infodetail.clear();
    refused->DefIndex = index;
    target.Add(std::move(refused));
    return;
  }
  for (int i = 0; i < batch.Count("zzexp"); ++i) {
    auto copy = PreparedCopy(report, item);
    copy->zz = batch.Value("zzexp", i);
    copy->Expanded = true;
    // The stored compiled text belongs to the unexpanded definition and would be wrong for this
    // single formula.
    copy->StoredCompiled.clear();
    copy->hz = CompileQuiet(report, copy->zz);
    if (AuditIsAccountingMonthly(report))
      copy->NullToZero();
    copy->note = batch.Value("infostr", i);
    std::string rebuilt;
    // The pairs are put together again in the form that DetailPairs reads: with two details the
    // result looks like "a=b;c=d", with no separator at the end.
    for (std::size_t n = 0; n < details.size(); ++n)
      rebuilt += (n ? ";" : "") + batch.Value("infodetail" + std::to_string(n), i) + "=" +
                 batch.Value("infodetailexp" + std::to_string(n), i);
    copy->infodetail = rebuilt;
    // Items from one definition share its tag, so each gets a hash of its own formula to be told
    // apart by.
    copy->exphash = common::DigestToHex(common::Md5OfText(copy->zz));
    copy->DefIndex = index;
    // The copy brought the definition's side texts along. They are emptied first because
    // SplitComparison leaves them unchanged when it cannot split the formula.
    copy->lzz.clear();
    copy->rzz.clear();
    SplitComparison(report, *copy);
    target.Add(std::move(copy));
  }
}

std::vector<std::string> TTaskAudit::ExpandAuditFormula(TReport &report, std::string_view text) {
  TExpandBatchObject batch(report, ExpandCellGroups);
  batch.AddExpression("zzexp", std::string(text));
  try {
    batch.Expand();
  } catch (const rtl::Exception &) {
    // Not expandable: the formula stands for itself (and fails to compile).
    return {std::string(text)};
  }
  std::vector<std::string> list;
  for (int i = 0; i < batch.Count("zzexp"); ++i)
    list.push_back(batch.Value("zzexp", i));
  // The list returned is not empty on any path, and CompileAuditFormula depends on that when it
  // takes the first entry.
  if (list.empty())
    list.emplace_back(text);
  return list;
}

std::string TTaskAudit::CompileAuditFormula(TReport &report, std::string_view source) {
  // For a batch formula the first expansion stands for all of them; the others are not compiled
  // here.
  const std::string text =
      HasBatchMacro(source) ? ExpandAuditFormula(report, source).front() : std::string(source);
  std::string compiled = calc_.CompileQuiet(report, text, AuditCaption);
  // Whatever form a failed compile takes, the caller gets the single abort byte.
  return IsFailedCompile(compiled) ? std::string(1, kAbortByte) : compiled;
}

void TTaskAudit::PrepareReport(TReport &report) {
  if (report.AuditPrepared)
    return;
  // Both caches refer to the expanded items by address, and the run entries also point into the
  // facts. They are dropped together before the items are made anew, so no entry can refer to an
  // item that is gone.
  facts_.clear();
  runFacts_.clear();
  taskmodel::ExpandAudits(report, *this);
  taskmodel::PrepareAudits(report, *this);
}

// --- Running ---------------------------------------------------------------------------

template <class F> void TTaskAudit::ForNotEmptyCells(TReport &report, F each) {
  for (int r = 0; r < report.RowCount; ++r)
    for (int c = 0; c < report.ColCount; ++c) {
      taskmodel::TCell *cell = report.CellAt(r, c);
      // Merged-away cells and labels hold no value of their own and are passed over, as are cells
      // that allow nulls. NotEmptyCanFail applies the same conditions, and the two must stay in
      // step.
      if (!cell || !cell->IsMaincell() || cell->MainCell()->IsLabel())
        continue;
      if (!cell->MainCell()->DataCell()->AllowNull)
        each(*cell->MainCell());
    }
}

// Returns true if a cell that must be filled is blank, and adds the names of such cells if a list
// is given. Outside a batch run it walks the grid each time; in a batch run it works from the
// cells gathered for that run.
bool TTaskAudit::NotEmptyFails(TReport &report, std::vector<std::string> *missing) {
  bool fails = false;
  const auto check = [&](taskmodel::TMainCell &main) {
    if (!calc_.ReadCellValue(report, *main.DataCell()).empty())
      return;
    if (missing)
      missing->push_back(main.FullName());
    fails = true;
  };
  // A batch run checks every unit: it walks the grid once.
  if (const std::uint64_t run = calc_.BatchRun()) {
    TNotEmptyCells &found = notEmpty_[&report];
    // The stamp tells whether the cells were gathered in this run. A new run starts over, since
    // the report may have changed in between.
    if (found.Run != run) {
      found.Run = run;
      found.Cells.clear();
      found.Names.clear();
      ForNotEmptyCells(report, [&](taskmodel::TMainCell &main) {
        found.Cells.push_back(&main);
        found.Names.push_back(main.FullName());
      });
    }
    IFormulaEvalContext &context = calc_.Context();
    const std::uint64_t epoch = context.KeptSlotsEpoch();
    // Kept slots are valid for one epoch and are looked up again when it changes. Epoch 0 means
    // that there are none, and values are then read the ordinary way.
    if (epoch != 0 && found.SlotsEpoch != epoch) {
      found.SlotsEpoch = epoch;
      found.Slots.clear();
      for (taskmodel::TMainCell *main : found.Cells)
        found.Slots.push_back(calc_.KeptSlotOf(report, *main->DataCell()));
    }
    for (std::size_t i = 0; i < found.Cells.size(); ++i) {
      // A cell without a slot, or whose slot gives nothing, falls back to the full read, so a
      // missing slot costs time but does not change the outcome.
      TKeptCell *kept =
          epoch != 0 && found.Slots[i] ? context.ReadKeptSlot(*found.Slots[i]) : nullptr;
      const bool blank = kept ? KeptCellBlank(*kept)
                              : calc_.ReadCellValue(report, *found.Cells[i]->DataCell()).empty();
      if (blank) {
        // Without a list to name them in, the first blank cell decides.
        if (!missing)
          return true;
        missing->push_back(found.Names[i]);
        fails = true;
      }
    }
    return fails;
  }
  ForNotEmptyCells(report, check);
  return fails;
}

bool TTaskAudit::EvalCheck(TReport &report, std::string_view compiled) {
  if (compiled == "-")
    return !NotEmptyFails(report, nullptr);
  // Only the exact result "TRUE" passes. A failed compile, an empty result or any other value
  // counts as a failed check.
  return !IsFailedCompile(compiled) && calc_.EvaluateFormula(report, compiled) == "TRUE";
}

bool TTaskAudit::EvalItem(TReport &report, const TAuditItem &item) {
  // The not-empty check and failed compiles are settled first, so that no cache entry is made for
  // them here.
  if (item.hz == "-")
    return EvalCheck(report, item.hz);
  if (IsFailedCompile(item.hz))
    return false;
  return EvalItem(report, item, FactsOf(report, item));
}

bool TTaskAudit::EvalItem(TReport &report, const TAuditItem &item, const TItemFacts &facts) {
  if (item.hz == "-")
    return EvalCheck(report, item.hz);
  if (IsFailedCompile(item.hz))
    return false;
  const TExpList &tokens = facts.Tokens;
  // A compiled text that yields no tokens has nothing to evaluate and fails rather than passes.
  if (tokens.Items.empty())
    return false;
  return calc_.TokensHold(report, tokens);
}

// Keeps the token list and the cross-report mark of each item. Outside a batch run the item's
// texts are compared on every call, so a changed formula is split into tokens again; within a run
// the first comparison holds for the rest.
TTaskAudit::TItemFacts &TTaskAudit::FactsOf(TReport &report, const TAuditItem &item) {
  TItemFacts &facts = facts_[{&report, &item}];
  // A batch run changes no check: its texts are compared once per run.
  const std::uint64_t run = calc_.BatchRun();
  if (run != 0 && facts.Run == run)
    return facts;
  facts.Run = run;
  if (!facts.Made || facts.Hz != item.hz || facts.Zz != item.zz) {
    facts.Made = true;
    facts.Hz = item.hz;
    facts.Zz = item.zz;
    facts.Tokens = IsFailedCompile(item.hz) || item.hz == "-"
                       ? TExpList()
                       : TokenizeCompiledFormula(calc_.Adapter(report), item.hz);
    facts.Cross = IsCrossReportCheck(item.zz);
  }
  return facts;
}

TTaskAudit::TRunItem TTaskAudit::MakeRunItem(TReport &report, const TAuditItem &item) {
  TRunItem at;
  at.Item = &item;
  // An item with its kind flag set counts as level 0 whatever its own level says: flagged with
  // level 3 it gives "0", and unflagged it gives "3".
  at.Level = item.kind ? 0 : item.level;
  at.NotEmpty = item.hz == "-";
  at.FailedCompile = IsFailedCompile(item.hz);
  at.PlainNote = !HasPlaceholder(item.note);
  at.LevelText = std::to_string(at.Level);
  // The key is the definition's index, so all items expanded from one batch definition carry the
  // same key.
  at.KeyText = std::to_string(item.DefIndex);
  // Left out: an item whose definition is not selected; while balancing,
  // one that reads other periods, multiplies, divides or decides; one of a
  // kind not chosen.
  at.Skip = (item.DefIndex >= 0 && item.DefIndex < report.AuditItems.Count() &&
             !report.AuditItems.At(item.DefIndex)->Selected) ||
            (report.IsBalancing() && (item.zz.find("@-") != std::string::npos ||
                                      item.zz.find_first_of("*\\") != std::string::npos ||
                                      gbk::UpperCase(item.zz).find("IF") != std::string::npos)) ||
            !calc_.Task().IsAuditKindSelected(at.Level);
  return at;
}

TTaskAudit::TRunItem &TTaskAudit::RunItemOf(TReport &report, std::vector<TRunItem> &run, int index,
                                            const TAuditItem &item) {
  const auto at = static_cast<std::size_t>(index);
  // An entry is used again only if it was made for this very item; a different address at the same
  // index means that the list has changed.
  if (at < run.size() && run[at].Item == &item)
    return run[at];
  if (run.size() <= at)
    run.resize(at + 1);
  run[at] = MakeRunItem(report, item);
  return run[at];
}

bool TTaskAudit::JudgedStillFit(const TRunFacts &run, const taskmodel::TAuditItemList &items,
                                bool showCross, int mode) {
  // The selection kept from an earlier unit is good only for the same cross-report setting, the
  // same mode and the same items in the same order. Any difference makes the caller select again.
  if (!run.JudgedMade || run.JudgedCross != showCross || run.JudgedMode != mode ||
      run.Items.size() != static_cast<std::size_t>(items.Count()))
    return false;
  for (int i = 0; i < items.Count(); ++i)
    if (run.Items[static_cast<std::size_t>(i)].Item != items.At(i))
      return false;
  return true;
}

void TTaskAudit::FindJudged(TReport &report, TRunFacts &run, bool showCross, int mode) {
  const taskmodel::TAuditItemList &items = report.AuditItemsExpanded;
  run.Judged.clear();
  for (int i = 0; i < items.Count(); ++i) {
    const TAuditItem &item = *items.At(i);
    TRunItem &at = RunItemOf(report, run.Items, i, item);
    if (at.Skip)
      continue;
    // The facts are fetched after the skip test, so items that are left out are not split into
    // tokens.
    if (!at.Facts) {
      at.Facts = &FactsOf(report, item);
      at.Cross = at.Facts->Cross;
      at.HasTokens = !at.Facts->Tokens.Items.empty();
    }
    const bool cross = at.Cross;
    // Mode 1 leaves cross-report checks out and mode 2 leaves all others out. Cross-report checks
    // also need showCross, so mode 2 without it selects nothing.
    if ((cross && !showCross) || (cross && mode == 1) || (!cross && mode == 2))
      continue;
    run.Judged.push_back(i);
  }
  // Cuts off entries left from a longer list. The size must equal the item count, because
  // JudgedStillFit compares the two.
  run.Items.resize(static_cast<std::size_t>(items.Count()));
  run.JudgedMade = true;
  run.JudgedCross = showCross;
  run.JudgedMode = mode;
}

std::string TTaskAudit::EvalMessageExpression(TReport &report, const std::string &expression) {
  std::string compiled;
  // The text is first looked up as a calculation item, whose formula is then used; if there is
  // none, the text itself is compiled as a formula.
  if (auto item = calc_.FormulaTask().CalcItemFormula(expression))
    compiled = calc_.CompileQuiet(report, *item);
  else
    compiled = calc_.CompileQuiet(report, expression);
  // A message expression that does not compile leaves an empty place in the message and does not
  // stop the check.
  if (IsFailedCompile(compiled))
    return {};
  TFormulaEvaluator evaluator(calc_.Adapter(report), calc_.Context());
  return evaluator.EvaluateWithDecimals(compiled, calc_.Task().Options().Option.DefaultDec);
}

TAuditDetail *TTaskAudit::AuditDetail() {
  const std::string &name = calc_.Task().Options().AuditDetailRpt;
  TReport *report = name.empty() ? nullptr : taskmodel::FileReportOf(calc_.Task(), name);
  // Without a configured detail report the kept object is dropped, because it refers to a report
  // that no longer applies.
  if (!report) {
    detail_.reset();
    return nullptr;
  }
  taskmodel::TReportTable *table = calc_.Tables().TableOf(*report);
  if (!table || !table->IsOpen())
    return nullptr;
  if (!detail_)
    detail_ = std::make_unique<TAuditDetail>(*report, table->Table(),
                                             calc_.Tables().Options().UnitCodeWidth);
  return detail_.get();
}

// Judges one report and returns the failed levels as a text such as "1,0", empty if nothing
// failed. If the caller passes a level list, new levels are added to it and the returned text
// covers what it already held.
std::string TTaskAudit::AuditReport(TReport &report, bool showCross,
                                    std::vector<TAuditResultEntry> *results, int mode,
                                    std::vector<std::string> *levels) {
  std::vector<std::string> own;
  std::vector<std::string> &failed = levels ? *levels : own;
  const std::string &detailName = calc_.Task().Options().AuditDetailRpt;
  // The detail report records the failures of the others and is not checked itself.
  if (!detailName.empty() && gbk::SameText(detailName, report.Name))
    return {};
  TCalcExpStrInfo messages(
      [&](const std::string &expression) { return EvalMessageExpression(report, expression); });
  // In balancing mode checks judge the balanced values.
  taskmodel::TTaskContext &context = calc_.Task().Context();
  // The returned object has to stay in scope while the checks run, as the view lasts as long as it
  // does.
  const auto view =
      context.WithAdjustedValueView(context.AdjustedValueView || context.BalanceState != 0);
  if (!SkipChecks()) {
    // The items come first because RunItems clears the result list, while RunRanges only appends
    // to it.
    RunItems(report, showCross, results, mode, failed, messages);
    RunRanges(report, results, failed);
  }
  return JoinLevels(failed);
}

bool TTaskAudit::HasChecks(TReport &report) {
  // A batch run asks for every unit and changes no check, cell or option.
  if (const std::uint64_t run = calc_.BatchRun()) {
    auto &[foundRun, has] = hasChecks_[&report];
    if (foundRun != run) {
      // The stamp is cleared during the work and set at the end. If the work throws, the entry
      // does not pass for a finished answer.
      foundRun = 0;
      has = HasChecksNow(report);
      foundRun = run;
    }
    return has;
  }
  return HasChecksNow(report);
}

bool TTaskAudit::HasChecksNow(TReport &report) {
  // The expanded list read below exists only after preparation.
  PrepareReport(report);
  if (rangeSelect_.Level != 0 &&
      std::any_of(report.DataCells.begin(), report.DataCells.end(),
                  [](const TDataCell *cell) { return cell->HasDataRange(); }))
    return true;
  const taskmodel::TAuditItemList &items = report.AuditItemsExpanded;
  if (items.Count() == 0)
    return false;
  // A passed check clears its notes, so wherever notes are kept every check
  // counts.
  taskmodel::TTask &task = calc_.Task();
  if (AuditDetail() || (AuditNoteOf(task) && task.Options().Option.NeedAuditNote))
    return true;
  // The not-empty check of a report whose cells all allow nulls never fails.
  for (int i = 0; i < items.Count(); ++i)
    if (items.At(i)->hz != "-" || NotEmptyCanFail(report))
      return true;
  return false;
}

bool TTaskAudit::NotEmptyCanFail(TReport &report) {
  for (int r = 0; r < report.RowCount; ++r)
    for (int c = 0; c < report.ColCount; ++c)
      if (taskmodel::TCell *cell = report.CellAt(r, c); cell && cell->IsMaincell() &&
                                                        !cell->MainCell()->IsLabel() &&
                                                        !cell->MainCell()->DataCell()->AllowNull)
        return true;
  return false;
}

// Evaluates the task's closing condition against the unit report. Only a result of "TRUE" skips
// the checks; an empty condition, a missing unit report or a failed compile lets them run.
bool TTaskAudit::SkipChecks() {
  taskmodel::TTask &task = calc_.Task();
  const std::string text = rtl::Trim(task.CloseCheck().Text);
  TReport *units = text.empty() ? nullptr : taskmodel::FileReportOf(task, task.UnitReportName);
  if (!units)
    return false;
  // The compiled text is kept with its source, so the condition is compiled again only when it has
  // been changed.
  if (skipCompiled_.first != text)
    skipCompiled_ = {text, calc_.CompileQuiet(*units, text, AuditCaption)};
  return !IsFailedCompile(skipCompiled_.second) &&
         calc_.EvaluateFormula(*units, skipCompiled_.second) == "TRUE";
}

std::string TTaskAudit::CheckRowKey(TReport &report) {
  if (!report.IsPlanar())
    return "NULL";
  taskmodel::TReportTable *table = calc_.Tables().TableOf(report);
  if (!table || !table->IsOpen())
    return "NULL";
  // Takes the key of the current record. Where there is none the answer is "NULL", the same
  // placeholder that the detail table stores.
  const std::string key = table->RowKeyAtRecord(calc_.CurrentRecordNo(report), {}, false);
  return rtl::Trim(key).empty() ? std::string("NULL") : key;
}

// Judges the selected items in list order. A passed item clears its record or notes; a failed one
// adds its level and, if results are wanted, an entry. Failures already recorded in the detail
// table can be passed over by a task option.
void TTaskAudit::RunItems(TReport &report, bool showCross, std::vector<TAuditResultEntry> *results,
                          int mode, std::vector<std::string> &levels,
                          const TCalcExpStrInfo &messages) {
  const bool balancing = report.IsBalancing();
  if (balancing && report.IsUnitReportName())
    return;
  if (results)
    results->clear();
  PrepareReport(report);
  taskmodel::TTask &task = calc_.Task();
  TAuditDetail *detail = AuditDetail();
  // What names a check's note in the detail report, where there is one.
  TReturnKey key;
  std::string rowKey;
  if (detail) {
    key = calc_.Context().CurrentKey();
    rowKey = CheckRowKey(report);
  }
  // Passed checks drop their notes only where the task asks for notes.
  const bool dropNotes = task.Options().Option.NeedAuditNote;
  const taskmodel::TAuditItemList &items = report.AuditItemsExpanded;
  // The items a call judges, in list order. A batch run finds them, and
  // what each asks of every unit alike, once, not for every unit.
  TRunFacts own;
  // Outside a batch run this stays null and the local object is used, so nothing selected for this
  // call is kept for the next one.
  TRunFacts *run = nullptr;
  if (const std::uint64_t stamp = calc_.BatchRun()) {
    TRunFacts &found = runFacts_[&report];
    if (found.Run != stamp) {
      found.Run = stamp;
      found.Items.clear();
      // The entries were made under an earlier run's options, so the new stamp discards them
      // together with the selection.
      found.JudgedMade = false;
    }
    run = &found;
  }
  TRunFacts &judging = run ? *run : own;
  if (!JudgedStillFit(judging, items, showCross, mode))
    FindJudged(report, judging, showCross, mode);
  // The record failures name. In a batch run a fixed report's table is
  // sought on the return's record for each of them: once it stood there,
  // the others of the call name that record as well.
  long returnRecord = 0;
  const auto failureRecord = [&] {
    if (returnRecord > 0)
      return returnRecord;
    const long record = calc_.CurrentRecordNo(report);
    if (record > 0 && run && report.Kind == taskmodel::rkFixed && !task.Context().ValuesInCells &&
        !report.IsUnitReportName())
      if (auto *context = dynamic_cast<TTaskEvalContext *>(&calc_.Context()))
        if (const taskmodel::TRpDataset *table = context->RecordTable(report);
            table && table->RecNo() == record)
          returnRecord = record;
    return record;
  };
  // The not-empty check names the cells it found blank.
  std::vector<std::string> blank;
  for (const int place : judging.Judged) {
    const TRunItem &at = judging.Items[static_cast<std::size_t>(place)];
    const TAuditItem &item = *at.Item;
    const bool cross = at.Cross;
    blank.clear();
    // Brief failures and a run without results name no blank cells.
    const bool held =
        at.NotEmpty
            ? !NotEmptyFails(report, results && !BriefFailures ? &blank : nullptr)
            : !at.FailedCompile && at.HasTokens && calc_.TokensHold(report, at.Facts->Tokens);
    // A passed item needs more work only if there may be a record or a note to remove; otherwise
    // the tag, which can cost a hash, is not built.
    if (held && !detail && !dropNotes)
      continue;
    // The tag names the item in the detail report and in failures.
    const auto tagOf = [&item] {
      std::string tag = item.audittag;
      // Items expanded from one definition share its tag. The hash of the formula is appended
      // after a dot so that each has its own record in the detail table.
      if (item.Expanded)
        tag += "." + common::DigestToHex(common::Md5OfText(item.zz));
      return tag;
    };
    if (held) {
      // A detail report takes the place of ordinary notes: where there is one, its record is
      // deleted and the notes are left alone.
      if (detail &&
          detail->Find(key.Period, key.UnitCode, key.UnitType, report.Name, tagOf(), rowKey))
        detail->DeleteCurrent();
      else if (!detail && dropNotes)
        DeletePassedNotes(report, item);
      continue;
    }
    // With this option a failure that already has a record in the detail table is not reported: it
    // adds neither a level nor a result.
    if (detail && task.Options().Option.IgnoreAuditNoteExp &&
        detail->Find(key.Period, key.UnitCode, key.UnitType, report.Name, tagOf(), rowKey))
      continue;
    AddLevel(levels, at.LevelText);
    // Unless one of the two flags is set, the first failure ends the loop. Its level is already
    // recorded by then, which is enough to know that the report failed.
    if (!FullCheckRun && !ListAllFailures)
      break;
    if (!results)
      continue;
    // What may fail is found first; the failure is then made in its place
    // in the list, not moved there.
    std::string message = at.PlainNote ? item.note : messages.FillPlaceholders(item.note);
    if (cross && showCross)
      message.insert(0, CrossReportCheckMark);
    if (BriefFailures) {
      // A brief entry carries just the key, the item, the formula and the message. The details,
      // the record number and the other fields keep their defaults.
      TAuditResultEntry &entry = results->emplace_back();
      entry.Key = at.KeyText;
      entry.Result.Item = &item;
      entry.Result.Formula = item.zz;
      entry.Result.Message = std::move(message);
      continue;
    }
    // The names of blank cells take the place of the item's own details, which are formatted only
    // if no cell was named.
    std::string details = blank.empty() ? messages.FormatDetails(item.infodetail, "\r\n")
                                        : BlankCellsText + common::JoinStringArray(blank, ",");
    const long recordNo = failureRecord();
    TAuditResultEntry &entry = results->emplace_back();
    entry.Key = at.KeyText;
    TAuditItemResult &r = entry.Result;
    r.Item = &item;
    r.ReportName = report.Name;
    r.Tag = item.audittag;
    r.CanEditAuditNote = item.canEditAuditNote;
    r.Formula = item.zz;
    r.DefIndex = item.DefIndex;
    r.Mark = item.kind ? ReasonableMark : GradedMark;
    r.Message = std::move(message);
    r.Expanded = item.Expanded;
    r.Detail = std::move(details);
    r.RecordNo = recordNo;
  }
}

void TTaskAudit::DeletePassedNotes(TReport &report, const TAuditItem &item) {
  taskmodel::TTask &task = calc_.Task();
  if (!task.Options().Option.NeedAuditNote)
    return;
  TAuditNote *notes = AuditNoteOf(task);
  if (notes == nullptr || calc_.Context().CurrentKey().UnitType == "9")
    return;
  std::string rowKey;
  // Only planar reports have a row key; for the others it stays empty. The first key cell alone
  // supplies it.
  if (report.Kind == taskmodel::rkPlanar && !report.MainKeyCellList.empty())
    rowKey = report.MainKeyCellList.front()->Value();
  notes->DeleteNotes(report, item.DefIndex, item.zz, rowKey);
}

void TTaskAudit::RunRanges(TReport &report, std::vector<TAuditResultEntry> *results,
                           std::vector<std::string> &levels) {
  const int rangeLevel = rangeSelect_.Level;
  taskmodel::TTask &task = calc_.Task();
  if (rangeLevel == 0)
    return;
  if (rangeLevel == 2 && !task.IsAuditKindSelected(0))
    return;
  // Level 1 is left out only if kind 0 is the sole kind chosen. With kinds 0 and 1 it still runs,
  // whereas level 2 runs exactly when kind 0 is among those chosen.
  if (rangeLevel == 1 && task.AuditKinds.count() == 1 && task.IsAuditKindSelected(0))
    return;
  for (TDataCell *cell : report.DataCells) {
    if (!cell->HasDataRange() || cell->IsInRange())
      continue;
    // Range level 2 is reported as level "0" and the other levels as "1", in line with the mark
    // set on the entry below.
    AddLevel(levels, rangeLevel == 2 ? "0" : "1");
    if (!results)
      continue;
    TAuditItemResult r;
    r.ReportName = report.Name;
    r.Tag = RangeCheckTag;
    r.Formula = cell->RangeText();
    // A range failure has no definition behind it. The index -1 says so, and CheckAndMarkItem then
    // takes the grading from the range level.
    r.DefIndex = -1;
    r.Mark = rangeLevel == 2 ? ReasonableMark : GradedMark;
    r.Message = RangeFailureText;
    r.RecordNo = calc_.CurrentRecordNo(report);
    results->push_back({"-1", std::move(r)});
  }
}

// --- Showing a check -------------------------------------------------------------------

void TTaskAudit::MarkReferencedCells(bool on, bool graded) {
  for (const std::string &name : calc_.References) {
    // References are written as report name, arrow and cell. In "R1->B2" the arrow is at 2, so the
    // cell part starts at 4. Names without an arrow, and those that lead to no cell or to a label,
    // are passed over.
    const std::size_t arrow = name.find("->");
    TReport *report = arrow == std::string::npos
                          ? nullptr
                          : taskmodel::FileReportOf(calc_.Task(), name.substr(0, arrow));
    taskmodel::TCell *cell = report ? report->CellByRef(name.substr(arrow + 2)) : nullptr;
    taskmodel::TMainCell *main = cell ? cell->LinkedMaincell() : nullptr;
    if (!main || main->IsLabel())
      continue;
    main->Mark = on ? (graded ? 2 : 1) : 0;
    if (calc_.OnRepaintCell)
      calc_.OnRepaintCell(*report, *main);
  }
  // The list is kept while the marks are shown, since it is what tells the next call which cells
  // to unmark. It is emptied only after that.
  if (!on)
    calc_.References.clear();
}

bool TTaskAudit::CheckAndMarkItem(TReport &report, int index, std::string_view text) {
  // The old marks must go first, while the list still names the cells of the previous check; the
  // evaluation below collects new names into it.
  MarkReferencedCells(false, false);
  const bool defined = index >= 0 && index < report.AuditItems.Count();
  const bool graded = defined ? !report.AuditItems.At(index)->kind : rangeSelect_.Level == 1;
  // Collecting is on for this call only; the scoped value puts the earlier setting back on every
  // way out.
  taskmodel::TScopedValue<bool> collect(calc_.CollectReferences, true);
  const std::string compiled =
      text.starts_with(kNotEmptyStart) ? std::string("-") : CompileQuiet(report, text);
  const bool held = EvalCheck(report, compiled);
  if (!held)
    MarkReferencedCells(true, graded);
  return held;
}

std::vector<std::string> TTaskAudit::CellNamesOfFormula(TReport &report,
                                                        std::string_view compiled) {
  std::vector<std::string> names;
  // The parts of a compiled formula are divided by the byte 1. A part counts as a cell name if the
  // report can resolve it, and each name is listed once.
  for (const std::string &piece : common::SplitToArray(compiled, "\x01"))
    if (!piece.empty() && report.CellByRef(piece) &&
        std::find(names.begin(), names.end(), piece) == names.end())
      names.push_back(piece);
  return names;
}

std::string TTaskAudit::CellTitle(TReport &report, std::string_view name) {
  const TDataCell *cell = name.empty() ? nullptr : report.DataCellByRef(name);
  return cell ? cell->Extras().DBFieldName : std::string(name);
}

std::string TTaskAudit::FormulaWithValues(TReport &report, std::string_view source,
                                          std::string_view compiled) {
  const TShownSide side = ShownSide(report, source, compiled);
  return side.WithValue ? ShownSideText(side, calc_.EvaluateFormula(report, compiled)) : side.Text;
}

TTaskAudit::TShownSide TTaskAudit::ShownSide(TReport &report, std::string_view source,
                                             std::string_view compiled) {
  TShownSide side;
  side.Text = std::string(source);
  double number = 0;
  // A side that is just a number is shown as it is, since "100=100" would tell the reader nothing.
  // The test for an empty compiled text also protects the read of its first byte below.
  if (source.empty() || compiled.empty() || rtl::TryStrToFloat(rtl::Trim(source), number))
    return side;
  for (const std::string &name : CellNamesOfFormula(report, compiled)) {
    const std::string title = CellTitle(report, name);
    // Cell names are exchanged for their titles where those differ, so the formula reads in the
    // report's own terms.
    if (!title.empty() && title != name)
      side.Text = common::ReplaceAllText(side.Text, name, title);
  }
  side.WithValue = true;
  side.Rounded = gbk::UpperCase(source).find("ROUND") != std::string::npos;
  side.Kind = compiled[0];
  return side;
}

std::string TTaskAudit::ShownSideText(const TShownSide &side, std::string value) {
  if (!side.WithValue)
    return side.Text;
  std::string out;
  AppendShownSideText(out, side, value);
  return out;
}

void TTaskAudit::AppendShownSideText(std::string &out, const TShownSide &side,
                                     std::string_view value) {
  out += side.Text;
  if (!side.WithValue)
    return;
  out += '=';
  // A side that rounds is shown with its value unchanged, because the trailing zeros there are
  // part of the result.
  if (side.Rounded) {
    out += value;
  } else if (side.Kind == 'N' && value.find('.') != std::string_view::npos) {
    // The point found above stops this loop at the latest, so the text cannot run empty. "12.500"
    // becomes "12.5", and "3.00" becomes "3." and then loses its point.
    while (value.back() == '0')
      value.remove_suffix(1);
    if (value.back() == '.')
      value.remove_suffix(1);
    out += value;
  } else {
    out += FormatResultForCell(side.Kind, 8, value);
  }
}

TCheckSides TTaskAudit::CheckSides(TReport &report, std::string_view source) {
  TCheckSides sides;
  const TComparisonSides split =
      calc::SplitComparison(calc_.Compiler(), calc_.Adapter(report), source);
  sides.LeftText = split.LeftText;
  sides.RightText = split.RightText;
  sides.LeftCode = split.LeftCode;
  sides.RightCode = split.RightCode;
  double number = 0;
  auto plainNumber = [&number](const std::string &text) {
    return !rtl::Trim(text).empty() && rtl::TryStrToFloat(rtl::Trim(text), number);
  };
  for (auto [text, code] :
       {std::pair{&sides.LeftText, &sides.LeftCode}, std::pair{&sides.RightText, &sides.RightCode}})
    if (plainNumber(*text))
      *code = std::string("N\x01") + rtl::Trim(*text);
  taskmodel::TScopedValue<bool> collect(calc_.CollectReferences, true);
  auto cellsOf = [&](std::string_view compiled, std::vector<std::string> &cells) {
    // The list is emptied before each evaluation so that the names found belong to this side
    // alone. The value itself is not used here.
    calc_.References.clear();
    calc_.EvaluateFormula(report, compiled);
    cells = calc_.References;
  };
  if (!IsFailedCompile(sides.LeftCode) && !IsFailedCompile(sides.RightCode) && split.Ok) {
    if (!plainNumber(sides.LeftText))
      cellsOf(sides.LeftCode, sides.LeftCells);
    if (!plainNumber(sides.RightText))
      cellsOf(sides.RightCode, sides.RightCells);
  } else {
    // If the formula cannot be taken apart, it is evaluated as a whole. All its cells are then
    // listed on the left, and the empty left code tells the caller that there are no separate
    // sides.
    cellsOf(CompileQuiet(report, source), sides.LeftCells);
    sides.LeftCode.clear();
  }
  calc_.References.clear();
  return sides;
}

bool TTaskAudit::CheckUnitCodeRule(std::string_view rule, std::string_view unitCode,
                                   std::string_view parentCode) {
  // A blank rule sets no condition and passes. Every later obstacle, such as a code that cannot be
  // made a literal, a missing unit report or a rule that does not compile, gives false.
  if (rtl::Trim(rule).empty())
    return true;
  std::string unitLiteral, parentLiteral;
  if (!taskmodel::MakeTextLiteral(unitCode, unitLiteral) ||
      !taskmodel::MakeTextLiteral(parentCode, parentLiteral))
    return false;
  // The codes are put in as text literals, so their characters are read as data and not as parts
  // of the formula.
  const std::string text = ReplaceUnitCodeMarks(rule, unitLiteral, parentLiteral);
  IFormulaReport *units = calc_.FormulaTask().UnitReport();
  if (!units)
    return false;
  TTaskFormulaReport *adapter = dynamic_cast<TTaskFormulaReport *>(units);
  const std::string name = calc_.Task().Options().Option.UserIdTitle + AuditCaption;
  const std::string compiled = calc_.Compiler().CompileFormulaText(units, name, text);
  if (IsFailedCompile(compiled) || !adapter)
    return false;
  return calc_.EvaluateFormula(adapter->Report(), compiled) == "TRUE";
}

} // namespace calc
