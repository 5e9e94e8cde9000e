/*
 * Holds the mapping by which one task's reports fill another's, and edits, matches, checks, writes
 * and reads it. A script owns couples, one per destination report; a couple owns its sources, and
 * each source holds the cell pairs taken from one source report. The first source of a couple also
 * carries the key pairs, which is why several rules treat it apart. Reading accepts two text
 * forms, chosen by the first line, while writing produces one of them. Automatic matching, formula
 * checks and validation need the live tasks given to SetTasks; without them they do nothing or are
 * passed over.
 */
#include "datatools/scripts/update_script.h"

#include <algorithm>

#include "calc/compiler/formula_rewrite.h"
#include "calc/task/task_calc.h"
#include "common/files/file_paths.h"
#include "common/text/name_value_text.h"
#include "common/text/quoted_text.h"
#include "common/text/text_escapes.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace datatools {

// The lines of a script text, LF or CR LF ended.
class TScriptLines {
public:
  // Only a view is kept, so the text must outlive the reader.
  explicit TScriptLines(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  // The next line without its end; false at the end.
  bool Next(std::string &line) {
    if (AtEnd())
      return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos)
      end = text_.size();
    std::string_view piece = text_.substr(pos_, end - pos_);
    if (!piece.empty() && piece.back() == '\r')
      piece.remove_suffix(1);
    line.assign(piece);
    // For a last line without an end this goes one past the size, which AtEnd allows for. The text
    // "a" LF "b" has size 3 and moves the position from 0 to 2 to 4. A text that ends in LF yields
    // no extra empty line.
    pos_ = end + 1;
    return true;
  }
  // The next line; a missing one raises the end message.
  std::string Take() {
    std::string line;
    if (!Next(line))
      throw rtl::Exception(ScriptEndMissingText);
    return line;
  }
  // Lines up to the closing line; the closing line itself is taken.
  void SkipTo(std::string_view closing) {
    // The closing line must match exactly, so a trailing blank would make the search run on until
    // Take raises at the end of the text.
    while (Take() != closing) {
    }
  }
  // Non-empty lines up to the closing line, each followed by CR LF.
  std::string CollectTo(std::string_view closing) {
    std::string text;
    for (std::string line = Take(); line != closing; line = Take())
      if (!line.empty())
        text += line + "\r\n";
    return text;
  }

private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

namespace {

// AddKeyPairs maps names from this set onto themselves. IsCopyableName accepts them without a data
// cell, so that Validate does not refuse the key pairs.
constexpr const char *kKeyNames[] = {"USERID", "USERNAME", "BTYPE", "ISHJ",
                                     "SHTAG",  "UPID",     "OPTION"};

// Line breaks become blanks, so that a text stays on its line.
std::string ScriptOneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The CR of a CR LF is dropped and its LF becomes the blank, so one line break gives one blank
    // and not two.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      continue;
    out += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
  }
  return out;
}

// The non-empty lines of a pairs text, each followed by CR LF.
std::string ScriptPairsLines(std::string_view text) {
  std::string out;
  TScriptLines lines(text);
  for (std::string line; lines.Next(line);)
    if (!line.empty())
      out += line + "\r\n";
  return out;
}

// The parameter names are those ReadWrittenForm fetches, except "path": the folder is written, but
// on loading it is looked up in the registry instead.
std::string ScriptTaskLine(const std::string &guid, const std::string &version,
                           const std::string &caption, const std::string &folder) {
  std::string line;
  common::SetParamValue(line, "guid", ScriptOneLine(guid));
  common::SetParamValue(line, "majorVersion", ScriptOneLine(version));
  common::SetParamValue(line, "caption", ScriptOneLine(caption));
  common::SetParamValue(line, "path", ScriptOneLine(folder));
  return line;
}

std::string ScriptPairLine(const TReportSource &source) {
  std::string line;
  for (const TCellCouple &pair : source.Pairs()) {
    const std::string item = ScriptOneLine(pair.Source + ">" + pair.DestCell);
    // A comma inside an item would otherwise be read as the end of that item, for instance in a
    // formula with two arguments. The quoting covers the whole item, source and destination
    // together.
    const bool quote = item.find(',') != std::string::npos || item.find('"') != std::string::npos;
    line += (quote ? common::QuoteText(item) : item) + ",";
  }
  return line;
}

void ReadScriptPairLine(std::string_view line, TReportSource &source) {
  std::string_view cursor = line;
  while (!cursor.empty()) {
    const std::string item = common::NextField(cursor, ',');
    // Every written item is followed by a comma, and the first empty item ends the reading. An
    // empty line gives no pairs.
    if (item.empty())
      break;
    // The last ">" divides the item, because a formula may hold the sign itself: "=A1>B1>C1" gives
    // the source "=A1>B1" and the destination cell C1. An item with nothing after the arrow is
    // refused.
    const std::size_t arrow = item.rfind('>');
    if (arrow == std::string::npos || arrow + 1 == item.size())
      throw rtl::Exception(ScriptDefinitionErrorText);
    source.AddPair(item.substr(arrow + 1), item.substr(0, arrow));
  }
}

int ScriptCopyType(const std::string &line) {
  return rtl::StrToInt(rtl::Trim(common::FetchParamValue(line, "copytype")));
}

// The attribute text of a tag line: after the first blank up to the last
// ">", a final "/" removed; `closed` tells whether it ended with "/>".
std::string ScriptTagAttributes(std::string_view line, bool &closed) {
  // Searching from the end keeps a ">" inside an attribute value from cutting the text short. A
  // line with no ">" is taken whole.
  const std::size_t end = line.rfind('>');
  std::string_view inner = line.substr(0, end == std::string_view::npos ? line.size() : end);
  closed = !inner.empty() && inner.back() == '/';
  if (closed)
    inner.remove_suffix(1);
  const std::size_t blank = inner.find(' ');
  return blank == std::string_view::npos ? std::string() : std::string(inner.substr(blank + 1));
}

// The tag a line opens: after "<" up to a blank, "/" or ">"; empty for a
// line that opens none.
std::string ScriptOpenedTag(std::string_view line) {
  if (line.size() < 2 || line[0] != '<' || line[1] == '/')
    return std::string();
  std::size_t end = 1;
  // Both "<user copytype=1>" and "<user/>" give "user".
  while (end < line.size() && line[end] != ' ' && line[end] != '>' && line[end] != '/')
    ++end;
  return std::string(line.substr(1, end - 1));
}

// A blank-separated attribute of a tag (value quoted or plain).
std::string ScriptTagAttribute(std::string_view attributes, std::string_view name) {
  std::string_view cursor = attributes;
  while (!cursor.empty()) {
    while (!cursor.empty() && cursor.front() == ' ')
      cursor.remove_prefix(1);
    const std::size_t eq = cursor.find('=');
    // Without a further "=" there is no attribute left, and the search ends with an empty result.
    // An attribute that is present but empty looks the same to the caller.
    if (eq == std::string_view::npos)
      return std::string();
    const std::string key = rtl::Trim(cursor.substr(0, eq));
    cursor.remove_prefix(eq + 1);
    // The value is taken even when the name is not the wanted one, since this is what moves the
    // cursor on to the next attribute. The first attribute with the name wins.
    const std::string value = common::NextField(cursor, ' ');
    if (gbk::SameText(key, name))
      return value;
  }
  return std::string();
}

} // namespace

// --- Names and types ---------------------------------------------------------------

std::string ReportTypeWord(const taskmodel::TTask &task, const taskmodel::TReport &report) {
  // The unit report is recognised by name before its kind is looked at, so it is "xxb" whatever
  // its kind. The word becomes the couple's type and decides its key pairs and when it counts as
  // complete.
  if (gbk::SameText(report.Name, task.UnitReportName))
    return "xxb";
  if (report.Kind == taskmodel::rkFixed)
    return "basic";
  if (report.Kind == taskmodel::rkPlanar)
    return "planar";
  return "error";
}

bool CompatibleTypes(char a, char b) {
  const auto among = [](char c, const char *set) {
    return c != '\0' && std::string_view(set).find(c) != std::string_view::npos;
  };
  return a == b || (among(a, "IN") && among(b, "IN")) || (among(a, "CM") && among(b, "CM"));
}

bool IsCopyableName(const taskmodel::TReport &report, std::string_view name) {
  for (const char *key : kKeyNames)
    if (gbk::SameText(name, key))
      return true;
  return !name.empty() && report.DataCellByField(name) != nullptr;
}

// --- Sources --------------------------------------------------------------------------

const std::string &TReportSource::DestReport() const {
  return couple_->DestReport();
}

// Compares addresses, so a source that is not yet in its couple's list is not the first.
bool TReportSource::IsFirst() const {
  return !couple_->Sources().empty() && couple_->Sources().front().get() == this;
}

// A destination cell occurs once per source, letter case ignored. Mapping it again replaces the
// source cell and keeps the pair's place in the order, which is also the order written out.
void TReportSource::AddPair(const std::string &destCell, const std::string &source) {
  for (TCellCouple &pair : pairs_)
    if (gbk::SameText(pair.DestCell, destCell)) {
      pair.Source = source;
      return;
    }
  pairs_.push_back(TCellCouple{destCell, source});
}

void TReportSource::DeletePair(std::string_view destCell) {
  std::erase_if(pairs_, [destCell](const TCellCouple &pair) {
    return gbk::SameText(pair.DestCell, destCell);
  });
}

// The pointer leads into the pair vector and holds only until pairs are added or removed.
const TCellCouple *TReportSource::PairOf(std::string_view destCell) const {
  for (const TCellCouple &pair : pairs_)
    if (gbk::SameText(pair.DestCell, destCell))
      return &pair;
  return nullptr;
}

void TReportSource::Clear() {
  pairs_.clear();
  // The first source must not be left without the key pairs, so they are put back at once. Any
  // other source stays empty.
  if (IsFirst())
    couple_->AddKeyPairs();
}

int TReportSource::UseCount(std::string_view cell) const {
  int count = 0;
  for (const TCellCouple &pair : pairs_) {
    if (pair.IsFormula())
      count += couple_->Script().FormulaNamesCell(sourceReport_, pair.Source.substr(1), cell);
    else
      count += pair.Source == cell;
  }
  return count;
}

bool TReportSource::IsComplete() const {
  if (!IsFirst())
    return !pairs_.empty();
  const std::string &type = couple_->TypeWord();
  // The first source already holds key pairs, so having some pairs proves nothing. A basic couple
  // starts with 3 and needs a fourth, a planar one starts with 4 and needs a fifth, and "xxb" asks
  // for at least 6.
  const std::size_t needed = type == "xxb" ? 5 : type == "planar" ? 4 : 3;
  return pairs_.size() > needed;
}

// Drops the pairs whose destination cell is gone and returns one message for each, but raises when
// a plain source cell is missing. Formulas are not checked here.
std::vector<std::string> TReportSource::Validate(const taskmodel::TReport &dest,
                                                 const taskmodel::TReport &source) {
  std::vector<std::string> dropped;
  // Going backwards keeps the indexes still to be visited right after an erase. Messages are put
  // in front for the same reason, so that they come out in pair order.
  for (std::size_t i = pairs_.size(); i-- > 0;) {
    const TCellCouple &pair = pairs_[i];
    if (!IsCopyableName(dest, pair.DestCell)) {
      // The message has to be built before the erase, because it reads the pair through a
      // reference into the vector.
      dropped.insert(dropped.begin(), dest.Name + "表的目的表元" + pair.DestCell + "不存在，对应" +
                                          pair.Source + "已删除");
      pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (!pair.IsFormula() && !IsCopyableName(source, pair.Source))
      throw rtl::Exception(dest.Name + "表的" + pair.DestCell + "表元对应的源表元" + pair.Source +
                           "不存在");
  }
  return dropped;
}

// --- Couples ------------------------------------------------------------------------------

TReportSource *TReportCouple::SourceByName(std::string_view name) const {
  for (const auto &source : sources_)
    if (gbk::SameText(source->SourceReport(), name))
      return source.get();
  return nullptr;
}

// A known name gives back the existing source, so a couple never gets two sources of one name this
// way. Sources are held by pointer, so the reference stays good when more are added.
TReportSource &TReportCouple::AddSource(const std::string &name) {
  if (TReportSource *existing = SourceByName(name))
    return *existing;
  sources_.push_back(std::make_unique<TReportSource>(*this, name));
  return *sources_.back();
}

void TReportCouple::DeleteSource(std::string_view name) {
  std::erase_if(sources_, [name](const std::unique_ptr<TReportSource> &source) {
    return gbk::SameText(source->SourceReport(), name);
  });
}

void TReportCouple::MapCell(std::string_view sourceReport, const std::string &sourceCell,
                            const std::string &destCell) {
  // A destination cell may be filled by one source only, so the cell is first removed from every
  // source of the couple. If the named source is not there, the cell ends up unmapped.
  UnmapCell(destCell);
  if (TReportSource *source = SourceByName(sourceReport))
    source->AddPair(destCell, sourceCell);
}

void TReportCouple::MapFormula(std::string_view sourceReport, const std::string &formula,
                               const std::string &destCell) {
  // The "=" in front is what tells a formula from a cell name in a pair.
  MapCell(sourceReport, "=" + formula, destCell);
}

void TReportCouple::UnmapCell(std::string_view destCell) {
  for (const auto &source : sources_)
    source->DeletePair(destCell);
}

const TCellCouple *TReportCouple::FindPair(std::string_view destCell,
                                           std::string *sourceReport) const {
  for (const auto &source : sources_)
    if (const TCellCouple *pair = source->PairOf(destCell)) {
      // The name is written only when a pair is found; the caller's string is untouched otherwise,
      // and a null pointer means the name is not wanted.
      if (sourceReport)
        *sourceReport = source->SourceReport();
      return pair;
    }
  return nullptr;
}

// Needs a source to put the pairs on and does nothing without one. As AddPair replaces, a key that
// was mapped to something else is set back to itself.
void TReportCouple::AddKeyPairs() {
  if (sources_.empty())
    return;
  TReportSource &first = *sources_.front();
  std::vector<const char *> keys = {"BTYPE", "OPTION", "SHTAG"};
  if (typeWord_ == "planar")
    keys.push_back("ISHJ");
  if (typeWord_ == "xxb")
    keys.insert(keys.end(), {"USERID", "UPID", "USERNAME"});
  for (const char *key : keys)
    first.AddPair(key, key);
}

// The clone refers to the same script but is not in its list of couples, so script-wide counts and
// completeness do not see it.
std::unique_ptr<TReportCouple> TReportCouple::Clone() const {
  auto clone = std::make_unique<TReportCouple>(*script_, destReport_, typeWord_);
  clone->Assign(*this);
  return clone;
}

void TReportCouple::Assign(const TReportCouple &other) {
  destReport_ = other.destReport_;
  typeWord_ = other.typeWord_;
  // The own sources go before the copying starts, so the other couple must not be this one.
  sources_.clear();
  for (const auto &source : other.sources_) {
    // Each source refers back to its couple, so new ones are made with this couple as owner and
    // only the pairs are copied over.
    auto copy = std::make_unique<TReportSource>(*this, source->SourceReport());
    copy->pairs_ = source->pairs_;
    sources_.push_back(std::move(copy));
  }
}

bool TReportCouple::IsComplete() const {
  // An "xxb" couple needs USERID mapped in at least one of its sources; for other types this
  // condition holds from the start.
  bool unitCode = typeWord_ != "xxb";
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    // Only the added sources are tested for being empty. The first one is left out of this test,
    // as it is the one that gets the key pairs.
    if (i > 0 && sources_[i]->Pairs().empty())
      return false;
    unitCode = unitCode || sources_[i]->PairOf("USERID") != nullptr;
  }
  return unitCode;
}

// --- The script ------------------------------------------------------------------------------

std::string InstalledTaskFolder(const std::string &guid, const std::string &majorVersion) {
  // An empty result means the task is not installed: no guid, no registry entry, or an entry
  // without a file name. Callers skip that side then.
  if (guid.empty())
    return std::string();
  units::TTaskEntry entry;
  if (!units::GetTaskRegMgr().FindTask(guid, majorVersion, entry) || entry.FileName.empty())
    return std::string();
  return common::IncludeTrailingBackslash(common::ExtractFilePath(entry.FileName));
}

void TUpdateScript::SetTasks(taskmodel::TTask *source, taskmodel::TTask *dest) {
  // The tasks are kept as plain pointers and must live as long as they are used here. A null task
  // clears the pointer but leaves that side's header fields as they were, so a loaded header
  // survives.
  source_ = source;
  dest_ = dest;
  if (source) {
    Header.SourceGuid = source->RegInfo.Guid;
    Header.SourceMajorVersion = source->RegInfo.MainVersion;
    Header.SourceCaption = source->TaskCaption;
    Header.SourceFolder = common::IncludeTrailingBackslash(source->Paths().TaskFolder());
  }
  if (dest) {
    Header.DestGuid = dest->RegInfo.Guid;
    Header.DestMajorVersion = dest->RegInfo.MainVersion;
    Header.DestCaption = dest->TaskCaption;
    Header.DestFolder = common::IncludeTrailingBackslash(dest->Paths().TaskFolder());
  }
}

TReportCouple *TUpdateScript::CoupleByDest(std::string_view destReport) const {
  for (const auto &couple : couples_)
    if (gbk::SameText(couple->DestReport(), destReport))
      return couple.get();
  return nullptr;
}

TReportCouple *TUpdateScript::AddReportPair(const std::string &sourceReport,
                                            const std::string &destReport,
                                            const std::string &destType,
                                            const std::string &sourceType) {
  // The types are compared before anything changes, so a refused pair leaves the script as it was.
  if (destType != sourceType)
    throw rtl::Exception(ReportTypesDifferText);
  if (TReportCouple *couple = CoupleByDest(destReport)) {
    if (couple->SourceByName(sourceReport))
      throw rtl::Exception(SameReportPairText);
    // The report joins a couple that already exists and gets no key pairs, since the first source
    // has them. Null tells the caller that no couple was created; failures raise instead.
    couple->AddSource(sourceReport);
    return nullptr;
  }
  couples_.push_back(std::make_unique<TReportCouple>(*this, destReport, destType));
  TReportCouple &couple = *couples_.back();
  // The source must come before the key pairs, because AddKeyPairs does nothing on a couple
  // without sources.
  couple.AddSource(sourceReport);
  couple.AddKeyPairs();
  return &couple;
}

void TUpdateScript::DeleteCouple(std::string_view destReport) {
  std::erase_if(couples_, [destReport](const std::unique_ptr<TReportCouple> &couple) {
    return gbk::SameText(couple->DestReport(), destReport);
  });
}

std::unique_ptr<TReportCouple> TUpdateScript::CloneCouple(std::string_view destReport) const {
  const TReportCouple *couple = CoupleByDest(destReport);
  return couple ? couple->Clone() : nullptr;
}

// Counterpart of CloneCouple: the couple is found by the clone's destination report and
// overwritten in place, so pointers to the couple stay good while those to its sources do not. If
// the couple has been deleted meanwhile, nothing is restored.
void TUpdateScript::RestoreCouple(const TReportCouple &clone) {
  if (TReportCouple *couple = CoupleByDest(clone.DestReport()))
    couple->Assign(clone);
}

bool TUpdateScript::IsComplete() const {
  bool unitReport = false;
  for (const auto &couple : couples_) {
    if (!couple->IsComplete())
      return false;
    unitReport = unitReport || couple->TypeWord() == "xxb";
  }
  // Complete also means that a unit report couple exists, so an empty script is not complete.
  return unitReport;
}

// One source report may feed several destination reports, so the uses are added up over all
// couples.
int TUpdateScript::SourceCellUses(std::string_view sourceReport, std::string_view cell) const {
  int count = 0;
  for (const auto &couple : couples_)
    for (const auto &source : couple->Sources())
      if (gbk::SameText(source->SourceReport(), sourceReport))
        count += source->UseCount(cell);
  return count;
}

bool TUpdateScript::FormulaNamesCell(std::string_view sourceReport, std::string_view formula,
                                     std::string_view cell) const {
  taskmodel::TReport *report = source_ ? taskmodel::FileReportOf(*source_, sourceReport) : nullptr;
  // The formula's cells are collected through the source task's
  // calculation; nothing of the report changes.
  auto *taskCalc = source_ ? dynamic_cast<calc::TTaskCalc *>(source_->ReturnReader) : nullptr;
  // Without the source task, its report or its calculation the answer is no, so a formula then
  // counts as no use of the cell.
  if (!report || !taskCalc)
    return false;
  const std::string items = gbk::UpperCase(
      calc::CollectFormulaItems(taskCalc->Compiler(), taskCalc->Adapter(*report), formula));
  // The commas on both sides make whole names match: in ",A10,B2" a search for ",A1," finds
  // nothing, while ",B2," is found thanks to the comma added at the end. This relies on each
  // collected item having a comma before it.
  return (items + ",").find("," + gbk::UpperCase(cell) + ",") != std::string::npos;
}

const taskmodel::TReport *TUpdateScript::SourceReportNamed(std::string_view name) const {
  return source_ ? taskmodel::FileReportOf(*source_, name) : nullptr;
}

const taskmodel::TReport *TUpdateScript::DestReportNamed(std::string_view name) const {
  return dest_ ? taskmodel::FileReportOf(*dest_, name) : nullptr;
}

void TUpdateScript::AutoMapReports(int mode) {
  if (!source_ || !dest_)
    return;
  const auto titleOf = [mode](const taskmodel::TReport &report) {
    // Mode 1 compares aliases and mode 2 detail names; any other mode compares report names.
    return mode == 1 ? report.Alias : mode == 2 ? report.DetailName : report.Name;
  };
  for (int d = 0; d < dest_->DataReports.Count(); ++d) {
    const taskmodel::TReport *dest = DestReportNamed(dest_->DataReports.Name(d));
    // Reports without a title are passed over, or two untitled ones would count as a match.
    if (!dest || !dest->IsDataReport() || titleOf(*dest).empty())
      continue;
    for (int s = 0; s < source_->DataReports.Count(); ++s) {
      const taskmodel::TReport *source = SourceReportNamed(source_->DataReports.Name(s));
      if (!source || !source->IsDataReport() || source->Kind != dest->Kind ||
          titleOf(*source) != titleOf(*dest))
        continue;
      try {
        AddReportPair(source->Name, dest->Name, ReportTypeWord(*dest_, *dest),
                      ReportTypeWord(*source_, *source));
      } catch (const rtl::Exception &) {
        // A pair that cannot be made (types differ, already paired) is
        // simply not made: the matching only proposes.
      }
      // One source is tried for each destination report, the first with the same kind and title.
      // The search stops here even when the pair could not be made.
      break;
    }
  }
}

// The modes mean something else here than in AutoMapReports: 0 goes by cell id, 1 by database
// field name, and any other by field name.
void TUpdateScript::AutoMapCells(int mode) {
  for (const auto &couple : couples_)
    AutoMapCouple(*couple, mode);
}

void TUpdateScript::AutoMapCouple(TReportCouple &couple, int mode) {
  for (const auto &source : couple.Sources())
    AutoMapSource(*source, mode);
}

void TUpdateScript::AutoMapSource(TReportSource &source, int mode) {
  const taskmodel::TReport *dest = DestReportNamed(source.DestReport());
  const taskmodel::TReport *from = SourceReportNamed(source.SourceReport());
  if (!dest || !from)
    return;
  // The cell lists are in grid order, the order the walk needs.
  for (const taskmodel::TDataCell *destCell : dest->DataCells) {
    const std::string destField = destCell->FieldName();
    // Cells that already have a mapping in the couple are left alone, so a second run only fills
    // gaps, and the earlier source wins when two would fit.
    if (source.Couple().IsCellMapped(destField))
      continue;
    for (const taskmodel::TDataCell *cell : from->DataCells) {
      if (!CompatibleTypes(cell->TypeLetter(), destCell->TypeLetter()))
        continue;
      const std::string field = cell->FieldName();
      bool fits = false;
      if (mode == 0)
        fits = cell->Id == destCell->Id;
      else if (mode == 1)
        fits = !destCell->Extras().DBFieldName.empty() &&
               cell->Extras().DBFieldName == destCell->Extras().DBFieldName &&
               SourceCellUses(source.SourceReport(), field) == 0;
      else
        fits = field == destField;
      if (fits) {
        // The pair is stored at once, so the use count for the next destination cell already
        // includes it.
        source.AddPair(destField, field);
        break;
      }
    }
  }
}

// --- Writing ---------------------------------------------------------------------------------

std::string TUpdateScript::SaveToText() {
  dropped_.clear();
  std::string out;
  const auto line = [&out](const std::string &text) { out += text + "\r\n"; };
  line("<script>");
  line("<header>");
  line(ScriptTaskLine(Header.SourceGuid, Header.SourceMajorVersion, Header.SourceCaption,
                      Header.SourceFolder));
  line(ScriptTaskLine(Header.DestGuid, Header.DestMajorVersion, Header.DestCaption,
                      Header.DestFolder));
  line("</header>");
  line("<report>");
  for (const auto &couple : couples_) {
    std::string head;
    common::SetParamValue(head, "destrpt", ScriptOneLine(couple->DestReport()));
    common::SetParamValue(head, "type", ScriptOneLine(couple->TypeWord()));
    // The reader relies on this count to know how many sources follow, as there is no closing line
    // for a couple.
    common::SetParamIntValue(head, "srcRptCount", static_cast<int>(couple->Sources().size()));
    line(head);
    for (const auto &source : couple->Sources()) {
      const taskmodel::TReport *dest = DestReportNamed(couple->DestReport());
      const taskmodel::TReport *from = SourceReportNamed(source->SourceReport());
      // When either report cannot be found, for instance in a script loaded without tasks, the
      // pairs are written unchecked.
      if (dest && from) {
        std::vector<std::string> dropped = source->Validate(*dest, *from);
        dropped_.insert(dropped_.end(), dropped.begin(), dropped.end());
      }
      std::string srcLine;
      common::SetParamValue(srcLine, "srcrpt", ScriptOneLine(source->SourceReport()));
      line(srcLine);
      // Written even when there are no pairs, because the reader takes exactly two lines for each
      // source.
      line(ScriptPairLine(*source));
    }
  }
  line("</report>");
  line("<bbq>");
  line("copytype=" + std::to_string(PeriodCopyType));
  if (PeriodCopyType == CopyListed)
    out += ScriptPairsLines(PeriodPairs);
  line("</bbq>");
  line("<user>");
  line("copytype=" + std::to_string(UnitCopyType));
  if (UnitCopyType == CopyLatestOrFiltered) {
    // Both lines are written even when empty, since the reader tells them apart by position. Line
    // breaks are flattened for the same reason.
    line(ScriptOneLine(UnitFilter));
    line(ScriptOneLine(UnitCodeFormula));
  } else if (UnitCopyType == CopyListed) {
    out += ScriptPairsLines(UnitPairs);
  }
  line("</user>");
  line("</script>");
  return out;
}

void TUpdateScript::SaveToFile(const std::string &path) {
  // The text is made before the disk is touched, so a validation that raises leaves an existing
  // file as it was.
  const std::string text = SaveToText();
  fs::ForceDirectories(common::ExtractFilePath(path));
  fs::ReplaceFile(path, text);
}

// --- Reading ---------------------------------------------------------------------------------

void TUpdateScript::LoadFromFile(const std::string &path) {
  const std::optional<std::string> bytes = fs::ReadFile(path);
  if (!bytes)
    throw rtl::Exception("无法读取文件:" + fs::ShownPath(path));
  LoadFromText(*bytes);
}

void TUpdateScript::LoadFromText(std::string_view text) {
  // Reading fills this script directly, so after an exception it holds whatever had been read by
  // then.
  Clear();
  TScriptLines lines(text);
  std::string first;
  lines.Next(first);
  // A second reader starts again from the top, since the first has used up the opening line that
  // the form readers expect.
  TScriptLines from(text);
  if (first == "<head>")
    ReadHeadForm(from);
  else
    ReadWrittenForm(from);
  // The folders show where the tasks are installed on this machine now, whatever path the text
  // carries. An empty one means that task is not installed.
  Header.SourceFolder = InstalledTaskFolder(Header.SourceGuid, Header.SourceMajorVersion);
  Header.DestFolder = InstalledTaskFolder(Header.DestGuid, Header.DestMajorVersion);
}

void TUpdateScript::ReadWrittenForm(TScriptLines &lines) {
  // Sections may come in any order, and lines outside them, the opening one included, are passed
  // over. A text without the closing line raises in Take.
  for (std::string line = lines.Take(); line != "</script>"; line = lines.Take()) {
    if (line == "<header>") {
      // The two lines are told apart only by order, source first and destination second.
      const std::string source = lines.Take(), dest = lines.Take();
      Header.SourceGuid = common::FetchParamValue(source, "guid");
      Header.SourceMajorVersion = common::FetchParamValue(source, "majorVersion");
      Header.SourceCaption = common::FetchParamValue(source, "caption");
      Header.DestGuid = common::FetchParamValue(dest, "guid");
      Header.DestMajorVersion = common::FetchParamValue(dest, "majorVersion");
      Header.DestCaption = common::FetchParamValue(dest, "caption");
      lines.SkipTo("</header>");
    } else if (line == "<report>") {
      for (std::string head = lines.Take(); head != "</report>"; head = lines.Take()) {
        const std::string destReport = common::FetchParamValue(head, "destrpt");
        int count = 0;
        if (destReport.empty() || !common::GetParamIntValue(head, "srcRptCount", count) ||
            count < 0)
          throw rtl::Exception(ScriptDefinitionErrorText);
        auto couple = std::make_unique<TReportCouple>(*this, destReport,
                                                      common::FetchParamValue(head, "type"));
        for (int i = 0; i < count; ++i) {
          std::string srcLine, pairLine;
          // Next is used here instead of Take, so that a text cut off within a couple raises the
          // definition error and not the missing end message.
          if (!lines.Next(srcLine) || !lines.Next(pairLine))
            throw rtl::Exception(ScriptDefinitionErrorText);
          const std::string name = common::FetchParamValue(srcLine, "srcrpt");
          if (name.empty())
            throw rtl::Exception(ScriptDefinitionErrorText);
          // If a source name comes twice in a couple, AddSource returns the same source and the
          // pairs are merged, the later one winning for a cell.
          ReadScriptPairLine(pairLine, couple->AddSource(name));
        }
        // A later couple for the same destination report replaces the earlier one. It is removed
        // only now, when the new couple has been read in full.
        DeleteCouple(destReport);
        couples_.push_back(std::move(couple));
      }
    } else if (line == "<bbq>") {
      PeriodCopyType = ScriptCopyType(lines.Take());
      if (PeriodCopyType == CopyListed)
        PeriodPairs = lines.CollectTo("</bbq>");
      else
        lines.SkipTo("</bbq>");
    } else if (line == "<user>") {
      UnitCopyType = ScriptCopyType(lines.Take());
      if (UnitCopyType == CopyListed) {
        UnitPairs = lines.CollectTo("</user>");
      } else {
        if (UnitCopyType == CopyLatestOrFiltered) {
          // Filter and unit code formula stand on two fixed lines after the copy type; anything
          // further is skipped up to the closing line.
          UnitFilter = lines.Take();
          UnitCodeFormula = lines.Take();
        }
        lines.SkipTo("</user>");
      }
    }
  }
}

void TUpdateScript::ReadHeadForm(TScriptLines &lines) {
  lines.Take(); // "<head>"
  std::string id;
  for (std::string line = lines.Take(); line != "</head>"; line = lines.Take()) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    // The name is trimmed but the value is stored as it stands. When a field occurs twice the last
    // one holds.
    const std::string name = rtl::Trim(line.substr(0, eq));
    const std::string value = line.substr(eq + 1);
    const std::pair<const char *, std::string *> fields[] = {
        {"src.guid", &Header.SourceGuid},
        {"src.majorVersion", &Header.SourceMajorVersion},
        {"src.caption", &Header.SourceCaption},
        {"dst.guid", &Header.DestGuid},
        {"dst.majorVersion", &Header.DestMajorVersion},
        {"dst.caption", &Header.DestCaption}};
    if (gbk::SameText(name, "ID"))
      id = rtl::Trim(value);
    for (const auto &[key, field] : fields)
      if (gbk::SameText(name, key))
        *field = value;
  }
  // Checked after the whole head, because the ID line may stand anywhere in it. A missing ID is
  // refused too, unless the expected one is empty.
  if (id != ScriptHeadId)
    throw rtl::Exception(IllegalScriptText);

  // The text may end between sections here, so Next is used; inside a section Take raises when the
  // closing line is missing.
  for (std::string line; lines.Next(line);) {
    // Blank lines between sections carry nothing.
    if (rtl::Trim(line).empty())
      continue;
    const std::string tag = ScriptOpenedTag(line);
    bool closed = false;
    const std::string attributes = ScriptTagAttributes(line, closed);
    const std::string closing = "</" + tag + ">";
    if (tag == "script" && !closed) {
      // A couple is built apart from the script and joins it only at its "</dst>" line. One that
      // is never closed is dropped.
      std::unique_ptr<TReportCouple> couple;
      TReportSource *source = nullptr;
      for (std::string inner = lines.Take(); inner != closing; inner = lines.Take()) {
        const std::string innerTag = ScriptOpenedTag(inner);
        bool innerClosed = false;
        const std::string innerAttributes = ScriptTagAttributes(inner, innerClosed);
        if (innerTag == "dst") {
          const std::string name = ScriptTagAttribute(innerAttributes, "name");
          couple.reset();
          if (!name.empty())
            couple = std::make_unique<TReportCouple>(*this, name,
                                                     ScriptTagAttribute(innerAttributes, "type"));
          source = nullptr;
        } else if (inner == "</dst>") {
          // A couple without sources is left out, and so is one whose destination report is
          // already mapped. Here the first couple stays, while in the other form the last one
          // does.
          if (couple && !couple->Sources().empty() && !CoupleByDest(couple->DestReport()))
            couples_.push_back(std::move(couple));
          couple.reset();
          source = nullptr;
        } else if (innerTag == "src") {
          const std::string name = ScriptTagAttribute(innerAttributes, "name");
          // A source without a name, outside a couple or repeated within it leaves no current
          // source, so the pair lines under it are ignored.
          source = couple && !name.empty() && !couple->SourceByName(name) ? &couple->AddSource(name)
                                                                          : nullptr;
        } else if (inner == "</src>") {
          source = nullptr;
        } else if (source) {
          // The destination cell stands before the first tab and the source after it: "C5", tab,
          // "A1" fills C5 from A1. Lines without a tab or with nothing before it are passed over.
          const std::size_t tab = inner.find('\t');
          if (tab != std::string::npos && tab > 0)
            source->AddPair(inner.substr(0, tab), inner.substr(tab + 1));
        }
      }
    } else if (tag == "user" || tag == "bbq") {
      const std::string copyType = rtl::Trim(common::FetchParamValue(attributes, "copytype"));
      const int type = rtl::StrToInt(copyType);
      std::string body;
      // The body is collected whatever the copy type is, because this also moves the reader past
      // the closing line. A tag that closes itself has no body to read.
      if (!closed)
        body = lines.CollectTo(closing);
      if (tag == "user") {
        UnitCopyType = type;
        if (type == CopyListed)
          UnitPairs = body;
        if (type == CopyLatestOrFiltered) {
          // In this form the two texts are escaped attributes of the tag, so they are unescaped
          // here; the other form keeps them as plain lines.
          UnitFilter = common::UnescapeText(common::FetchParamValue(attributes, "filterzh"));
          UnitCodeFormula = common::UnescapeText(common::FetchParamValue(attributes, "useridzh"));
        }
      } else {
        PeriodCopyType = type;
        if (type == CopyListed)
          PeriodPairs = body;
      }
    } else if (!closed) {
      // An unknown section is skipped as a whole, so its lines are not mistaken for tags.
      lines.SkipTo(closing);
    }
  }
}

// --- Headers ---------------------------------------------------------------------------------

TUpdateScriptHeader ReadUpdateScriptHeader(const std::string &path) {
  const std::optional<std::string> bytes = fs::ReadFile(path);
  if (!bytes)
    throw rtl::Exception("无法读取文件:" + fs::ShownPath(path));
  // The whole reader, so that a listed script is one that loads.
  TUpdateScript script;
  // Going through the full load also means that the folders in the returned header come from the
  // registry, which is what installing and deleting work with.
  script.LoadFromText(*bytes);
  return script.Header;
}

bool TryReadScriptHeader(const std::string &path, TUpdateScriptHeader &header) {
  try {
    // The assignment happens only after a full read, so the caller's header is unchanged when the
    // file is refused.
    header = ReadUpdateScriptHeader(path);
    return true;
  } catch (const std::exception &) {
    // A file that does not read as a script is no script: the caller
    // leaves it out.
    return false;
  }
}

} // namespace datatools
