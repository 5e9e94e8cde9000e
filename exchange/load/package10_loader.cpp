// Reading a version 1.0 package into the target task: the structure
// section maps the package's columns onto the task's data cells, every
// unit block is stored through the storing operations, and the change log
// is taken over on request. The package is read twice: once to check it
// whole, then to store it, so that a cut or damaged package changes no
// table.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "common/files/folder_tree.h"
#include "common/files/stream_lines.h"
#include "common/system/settings_files.h"
#include "common/text/name_value_text.h"
#include "common/text/string_map.h"
#include "common/text/text_escapes.h"
#include "exchange/access/task_access.h"
#include "exchange/load/package_lines.h"
#include "exchange/load/package_loader.h"
#include "exchange/load/reload_data.h"
#include "exchange/load/store_batch.h"
#include "exchange/load/stored_values.h"
#include "exchange/load/text_loader.h"
#include "exchange/packages/inflate_limit.h"
#include "lib/class/progress.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text_case.h"
#include "units/codes/unit_codes.h"

namespace exchange::load {

// cells and infos run side by side, one element per package column. A negative cell marks a column
// the task lacks; its info stays default and its values are skipped. A null report marks one the
// task cannot take, which ReadUnit passes over.
struct TDefaultCustomLoadData::TColumns {
  IRpReport *report = nullptr;
  std::string name, type;
  bool fixed = false, rows = false; // the type: one record, or rows
  std::vector<int> cells;
  // What each column's cell is, found once per report rather than per value.
  std::vector<TRpDataCellInfo> infos;
};

namespace {

// The key form of report names in structure_. Storing and looking up both go through it, which
// makes the names match in any case.
std::string UpperText(const std::string &text) {
  return gbk::UpperCase(text);
}

} // namespace

// A line's block head: its "reportName" value, and the structure's entry
// for that name (any case). A line of values without "=" (no double-byte
// character holds that byte) names nothing. Every unit repeats the same
// block heads: each line's answer is kept, up to a bound, while the
// structure stands. The answer holds until the next call.
const TDefaultCustomLoadData::TBlockHead &TDefaultCustomLoadData::HeadOf(const std::string &line) {
  if (line.find('=') == std::string::npos)
    return noHead_;
  if (const auto known = heads_.find(line); known != heads_.end())
    return known->second;
  TBlockHead head;
  head.name = common::FetchParamValue(line, "reportName");
  head.entry = StructureEntry(head.name);
  constexpr std::size_t kKeptLines = 4096;
  // Dropping the whole cache ends references returned earlier, so a caller that needs the entry
  // past the next HeadOf copies the pointer.
  if (heads_.size() >= kKeptLines)
    heads_.clear();
  return heads_.emplace(line, std::move(head)).first->second;
}

TDefaultCustomLoadData::TColumns *
TDefaultCustomLoadData::StructureEntry(const std::string &reportName) {
  const auto found = structure_.find(UpperText(reportName));
  return found == structure_.end() ? nullptr : found->second.get();
}

// heads_ keeps raw pointers into structure_, so this must follow each change there. noHead_ gets
// the entry stored under the empty name, the same answer a line with an empty report name would
// get.
void TDefaultCustomLoadData::StructureChanged() {
  heads_.clear();
  noHead_.entry = StructureEntry(std::string());
}

std::vector<std::string> SplitFields(std::string_view text) {
  std::vector<std::string> fields;
  SplitFieldsInto(text, fields);
  return fields;
}

// Reuses the strings already in fields to save allocations. The text "x,""y""",5 gives two fields,
// x,"y" and 5. Empty text gives no field, a,,b gives three with an empty one in the middle, and a
// trailing comma adds none.
void SplitFieldsInto(std::string_view text, std::vector<std::string> &fields) {
  std::size_t count = 0;
  const char *at = text.data();
  const char *const end = at + text.size();
  while (at < end) {
    if (count == fields.size())
      fields.emplace_back();
    std::string &field = fields[count++];
    if (*at == '"') {
      // Runs between quotes taken whole; a doubled quote stands for one.
      field.clear();
      ++at;
      for (;;) {
        const auto *quote =
            static_cast<const char *>(std::memchr(at, '"', static_cast<std::size_t>(end - at)));
        // A quote that is not closed takes the rest of the text, commas included.
        if (!quote) {
          field.append(at, end);
          at = end;
          break;
        }
        field.append(at, quote);
        at = quote + 1;
        if (at == end || *at != '"')
          break;
        field += '"';
        ++at;
      }
      // Text between the closing quote and the next comma is dropped.
      const auto *comma =
          static_cast<const char *>(std::memchr(at, ',', static_cast<std::size_t>(end - at)));
      at = comma ? comma : end;
    } else {
      // Mostly short numbers: a plain loop beats a search call.
      const char *stop = at;
      while (stop < end && *stop != ',')
        ++stop;
      field.clear(); // kept room: an append, no general replace
      field.append(at, static_cast<std::size_t>(stop - at));
      at = stop;
    }
    if (at < end)
      ++at; // the comma
  }
  // Removes what a longer line before this one left behind.
  fields.resize(count);
}

// Called between lines and records so that the user can cancel. If that raises, the exception
// unwinds to LoadChecked, which undoes the store pass.
void TDefaultCustomLoadData::Idle() {
  if (progress_)
    progress_->CheckCancel();
}

bool TDefaultCustomLoadData::TopLevel() const {
  return units::tUserIdFunc::AreaCodeOf(ownUserId_) == "000000";
}

// What was gathered for the previous package is cleared first, even without a target. TopLevel
// relies on ownUserId_ from here, so it can be asked only afterwards.
void TDefaultCustomLoadData::ReadTaskOptions() {
  recordNumbers_.clear();
  written_.clear();
  deletedFrom_.clear();
  if (!target_)
    return;
  sdms_ = target_->GetBoolOption("IsSDMSReport");
  sddq_ = target_->GetBoolOption("isSDDQReport");
  summaryInstall_ = target_->GetRegisterType() == 0;
  ownUserId_ = target_->GetOwnUserId();
  unitReport_ = target_->GetUnitReport();
  ignoreInvisible_ = target_->GetBoolOption("Taskoption.IgnoreInvisibleRptData");
  keyWidth_ = target_->GetUserIdLength();
  taxCell_ = FindTaxKindCell(*target_, taxWidth_);
  dateCell_ = -1;
  // Finds the first date cell of the unit report with this caption; -1 stays when there is none.
  for (int i = 0; unitReport_ && i < unitReport_->GetDataCellCount() && dateCell_ < 0; ++i)
    if (auto cell = unitReport_->GetDataCell(i);
        cell && cell->GetDataType() == 'D' && cell->GetText() == "上报日期")
      dateCell_ = i;
}

// Decides before reading whether old data must go and whether the package is passed over. header_
// is used here, so the package's head must have been taken into it before the call.
void TDefaultCustomLoadData::BeginPackage(const std::string &fileName, ITask *target, bool &goOn,
                                          std::int64_t submitDate) {
  goOn = true;
  reReport_ = reReportByHead_ = false;
  reloadKinds_ = 0;
  fileName_ = fileName;
  target_ = target;
  submitDate_ = submitDate;
  ReadTaskOptions();
  if (!target_ || !sdms_)
    return;
  const std::string name = UpperFileName(fileName);
  // The last letter before .PAT names the kind: SD01G.PAT is TaxNational, SD01D.PAT TaxLocal, and
  // a name with another ending gives 0.
  taxKind_ = NameEndsWith(name, "W.PAT")   ? TaxForeign
             : NameEndsWith(name, "G.PAT") ? TaxNational
             : NameEndsWith(name, "D.PAT") ? TaxLocal
                                           : 0;
  // A summary unit below the top reports again: its old records go, but
  // only once the package has been read whole and its head's OverwriteAll
  // is known (LoadChecked).
  if (summaryInstall_ && !TopLevel() &&
      common::system::GetSystemConfig().BoolValueOf("reload", true)) {
    // Provisional: LoadChecked replaces reReport_ with the head's OverwriteAll after the check
    // pass. reloadKinds_ stays 0 on this path.
    reReport_ = reReportByHead_ = true;
    return;
  }
  if (!TopLevel() || !taxKind_ || !name.starts_with("SD"))
    return;
  const std::string &unit = header_.UserId;
  // The merge question is put for province-level units and separate cities; other units are
  // appended without asking.
  const TMergeMode mode = units::IsProvinceLevelOrgan(unit) ||
                                  units::IsSeparateCityCode(units::tUserIdFunc::AreaCodeOf(unit))
                              ? AskMerge()
                              : mmAppend;
  if (mode == mmIgnore)
    goOn = false;
  // The units' old national or local data go once the package has been
  // read whole.
  reReport_ = mode == mmMerge;
  reloadKinds_ = reReport_ ? taxKind_ : 0;
}

// Asks when the target already holds the package's unit for the period. With no unit table or no
// such unit, mergeMode_ is returned as it stands.
TDefaultCustomLoadData::TMergeMode TDefaultCustomLoadData::AskMerge() {
  if (mergeDontAsk_)
    return mergeMode_;
  IRpReportData *units = unitReport_ ? unitReport_->GetData() : nullptr;
  if (!units)
    return mergeMode_;
  // SeekUnit runs on the tree index; the main index is put back at once, before the result is
  // looked at, so that the early return leaves it in force too.
  units->UseTreeIndex();
  const bool held = units->SeekUnit(header_.Bbq, header_.UserId);
  units->UseMainIndex();
  if (!held)
    return mergeMode_;
  const std::string unit = "\"" + header_.UserName + "\"";
  bool dontAsk = false;
  // A closed box, or no handler, answers 0 and so means ignore. Stop is button 3 in the shorter
  // box and button 4 in the longer one.
  TMergeMode mode = mmIgnore;
  bool stop = false;
  if (sddq_) {
    const int answer =
        Ask ? Ask(unit + "数据已经存在，是否合并?", {"合并", "忽略", "终止"}, dontAsk) : 0;
    mode = answer == 1 ? mmMerge : mmIgnore;
    stop = answer == 3;
  } else {
    const int answer =
        Ask ? Ask(unit + "是否进入国地税合并处理流程?\r\n选择\"国地税合并\"则按业务规则进行国地税"
                         "的合并!\r\n选择\"简单追加\"则数据追加读入到系统中!",
                  {"国地税合并", "简单追加", "忽略", "终止"}, dontAsk)
            : 0;
    mode = answer == 1 ? mmMerge : answer == 2 ? mmAppend : mmIgnore;
    stop = answer == 4;
  }
  // Stopping ends the whole load without a message.
  if (stop)
    throw rtl::Exception("");
  if (dontAsk) {
    mergeMode_ = mode;
    mergeDontAsk_ = true;
  }
  return mode;
}

// False means that the extension is not handled here; faults in a package are raised instead.
// LoadChecked calls the given reader twice, so the reader opens the file anew and starts at its
// beginning.
bool TDefaultCustomLoadData::LoadFile(lib::IProgress *progress, const std::string &fileName) {
  progress_ = progress;
  const std::string name = UpperFileName(fileName);
  const bool text = NameEndsWith(name, ".TXT");
  if (!text && !NameEndsWith(name, ".PAT") && !NameEndsWith(name, ".PAB"))
    return false;
  if (!target_)
    throw rtl::Exception("非法数据包！");
  if (text) {
    if (!text_)
      text_ = std::make_unique<TTxtLoader>(*this);
    // A text file has no package head to ask, so OverwriteAll counts as false.
    return LoadChecked([&] { text_->Load(fileName); }, [] { return false; });
  }
  return LoadChecked(
      [&] {
        rtl::TFileStream file(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
        ReadPackage(file);
      },
      [&] { return common::FetchParamValue(header_.HeadLine, "OverwriteAll") == "true"; });
}

// Runs read twice. With storing_ false it checks the input without writing rows; with storing_
// true it writes them, inside a batch that can restore the tables. Reading methods must therefore
// take the same path through the lines in both passes and test storing_ before they change
// anything.
bool TDefaultCustomLoadData::LoadChecked(const std::function<void()> &read,
                                         const std::function<bool()> &overwriteAll) {
  hasDataLog_ = false;
  storing_ = false;
  ignoreInvisible_ = target_->GetBoolOption("Taskoption.IgnoreInvisibleRptData");
  keyWidth_ = target_->GetUserIdLength();
  unitFaults_.clear();
  refusedUnits_.clear();
  checked_ = {};
  try {
    // A fault in the check pass needs no roll-back, since no table was held or written yet.
    read();
  } catch (...) {
    Synchronise(false);
    throw;
  }
  // Stored whole or not at all: a table write that fails half-way (a full
  // disk, a record the engine refuses) or a question answered "中止" puts
  // every table back as it was.
  TStoreBatch batch;
  try {
    storing_ = true;
    // The tables must be held before the removal of old records below, or a later failure could
    // not bring those records back.
    HoldStoreTables(batch);
    // header_ was filled by the check pass, so OverwriteAll can be asked now.
    if (reReportByHead_)
      reReport_ = overwriteAll();
    if (reReport_) {
      TReloadDataClass &reload = GetReloadData();
      reload.Ask = Ask;
      reload.SetTask(target_);
      reload.SetUnit(header_.Bbq, header_.UserId, header_.UserName, (reloadKinds_ & TaxLocal) != 0,
                     (reloadKinds_ & TaxNational) != 0, (reloadKinds_ & TaxForeign) != 0);
      reload.RemoveResubmittedUnit();
    }
    keyBounds_.Clear();
    read();
    // The last record may still be open; it has to be written while storing_ is set and before the
    // batch is committed.
    PostOpenRecord();
    storing_ = false;
    storeBatch_ = nullptr;
    // Comes before Commit so that an exception from it still leads to the roll-back below.
    Synchronise(true);
    batch.Commit();
  } catch (...) {
    storing_ = false;
    storeBatch_ = nullptr;
    // The record left open is abandoned: its table is put back.
    if (openData_)
      std::exchange(openData_, nullptr)->DropOpen();
    unitLate_ = unitOpen_ = unitMarked_ = false;
    // The text from RollBack goes into the exception raised below, after the unit flags are reset
    // and the tables synchronised.
    const std::string undone = batch.RollBack();
    Synchronise(false);
    RethrowWithRollBackText(undone);
  }
  return true;
}

// Holds the tables of the current data set, and those of the tax data sets that this package goes
// to or whose old data will be removed. The std::set keeps a data set named by both rules from
// being held twice.
void TDefaultCustomLoadData::HoldStoreTables(TStoreBatch &batch) {
  std::set<std::string> sets;
  if (sdms_ && TopLevel() && taxKind_)
    sets.insert(TaxDataSetName(taxKind_));
  for (const int kind : {TaxLocal, TaxNational, TaxForeign})
    if (reReport_ && (reloadKinds_ & kind))
      sets.insert(TaxDataSetName(kind));
  ITaskDataSetMgr *mgr = target_->GetDataSetMgr();
  for (int i = 0; i < target_->GetReportCount(); ++i) {
    IRpReport *report = target_->GetReport(i);
    if (IRpReportData *data = report->GetData(); data && data->GetTable())
      batch.Hold(*data->GetTable());
    for (const std::string &set : sets)
      if (mgr && mgr->GetDataSetByName(set))
        if (IRpReportData *data = report->GetDataOf(set); data && data->GetTable())
          batch.Hold(*data->GetTable());
  }
  // The change log is held when it is first written: opening it makes it,
  // and a package refused before then must leave the task as it was.
  storeBatch_ = &batch;
}

void TDefaultCustomLoadData::ReadPackage(rtl::TStream &file) {
  // The structure is rebuilt in each pass, so entries of the check pass or of an earlier package
  // cannot be used by mistake.
  structure_.clear();
  StructureChanged();
  structureRead_ = false;
  file.SetPosition(0);
  // Lines before "<package>" are passed over; the body starts right after
  // the head line.
  std::string line;
  bool eof = false;
  do {
    // The position is tested before each read because a file without a "<package>" line would
    // otherwise keep this loop going.
    if (file.Position() >= file.Size())
      throw rtl::Exception("Eof");
    line = common::ReadStreamLineEof(file, eof, packages::kMaxPackageLineBytes);
  } while (line != "<package>");
  if (file.Position() >= file.Size())
    throw rtl::Exception("Eof");
  const std::string headLine = common::ReadStreamLineEof(file, eof, packages::kMaxPackageLineBytes);
  if (common::FetchParamValue(headLine, "id") != packages::Package10Id)
    throw rtl::Exception("非法数据包！");
  packages::ParseDataPackageHead(headLine, header_);
  std::unique_ptr<packages::TLimitedInflate> zip;
  rtl::TStream *body = &file;
  // A txt body follows the head as plain lines. Other formats are inflated from the current
  // position, with MaxInflatedSize as the bound on what a small file may expand to.
  if (header_.Format != "txt") {
    zip = std::make_unique<packages::TLimitedInflate>(file, MaxInflatedSize);
    body = zip.get();
  }
  // The reader works on *body, so zip is declared outside the if block and lives as long as lines
  // does.
  TPackageLines lines(*body);
  for (;;) {
    line = lines.Need();
    if (line == "</package>")
      break;
    // A section reader consumes its lines up to and including the closing tag, so the loop goes on
    // with the next section's opening tag. Lines that match no tag are passed over.
    if (line == "<structure>")
      ReadStructure(lines);
    else if (line == "<data>")
      ReadData(lines);
    else if (line == "<message>")
      ReadMessage(lines);
    else if (line == "<param>")
      while (lines.Need() != "</param>") {
      }
    else if (line == "<datalog>")
      ReadDataLog(lines);
  }
  if (progress_ && storing_)
    progress_->SetMessage("读取完毕");
}

// Makes one entry per report line. A report the task lacks, or whose type it cannot load, still
// gets an entry but with a null report, so that its data is skipped instead of failing the
// package.
void TDefaultCustomLoadData::ReadStructure(TPackageLines &lines) {
  structureRead_ = true;
  if (progress_ && storing_)
    progress_->SetMessage("读取数据结构...");
  for (std::string line = lines.Need(); line != "</structure>"; line = lines.Need()) {
    Idle();
    auto entry = std::make_unique<TColumns>();
    entry->name = common::FetchParamValue(line, "reportName");
    entry->type = common::FetchParamValue(line, "reportType");
    IRpReport *report = target_->GetReportByName(entry->name);
    const std::string kind = report ? report->GetReportType() : std::string();
    if (report && (kind == "basic" || kind == "xxb" || kind == "planar")) {
      if (progress_ && storing_)
        progress_->SetDetail("正在读取报表结构:" + entry->name);
      entry->report = report;
      rtl::StrToInt(common::FetchParamValue(line, "fieldCount"));
      const std::string ids = common::FetchParamValue(line, "uniqueIDs");
      // Cell ids win over names when the package gives both; one of the two lists is used for the
      // whole report.
      const bool byId = !ids.empty();
      for (const std::string &item :
           SplitFields(byId ? ids : common::FetchParamValue(line, "fieldNames"))) {
        if (item.empty())
          continue;
        entry->cells.push_back(byId ? report->IndexOfCellId(item) : report->IndexOfCellName(item));
        entry->infos.emplace_back();
        if (entry->cells.back() >= 0)
          report->GetDataCellInfo(entry->cells.back(), entry->infos.back());
      }
    } else if (progress_ && storing_) {
      progress_->SetDetail(
          std::string(report ? "报表:" + entry->name + "不是合法数据报表无法装入,已被忽略!"
                             : "不存在的报表:" + entry->name + ",已被忽略!"));
    }
    // The layout follows the type written in the package, not the task's. A loadable report whose
    // package type is none of these three makes ReadUnit raise.
    entry->fixed = entry->type == "xxb" || entry->type == "basic";
    entry->rows = entry->type == "planar";
    // A report named twice keeps the later entry. The earlier one is freed here, so cached heads
    // pointing at it must go at once.
    structure_[UpperText(entry->name)] = std::move(entry);
    StructureChanged();
  }
}

void TDefaultCustomLoadData::ReadData(TPackageLines &lines) {
  if (progress_ && storing_)
    progress_->SetMessage("读取数据...");
  // ReadStructure stops after "</structure>", which leaves the reader at the first unit head.
  if (!structureRead_)
    ReadStructure(lines); // a data section that carries its structure first
  std::string line;
  for (lines.Need(line); line != "</data>"; lines.Need(line))
    ReadUnit(lines, line);
  if (storing_)
    PackDeletedTables();
}

// Adds a report once however many of its rows go, so its table is packed a single time.
void TDefaultCustomLoadData::NoteDeletedFrom(IRpReport &report) {
  if (std::find(deletedFrom_.begin(), deletedFrom_.end(), &report) == deletedFrom_.end())
    deletedFrom_.push_back(&report);
}

// The rows a load replaced are packed away once, after its last unit: a
// table only appended to needs no pack, and one pass reclaims them all.
void TDefaultCustomLoadData::PackDeletedTables() {
  // A record still open must be written before its table is packed.
  PostOpenRecord();
  if (deletedFrom_.empty())
    return;
  if (progress_)
    progress_->SetDetail("正在添加索引，请稍候......");
  for (IRpReport *report : deletedFrom_)
    if (IRpReportData *data = report->GetData())
      data->Pack();
  deletedFrom_.clear();
}

// Reads one unit from its head line to "end of " plus its code. A head without bbq takes the
// package's period, and one without btype takes "0". In the check pass the key is checked and the
// values are tested; the store pass also begins and ends the unit.
void TDefaultCustomLoadData::ReadUnit(TPackageLines &lines, const std::string &head) {
  TLoadUnit unit;
  const common::TTextEntryIndex params(head, ";", "="); // the head walked once
  unit.UserId = params.Fetch("userid");
  unit.Bbq = params.Fetch("bbq");
  if (unit.Bbq.empty())
    unit.Bbq = header_.Bbq;
  unit.UserName = params.Fetch("username");
  unit.BType = params.Fetch("btype");
  if (unit.BType.empty())
    unit.BType = "0";
  unit.UpId = params.Fetch("upid");
  const std::string closing = "end of " + unit.UserId;
  if (storing_)
    BeginUnit(unit, true);
  else
    CheckUnitKey(unit);

  std::string line;
  lines.Need(line);
  // The head a fixed report's values ended at: the next block's.
  const TBlockHead *next = nullptr;
  while (line != closing) {
    const TBlockHead &head = next ? *next : HeadOf(line);
    next = nullptr;
    // Copied out because HeadOf, called in the loop below, may empty its cache and end the
    // reference head.
    TColumns *entry = head.entry;
    if (entry && entry->report) {
      if (storing_)
        BeginReport(*entry->report);
      if (entry->fixed) {
        std::string &record = recordText_;
        record.clear();
        bool first = true;
        // A fixed report has no end line of its own: its values run until the next block head or
        // the unit's closing line. The head found is kept in next, so the outer loop does not look
        // it up again.
        for (lines.Need(line); line != closing; lines.Need(line)) {
          const TBlockHead &ended = HeadOf(line);
          if (!ended.name.empty()) {
            next = &ended;
            break;
          }
          if (first)
            record.swap(line); // the usual one line, taken without a copy
          else
            record.append("\\r\\n").append(line);
          // Further lines belong to the same record. They are joined with the four characters \r\n
          // in escaped form, which WriteRowFields decodes in text cells.
          first = false;
        }
        WriteRowValues(*entry, record);
      } else if (entry->rows) {
        ReadReportRows(lines, *entry);
        lines.Need(line);
      } else {
        throw rtl::Exception("Unsurported report type :" + entry->type);
      }
      EndReport(*entry->report);
    } else {
      // A report the task cannot take: its lines are passed over.
      const std::string reportEnd = UpperText("end of " + head.name);
      for (;;) {
        lines.Need(line);
        if (line == closing || line.rfind("reportName=", 0) == 0)
          break;
        // After the report's end line one more line is read, so that the outer loop starts at the
        // next head, as it does when the skipping stops at a "reportName=" line.
        if (UpperText(line) == reportEnd) {
          lines.Need(line);
          break;
        }
      }
    }
    Idle();
  }
  if (!storing_)
    return;
  EndUnit();
}

// Reads one row per line up to the report's end line. Rows without a code are dropped in both
// passes. In the store pass a row is appended, given its values and tags, tested for a repeated
// key and then posted.
void TDefaultCustomLoadData::ReadReportRows(TPackageLines &lines, TColumns &entry) {
  IRpReport &report = *entry.report;
  std::vector<std::string> keyCells;
  // Repeated rows are looked for just in audit detail reports of units with btype "0"; otherwise
  // keyCells stays empty and the test below is skipped.
  if (storing_ && report.GetBoolProperty("isAuditDetail") && unit_.BType == "0")
    for (const std::string &name : SplitFields(report.GetProperty("keycells")))
      if (!name.empty())
        keyCells.push_back(name);
  const std::string codeCell = report.GetProperty("CodeCell");
  const int codeIndex = codeCell.empty() ? -1 : report.IndexOfCellName(codeCell);
  std::set<std::string> keys;
  const std::string closing = "end of " + entry.name;
  std::vector<std::string> &fields = rowFields_;
  std::string line;
  for (lines.Need(line); line != closing; lines.Need(line)) {
    SplitFieldsInto(line, fields);
    if (codeIndex >= 0) {
      // Starts as true, so a line too short to reach the code column is dropped like one with an
      // empty code.
      bool empty = true;
      for (std::size_t i = 0; i < entry.cells.size() && i < fields.size(); ++i)
        if (entry.cells[i] == codeIndex)
          empty = fields[i].empty();
      if (empty)
        continue;
    }
    if (!storing_) {
      WriteRowFields(entry, fields);
      continue;
    }
    // The three tags follow the values.
    auto tag = [&](std::size_t i) {
      // With 3 columns, the line a,b,c,1,0,A has its tags in fields 3 to 5: check "1", total "0",
      // option "A". Tags missing from a short line come back empty.
      i += entry.cells.size();
      return i < fields.size() ? fields[i] : std::string();
    };
    std::string check = tag(0), total = tag(1), option = tag(2);
    AppendRow(report);
    WriteRowFields(entry, fields);
    // Tags outside their range fall back instead of failing the row: check becomes empty, total
    // "0", and an option other than one digit or capital letter becomes empty.
    if (check != "0" && check != "1")
      check.clear();
    if (total != "0" && total != "1")
      total = "0";
    if (!(option.size() == 1 && (std::isdigit(static_cast<unsigned char>(option[0])) ||
                                 (option[0] >= 'A' && option[0] <= 'Z'))))
      option.clear();
    SetRowTags(report, option, total, check);
    if (!keyCells.empty() && total == "0" && UnitAccepted() && IsReportIncluded(report)) {
      IRpReportData *data = report.GetData();
      // The key is made from the values now in the record. The first row with a key stays; a later
      // one in the same block is deleted, and its report is noted for packing. Rows with total "1"
      // are not compared.
      std::string key;
      for (const std::string &cell : keyCells)
        key += data->GetFieldValue(cell) + ",";
      if (!keys.insert(key).second) {
        data->Delete();
        NoteDeletedFrom(report);
      }
    }
    PostOpenRecord();
    Idle();
  }
}

void TDefaultCustomLoadData::WriteRowValues(TColumns &entry, const std::string &text) {
  SplitFieldsInto(text, rowFields_);
  WriteRowFields(entry, rowFields_);
}

// Checks or stores one record's values, depending on storing_. Reports that are not included are
// left out of both passes; a unit that was not accepted is left out of the store pass.
void TDefaultCustomLoadData::WriteRowFields(TColumns &entry, std::vector<std::string> &fields) {
  if (!IsReportIncluded(*entry.report) || (storing_ && !UnitAccepted()))
    return;
  IRpReportData *data = storing_ ? entry.report->GetData() : nullptr;
  // The shorter side decides: the tags after the last column are not taken as values, and columns
  // missing from a short line are not written.
  const std::size_t count = std::min(entry.cells.size(), fields.size());
  // Without a value event the row's values are written in one call.
  const bool whole = storing_ && !onCell_;
  // Indices and values are handed over position by position, so columns the task lacks stay in as
  // negative indices to keep the two arrays in step.
  if (whole)
    writeCells_.assign(entry.cells.begin(), entry.cells.begin() + static_cast<long>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const int index = entry.cells[i];
    if (index < 0)
      continue;
    const TRpDataCellInfo &info = entry.infos[i];
    std::string &value = fields[i]; // read once: taken as it is changed
    // A text without a backslash decodes to itself.
    if ((info.DataType == 'C' || info.DataType == 'M') && value.find('\\') != std::string::npos)
      value = common::DecodeSimpleEscapes(value);
    if (!storing_) {
      // The report's name is made only for a value that cannot be stored.
      if (!CellValueFault(info, value).empty())
        CheckValue(entry.report->GetName(), info, value);
      continue;
    }
    if (whole)
      continue;
    bool skip = false;
    // The event sees the decoded value before it is written; setting skip leaves the cell as it
    // is.
    onCell_(unit_, entry.report->GetName(), info.FieldName, index, value, skip);
    if (!skip)
      data->SetValue(index, value);
  }
  if (whole)
    data->SetValues(writeCells_.data(), fields.data(), count);
  // The store pass lets the window work once the record is written.
  if (!storing_)
    Idle();
}

// Both passes read the section to its end, but the box is shown in the store pass, so the user
// sees the message once and after the package has been checked.
void TDefaultCustomLoadData::ReadMessage(TPackageLines &lines) {
  std::string text;
  for (std::string line = lines.Need(); line != "</message>"; line = lines.Need())
    text += line + "\r\n";
  if (storing_ && Ask) {
    bool dontAsk = false;
    Ask(text, {"确定"}, dontAsk);
  }
}

// Takes the package's change log into the task's own. The section is parsed first in both passes;
// the question and the writing belong to the store pass.
void TDefaultCustomLoadData::ReadDataLog(TPackageLines &lines) {
  hasDataLog_ = true;
  // The section is checked whole whatever the answer.
  std::vector<std::string> fields;
  std::string line;
  // A section that closes before "<field>" holds nothing to take over, and no question is asked.
  while ((line = lines.Need()) != "<field>")
    if (line == "</datalog>")
      return;
  std::string names;
  for (line = lines.Need(); line != "</field>"; line = lines.Need())
    names += line;
  for (std::string &name : SplitFields(names))
    if (!name.empty())
      fields.push_back(std::move(name));
  std::vector<std::vector<std::string>> rows;
  bool inValues = false;
  for (line = lines.Need(); line != "</datalog>"; line = lines.Need()) {
    // Lines before "<value>" are passed over. After it each line is one log row, apart from the
    // closing "</value>".
    if (!inValues) {
      inValues = line == "<value>";
      continue;
    }
    if (line != "</value>")
      rows.push_back(SplitFields(line));
  }
  if (!storing_)
    return;
  // logAnswer_ outlives the call: once the check box is ticked, later packages use the same answer
  // without a box.
  if (!logDontAsk_) {
    bool dontAsk = false;
    logAnswer_ = Ask ? Ask("您需要导入数据变更日志吗?", {"是", "否"}, dontAsk) : 0;
    if (dontAsk)
      logDontAsk_ = true;
  }
  if (logAnswer_ != 1)
    return;
  ITable *log = target_->GetUpdateLog();
  if (!log)
    return;
  // Must come before the first change to the log, so that a roll-back can restore it together with
  // the data tables.
  if (storeBatch_ && log->GetTable())
    storeBatch_->Hold(*log->GetTable());
  if (progress_) {
    progress_->SetMessage("正在读入数据变更日志请稍后......");
    progress_->SetDetail("读入数据变更日志");
  }
  log->SetTag("MAININDEX");
  // The scope is cleared so that Seek can reach the whole log and is not held to a range set
  // earlier.
  log->SetScope("", "");
  const int idLength = target_->GetUserIdLength();
  auto padded = [](std::string text, int width) {
    // Brings a key part to its fixed width: blanks are added to a short text and a long one is
    // cut. A width of 0 or less leaves the text as it is.
    if (width > 0)
      text.resize(static_cast<std::size_t>(width), ' ');
    return text;
  };
  std::set<std::string> seen;
  for (const auto &row : rows) {
    std::string userId, btype, regId;
    std::vector<std::string> values(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      values[i] = common::DecodeSimpleEscapes(i < row.size() ? row[i] : std::string());
      const std::string name = UpperText(fields[i]);
      if (name == "USERID")
        userId = values[i];
      else if (name == "BTYPE")
        btype = values[i];
      else if (name == "REGID")
        regId = values[i];
    }
    // The key has fixed positions: 8 for the period, the unit code's width, 1 for btype and the
    // code's width again for regId. With codes of 9 characters that makes 27.
    const std::string key = padded(unit_.Bbq, 8) + padded(userId, idLength) + padded(btype, 1) +
                            padded(regId, idLength);
    // Records the log already has under a key are deleted when the key first turns up in this
    // package. Later rows with the same key are added beside the first, so the package's own rows
    // do not remove one another.
    if (seen.insert(key).second)
      while (log->Seek(key))
        log->Delete();
    log->Append();
    // Columns the task's log does not have are left out; the rest of the row is still written.
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (log->GetFields()->FieldByName(fields[i]))
        log->SetFieldText(fields[i], values[i]);
    log->Post();
    if (progress_)
      progress_->SetDetail("变更数据期:" + padded(unit_.Bbq, 8) + ",注册用户:" + rtl::Trim(regId) +
                           ",报表户:" + userId);
    Idle();
  }
}

} // namespace exchange::load

namespace exchange::load {

// Defined here, where TColumns is complete: destroying the entries that structure_ owns needs the
// full type.
TDefaultCustomLoadData::TDefaultCustomLoadData() = default;
TDefaultCustomLoadData::~TDefaultCustomLoadData() = default;

} // namespace exchange::load
