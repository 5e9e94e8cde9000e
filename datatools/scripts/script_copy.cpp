#include "datatools/scripts/script_copy.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

#include "calc/eval/formula_eval.h"
#include "calc/task/task_calc.h"
#include "common/tables/xbase_field_read.h"
#include "datatools/data_set_copy.h"
#include "datatools/scripts/copy_targets.h"
#include "datatools/scripts/script_formulas.h"
#include "datatools/scripts/script_task_calc.h"
#include "datatools/scripts/update_script.h"
#include "exchange/load/store_batch.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/code4.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/model/report_table_fields.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_data_sets.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/text/period_codes.h"
#include "taskmodel/units/unit_records.h"
#include "units/list/user_list.h"
#include "units/records/record_fields.h"

namespace datatools {

namespace {

using taskmodel::TRpDataset;

// One period of a destination table: whether it held no record when the
// copy first looked, and the highest unit key the copy appended since.
struct TPeriodWrites {
  bool EmptyAtStart = false;
  std::string HighestWritten;
};

// What the copy keeps of one open table: its key fields, and for a
// destination the periods it wrote into (the last one looked at kept at
// hand).
struct TTableState {
  xbase::Field4 *Bbq = nullptr, *UnitId = nullptr, *Btype = nullptr;
  // Where the key fields begin in the record when they lie side by side as
  // character fields of the key's own widths (-1 otherwise): the record's
  // bytes there are then a unit key as it is made, padded otherwise.
  int KeyAt = -1;
  std::map<std::string, TPeriodWrites> Periods; // by the key's period part
  std::string LastBbq;
  TPeriodWrites *LastPeriod = nullptr;
};

// One unit's keys in the source and in the destination.
struct TUnitKeys {
  taskmodel::TReportRecordKey From, To;
  std::string FromKey, ToKey;
};

std::string_view RightTrimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
    text.remove_suffix(1);
  return text;
}

// One source of a destination report, bound to its open tables.
struct TBoundSource {
  const TReportSource *Source = nullptr;
  taskmodel::TReport *Report = nullptr;
  TRpDataset *Table = nullptr; // null: the source set has no table
  TTableState *State = nullptr;
  // By pair: the compiled formula (empty for a plain source) and the
  // destination data cell (null for a key field).
  std::vector<std::string> Compiled;
  std::vector<const taskmodel::TDataCell *> DestCells;
  // By pair, bound once for the data-set pair: the source field (null for
  // a formula) and the destination field.
  std::vector<xbase::Field4 *> SourceFields, DestFields;
  // By pair: whether the destination field is a row-key cell, and whether
  // the value goes over as stored (a plain source stored alike, no key).
  std::vector<bool> KeyCell, AsStored;
  // By pair: the source's numeric cell whose balanced value the sheet
  // shows, when the current unit is copied as shown (null otherwise).
  std::vector<taskmodel::TDataCell *> ShownCells;
  // The pairs going over as stored, in runs of fields that follow each
  // other in both tables: by pair, the run it begins (-1: none).
  std::vector<taskmodel::TStoredFieldRun> Runs;
  std::vector<int> RunAt;
  bool HasFormulas = false;
  bool AllStored = false; // every pair goes over as stored: no value texts
};

struct TBoundCouple {
  const TReportCouple *Couple = nullptr;
  const taskmodel::TReport *Report = nullptr;
  TRpDataset *Table = nullptr;
  TTableState *State = nullptr;
  std::vector<std::string> KeyFields; // the destination's row-key cells
  std::vector<TBoundSource> Sources;
  // The destination table's fields, and its key fields.
  std::vector<xbase::Field4 *> AllFields;
  xbase::Field4 *Bbq = nullptr, *UnitId = nullptr, *Btype = nullptr, *Upid = nullptr;
  // The key fields when they hold the unit key as it is made, side by side
  // (empty otherwise): the key goes over in one piece.
  taskmodel::TFieldRun KeyRun;
};

// Whether the script reads any formula: a pair's or a unit rule.
bool ScriptNeedsFormulas(const TUpdateScript &script) {
  if (script.UnitCopyType == CopyLatestOrFiltered &&
      (!rtl::Trim(script.UnitFilter).empty() || !rtl::Trim(script.UnitCodeFormula).empty()))
    return true;
  for (const auto &couple : script.Couples())
    for (const auto &source : couple->Sources())
      for (const TCellCouple &pair : source->Pairs())
        if (pair.IsFormula())
          return true;
  return false;
}

struct TUnitRules {
  std::string Filter, Code; // compiled; empty: no rule
};

TUnitRules CompileScriptUnitRules(const TUpdateScript &script, TScriptTaskCalc &calc) {
  TUnitRules rules;
  if (script.UnitCopyType != CopyLatestOrFiltered)
    return rules;
  const taskmodel::TTask &source = *script.SourceTask();
  taskmodel::TReport *units = taskmodel::FileReportOf(source, source.UnitReportName);
  const auto compile = [&](const std::string &text, char type) {
    if (rtl::Trim(text).empty())
      return std::string();
    const std::string compiled = units ? calc.Compile(*units, text) : std::string();
    if (compiled.empty())
      throw rtl::Exception(BadFormulaText + text);
    if (compiled[0] != type)
      throw rtl::Exception(BadFormulaTypeText + text);
    return compiled;
  };
  rules.Filter = compile(script.UnitFilter, 'L');
  rules.Code = compile(script.UnitCodeFormula, 'C');
  return rules;
}

taskmodel::TReportTableOptions ScriptTableOptions(const taskmodel::TTask &task) {
  taskmodel::TReportTableOptions options;
  options.UnitCodeWidth = task.Options().Option.UnitCodeWidth();
  options.DbVersion = task.Options().DbVersion;
  return options;
}

// Whether the text fits the field as it stores it: characters by bytes,
// numbers by their written width.
bool FitsScriptField(const xbase::Field4 &f, const std::string &text) {
  if (text.empty())
    return true;
  switch (f.type) {
  case 'C':
  case 'N':
  case 'F':
    return static_cast<int>(text.size()) <= f.len;
  default:
    return true;
  }
}

class TScriptCopier {
public:
  TScriptCopier(TUpdateScript &script, lib::IProgress *progress, const TCopyOverwriteAsk &ask)
      : script_(script), source_(*script.SourceTask()), dest_(*script.DestTask()),
        progress_(progress), ask_(ask), srcOptions_(ScriptTableOptions(source_)),
        dstOptions_(ScriptTableOptions(dest_)) {}

  TScriptCopyResult Run() {
    if (dest_.IsReadonlyLogin())
      throw rtl::Exception(ReadonlyCopyTasksText);
    if (script_.PeriodCopyType != CopyListed && source_.BbqKind != dest_.BbqKind)
      throw rtl::Exception(PeriodKindsDifferText);
    if (ScriptNeedsFormulas(script_)) {
      calc_ = std::make_unique<TScriptTaskCalc>(source_);
      rules_ = CompileScriptUnitRules(script_, *calc_);
      sourceUnits_ = taskmodel::FileReportOf(source_, source_.UnitReportName);
    }
    if (progress_)
      progress_->SetMessage(CopyPreparingText);
    rtl::TStringList pairs;
    pairs.SetText(script_.DataSetPairs.empty() ? std::string("main\tmain") : script_.DataSetPairs);
    for (int i = 0; i < pairs.Count(); ++i) {
      const std::string line = pairs[i];
      const std::size_t tab = line.find('\t');
      if (line.empty() || tab == std::string::npos)
        continue;
      const std::string from = rtl::Trim(line.substr(0, tab));
      const std::string to = rtl::Trim(line.substr(tab + 1));
      const std::string refusal = EnsureDestSet(from, to);
      if (!refusal.empty()) {
        result_.SkippedPairs.push_back(from + "→" + to + ":" + refusal);
        continue;
      }
      CopySetPair(from, to);
    }
    std::sort(result_.CurrentSetPeriods.begin(), result_.CurrentSetPeriods.end());
    return result_;
  }

private:
  // Empty when the destination set exists or was made; else why not.
  std::string EnsureDestSet(const std::string &from, const std::string &to) {
    const std::string root = dest_.Paths().DataRootPath();
    if (fs::DirectoryExists(root + to))
      return std::string();
    if (!fs::DirectoryExists(source_.Paths().DataRootPath() + from))
      return "源数据集不存在";
    const std::string refusal = IsSystemDataSetName(to) ? std::string() : DestDataSetRefusal(to);
    if (!refusal.empty())
      return refusal;
    CreateDataSetTables(dest_, to);
    return std::string();
  }

  std::string SourcePath(const std::string &set, const std::string &report) {
    return ReportFolderOf(source_, set, report) + report + ".dbf";
  }

  // Source tables are only read: open read-only, a walk in key order over
  // records stored in that order reads them in stretches.
  TRpDataset *OpenSource(const std::string &set, const std::string &report) {
    const std::string path = SourcePath(set, report);
    if (!fs::FileExists(path))
      return nullptr;
    for (auto &open : tables_)
      if (open->FileName() == path)
        return open.get();
    tables_.push_back(std::make_unique<TRpDataset>(engine_));
    tables_.back()->ReadOnly = true;
    tables_.back()->OpenFile(path);
    tables_.back()->SetTag(taskmodel::MainIndexTag);
    return tables_.back().get();
  }

  TTableState &StateOf(TRpDataset &table) {
    auto [at, added] = states_.try_emplace(&table);
    if (added) {
      at->second.Bbq = &table.RequireField("BBQ");
      at->second.UnitId = &table.RequireField("USERID");
      at->second.Btype = &table.RequireField("BTYPE");
      const xbase::Field4 &bbq = *at->second.Bbq, &id = *at->second.UnitId,
                          &type = *at->second.Btype;
      if (bbq.type == 'C' && id.type == 'C' && type.type == 'C' && bbq.len == 8 && type.len == 1 &&
          id.offset == bbq.offset + bbq.len && type.offset == id.offset + id.len)
        at->second.KeyAt = bbq.offset;
    }
    return at->second;
  }

  // Whether the table stands on a record of the unit key.
  static bool OnUnitKey(TRpDataset &table, const TTableState &state, const std::string &key,
                        int width) {
    if (table.Eof())
      return false;
    const xbase::Data4 &data = *table.Handle();
    if (state.KeyAt >= 0 && state.UnitId->len == width &&
        key.size() == static_cast<std::size_t>(width) + 9) {
      // The record's key bytes: the same make the key when none is a
      // control character; a byte above a blank that differs from the key's
      // rules it out (the parts are compared trimmed, so only a tail of
      // blanks or below may differ).
      const std::string_view bytes =
          std::string_view(data.Record()).substr(static_cast<std::size_t>(state.KeyAt), key.size());
      if (bytes.size() == key.size()) {
        const auto differ = std::mismatch(bytes.begin(), bytes.end(), key.begin());
        if (differ.first == bytes.end()) {
          if (std::none_of(bytes.begin(), bytes.end(),
                           [](char c) { return static_cast<unsigned char>(c) < ' '; }))
            return true;
        } else if (static_cast<unsigned char>(*differ.first) > ' ') {
          return false;
        }
      }
    }
    return taskmodel::IsUnitKey(key, RightTrimmed(data.Raw(*state.Bbq)),
                                RightTrimmed(data.Raw(*state.UnitId)),
                                RightTrimmed(data.Raw(*state.Btype)), width);
  }

  // Puts a source table on the first record of the unit key; false when it
  // has none. The units of a period are walked in the tables' key order, so
  // the unit's records mostly begin where the last unit's ended, or one
  // record on: the table steps there and seeks only otherwise.
  bool AtSourceUnit(TRpDataset &table, TTableState &state, const std::string &key) {
    const int width = srcOptions_.UnitCodeWidth;
    if (OnUnitKey(table, state, key, width))
      return true;
    if (!table.Eof() && table.Next() && OnUnitKey(table, state, key, width))
      return true;
    if (!table.Seek(key))
      return false;
    return table.IsValidRecord() || (table.Next() && OnUnitKey(table, state, key, width));
  }

  // The first record of the unit key in a destination table, 0 when none
  // (the table stands on it). A period that held no record when the copy
  // first looked holds only the units the copy wrote since: a unit above
  // every one written (the units come in key order) is answered without a
  // seek.
  long DestRecordOf(TRpDataset &table, TTableState &state, const std::string &key) {
    const TPeriodWrites &period = PeriodWrites(table, state, key);
    if (period.EmptyAtStart && key > period.HighestWritten)
      return 0;
    if (!table.Seek(key))
      return 0;
    if (!table.IsValidRecord() &&
        !(table.Next() && OnUnitKey(table, state, key, dstOptions_.UnitCodeWidth)))
      return 0;
    return table.RecNo();
  }

  TPeriodWrites &PeriodWrites(TRpDataset &table, TTableState &state, const std::string &key) {
    if (state.LastPeriod && key.compare(0, 8, state.LastBbq) == 0)
      return *state.LastPeriod;
    const std::string bbq = key.substr(0, 8);
    auto [at, added] = state.Periods.try_emplace(bbq);
    if (added) {
      bool held = table.Seek(bbq);
      while (held && !table.IsValidRecord())
        held = table.Next() && RightTrimmed(table.Handle()->Raw(*state.Bbq)) == RightTrimmed(bbq);
      at->second.EmptyAtStart = !held;
    }
    state.LastBbq = bbq;
    state.LastPeriod = &at->second;
    return at->second;
  }

  void UnitWritten(TRpDataset &table, TTableState &state, const std::string &key) {
    TPeriodWrites &period = PeriodWrites(table, state, key);
    if (key > period.HighestWritten)
      period.HighestWritten = key;
  }

  TRpDataset *OpenDest(const std::string &set, const taskmodel::TReport &report) {
    const std::string path = ReportFolderOf(dest_, set, report.Name) + report.Name + ".Dbf";
    for (auto &open : tables_)
      if (open->FileName() == path)
        return open.get();
    tables_.push_back(std::make_unique<TRpDataset>(engine_));
    taskmodel::OpenOrCreateReportTable(report, dstOptions_, *tables_.back(), path, false);
    tables_.back()->SetTag(taskmodel::MainIndexTag);
    return tables_.back().get();
  }

  void Bind(const std::string &from, const std::string &to, bool onlyFirst) {
    couples_.clear();
    for (const auto &couple : script_.Couples()) {
      TBoundCouple bound;
      bound.Couple = couple.get();
      bound.Report = taskmodel::FileReportOf(dest_, couple->DestReport());
      if (!bound.Report)
        throw rtl::Exception("需要的目的表" + couple->DestReport() + "在目的任务中找不到！");
      bound.Table = OpenDest(to, *bound.Report);
      bound.State = &StateOf(*bound.Table);
      for (int i = 1; i <= bound.Table->FieldCount(); ++i)
        bound.AllFields.push_back(bound.Table->FieldAt(i));
      bound.Bbq = &bound.Table->RequireField("BBQ");
      bound.UnitId = &bound.Table->RequireField("USERID");
      bound.Btype = &bound.Table->RequireField("BTYPE");
      bound.Upid = bound.Table->FieldByName("UPID");
      if (bound.Bbq->type == 'C' && bound.UnitId->type == 'C' && bound.Btype->type == 'C' &&
          bound.Bbq->len == 8 && bound.UnitId->len == dstOptions_.UnitCodeWidth &&
          bound.Btype->len == 1 && bound.UnitId->offset == bound.Bbq->offset + 8 &&
          bound.Btype->offset == bound.UnitId->offset + bound.UnitId->len)
        bound.KeyRun.Prepare({bound.Bbq, bound.UnitId, bound.Btype});
      if (couple->TypeWord() == "planar")
        for (const taskmodel::TDataCell *cell : bound.Report->RowKeyCells())
          bound.KeyFields.push_back(cell->FieldName());
      for (const auto &source : couple->Sources()) {
        TBoundSource s;
        s.Source = source.get();
        s.Report = taskmodel::FileReportOf(source_, source->SourceReport());
        if (!s.Report)
          throw rtl::Exception("需要的源表" + source->SourceReport() + "在源任务中找不到！");
        s.Table = OpenSource(from, s.Report->Name);
        s.State = s.Table ? &StateOf(*s.Table) : nullptr;
        for (const TCellCouple &pair : source->Pairs()) {
          std::string compiled;
          if (pair.IsFormula()) {
            const std::string text = pair.Source.substr(1);
            compiled = calc_ ? calc_->Compile(*s.Report, text) : std::string();
            if (compiled.empty())
              throw rtl::Exception("错误的公式:" + text);
            s.HasFormulas = true;
          } else if (s.Table && !s.Table->Fields().FieldByName(pair.Source)) {
            throw rtl::Exception("源报表（" + s.Report->TitleByMode(2) + "）的表元（" +
                                 pair.Source + "）在数据库中不存在！");
          }
          if (!bound.Table->Fields().FieldByName(pair.DestCell))
            throw rtl::Exception("目的报表（" + bound.Report->TitleByMode(2) + "）的表元（" +
                                 pair.DestCell + "）在数据库中不存在！");
          s.Compiled.push_back(compiled);
          s.DestCells.push_back(bound.Report->DataCellByField(pair.DestCell));
          s.SourceFields.push_back(
              pair.IsFormula() || !s.Table ? nullptr : &s.Table->RequireField(pair.Source));
          s.DestFields.push_back(&bound.Table->RequireField(pair.DestCell));
          s.KeyCell.push_back(std::find_if(bound.KeyFields.begin(), bound.KeyFields.end(),
                                           [&](const std::string &k) {
                                             return gbk::SameText(k, pair.DestCell);
                                           }) != bound.KeyFields.end());
          taskmodel::TDataCell *shown = nullptr;
          if (shownView_ && !pair.IsFormula() && s.Report->Kind != taskmodel::rkPlanar &&
              s.Report->IsBalancing())
            if (taskmodel::TDataCell *cell = s.Report->DataCellByField(pair.Source);
                cell && cell->IsNumeric() && cell->NeedAdjust())
              shown = cell;
          s.ShownCells.push_back(shown);
          s.AsStored.push_back(
              s.SourceFields.back() && !s.KeyCell.back() && !shown &&
              taskmodel::StoredAlike(*s.DestFields.back(), *s.SourceFields.back()));
        }
        s.AllStored = std::all_of(s.AsStored.begin(), s.AsStored.end(), [](bool b) { return b; });
        s.RunAt.assign(s.AsStored.size(), -1);
        for (std::size_t i = 0; i < s.AsStored.size(); ++i)
          if (s.AsStored[i] && !(i > 0 && s.AsStored[i - 1] &&
                                 s.Runs.back().Extend(*s.DestFields[i], *s.SourceFields[i]))) {
            s.RunAt[i] = static_cast<int>(s.Runs.size());
            s.Runs.emplace_back().Extend(*s.DestFields[i], *s.SourceFields[i]);
          }
        bound.Sources.push_back(s);
      }
      couples_.push_back(std::move(bound));
      if (onlyFirst)
        break;
    }
  }

  void CopySetPair(const std::string &from, const std::string &to) {
    states_.clear();
    tables_.clear();
    // The current unit copied as the sheet shows it: while the source task
    // shows rounding-balance results, its balanced cells give the values
    // held in memory (its set's only).
    shownView_ = script_.CurrentUnitContext && source_.Context().BalanceState != 0 &&
                 gbk::SameText(from, source_.DataSetName);
    const bool onlyFirst = source_.DataSets().IsSameUnitSetName(from);
    TRpDataset *units = OpenSource(from, source_.UnitReportName);
    if (!units)
      return;
    // Formulas read the source set through the source task's own tables.
    if (calc_)
      calc_->UseDataSet(from);
    Bind(from, to, onlyFirst);
    // The periods.
    std::vector<std::pair<std::string, std::string>> periods;
    if (script_.PeriodCopyType == CopyListed) {
      rtl::TStringList lines;
      lines.SetText(script_.PeriodPairs);
      for (int i = 0; i < lines.Count(); ++i) {
        const std::string &line = lines[i];
        const std::size_t tab = line.find('\t');
        if (tab == 8 && line.size() == 17)
          periods.emplace_back(line.substr(0, 8), line.substr(9));
      }
    } else {
      rtl::TStringList found;
      taskmodel::CollectTablePeriods(*units, source_.BbqKind, found);
      if (found.Count() == 0)
        throw rtl::Exception(NoSourceDataText);
      const int first = script_.PeriodCopyType == CopyLatestOrFiltered ? found.Count() - 1 : 0;
      for (int i = first; i < found.Count(); ++i)
        periods.emplace_back(found[i], found[i]);
    }
    if (gbk::SameText(to, dest_.DataSetName))
      for (const auto &period : periods)
        if (std::find(result_.CurrentSetPeriods.begin(), result_.CurrentSetPeriods.end(),
                      period.second) == result_.CurrentSetPeriods.end())
          result_.CurrentSetPeriods.push_back(period.second);

    // The bar runs over the source units of the periods.
    long total = 0;
    if (progress_) {
      for (const auto &period : periods)
        total += PeriodRecordCount(*units, period.first);
      progress_->SetRange(0, static_cast<int32_t>(total), 1, 0);
    }
    exchange::load::TStoreBatch batch;
    try {
      for (const TBoundCouple &couple : couples_)
        batch.Hold(*couple.Table);
    } catch (const rtl::Exception &e) {
      const std::string text = e.what();
      const std::string tail = text.substr(
          std::min(text.size(), std::string(exchange::load::StoreTableBusyText).size()));
      throw rtl::Exception(CopyTableBusyText + tail);
    }
    try {
      for (const auto &period : periods)
        CopyPeriod(*units, period.first, period.second);
    } catch (const std::exception &e) {
      if (lib::IsCancelException(e)) {
        // A stop comes only between units: what was written is whole.
        batch.Commit();
        throw;
      }
      batch.RollBack();
      throw;
    }
    batch.Commit();
    if (progress_) {
      progress_->SetMessage(" ");
      progress_->SetPosition(static_cast<int32_t>(total), 0);
    }
  }

  static long PeriodRecordCount(TRpDataset &units, const std::string &bbq) {
    taskmodel::TRpPositionScope keep(units);
    long count = 0;
    for (bool on = units.Seek(bbq); on && !units.Eof(); units.Next()) {
      if (rtl::Trim(units.GetFieldText("BBQ")) != bbq)
        break;
      ++count;
    }
    return count;
  }

  void CopyPeriod(TRpDataset &units, const std::string &fromBbq, const std::string &toBbq) {
    if (progress_)
      progress_->SetMessage("  源 任 务: " + source_.TaskCaption +
                            "\r\n  源报表期: " + source_.Context().BbqCaption(fromBbq) +
                            "\r\n\r\n  目的任务: " + dest_.TaskCaption +
                            "\r\n目的报表期: " + dest_.Context().BbqCaption(toBbq) + "\r\n");
    if (script_.UnitCopyType == CopyListed) {
      rtl::TStringList lines;
      lines.SetText(script_.UnitPairs);
      for (int i = 0; i < lines.Count(); ++i) {
        if (lines[i].empty())
          continue;
        const TUnitCouple couple = ParseUnitCoupleLine(lines[i]);
        std::string name;
        {
          taskmodel::TRpPositionScope keep(units);
          if (!taskmodel::SeekUnitKeyInTable(units, fromBbq, couple.SourceCode, couple.SourceType,
                                             srcOptions_.UnitCodeWidth))
            continue;
          name = units::GetRecordUserName(units);
        }
        CopyOneUnit(fromBbq, toBbq, couple.SourceCode, couple.DestCode, couple.SourceType,
                    couple.DestType, name);
      }
      return;
    }
    std::vector<std::pair<std::string, std::string>> found; // code, type
    std::vector<std::string> names;
    {
      // The period's records stand together in the unit key's order.
      taskmodel::TRpPositionScope keep(units);
      for (bool on = units.Seek(fromBbq); on && !units.Eof(); units.Next()) {
        if (rtl::Trim(units.GetFieldText("BBQ")) != fromBbq)
          break;
        found.emplace_back(units::GetRecordUserId(units), UnitTypeOf(units));
        names.push_back(units::GetRecordUserName(units));
      }
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
      const auto &[code, type] = found[i];
      std::string toId = code;
      if (script_.UnitCopyType == CopyLatestOrFiltered) {
        if (!rules_.Filter.empty() &&
            !LogicalResultHolds(UnitRuleValue(rules_.Filter, fromBbq, code, type, names[i]))) {
          lib::StepProgress(progress_);
          continue;
        }
        if (!rules_.Code.empty())
          toId = DestCodeOf(fromBbq, code, type, names[i]);
      }
      CopyOneUnit(fromBbq, toBbq, code, toId, type, type, names[i]);
    }
  }

  // A unit rule's value at the source unit's return.
  std::string UnitRuleValue(const std::string &compiled, const std::string &bbq,
                            const std::string &code, const std::string &type,
                            const std::string &name) {
    std::string value;
    if (!sourceUnits_ || !calc_->AtReturn(bbq, code, type, [&] {
          value = calc_->Evaluate(*sourceUnits_, compiled);
        }))
      throw rtl::Exception("不能在信息表中定位数据:" + code + "(" + name + ")");
    return value;
  }

  // The destination code the code formula gives the unit: never empty,
  // never a failed evaluation (the width is checked with every code).
  std::string DestCodeOf(const std::string &bbq, const std::string &code, const std::string &type,
                         const std::string &name) {
    const std::string value = UnitRuleValue(rules_.Code, bbq, code, type, name);
    if (value == std::string(1, taskmodel::EvalErrorMark))
      throw rtl::Exception("报表户" + code + "(" + name +
                           ")的目的报表户代码公式求值出错，不能复制！");
    const std::string toId = rtl::Trim(calc::FormatResultForCell('C', 0, value));
    if (toId.empty())
      throw rtl::Exception("报表户" + code + "(" + name + ")的目的报表户代码为空，不能复制！");
    return toId;
  }

  static std::string UnitTypeOf(TRpDataset &units) {
    int type = 0;
    return std::to_string(rtl::TryStrToInt(rtl::Trim(units.GetFieldText("BTYPE")), type) ? type
                                                                                         : -1);
  }

  bool IsSourceCurrentUnit(const taskmodel::TReportRecordKey &from) const {
    const taskmodel::TTaskContext &c = source_.Context();
    const int width = srcOptions_.UnitCodeWidth;
    return taskmodel::MakeUnitKey(from.Bbq, from.UnitId, from.Btype, width) ==
           taskmodel::MakeUnitKey(c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype, width);
  }

  bool ConfirmOverwrite(const std::string &name) {
    return !ask_ || overwrite_.Ask(ask_, CopyOverwriteQuestion(name));
  }

  void CopyOneUnit(const std::string &fromBbq, const std::string &toBbq, const std::string &fromId,
                   const std::string &toId, const std::string &fromType, const std::string &toType,
                   const std::string &name) {
    lib::StepProgress(progress_);
    if (static_cast<int>(toId.size()) > dstOptions_.UnitCodeWidth)
      throw rtl::Exception("报表户" + toId + "(" + name + ")的代码超过目的任务的代码长度" +
                           std::to_string(dstOptions_.UnitCodeWidth) + "，不能复制！");
    const TUnitKeys keys{
        {fromBbq, fromId, fromType, {}, {}},
        {toBbq, toId, toType, {}, {}},
        taskmodel::MakeUnitKey(fromBbq, fromId, fromType, srcOptions_.UnitCodeWidth),
        taskmodel::MakeUnitKey(toBbq, toId, toType, dstOptions_.UnitCodeWidth)};
    const TBoundCouple &unitCouple = couples_.front();
    const bool present = DestRecordOf(*unitCouple.Table, *unitCouple.State, keys.ToKey) > 0;
    if (present && !ConfirmOverwrite(name))
      return;
    if (script_.UnitVeto && !script_.UnitVeto(fromId, fromBbq, fromType, toId, toBbq, toType))
      return;
    for (const TBoundCouple &couple : couples_)
      for (std::size_t s = 0; s < couple.Sources.size(); ++s)
        CopyUnitRows(couple, couple.Sources[s], s == 0, keys, name);
    ++result_.CopiedUnits;
  }

  // The value of each pair for the source record the source table stands
  // on: a plain source's field text, a formula's result at the source
  // unit's return (a variable-length source's formula on that row), as the
  // destination cell stores it.
  std::vector<std::string> PairValues(const TBoundCouple &couple, const TBoundSource &source,
                                      const taskmodel::TReportRecordKey &from,
                                      const std::string &unitName) {
    if (source.AllStored)
      return {};
    const std::vector<TCellCouple> &pairs = source.Source->Pairs();
    std::vector<std::string> values(pairs.size());
    const bool shown = shownView_ && IsSourceCurrentUnit(from);
    for (std::size_t i = 0; i < pairs.size(); ++i)
      if (shown && source.ShownCells[i])
        values[i] = source.ShownCells[i]->Extras().AdjustValue;
      else if (source.SourceFields[i] && !source.AsStored[i])
        values[i] = common::FieldToText(source.SourceFields[i]);
    if (!source.HasFormulas)
      return values;
    const long row = source.Table->RecNo();
    // Formulas of the shown unit read the balanced values too.
    auto view =
        source_.Context().WithAdjustedValueView(shown || source_.Context().AdjustedValueView);
    const bool found = calc_->AtReturn(from.Bbq, from.UnitId, from.Btype, [&] {
      TRpDataset *rows = nullptr;
      if (source.Report->Kind == taskmodel::rkPlanar)
        if (taskmodel::TReportTable *t = calc_->Calc().Tables().TableOf(*source.Report);
            t && t->IsOpen())
          rows = &t->Table();
      std::optional<taskmodel::TRpPositionScope> keep;
      if (rows) {
        keep.emplace(*rows);
        rows->GotoRecNo(row);
      }
      for (std::size_t i = 0; i < pairs.size(); ++i)
        if (pairs[i].IsFormula())
          values[i] = calc_->Evaluate(*source.Report, source.Compiled[i]);
    });
    if (!found)
      throw rtl::Exception(
          "不能在信息表中定位数据:" +
          taskmodel::MakeUnitKey(from.Bbq, from.UnitId, from.Btype, srcOptions_.UnitCodeWidth));
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      if (!pairs[i].IsFormula() || values[i].empty())
        continue;
      if (values[i] == std::string(1, taskmodel::EvalErrorMark))
        throw rtl::Exception("报表户" + from.UnitId + "(" + unitName + ")的" + couple.Report->Name +
                             "表表元" + pairs[i].DestCell + "的公式" + pairs[i].Source.substr(1) +
                             "求值出错，不能复制！");
      values[i] = source.DestCells[i]
                      ? calc::FormatResultForDataCell(*source.DestCells[i], values[i])
                      : calc::FormatResultForCell(source.Compiled[i][0], 2, values[i]);
    }
    return values;
  }

  void FillRecord(const TBoundCouple &couple, const TBoundSource &source,
                  const taskmodel::TReportRecordKey &key, const std::string &unitKey, bool clearAll,
                  const std::string &unitName, const std::vector<std::string> &values) {
    if (clearAll)
      for (xbase::Field4 *field : couple.AllFields)
        taskmodel::WriteFieldText(*field, "");
    const std::vector<TCellCouple> &pairs = source.Source->Pairs();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      if (source.AsStored[i]) {
        const taskmodel::TStoredFieldRun &run =
            source.Runs[static_cast<std::size_t>(source.RunAt[i])];
        run.Copy();
        i += run.Count() - 1;
        continue;
      }
      const TCellCouple &pair = pairs[i];
      std::string value = values[i];
      if (value.empty() && source.KeyCell[i])
        value = "0";
      if (!FitsScriptField(*source.DestFields[i], value))
        throw rtl::Exception("报表户" + key.UnitId + "(" + unitName + ")的" + couple.Report->Name +
                             "表表元" + pair.DestCell + "的值“" + value +
                             "”超过目的表元的宽度，不能复制！");
      taskmodel::WriteFieldText(*source.DestFields[i], value);
    }
    if (!couple.KeyRun.Empty()) {
      couple.KeyRun.Write(unitKey);
    } else {
      taskmodel::WriteFieldText(*couple.Bbq, key.Bbq);
      taskmodel::WriteFieldText(*couple.UnitId, key.UnitId);
      taskmodel::WriteFieldText(*couple.Btype, key.Btype);
    }
    if (couple.Upid && couple.Report->IsUnitReportName())
      SetParentCode(*couple.Upid, key);
  }

  // A unit copied into a summary-registered task with "--" as its parent
  // hangs under the installation's own unit (not the own unit itself);
  // otherwise a unit the destination's unit list holds takes its parent
  // from there.
  void SetParentCode(xbase::Field4 &upid, const taskmodel::TReportRecordKey &key) {
    const taskmodel::TRegisterInfo &reg = dest_.RegInfo;
    if (reg.RegisterType == 0 && rtl::Trim(common::FieldToText(&upid)) == "--" &&
        !(key.UnitId == reg.UserId && key.Btype == "9")) {
      if (!reg.UserId.empty())
        taskmodel::WriteFieldText(upid, reg.UserId);
      return;
    }
    if (!destList_) {
      destList_ = std::make_unique<units::TUserList>(dstOptions_.UnitCodeWidth,
                                                     dest_.DataSets().TableEngine());
      destList_->LoadUnits(dest_.Paths().UserListPath(), "");
    }
    if (const units::TUser *unit = destList_->FindUnit(key.UnitId, key.Btype))
      taskmodel::WriteFieldText(upid, unit->Upid);
  }

  void WriteRow(const TBoundCouple &couple, const TBoundSource &source, bool first,
                const taskmodel::TReportRecordKey &to, const std::string &toKey, long existing,
                const std::string &name, const std::vector<std::string> &values) {
    TRpDataset &table = *couple.Table;
    if (existing > 0) {
      table.GotoBookmark(existing);
      taskmodel::RewriteCurrentRecord(table, [&] {
        FillRecord(couple, source, to, toKey, first && couple.Couple->TypeWord() == "planar", name,
                   values);
      });
      return;
    }
    table.BeginAppend();
    FillRecord(couple, source, to, toKey, false, name, values);
    table.Post();
    UnitWritten(table, *couple.State, toKey);
  }

  void CopyUnitRows(const TBoundCouple &couple, const TBoundSource &source, bool first,
                    const TUnitKeys &keys, const std::string &name) {
    if (!source.Table)
      return;
    const int srcWidth = srcOptions_.UnitCodeWidth, dstWidth = dstOptions_.UnitCodeWidth;
    const taskmodel::TReportRecordKey &from = keys.From, &to = keys.To;
    const std::string &fromKey = keys.FromKey, &toKey = keys.ToKey;
    TRpDataset &rows = *source.Table;
    if (!AtSourceUnit(rows, *source.State, fromKey))
      return;
    TRpDataset &table = *couple.Table;
    if (couple.Couple->TypeWord() != "planar") {
      const std::vector<std::string> values = PairValues(couple, source, from, name);
      WriteRow(couple, source, first, to, toKey, DestRecordOf(table, *couple.State, toKey), name,
               values);
      return;
    }
    // Without key cells detail rows cannot be matched: the first source
    // replaces the unit's rows, so a second run adds nothing twice.
    if (first && couple.KeyFields.empty() && DestRecordOf(table, *couple.State, toKey) > 0)
      taskmodel::DeleteUnitRecords(table, to.Bbq, to.UnitId, to.Btype, dstWidth);
    // The unit's rows follow each other in the source's key order.
    do {
      const std::string ishj = rtl::Trim(rows.GetFieldText("ISHJ"));
      const bool total = ishj.empty() || ishj == "1";
      const std::vector<std::string> values = PairValues(couple, source, from, name);
      long existing = 0;
      if ((total || !couple.KeyFields.empty()) && DestRecordOf(table, *couple.State, toKey) > 0) {
        std::vector<std::string> wanted;
        const std::vector<TCellCouple> &pairs = source.Source->Pairs();
        for (const std::string &field : couple.KeyFields) {
          std::string value;
          for (std::size_t p = 0; p < pairs.size(); ++p)
            if (gbk::SameText(pairs[p].DestCell, field))
              value = values[p];
          wanted.push_back(value.empty() ? "0" : value);
        }
        for (long row :
             taskmodel::UnitRecordNumbers(table, to.Bbq, to.UnitId, to.Btype, dstWidth)) {
          table.GotoBookmark(row);
          const std::string rowIshj = rtl::Trim(table.GetFieldText("ISHJ"));
          if ((rowIshj.empty() || rowIshj == "1") != total)
            continue;
          bool same = true;
          for (std::size_t k = 0; !total && k < wanted.size(); ++k)
            same = same && rtl::Trim(table.GetFieldText(couple.KeyFields[k])) == wanted[k];
          if (same) {
            existing = row;
            break;
          }
        }
      }
      WriteRow(couple, source, first, to, toKey, existing, name, values);
    } while (rows.Next() && OnUnitKey(rows, *source.State, fromKey, srcWidth));
  }

  TUpdateScript &script_;
  taskmodel::TTask &source_;
  taskmodel::TTask &dest_;
  lib::IProgress *progress_;
  const TCopyOverwriteAsk &ask_;
  taskmodel::TReportTableOptions srcOptions_, dstOptions_;
  xbase::Code4 engine_;
  std::vector<std::unique_ptr<TRpDataset>> tables_;
  std::unordered_map<const TRpDataset *, TTableState> states_;
  std::vector<TBoundCouple> couples_;
  TScriptCopyResult result_;
  // The destination task's unit list, read on first need.
  std::unique_ptr<units::TUserList> destList_;
  // The source task's calculation, when the script reads formulas.
  std::unique_ptr<TScriptTaskCalc> calc_;
  TUnitRules rules_;
  taskmodel::TReport *sourceUnits_ = nullptr;
  TKeptCopyAnswer overwrite_;
  bool shownView_ = false;
};

} // namespace

std::string CopyOverwriteQuestion(const std::string &unitName) {
  return "用户：\"" + unitName + "\"的数据存在，是否覆盖此用户的数据？";
}

std::string RegisteredUnitQuestion(const std::string &unitCode, const std::string &ownCode) {
  return "目前待拷贝进任务的报表户为\"" + unitCode + "\"，和注册报表户\"" + ownCode +
         "\"不匹配。是否要拷贝？";
}

TRegisteredUnitCheck::TRegisteredUnitCheck(const taskmodel::TTask &dest, TCopyOverwriteAsk ask)
    : dest_(dest), ask_(std::move(ask)) {}

bool TKeptCopyAnswer::Ask(const TCopyOverwriteAsk &ask, const std::string &question) {
  if (asking_) {
    const TCopyOverwriteReply reply = ask(question);
    if (reply.Choice == TCopyOverwriteReply::Stop)
      throw rtl::ECancelException();
    answer_ = reply.Choice == TCopyOverwriteReply::Overwrite;
    if (reply.DontAskAgain)
      asking_ = false;
  }
  return answer_;
}

bool TRegisteredUnitCheck::Allows(const std::string &destUnitCode) {
  const std::string &own = dest_.RegInfo.UserId;
  if (dest_.RegInfo.RegisterType != 1)
    return true;
  if (!answer_.Asking())
    return answer_.Answer();
  if (destUnitCode == own || own.empty() || destUnitCode.empty() || !ask_)
    return true;
  return answer_.Ask(ask_, RegisteredUnitQuestion(destUnitCode, own));
}

void TRegisteredUnitCheck::InstallIn(TUpdateScript &script) {
  script.UnitVeto = [this](const std::string &, const std::string &, const std::string &,
                           const std::string &destCode, const std::string &,
                           const std::string &) { return Allows(destCode); };
}

TScriptCopyResult CopyScriptData(TUpdateScript &script, lib::IProgress *progress,
                                 const TCopyOverwriteAsk &ask) {
  if (!script.SourceTask() || !script.DestTask())
    throw rtl::Exception(TasksMissingText);
  TScriptCopier copier(script, progress, ask);
  return copier.Run();
}

void CompileUnitRules(TUpdateScript &script) {
  if (script.UnitCopyType != CopyLatestOrFiltered)
    return;
  if (!script.SourceTask())
    throw rtl::Exception(TasksMissingText);
  TScriptTaskCalc calc(*script.SourceTask());
  CompileScriptUnitRules(script, calc);
}

std::string CopyDoneText(const TScriptCopyResult &result) {
  std::string text = "数据复制完毕！成功复制" + std::to_string(result.CopiedUnits) + "户！";
  for (const std::string &skipped : result.SkippedPairs)
    text += "\r\n未复制的数据集：" + skipped;
  return text;
}

} // namespace datatools
