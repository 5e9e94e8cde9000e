/*
 * Derives a report table's fields and index tags from the report's definition, brings the table on
 * disk to that layout, and moves records between the table and the report's cells.
 * BuildReportStructure decides the layout both for new tables and for checking existing ones; a
 * table that differs is reindexed, or rewritten under a scratch name and swapped in. TReportTable
 * seeks a unit's record through the main tag, loads it into the cells and saves it back under a
 * record lock. Its cellFields_ runs parallel to the report's DataCells and points into the open
 * table, so it is emptied before the table is closed or reopened. Separate run helpers copy
 * stretches of neighbouring fields as bytes and then correct null and blank values.
 */
#include "taskmodel/tables/report_table.h"

#include <algorithm>
#include <cstdio>

#include "common/files/file_paths.h"
#include "common/files/folder_tree.h"
#include "common/tables/xbase_field_read.h"
#include "common/tables/xbase_field_write.h"
#include "common/text/text_routines.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/checks.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/engine_error.h"
#include "platform/xbase/i4api.h"
#include "platform/xbase/swap_file.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/model/report_table_fields.h"
#include "taskmodel/reports/report_cell_rules.h"

namespace taskmodel {

namespace report_table_detail {

// The width the engine gives a field of a fixed-width type; 0 for the
// types whose width the definition chooses (C, N, F, B counted apart).
int FixedFieldWidth(char type) {
  switch (type) {
  case 'B':
  case 'D':
  case 'T':
  case 'Y':
    return 8;
  case 'L':
    return 1;
  case 'I':
  case 'M':
  case 'G':
  case 'X':
    return 4;
  default:
    return 0;
  }
}

// Declares the field with the width the engine will give it: a D cell defined 10 wide becomes 8
// wide with no decimals. Among the fixed-width types only B keeps the decimals it was given.
void AddField(std::vector<xbase::FieldDef> &fields, const std::string &name, char type, int len,
              int dec) {
  if (int fixed = FixedFieldWidth(type)) {
    len = fixed;
    if (type != 'B')
      dec = 0;
  }
  if (type == 'C')
    dec = 0;
  fields.push_back(xbase::FieldDef{name, type, len, dec});
}

// One comma anywhere makes the comma the separator, otherwise it is the semicolon: "A,B;C" gives
// "A" and "B;C". Names are trimmed and blank ones dropped, so "A;;B" gives two names.
std::vector<std::string> SplitCellNames(std::string_view names) {
  const std::string_view separator = names.find(',') != std::string_view::npos ? "," : ";";
  std::vector<std::string> parts;
  std::string rest(names);
  while (!rest.empty()) {
    std::string part = rtl::Trim(common::CutFirstToken(rest, separator));
    if (!part.empty())
      parts.push_back(part);
  }
  return parts;
}

// The index expression for one cell. The parts are joined with "+" into one text key, so numbers
// and dates have to be turned into text that sorts as the values do.
std::string CellKeyPart(const TReport &report, const TDataCell &cell) {
  const std::string f = cell.FieldName();
  const char type = cell.TypeLetter();
  if (report.Kind == rkList)
    return type == 'C' ? f : "ASCEND(" + f + ")";
  switch (type) {
  case 'D':
    // DTOS writes year, month, day, so the text order is the date order.
    return "DTOS(" + f + ")";
  case 'I':
    // "A" puts negative values before the "B" of zero and above. Dividing -1000 by a negative
    // value gives a positive number that grows towards zero: -10 gives 100 and -5 gives 200, so
    // -10 sorts before -5.
    return "IIF(" + f + ">=0, \"B\" + STR(" + f + "),\"A\" + STR(-1000/" + f + "))";
  case 'N': {
    // STR without a width and decimals rounds to a whole number, and 1.25 and 1.40 would then
    // share a key; the cell's own width and decimals keep them apart.
    const std::string wd = "," + std::to_string(cell.Len) + "," + std::to_string(cell.Dec);
    return "IIF(" + f + ">=0, \"B\" + STR(" + f + wd + "),\"A\" + STR(-1000/" + f + wd + "))";
  }
  case 'L':
    return "STR(" + f + ")";
  default:
    return f;
  }
}

// The kinds whose tables may hold several rows for one unit; they get the total-row field and a
// main key longer than the three record-key fields.
bool IsVariableKind(int kind) {
  return kind == rkPlanar || kind == rkList || kind == rkHoriList;
}

// The scratch name a rebuild writes its table under: "$rb" before the
// extension of the table's own name.
std::string ScratchTablePath(const std::string &path) {
  // A dot counts as the extension's only after the last slash: "a.b\tab" becomes "a.b\tab$rb",
  // while "a.b\tab.dbf" becomes "a.b\tab$rb.dbf".
  const std::size_t slash = path.find_last_of("\\/");
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return path + "$rb";
  return path.substr(0, dot) + "$rb" + path.substr(dot);
}

// The native name of a scratch file once it takes the old table's place.
std::string UnscratchedName(const std::string &native) {
  // The last "$rb" is the one ScratchTablePath added; searching from the end leaves a folder whose
  // name also holds "$rb" alone.
  const std::size_t at = native.rfind("$rb");
  return at == std::string::npos ? native : native.substr(0, at) + native.substr(at + 3);
}

// Copies every record that is not deleted into the target.
void CopyRecordsInto(xbase::Data4 &source, xbase::Data4 &target) {
  // Skipping deleted records closes the gaps, so record numbers change: with record 2 deleted, old
  // record 3 becomes new record 2. Nothing that keeps record numbers may rely on them across a
  // rebuild.
  const long count = source.RecCount();
  for (long n = 1; n <= count; ++n) {
    xbase::CheckEngineResult(source.Engine(), source.Go(n));
    if (source.Deleted())
      continue;
    xbase::CheckEngineResult(target.Engine(), target.AppendStart(false));
    // Fields that the source lacks are passed over by CopyRecordFields, so the blanking here
    // decides what they hold.
    xbase::CheckEngineResult(target.Engine(), target.Blank());
    CopyRecordFields(target, source);
    int rc = target.Append();
    // A positive result is first given to the engine as an error, with the table's name, so that
    // the raise below has one to report.
    if (rc != 0) {
      if (rc > 0)
        target.Engine().Error(xbase::e4append, "Cannot append to table: " + target.FileName());
      xbase::RaisePendingEngineError(target.Engine(), xbase::e4append);
    }
  }
}

// Gives the open table the definition's layout. Only the tags differ: the
// index is rebuilt. Fields differ: a new table with every record is
// written under a scratch name and swapped in whole. The table must be
// open exclusively.
void RestructureOpenTable(TRpDataset &table, const std::vector<xbase::FieldDef> &fields,
                          const std::vector<xbase::TagDef> &tags) {
  xbase::Data4 &old = *table.Handle();
  xbase::Code4 &engine = table.Engine();
  // Comparing fields alone is enough here: the caller has already found a difference, so with
  // equal fields it lies in the tags and the records can stay where they are.
  if (TableFieldsMatch(table, fields)) {
    if (!xbase::i4create(&old, tags))
      xbase::RaisePendingEngineError(engine, xbase::e4index);
    return;
  }
  // This path leaves the table closed while the reindexing above leaves it open; the caller closes
  // and opens it again in either case.
  RebuildOpenTable(table, fields, tags, CopyRecordsInto);
}

} // namespace report_table_detail

using namespace report_table_detail;

// Builds a complete table under the scratch name, then swaps its files for those of `path`. Up to
// the commit this function works only on scratch and ".new" files, so a failing fill or index
// leaves the old table in place.
void ReplaceTableFiles(xbase::Code4 &engine, const std::string &path,
                       const std::vector<xbase::FieldDef> &fields,
                       const std::vector<xbase::TagDef> &tags, const TTableFill &fill) {
  const std::string scratchPath = ScratchTablePath(path);
  // A rebuild that was stopped midway may have left scratch files; they go before the new ones are
  // created.
  DeleteTableFiles(scratchPath);
  std::vector<xbase::TSwapTarget> targets;
  {
    std::unique_ptr<xbase::Data4> scratch = xbase::Data4::Create(engine, scratchPath, fields);
    if (!scratch)
      xbase::RaisePendingEngineError(engine, xbase::e4create);
    try {
      // Without a fill the new table is simply empty. The tags follow the records, so the index is
      // built once over the finished table rather than kept up at every append.
      if (fill)
        fill(*scratch);
      if (!tags.empty() && !xbase::i4create(scratch.get(), tags))
        xbase::RaisePendingEngineError(engine, xbase::e4index);
      // The file names are taken while the scratch table is open, since its handle is gone by the
      // time of the swap. Memo and index files join the list only if the new table has them.
      targets.push_back({'T', scratch->NativeFileName()});
      if (scratch->HasMemo())
        targets.push_back({'M', scratch->MemoFileName()});
      if (scratch->Index())
        targets.push_back({'I', rtl::NativeFileName(scratch->Index()->FileName())});
      // The close is checked too: if it fails, the scratch table must not take the old one's
      // place.
      xbase::CheckEngineResult(engine, scratch->Close());
    } catch (...) {
      // The handle lets go of the files before they are deleted.
      scratch.reset();
      DeleteTableFiles(scratchPath);
      throw;
    }
  }
  // The finished scratch files become the "<file>.new" of the old files
  // and are swapped in together.
  const std::string table = rtl::NativeFileName(path);
  std::string error;
  int rc = 0;
  // The loop does not stop at the first failure. The remaining targets still get their final
  // names, because Discard below is handed the whole list under those names.
  for (xbase::TSwapTarget &t : targets) {
    const std::string scratchNative = t.native;
    t.native = UnscratchedName(scratchNative);
    if (rc == 0 &&
        std::rename(scratchNative.c_str(), xbase::TFileSwap::NewPath(t.native).c_str()) != 0) {
      error = "Cannot create file: " + xbase::TFileSwap::NewPath(t.native);
      rc = xbase::e4create;
    }
    // Every new file is synced before the commit, so the swap never begins with a file whose
    // contents have not been written out.
    if (rc == 0)
      rc = xbase::TFileSwap::SyncNew(t.native, error);
  }
  if (rc == 0)
    rc = xbase::TFileSwap::Commit(table, targets, error);
  if (rc != 0) {
    xbase::TFileSwap::Discard(targets);
    // Discard deals with the files already renamed to ".new"; those the loop did not reach still
    // carry their scratch names and go here.
    DeleteTableFiles(scratchPath);
    engine.Error(rc, error);
    xbase::RaiseEngineError(engine, rc);
  }
  // Committed: should this stop, the next opener finishes the swap.
  rc = xbase::TFileSwap::Finish(table, error);
  // Nothing is discarded from here on, since the committed new files are needed to complete the
  // swap; the failure is only reported.
  if (rc != 0) {
    engine.Error(rc, error);
    xbase::RaiseEngineError(engine, rc);
  }
}

// Rewrites the open table through `copy`, or record by record when none is given. The old handle
// stays open as the source until the swap is over, and the table is closed on return, so the
// caller opens it again.
void RebuildOpenTable(TRpDataset &table, const std::vector<xbase::FieldDef> &fields,
                      const std::vector<xbase::TagDef> &tags, const TTableCopy &copy) {
  xbase::Data4 &old = *table.Handle();
  // The memo's presence and name are read now because the handle they come from is closed before
  // they are used.
  const bool oldHadMemo = old.HasMemo();
  const std::string oldMemo = old.MemoFileName();
  bool newHasMemo = false;
  ReplaceTableFiles(table.Engine(), table.TableName, fields, tags, [&](xbase::Data4 &scratch) {
    if (copy)
      copy(old, scratch);
    else
      CopyRecordsInto(old, scratch);
    newHasMemo = scratch.HasMemo();
  });
  table.Close();
  // A new table without a memo file puts none into the swap, so the old memo file would be left
  // over beside it.
  if (oldHadMemo && !newHasMemo)
    std::remove(oldMemo.c_str());
}

namespace report_table_detail {

TAnalysisTableKeysSource &AnalysisTableKeysSource() {
  // A local static is made on first use, so a source registered while other static objects are
  // still being set up finds it ready.
  static TAnalysisTableKeysSource source;
  return source;
}

} // namespace report_table_detail

using namespace report_table_detail;

// --- Keys and layout -----------------------------------------------------------------

void RegisterAnalysisTableKeys(TAnalysisTableKeysSource source) {
  // A later registration replaces the earlier one. BuildReportStructure tests the source before
  // calling it, so without one the keys keep their defaults.
  AnalysisTableKeysSource() = std::move(source);
}

// Joins the key parts of the named cells in the order given. Names that match no cell are skipped,
// and the result is empty when none match; callers test for that before adding a "+".
std::string CellKeyExpression(const TReport &report, std::string_view cellNames) {
  std::string expression;
  for (const std::string &name : SplitCellNames(cellNames)) {
    const TDataCell *cell = report.DataCellByRef(name);
    if (!cell)
      continue;
    // The test is on the text and not on the position, so a skipped first name leaves no stray
    // "+": with X unknown, "X;A;B" over character cells gives "A+B".
    if (!expression.empty())
      expression += "+";
    expression += CellKeyPart(report, *cell);
  }
  return expression;
}

// Fills both lists from nothing: key fields, marker fields by kind, then one field per data cell,
// and last the tags. Existing tables are compared with this result when opened, so a change of a
// field, width or key here makes them be reindexed or rebuilt on their next opening.
void BuildReportStructure(const TReport &report, const TReportTableOptions &options,
                          std::vector<xbase::FieldDef> &fields, std::vector<xbase::TagDef> &tags) {
  fields.clear();
  tags.clear();
  const int cellCount = static_cast<int>(report.DataCells.size());
  // Checked before a field is added, so a report with too many cells raises with both lists empty.
  if (cellCount > MaxTableDataCells) {
    char message[256];
    std::snprintf(message, sizeof message, TooManyDataCellsText, cellCount, MaxTableDataCells);
    throw rtl::Exception(message);
  }
  const int width = options.UnitCodeWidth > 0 ? options.UnitCodeWidth : 18;
  const bool unitList = report.IsUnitReportName();
  const int kind = report.Kind;
  TAnalysisTableKeys keys;
  // Only variable kinds ask the registered source. A temporary indicator table whose keys name no
  // unit field falls back to the report's own unit cell, which makes its main key unique further
  // down.
  if (IsVariableKind(kind) && AnalysisTableKeysSource())
    AnalysisTableKeysSource()(report, keys);
  // One row per unit in a temporary indicator table.
  if (report.IsTempIndicator && keys.UnitCodeField.empty())
    if (const TDataCell *unitCell = FindUserIdCell(report))
      keys.UnitCodeField = gbk::UpperCase(unitCell->FieldName());
  // The same flag decides the group fields here and their place in the main key below, so the key
  // never names a group field the table does not have.
  const bool grouped = kind == rkList && keys.HasGroupDefinition;
  AddField(fields, BbqField, 'C', 8, 0);
  AddField(fields, UnitIdField, 'C', width, 0);
  AddField(fields, BtypeField, 'C', 1, 0);
  AddField(fields, OptionField, 'C', 12, 0);
  AddField(fields, "SHTAG", 'C', 1, 0);
  if (unitList)
    AddField(fields, UpidField, 'C', width, 0);
  if (IsVariableKind(kind))
    AddField(fields, TotalRowField, 'C', 1, 0);
  if (grouped) {
    AddField(fields, "ADDTION", 'C', 18, 0);
    AddField(fields, "ADDTIONTAG", 'C', 1, 0);
    AddField(fields, "CODETAG", 'C', 18, 0);
  }
  if (kind == rkList || keys.IsTaxCodeList)
    AddField(fields, "COLORINDEX", 'C', 10, 0);
  for (const TDataCell *cell : report.DataCells) {
    char type = cell->TypeLetter();
    // Under DbVersion 2 an N cell is declared as B: one defined 12 wide with 2 decimals becomes a
    // field 8 wide, still with 2 decimals.
    if (type == 'N' && options.DbVersion == 2)
      type = 'B';
    AddField(fields, gbk::UpperCase(cell->FieldName()), type, cell->Len, cell->Dec);
  }

  // Tables of the other kinds hold one record per BBQ, USERID and BTYPE, so these three fields are
  // the whole unique key and the cell-based keys below do not apply.
  if (!IsVariableKind(kind)) {
    tags.push_back({MainIndexTag, "BBQ+USERID+BTYPE", NotDeletedFilter, xbase::r4uniqueContinue});
    if (unitList)
      tags.push_back({TreeIndexTag, "BBQ+UPID+USERID", NotDeletedFilter, 0});
    return;
  }
  // Optional parts may only be added after these fields: LocateRecord seeks with just the first
  // three, which works because every row's key begins with them.
  std::string main = "BBQ+USERID+BTYPE+ISHJ";
  int unique = 0;
  if (!keys.UnitCodeField.empty()) {
    main += "+" + keys.UnitCodeField;
    unique = xbase::r4uniqueContinue;
  }
  // This part switches uniqueness off again, even where the unit field above has asked for it.
  if (!keys.DirtyUnitField.empty()) {
    main += "+ASCEND(" + keys.DirtyUnitField + ")";
    unique = 0;
  }
  bool descending = keys.Descending;
  std::string mainKeyCells = report.MainKeyCells;
  if (grouped)
    main += "+ADDTION+ADDTIONTAG+CODETAG";
  // The sort cells of a tax code list take the place of the report's main key cells. Descending
  // order holds if either setting asks for it.
  if (keys.IsTaxCodeList && !keys.TaxCodeSortCells.empty()) {
    mainKeyCells = keys.TaxCodeSortCells;
    descending = descending || keys.TaxCodeDescending;
  }
  std::string aux;
  // The auxiliary key branches off at this point: it shares everything in the main key so far but
  // not the code cell and key cells added below. With no optional parts and a character cell A it
  // is BBQ+USERID+BTYPE+ISHJ+A.
  if (!report.AuxKeyCells.empty()) {
    // Within this block `keys` is the expression's text and hides the key settings of the same
    // name.
    const std::string keys = CellKeyExpression(report, report.AuxKeyCells);
    if (!keys.empty())
      aux = main + "+" + keys;
  }
  if (!report.D2HZCodeCellName.empty())
    if (const TDataCell *code = report.DataCellByRef(report.D2HZCodeCellName))
      main += "+" + code->FieldName();
  // The order matters: the main key cells sort before the indicator cells. A list that is empty or
  // matches no cell adds nothing.
  for (const std::string &cells : {mainKeyCells, keys.IndicatorCells}) {
    const std::string expression = cells.empty() ? std::string() : CellKeyExpression(report, cells);
    if (!expression.empty())
      main += "+" + expression;
  }
  tags.push_back({MainIndexTag, main, NotDeletedFilter, unique, descending});
  if (!aux.empty())
    tags.push_back({AuxIndexTag, aux, NotDeletedFilter, 0});
  // Planar reports get one more tag on the bare four-field prefix; it is not unique, so rows that
  // differ only in the later key parts share a key.
  if (kind == rkPlanar)
    tags.push_back({HzIndexTag, "BBQ+USERID+BTYPE+ISHJ", NotDeletedFilter, 0});
}

// Copies by field name, led by the target: source fields unknown to the target are dropped, and
// target fields unknown to the source keep what they hold.
void CopyRecordFields(xbase::Data4 &target, xbase::Data4 &source) {
  for (int j = 1; j <= target.NumFields(); ++j) {
    xbase::Field4 *to = target.FieldJ(j);
    xbase::Field4 *from = source.Field(to->name);
    if (!from)
      continue;
    // Values pass directly when the type is the same and a character field does not shrink: C 10
    // into C 20 is direct, C 20 into C 10 goes through text and is cut to 10 bytes. A null that
    // cannot go directly is set as null instead of being turned into text.
    if (to->type == from->type && (to->type != 'C' || to->len >= from->len)) {
      common::CopyFieldValue(to, from);
    } else if (source.IsNull(*from)) {
      target.AssignNull(*to);
    } else {
      std::string text = common::FieldToText(from);
      if (to->type == 'C')
        text = std::string(gbk::Cut(text, static_cast<std::size_t>(to->len)));
      ::common::SetFieldText(&target, to->name, text);
    }
  }
}

// --- Files ---------------------------------------------------------------------------------

void DeleteTableFiles(const std::string &path) {
  // The extension of `path` is replaced each time, so any of the table's file names will do, as
  // will a scratch path, whose "$rb" stands before the extension.
  for (const char *ext : {".dbf", ".cdx", ".fpt"}) {
    const std::string file = common::ChangeFileExt(path, ext);
    if (fs::FileExists(file))
      fs::DeleteFile(file);
  }
}

void CreateReportTable(const TReport &report, const TReportTableOptions &options, TRpDataset &table,
                       const std::string &path) {
  table.Close();
  table.TableName = path;
  const std::string folder = common::ExtractFilePath(path);
  if (!folder.empty())
    common::ForceDirectoryPath(folder);
  BuildReportStructure(report, options, table.FieldDefs, table.TagDefs);
  xbase::Code4 &engine = table.Engine();
  // Both settings belong to the engine and not to this table, so they are changed only for the
  // length of this call, also when it raises.
  TScopedValue<bool> safety(engine.Safety, false);
  TScopedValue<int> unique(engine.DefaultUnique, xbase::r4uniqueContinue);
  try {
    table.CreateTable();
  } catch (...) {
    // A half-made table must not stay: the next opening would find the file and open it instead of
    // creating it.
    table.Close();
    DeleteTableFiles(path);
    throw;
  }
}

void OpenOrCreateReportTable(const TReport &report, const TReportTableOptions &options,
                             TRpDataset &table, const std::string &path, bool recreate) {
  if (report.HasNoTable())
    return;
  // An open table is kept without comparing its name with `path`, so a caller that wants another
  // file closes the table first.
  if (table.Active() && !recreate)
    return;
  table.Close();
  table.TableName = path;
  if (recreate || !fs::FileExists(path)) {
    // This also removes an index or memo file that was left without its table.
    DeleteTableFiles(path);
    CreateReportTable(report, options, table, path);
  } else {
    std::vector<xbase::FieldDef> fields;
    std::vector<xbase::TagDef> tags;
    BuildReportStructure(report, options, fields, tags);
    table.Open();
    // The first opening uses the table's ordinary sharing mode, so exclusive use is asked for only
    // when the layout really differs.
    if (!TableStructureMatches(table, fields, tags)) {
      // The rebuild needs the table to itself.
      table.Close();
      {
        // The setting goes back at the end of this block, but the table opened under it stays
        // exclusive for the rebuild that follows.
        TScopedValue<bool> exclusive(table.Exclusive, true);
        try {
          table.Open();
        } catch (const rtl::Exception &) {
          // The layout differs but the table cannot be had exclusively, so the caller is told of
          // the mismatch, and the table is left closed with its file unchanged.
          throw rtl::Exception(path + StructureMismatchText);
        }
      }
      try {
        TScopedValue<int> unique(table.Engine().DefaultUnique, xbase::r4uniqueContinue);
        RestructureOpenTable(table, fields, tags);
      } catch (...) {
        table.Close();
        throw;
      }
      // Opening again gives up the exclusive use and, after a rebuild, brings in the new files.
      table.Close();
      table.Open();
    }
  }
  if (table.Handle()->Index() && table.Handle()->Index()->Tag(MainIndexTag))
    table.SetTag(MainIndexTag);
}

// --- The report's main table ---------------------------------------------------------------

TReportTable::TReportTable(TReport &report, xbase::Code4 &engine, TReportTableOptions options)
    : report_(report), options_(options), table_(engine) {}

void TReportTable::CheckInvariants() const {
  // A bound field has to belong to the handle that is open now; a pointer kept across a reopening
  // would break this. Null entries are allowed and stand for cells without a field in the table.
  for (const xbase::Field4 *field : cellFields_)
    SYS_ASSERT(!field || (table_.Active() && field->data == table_.Handle()));
}

void TReportTable::Open(const std::string &path, bool recreate) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  // Cleared first because opening may replace the handle these pointers lead into. Reports that
  // are not data reports are not bound here; loading and saving bind them when the counts differ.
  cellFields_.clear();
  OpenOrCreateReportTable(report_, options_, table_, path, recreate);
  if (report_.IsDataReport())
    BindFields();
}

void TReportTable::Close() {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  cellFields_.clear();
  table_.Close();
}

// Keeps one entry per data cell in the same order, null where the table has no such field, so one
// index serves both lists.
void TReportTable::BindFields() {
  cellFields_.clear();
  for (TDataCell *cell : report_.DataCells)
    cellFields_.push_back(table_.FieldByName(cell->FieldName()));
}

// A report that is not a data report is stored under the fixed template key, whatever unit is
// asked for. SetKeyFields writes the same three values, and the two must stay in step or the
// record would not be found again.
TReportRecordKey TReportTable::EffectiveKey(const TReportRecordKey &key) const {
  if (report_.IsDataReport())
    return key;
  return {TemplateBbq, TemplateUnitId, TemplateBtype, std::string(), std::string()};
}

// Moves the table to the key's record, or to the unit's first row in main tag order where it has
// several. After a failed seek the earlier position is lost, which is why LoadRecord remembers it.
bool TReportTable::LocateRecord(const TReportRecordKey &key) {
  if (!table_.Active())
    return false;
  const TReportRecordKey k = EffectiveKey(key);
  if (table_.TagName().empty() || !gbk::SameText(table_.TagName(), MainIndexTag))
    table_.SetTag(MainIndexTag);
  const std::string wanted = MakeUnitKey(k.Bbq, k.UnitId, k.Btype, options_.UnitCodeWidth);
  // Keys of variable tables are longer: every row of the unit begins with it.
  return table_.Seek(wanted);
}

bool TReportTable::AppendBlankRecord(const TReportRecordKey &key) {
  xbase::Data4 &data = *table_.Handle();
  xbase::Code4 &engine = table_.Engine();
  // Under the append lock a unit that another program added meanwhile is
  // found instead of being added twice.
  int rc = data.LockAppend();
  if (rc != 0) {
    if (rc > 0)
      engine.Error(xbase::e4lock, "Cannot lock table for append: " + table_.TableName);
    xbase::RaisePendingEngineError(engine, xbase::e4lock);
  }
  try {
    // Every field not set here stays null, so the total-row field gets an explicit "0" and the key
    // fields are filled before the record is posted.
    if (!LocateRecord(key)) {
      // Every field but the keys starts null.
      table_.AppendNullStart();
      SetKeyFields(key);
      if (table_.FieldByName(TotalRowField))
        ::common::SetFieldText(&data, TotalRowField, "0");
      if (!key.UnitName.empty() && table_.FieldByName(UnitNameField))
        ::common::SetFieldText(&data, UnitNameField, key.UnitName);
      table_.Post();
    }
  } catch (...) {
    // The half-filled record is dropped from the buffer before the lock goes, so that unlocking
    // cannot write it out.
    data.Refresh();
    table_.Unlock();
    throw;
  }
  table_.Unlock();
  // The seek is repeated so that the table stands on the unit's record whether it was added here
  // or found under the lock.
  return LocateRecord(key);
}

// Fills the cells from the unit's record and tells whether there was one. Loading can write: a
// fixed report that is not the unit list gets a blank record for a unit it lacks. A report without
// a table to read returns false with its cells untouched.
bool TReportTable::LoadRecord(const TReportRecordKey &key, bool keepChanged) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (report_.HasNoTable() || (report_.IsAnalysisReport() && report_.Kind != rkList) ||
      !table_.Active())
    return false;
  bool found = false;
  if (!rtl::Trim(key.UnitId).empty()) {
    // Kept so that a failed search can return to the row the table stood on; the range test below
    // leaves out positions before the first or past the last record.
    const long recNo = table_.RecNo();
    found = LocateRecord(key);
    if (!found && report_.Kind == rkFixed && !report_.IsUnitReportName())
      found = AppendBlankRecord(key);
    if (!found && recNo >= 1 && recNo <= table_.RecordCount())
      table_.GotoBookmark(recNo);
  }
  report_.RecordPending = false;
  // Without a record every cell is cleared, or the previous unit's values would appear under this
  // one.
  if (found)
    LoadFromTable();
  else
    for (TDataCell *cell : report_.DataCells)
      cell->ClearValue();
  // Set last, because LoadFromTable has just cleared the flag.
  report_.RecordChanged = keepChanged;
  return found;
}

// Takes the cells from the current record without moving the table. With onlyAutoGetPre the cells
// without that mark keep their values.
void TReportTable::LoadFromTable(bool onlyAutoGetPre) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (report_.IsPlanar() || !table_.Active() || table_.Eof())
    return;
  if (cellFields_.size() != report_.DataCells.size())
    BindFields();
  for (std::size_t i = 0; i < report_.DataCells.size(); ++i) {
    TDataCell *cell = report_.DataCells[i];
    if (onlyAutoGetPre && !cell->autoGetPre)
      continue;
    xbase::Field4 *field = cellFields_[i];
    const char type = cell->TypeLetter();
    // A cell of any other type, or one without a field, is set to empty text rather than left with
    // its former value.
    const bool stored = std::string_view("INLCDMB").find(type) != std::string_view::npos;
    cell->SetValue(field && stored ? common::FieldToText(field) : std::string());
  }
  report_.RecordChanged = false;
}

void WriteFieldText(xbase::TCBTable &table, std::string_view name, std::string_view text) {
  ::common::SetFieldText(table.Handle(), name, text);
}

void WriteFieldText(xbase::Field4 &field, std::string_view text) {
  ::common::AssignCheckedFieldText(&field, text);
}

// The fields must all belong to one table, since the first one's table does the writing. The run
// is worked out at each call; TFieldRun keeps it for repeated writes.
void WriteFieldRun(const std::vector<xbase::Field4 *> &fields, std::string_view bytes) {
  if (fields.empty())
    return;
  xbase::Data4 &data = *fields.front()->data;
  xbase::CheckEngineResult(data.Engine(), data.AssignRun(fields.data(), fields.size(), bytes));
}

void TFieldRun::Prepare(const std::vector<xbase::Field4 *> &fields) {
  // An empty list leaves no table, and Write then does nothing. The run belongs to the table as
  // opened now and has to be prepared again after a reopening.
  data_ = fields.empty() ? nullptr : fields.front()->data;
  if (data_)
    xbase::CheckEngineResult(data_->Engine(),
                             data_->PrepareRun(fields.data(), fields.size(), run_));
}

void TFieldRun::Write(std::string_view bytes) const {
  if (data_)
    xbase::CheckEngineResult(data_->Engine(), data_->AssignRun(run_, bytes));
}

// Tells whether a value may pass as raw bytes. Type, width and decimals must all agree: N 12,2
// into N 12,4 has to go through text.
bool StoredAlike(const xbase::Field4 &to, const xbase::Field4 &from) {
  return std::string_view("CNFDIB").find(from.type) != std::string_view::npos &&
         to.type == from.type && to.len == from.len && to.dec == from.dec && !from.memoAsText &&
         !to.memoAsText;
}

namespace {
// A number or date whose bytes are all blanks or below: it stores an empty
// value (see CopyStoredField).
bool StoredEmpty(const xbase::Field4 &from) {
  if (from.data->IsNull(from))
    return true;
  // Other types must not be judged by their bytes: an integer 0 is four zero bytes, all below a
  // blank, and yet is a value.
  if (from.type != 'N' && from.type != 'F' && from.type != 'D')
    return false;
  // From the end: a number stands at its field's right.
  const std::string_view bytes = from.data->Raw(from);
  return std::all_of(bytes.rbegin(), bytes.rend(),
                     [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}
} // namespace

// Expects a pair for which StoredAlike holds, as the bytes are assigned without conversion.
void CopyStoredField(xbase::Field4 &to, const xbase::Field4 &from) {
  if (StoredEmpty(from)) {
    ::common::AssignCheckedFieldText(&to, "");
    return;
  }
  xbase::CheckEngineResult(to.data->Engine(), to.data->AssignBytes(to, from.data->Raw(from)));
}

// Adds a pair only if both fields begin where the run ends in their own records: a run starting at
// target offset 27 with length 20 takes a target field at 47. On false the run is unchanged and
// the caller has to start another.
bool TStoredFieldRun::Extend(xbase::Field4 &to, const xbase::Field4 &from) {
  if (!to_.empty() && (to.data != to_.front()->data || from.data != from_.front()->data ||
                       static_cast<std::size_t>(to.offset) !=
                           static_cast<std::size_t>(to_.front()->offset) + length_ ||
                       static_cast<std::size_t>(from.offset) !=
                           static_cast<std::size_t>(from_.front()->offset) + length_))
    return false;
  to_.push_back(&to);
  from_.push_back(&from);
  // One length stands for both sides, so the two fields of a pair must be equally wide.
  length_ += static_cast<std::size_t>(from.len);
  // A prepared run covers the whole list, so both are prepared again at each added pair.
  toRun_.Prepare(to_);
  xbase::CheckEngineResult(from.data->Engine(),
                           from.data->PrepareRun(from_.data(), from_.size(), fromRun_));
  if (from.type == 'N' || from.type == 'F' || from.type == 'D')
    blankFields_.push_back(to_.size() - 1);
  // For every byte of null flags the run touches, this maps its eight bits to the field each
  // belongs to, or -1. If field 2 has mask 0x04 in the first such byte, nullFields_[0][2] is 2.
  // Copy can then go from a set bit straight to its field.
  std::array<int, 8> none;
  none.fill(-1);
  nullFields_.assign(fromRun_.nullMasks.size(), none);
  for (std::size_t k = 0; k < from_.size(); ++k)
    for (std::size_t e = 0; e < fromRun_.nullMasks.size(); ++e)
      if (fromRun_.fieldNulls[k].second != 0 &&
          fromRun_.fieldNulls[k].first == fromRun_.nullMasks[e].first)
        for (int bit = 0; bit < 8; ++bit)
          if (fromRun_.fieldNulls[k].second == (1u << bit))
            nullFields_[e][static_cast<std::size_t>(bit)] = static_cast<int>(k);
  return true;
}

void TStoredFieldRun::Copy() const {
  // A single field gains nothing from a run, and CopyStoredField already handles null and blank
  // values.
  if (to_.size() == 1) {
    CopyStoredField(*to_.front(), *from_.front());
    return;
  }
  const xbase::Data4 &source = *from_.front()->data;
  const std::string &record = source.Record();
  const auto byte = [&](std::size_t at) {
    // A position outside the record reads as 0, which means no null flag is set.
    return at < record.size() ? static_cast<unsigned char>(record[at]) : 0U;
  };
  toRun_.Write(std::string_view(record).substr(fromRun_.start, length_));
  // A null value, or a blank number or date, stores an empty one instead
  // (see StoredEmpty), field by field: first the null values (a null
  // character value of blanks went over as the empty one), then the blank
  // numbers and dates (a blank one ends in a blank).
  for (std::size_t e = 0; e < fromRun_.nullMasks.size(); ++e) {
    // The mask leaves only the flags of this run's fields: 0x0D with mask 0x05 gives 0x05, so bits
    // 0 and 2 are looked up. The loop ends once no higher bit is set.
    const unsigned bits = byte(fromRun_.nullMasks[e].first) & fromRun_.nullMasks[e].second;
    for (int bit = 0; bits >> bit != 0; ++bit) {
      const int k = ((bits >> bit) & 1) != 0 ? nullFields_[e][static_cast<std::size_t>(bit)] : -1;
      if (k < 0)
        continue;
      const std::string_view bytes = source.Raw(*from_[static_cast<std::size_t>(k)]);
      // A null character field may still have old bytes beneath its flag, and the run has just
      // copied them; the target is blanked unless they were blanks already.
      if (from_[static_cast<std::size_t>(k)]->type != 'C' ||
          !std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == ' '; }))
        StoreEmpty(static_cast<std::size_t>(k));
    }
  }
  for (const std::size_t k : blankFields_) {
    const xbase::Field4 &from = *from_[k];
    const auto [at, mask] = fromRun_.fieldNulls[k];
    // The last byte settles most cases without a scan, as a filled number or date ends in a
    // visible character. Null values were dealt with above.
    if (byte(static_cast<std::size_t>(from.offset + from.len - 1)) > ' ' || (byte(at) & mask) != 0)
      continue;
    const std::string_view bytes = source.Raw(from);
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= ' '; }))
      StoreEmpty(k);
  }
}

// As WriteFieldText(to, "") stores it: a character field blanks, any other
// (a number, date, integer or double) null.
void TStoredFieldRun::StoreEmpty(std::size_t k) const {
  xbase::Field4 &to = *to_[k];
  if (to.type == 'C')
    ::common::AssignCheckedFieldText(&to, "");
  else
    xbase::CheckEngineResult(to.data->Engine(), to.data->AssignNull(to));
}

// Writes the key into the current record's buffer; posting or flushing is left to the caller.
void TReportTable::SetKeyFields(const TReportRecordKey &key) {
  xbase::Data4 *data = table_.Handle();
  if (!report_.IsDataReport()) {
    ::common::SetFieldText(data, BbqField, TemplateBbq);
    ::common::SetFieldText(data, UnitIdField, TemplateUnitId);
    ::common::SetFieldText(data, BtypeField, TemplateBtype);
    return;
  }
  // A record without its unit code could never be found again.
  if (rtl::Trim(key.UnitId).empty())
    throw rtl::Exception(BlankUnitKeyText);
  ::common::SetFieldText(data, BbqField, key.Bbq);
  // Under these conditions a unit already in the record stays, and its type with it; only a blank
  // one is filled from the key.
  const bool keepUnit = report_.Kind == rkPlanar && report_.D2GatherType == 1 && key.Btype == "9" &&
                        !rtl::Trim(common::NamedFieldToText(data, UnitIdField)).empty();
  if (!keepUnit) {
    ::common::SetFieldText(data, UnitIdField, key.UnitId);
    ::common::SetFieldText(data, BtypeField, key.Btype);
  }
  if (report_.IsUnitReportName() && table_.FieldByName(UpidField))
    ::common::SetFieldText(data, UpidField, key.Upid);
}

// Changes only the buffer of the current record; SaveRecord holds the lock and flushes it.
void TReportTable::WriteCells() {
  if (cellFields_.size() != report_.DataCells.size())
    BindFields();
  for (std::size_t i = 0; i < report_.DataCells.size(); ++i) {
    xbase::Field4 *field = cellFields_[i];
    TDataCell *cell = report_.DataCells[i];
    // A document's memo is written by the document side; the cell's own
    // value is always empty and would wipe it.
    if (field && cell->DataType != dtGraphic && cell->DataType != dtDocument)
      common::AssignCheckedFieldText(field, cell->Value());
  }
}

// Numbers are compared by value, so "1.50" and "1.5" are no change. Empty text, "NULL" and text
// that is no number count as 0, so going from empty to 0 is not logged either.
bool IsLoggedChange(const TDataCell &cell, std::string_view stored, std::string_view value) {
  if (cell.IsNumeric()) {
    auto number = [](std::string_view text) {
      const std::string trimmed = rtl::Trim(text);
      double n = 0;
      if (trimmed.empty() || gbk::SameText(trimmed, "NULL") || !rtl::TryStrToFloat(trimmed, n))
        return 0.0;
      return n;
    };
    return number(stored) != number(value);
  }
  return !gbk::SameText(stored, value);
}

// Compares the cells with the current record, so it has to run after the record is refreshed and
// before WriteCells overwrites it. An entry holds the cell's name, the new value and then the
// stored one.
std::vector<TCellChange> TReportTable::ChangedCells() {
  std::vector<TCellChange> changes;
  for (std::size_t i = 0; i < report_.DataCells.size(); ++i) {
    xbase::Field4 *field = cellFields_[i];
    TDataCell *cell = report_.DataCells[i];
    if (!field || cell->DataType == dtGraphic)
      continue;
    std::string stored = common::FieldToText(field);
    std::string value = cell->Value();
    if (IsLoggedChange(*cell, stored, value))
      changes.push_back({cell->Owner ? cell->Owner->FullName() : cell->FieldName(),
                         std::move(value), std::move(stored)});
  }
  return changes;
}

// Saves the cells of a fixed report if they have changed, adding the unit's record when it is
// missing. The order is lock, refresh, compare, write, flush, unlock, log.
void TReportTable::SaveRecord(const TReportRecordKey &key) {
  const rtl::TInvariantCheck check([this] { CheckInvariants(); });
  if (report_.Kind != rkFixed || !report_.RecordChanged || !table_.Active())
    return;
  if (rtl::Trim(key.UnitId).empty())
    throw rtl::Exception(BlankUnitKeyText);
  xbase::Data4 &data = *table_.Handle();
  xbase::Code4 &engine = table_.Engine();
  // Nothing is written before the record's lock is held, so a save that
  // cannot have it leaves the table and the cells as they were.
  const bool existed = LocateRecord(key);
  if (!existed && !AppendBlankRecord(key))
    throw rtl::Exception(BlankUnitKeyText);
  // A record added by this very save is not logged, and neither is the audit note report.
  const bool logged = existed && changeLog_ && report_.IsDataReport() &&
                      !gbk::SameText(report_.Name, AuditNoteReportName);
  std::vector<TCellChange> changes;
  const long recNo = table_.RecNo();
  const bool lockedBefore = data.IsRecordLocked(recNo);
  table_.RecordLock();
  try {
    // The record as it is now on disk, changed by no one else meanwhile.
    table_.Refresh();
    if (cellFields_.size() != report_.DataCells.size())
      BindFields();
    if (logged)
      changes = ChangedCells();
    SetKeyFields(key);
    WriteCells();
    // Flushed while the lock is held, so another program that gets the lock next reads the new
    // values.
    xbase::CheckEngineResult(engine, data.FlushRecord());
  } catch (...) {
    // Refreshing drops the unsaved values from the buffer. RecordChanged stays set, so the save
    // can be tried again.
    data.Refresh();
    data.Unlock();
    throw;
  }
  table_.Unlock();
  report_.RecordChanged = false;
  // A save must not leave behind a lock that was not there when it began.
  SYS_ASSERT(lockedBefore || !data.IsRecordLocked(recNo));
  // Logged only once written, so the log never shows a change the table
  // does not hold.
  if (!changes.empty())
    changeLog_->Append(key, report_.Name, changes);
}

// Builds the text that identifies a row: the key code cell first, then the key cells. A record
// number below 1, a closed table or an unreachable record gives empty text.
std::string TReportTable::RowKeyAtRecord(long recNo, std::string_view separator, bool formatted) {
  if (recNo < 1 || !table_.Active())
    return std::string();
  // Keeps the caller's place in the table while another record is read.
  TRpPositionScope keep(table_);
  if (!table_.GotoRecNo(recNo))
    return std::string();
  std::vector<std::string> parts;
  // Without a separator each part is padded to its cell's width, so the parts keep fixed places:
  // "12" in width 4 and "A" in width 2 give "12  A ". With "|" the trailing blanks go instead,
  // giving "12|A".
  auto add = [&](const TDataCell &cell, bool format) {
    xbase::Field4 *field = table_.FieldByName(cell.FieldName());
    std::string text = field ? common::FieldToText(field) : std::string();
    if (format)
      parts.push_back(cell.FormatValue(text));
    else if (separator.empty())
      parts.push_back(common::PadRightText(text, cell.Len, ' '));
    else
      parts.push_back(rtl::TrimRight(text));
  };
  if (report_.KeyCodeCell && report_.KeyCodeCell->DataCell())
    add(*report_.KeyCodeCell->DataCell(), formatted);
  // Key cells are never formatted; `formatted` applies to the key code cell alone.
  for (const TDataCell *cell : report_.KeyCells)
    add(*cell, false);
  std::string key;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The separator goes by position, so an empty part still keeps its place, as in "12||B".
    if (i > 0)
      key.append(separator);
    key += parts[i];
  }
  return key;
}

// Reads from the current record. A closed table, a position past the end and an unknown field all
// give the same empty text as an empty value.
std::string TReportTable::TableFieldText(std::string_view name) const {
  if (!table_.Active() || table_.Eof())
    return std::string();
  xbase::Field4 *field = table_.FieldByName(name);
  return field ? common::FieldToText(field) : std::string();
}

} // namespace taskmodel
