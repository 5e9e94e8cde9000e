/*
 * Fills a list report's table from the records of its source report. Prepare finds the source,
 * compiles one column per indicator cell and lays out the value buffer; Run needs all of that and
 * then walks the source, turning each record into texts, sort keys and percent parts. A record
 * becomes a row at once, or waits among the best ones when the list returns a sorted top. Each
 * written row is calculated by the report's own formulas and read back into the buffer, from which
 * the totals add up. Serial numbers and the totals row come last. RewriteInIndexOrder does the
 * numbering and can serve other rewrites of a table.
 */
#include "analysis/lists/list_calc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "analysis/filters/filter_option.h"
#include "analysis/filters/filter_walk.h"
#include "analysis/lists/list_group.h"
#include "analysis/lists/list_objects.h"
#include "analysis/lists/list_run.h"
#include "analysis/sheets/report_utils.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "common/tables/xbase_field_read.h"
#include "common/text/text_routines.h"
#include "lib/class/progress.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/listed_state.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/model/report_table_fields.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace analysis {

namespace {

// Blank text, or text that is no number, counts as 0.
double ListCalcNumber(const std::string &text) {
  return rtl::StrToFloatDef(rtl::Trim(text), 0);
}

calc::TExpList CompileListColumn(calc::TTaskCalc &calc, taskmodel::TReport &source,
                                 const std::string &text) {
  // The title goes to the compiler and also opens the exception's message, so a bad indicator is
  // named by its own text. A failed compile throws here, before its text could reach the
  // tokenizer.
  const std::string title = std::string(IndicatorTitle) + text;
  const std::string compiled = calc.CompileQuiet(source, text, title);
  if (calc::IsFailedCompile(compiled))
    throw rtl::Exception(title + "非法!");
  return calc::TokenizeCompiledFormula(calc.Adapter(source), compiled);
}

bool HasTableField(taskmodel::TRpDataset &records, const char *name) {
  return records.Fields().FieldByName(name) != nullptr;
}

} // namespace

// Names follow the order of `zbs` first and of the data cells second. An indicator shown in
// several cells gives all their names: with A in two cells and B in one, "B;A" gives B's cell and
// then both of A's. Blank pieces and indicators without a cell add nothing, so the result may be
// empty.
std::string CellNamesForZbs(const taskmodel::TReport &report, const std::string &zbs) {
  std::string names;
  for (const std::string &piece : common::SplitToArray(zbs, ";")) {
    const std::string zb = rtl::Trim(piece);
    if (zb.empty())
      continue;
    for (taskmodel::TDataCell *cell : report.DataCells) {
      const auto *link = dynamic_cast<const taskmodel::TZb *>(cell->LinkedObject.get());
      const auto *main = dynamic_cast<const taskmodel::TMainCell *>(cell->Owner);
      if (!link || !main || gbk::CompareText(link->Name, zb) != 0)
        continue;
      if (!names.empty())
        names += ";";
      names += main->CellName();
    }
  }
  return names;
}

// On false `keys` is left as it came. Descending is reported only together with a sort list that
// is not blank.
bool ListTableKeys(const taskmodel::TReport &report, taskmodel::TAnalysisTableKeys &keys) {
  const auto *list = dynamic_cast<const taskmodel::TanalyseListObj *>(report.AnalyseObj.get());
  if ((report.Kind != taskmodel::rkList && report.Kind != taskmodel::rkHoriList) || !list)
    return false;
  keys.IndicatorCells = CellNamesForZbs(report, list->SortZbs);
  keys.Descending = list->Descending && !rtl::Trim(list->SortZbs).empty();
  keys.HasGroupDefinition = IsGroupedList(report);
  return true;
}

// A row below the data row is the totals row. With RowCount 4, data row 2 has one (2 < 3) and data
// row 3 has none; a negative index means no data row, hence no totals.
bool ListHasTotalsRow(const taskmodel::TReport &report) {
  const int dataRow = report.DataRowIndex();
  return dataRow >= 0 && dataRow < report.RowCount - 1;
}

// What a run's walk holds while it goes (see TAtReturn).
struct TcalcListAnalysisFactory::TWalkScopes {
  explicit TWalkScopes(calc::TTaskCalc &calc)
      : context(dynamic_cast<calc::TTaskEvalContext *>(&calc.Context())), found(calc) {
    // Without a task evaluation context there is nothing to keep cells in, and TAtReturn does
    // nothing either.
    if (context)
      kept.emplace(*context);
  }
  // The order of the members matters: they are destroyed from the last up, so `at` ends before
  // `kept`, and `kept` before `found`.
  calc::TTaskEvalContext *context;
  TWalkListedRecords found;
  std::optional<calc::TTaskEvalContext::TKeptCellsScope> kept;
  std::optional<calc::TTaskEvalContext::TBatchReturnScope> at;
};

TcalcListAnalysisFactory::TcalcListAnalysisFactory(calc::TTaskCalc &calc,
                                                   taskmodel::TReport &target,
                                                   taskmodel::TReportTable &table,
                                                   std::function<std::vector<long>()> selected)
    : Calc(calc), Target(target), Table(table), selected_(std::move(selected)) {}

TcalcListAnalysisFactory::~TcalcListAnalysisFactory() = default;

// Binds evaluation to the walk's current return for the life of this object. Outside a walk
// walkScopes_ is null and this has no effect.
TcalcListAnalysisFactory::TAtReturn::TAtReturn(TcalcListAnalysisFactory &factory)
    : factory_(factory) {
  if (TWalkScopes *scopes = factory_.walkScopes_.get(); scopes && scopes->context)
    scopes->at.emplace(*scopes->context, factory_.Walk->CurrentReturn());
}

TcalcListAnalysisFactory::TAtReturn::~TAtReturn() {
  if (factory_.walkScopes_)
    factory_.walkScopes_->at.reset();
}

// A missing field is remembered too, as null, so an optional field is looked up once per run and
// not once per row.
xbase::Field4 *TcalcListAnalysisFactory::FindField(const std::string &name) {
  for (const auto &[known, field] : fields_)
    if (known == name)
      return field;
  taskmodel::TRpDataset &records = Records();
  // Named exactly as the table's field list names it.
  xbase::Field4 *field =
      HasTableField(records, name.c_str()) ? &records.RequireField(name) : nullptr;
  fields_.emplace_back(name, field);
  return field;
}

// A null remembered by FindField does not count as an answer here; the dataset is asked again.
xbase::Field4 &TcalcListAnalysisFactory::RequireField(const std::string &name) {
  for (const auto &[known, field] : fields_)
    if (known == name && field)
      return *field;
  xbase::Field4 &field = Records().RequireField(name);
  fields_.emplace_back(name, &field);
  return field;
}

// `index` is a place in Target.DataCells, not in Columns; callers holding a column pass its Slot.
// Pointers are filled in at first use and dropped by Run at its start.
xbase::Field4 &TcalcListAnalysisFactory::CellField(std::size_t index) {
  if (cellFields_.size() != Target.DataCells.size())
    cellFields_.assign(Target.DataCells.size(), nullptr);
  xbase::Field4 *&field = cellFields_[index];
  if (!field)
    field = &Records().RequireField(Target.DataCells[index]->FieldName());
  return *field;
}

taskmodel::TRpDataset &TcalcListAnalysisFactory::Records() {
  return Table.Table();
}

void TcalcListAnalysisFactory::Prepare() {
  // One test covers both a report without a list object and a list object whose option is of
  // another kind, since either leaves `option` null.
  ListObj = dynamic_cast<taskmodel::TanalyseListObj *>(Target.AnalyseObj.get());
  const auto *option =
      ListObj ? dynamic_cast<const TFilterOption *>(ListObj->FilterOption()) : nullptr;
  if (!option)
    throw rtl::Exception(NoListObjectText);
  // A list query without a named source reads the variable-length table
  // its indicators come from, and names it from now on.
  if (dynamic_cast<taskmodel::TListQuery *>(ListObj) && ListObj->PlanarRpf.empty()) {
    std::vector<std::string> names;
    for (const auto &[name, zb] : CollectIndicators(Target).Indicators)
      names.push_back(name);
    ResolveListSource(Calc.Task(), Target, names, ListObj->PlanarRpf);
  }
  // Stays null when no source is named; the walk then settles the source itself. A name that leads
  // to no report is an error.
  taskmodel::TReport *source = nullptr;
  if (!ListObj->PlanarRpf.empty()) {
    source = taskmodel::FileReportOf(Calc.Task(), ListObj->PlanarRpf);
    if (!source)
      throw rtl::Exception("报表" + ListObj->PlanarRpf + "不存在!");
  }
  Walk = std::make_unique<TFilterWalk>(*option, Calc, source, selected_);
  Walk->Prepare();
  // Taken from the prepared walk and not from `source`, which may be null. The columns below are
  // compiled in this report and later evaluated in it, so it must be known first.
  SrcRpt = &Walk->Source();
  HasTotals = ListHasTotalsRow(Target);
  SerialCell = nullptr;
  for (taskmodel::TDataCell *cell : Target.DataCells)
    if (cell->DetailName == SerialCellName) {
      // The first match wins. The cell is kept out of the columns below even when linked to an
      // indicator, as its text comes from WriteSerialNumbers.
      SerialCell = cell;
      break;
    }

  // The buffer gets one slot per data cell, empty ones included, so slot i and DataCells[i] go
  // together. Columns holds indicator cells only and needs Slot to get back: with the serial cell
  // first and two indicators after it, columns 0 and 1 have slots 1 and 2.
  Columns.clear();
  Buffer.Slots.clear();
  for (std::size_t i = 0; i < Target.DataCells.size(); ++i) {
    taskmodel::TDataCell *cell = Target.DataCells[i];
    const auto *zb = dynamic_cast<const taskmodel::TZb *>(cell->LinkedObject.get());
    if (!zb || zb->Kind != taskmodel::lkZb || cell == SerialCell) {
      Buffer.AddEmptySlot();
      continue;
    }
    TColumn column;
    column.Cell = cell;
    column.Slot = i;
    column.Method = zb->Method;
    // A percent column needs three formulas: the row's own percentage, and its two parts, which go
    // to the buffer beside the value so that they can be totalled apart from it.
    if (column.Method == lmPercent) {
      std::string numerator, denominator;
      SplitPercentIndicator(zb->Name, numerator, denominator);
      column.Row = CompileListColumn(Calc, *SrcRpt, PercentRowFormula(zb->Name));
      column.Numerator = CompileListColumn(Calc, *SrcRpt, numerator);
      column.Denominator = CompileListColumn(Calc, *SrcRpt, denominator);
    } else {
      column.Row = CompileListColumn(Calc, *SrcRpt, zb->Name);
    }
    Buffer.AddIndicatorSlot(column.Method);
    Columns.push_back(std::move(column));
  }
  // Made from the buffer, so this must wait until every slot has been added.
  Totals = HasTotals ? std::make_unique<TQueryValues>(Buffer) : nullptr;

  // Indexes into Columns in the order of the sort list, which makes the first one the leading key.
  // A column named twice is taken once, and a cell that is no column, such as the serial cell, is
  // passed over.
  SortColumns.clear();
  for (const std::string &name :
       common::SplitToArray(CellNamesForZbs(Target, ListObj->SortZbs), ";"))
    for (std::size_t c = 0; c < Columns.size(); ++c)
      if (Target.DataCellByRef(rtl::Trim(name)) == Columns[c].Cell &&
          std::find(SortColumns.begin(), SortColumns.end(), c) == SortColumns.end())
        SortColumns.push_back(c);
  TopItems.emplace(ListObj->ReturnRecords, !ListObj->Descending);
  KeptRecords.clear();
}

void TcalcListAnalysisFactory::Run() {
  taskmodel::TRpDataset &records = Records();
  // Field pointers belong to the table as it was open before, so a run starts without them.
  fields_.clear();
  cellFields_.clear();
  // True when this call began the batch; only then is it ended here, on the normal way out and on
  // an exception alike.
  const bool batched = records.BeginBatch();
  try {
    if (Progress) {
      Progress->SetMessage(ListProgressText);
      Progress->SetRange(0, 100, 1, 0);
      Progress->SetPosition(0, 0);
    }
    {
      // The source records are read in index order: a read per stretch.
      // The steps write the list's table only, never the unit list.
      TWalkStepReads stepReads(Calc, RecordFormulas());
      // walkScopes_ is a member and would outlive this block. The guard clears it on an exception
      // too, and being declared after `stepReads` it does so before the step reads end.
      struct TScopesEnd {
        std::unique_ptr<TWalkScopes> &scopes;
        ~TScopesEnd() { scopes.reset(); }
      } scopesEnd{walkScopes_};
      walkScopes_ = std::make_unique<TWalkScopes>(Calc);
      Walk->StepsOnlyRead = true;
      Walk->ForEachUnit([this](taskmodel::TReport &) {
        lib::StepProgress(Progress);
        OnRecord();
      });
    }
    // Rows held back for a sorted top are written here, after the walk's scopes are gone. The
    // totals row must follow, because those rows still add to Totals and the serial numbers are
    // given before it exists.
    Finish();
    WriteTotalsRow();
  } catch (...) {
    if (batched)
      records.EndBatch();
    throw;
  }
  if (batched)
    records.EndBatch();
}

// The pointers lead into Columns, which must not change while they are in use. Columns that are no
// percentage contribute their unfilled part lists as well.
std::vector<const calc::TExpList *> TcalcListAnalysisFactory::RecordFormulas() const {
  std::vector<const calc::TExpList *> lists;
  for (const TColumn &column : Columns)
    for (const calc::TExpList *list : {&column.Row, &column.Numerator, &column.Denominator})
      lists.push_back(list);
  return lists;
}

TcalcListAnalysisFactory::TRecordValues TcalcListAnalysisFactory::EvaluateRecord() {
  TRecordValues values;
  values.Cells.resize(Columns.size());
  values.Numerators.resize(Columns.size());
  values.Denominators.resize(Columns.size());
  for (std::size_t c = 0; c < Columns.size(); ++c) {
    const TColumn &column = Columns[c];
    // Numbers are brought to the cell's decimals here, so the stored text, the sort key and a
    // later comparison all see the same value. With Dec 2 an empty result becomes 0.00.
    std::string value =
        calc::FormatResultForDataCell(*column.Cell, Calc.EvaluateTokens(*SrcRpt, column.Row));
    // An empty number is stored as 0 and counts as 0.
    if (column.Cell->IsNumeric())
      value = rtl::FloatToFixedText(ListCalcNumber(value), column.Cell->Dec);
    values.Cells[c] = std::move(value);
    if (column.Method == lmPercent) {
      values.Numerators[c] = ListCalcNumber(Calc.EvaluateTokens(*SrcRpt, column.Numerator));
      values.Denominators[c] = ListCalcNumber(Calc.EvaluateTokens(*SrcRpt, column.Denominator));
    }
  }
  // Keys come from the rounded texts: with Dec 2, 1.001 and 1.004 both sort as 1.00 and tie.
  for (std::size_t c : SortColumns) {
    const taskmodel::TDataCell &cell = *Columns[c].Cell;
    values.Keys.push_back(MakeSortKey(values.Cells[c], cell.IsNumeric(), cell.Len));
  }
  // Stays empty for any other kind of source, or when the source's table is not open.
  if (SrcRpt->Kind == taskmodel::rkPlanar)
    if (taskmodel::TReportTable *source = Calc.Tables().TableOf(*SrcRpt);
        source && source->IsOpen())
      values.Option = source->Table().GetFieldText(taskmodel::OptionField);
  return values;
}

void TcalcListAnalysisFactory::OnRecord() {
  // Evaluation alone runs inside the TAtReturn scope. It ends before WriteRow, which calculates
  // the target report rather than the source.
  TRecordValues values;
  {
    TAtReturn at(*this);
    values = EvaluateRecord();
  }
  // Without a sort column there is no order to choose a top by, so the record is written at once,
  // in the order of the walk.
  if (!(ListObj->ReturnTop && !SortColumns.empty())) {
    WriteRow(values);
    return;
  }
  // No slot means the record is not among the best so far. A slot already in use has its old
  // values overwritten, so memory grows with the slots handed out and not with the records walked.
  if (const std::optional<std::size_t> slot = TopItems->Add(values.Keys)) {
    if (*slot >= KeptRecords.size())
      KeptRecords.resize(*slot + 1);
    KeptRecords[*slot] = std::move(values);
  }
}

// Here each record becomes a row; false would drop it before anything is appended.
bool TcalcListAnalysisFactory::SelectRow(const TRecordValues &values) {
  (void)values;
  return true;
}

void TcalcListAnalysisFactory::BeginRow() {
  Records().BeginAppend();
}

// Ends the append begun by BeginRow: the cell fields must be written before this call, since it
// posts the record. "0" marks an ordinary row, against the "1" of the totals row.
void TcalcListAnalysisFactory::WriteKeyFields(const TRecordValues &values) {
  taskmodel::WriteFieldText(RequireField(taskmodel::BbqField), taskmodel::TemplateBbq);
  taskmodel::WriteFieldText(RequireField(taskmodel::UnitIdField), taskmodel::TemplateUnitId);
  taskmodel::WriteFieldText(RequireField(taskmodel::BtypeField), taskmodel::TemplateBtype);
  if (xbase::Field4 *total = FindField(taskmodel::TotalRowField))
    taskmodel::WriteFieldText(*total, "0");
  if (SrcRpt->Kind == taskmodel::rkPlanar)
    taskmodel::WriteFieldText(RequireField(taskmodel::OptionField), values.Option);
  Records().Post();
}

void TcalcListAnalysisFactory::CalculateRow() {
  // The returned object holds the mode until the method ends, so it needs a name although nothing
  // reads it.
  auto tableMode = Calc.Task().Context().WithValuesInCells(false);
  Calc.CalcReportFirstPhase(Target, false);
  Calc.CalcReportSecondPhase(Target, false, false);
  // The calculation's pending writes go into the table first, and then the table is flushed.
  Calc.FlushWrites();
  Records().Flush();
}

void TcalcListAnalysisFactory::WriteRow(const TRecordValues &values) {
  if (!SelectRow(values))
    return;
  BeginRow();
  for (std::size_t c = 0; c < Columns.size(); ++c)
    taskmodel::WriteFieldText(CellField(Columns[c].Slot), values.Cells[c]);
  WriteKeyFields(values);
  CalculateRow();

  // Read back from the table after the calculation, not from `values`, so cells computed by the
  // report's formulas count as well. Cells that are not numeric give 0, and the parts are zeroed
  // to clear those of the row before.
  for (std::size_t i = 0; i < Target.DataCells.size(); ++i) {
    const taskmodel::TDataCell &cell = *Target.DataCells[i];
    Buffer.SetSlotValue(i,
                        cell.IsNumeric() ? ListCalcNumber(common::FieldToText(&CellField(i))) : 0);
    Buffer.SetSlotParts(i, 0, 0);
  }
  // Has to follow the loop above, which has just zeroed the parts of every slot.
  for (std::size_t c = 0; c < Columns.size(); ++c)
    if (Columns[c].Method == lmPercent)
      Buffer.SetSlotParts(Columns[c].Slot, values.Numerators[c], values.Denominators[c]);
  if (Totals) {
    // Rows a variable-length source marks as several rows' total are
    // listed but not totalled again.
    const TFilterOption &option = *dynamic_cast<const TFilterOption *>(ListObj->FilterOption());
    if (!(option.IncludeMultiRow && SrcRpt->Kind == taskmodel::rkPlanar &&
          values.Option.starts_with('1')))
      Totals->AddFromBuffer();
  }
  AfterRow(values);
}

void TcalcListAnalysisFactory::Finish() {
  // Trim gives the items to be written in their final order; RecNo is the slot that OnRecord
  // stored the values under.
  if (ListObj->ReturnTop && !SortColumns.empty())
    for (const TListObjCalcItem &item : TopItems->Trim())
      WriteRow(KeptRecords.at(static_cast<std::size_t>(item.RecNo)));
  WriteSerialNumbers();
}

void TcalcListAnalysisFactory::WriteSerialNumbers() {
  if (!SerialCell)
    return;
  taskmodel::TRpDataset &records = Records();
  const bool hasTotalField = HasTableField(records, taskmodel::TotalRowField);
  int serial = 0;
  // Numbers follow the main index, not the order of writing. A row marked "1" is skipped without
  // using up a number: marks 0, 0, 1, 0 give 1, 2, none, 3.
  RewriteInIndexOrder(records, {taskmodel::TotalRowField}, {SerialCell->FieldName()},
                      [&](const TListedRecord &record, std::vector<std::string> &texts) {
                        if (hasTotalField && record.Text(taskmodel::TotalRowField) == "1")
                          return false;
                        texts[0] = std::to_string(++serial);
                        return true;
                      });
}

void TcalcListAnalysisFactory::WriteTotalsRow() {
  if (!Totals)
    return;
  taskmodel::TRpDataset &records = Records();
  BeginRow();
  // Summed cells take their total and character cells a fixed text. Other cells get nothing here
  // and are left to the recalculation below, which needs the record posted.
  for (std::size_t i = 0; i < Target.DataCells.size(); ++i) {
    const taskmodel::TDataCell &cell = *Target.DataCells[i];
    if (cell.IsAutoSum())
      records.SetFieldText(
          cell.FieldName(),
          rtl::FloatToFixedText(static_cast<double>(Totals->ValueAt(i)), cell.Dec));
    else if (cell.TypeLetter() == 'C')
      records.SetFieldText(cell.FieldName(), TotalsRowNoValue);
  }
  records.SetFieldText(taskmodel::BbqField, taskmodel::TemplateBbq);
  records.SetFieldText(taskmodel::UnitIdField, taskmodel::TemplateUnitId);
  records.SetFieldText(taskmodel::BtypeField, taskmodel::TemplateBtype);
  if (HasTableField(records, taskmodel::TotalRowField))
    records.SetFieldText(taskmodel::TotalRowField, "1");
  records.Post();
  auto tableMode = Calc.Task().Context().WithValuesInCells(false);
  Calc.RecalcReportCells(Target, false, false);
  Calc.FlushWrites();
  records.Flush();
}

// What a rewrite keeps of its records: for each record listed (rising
// numbers), one row of the character fields read, each a null mark and
// the field's bytes.
struct TListedRecord::TListing {
  explicit TListing(taskmodel::TRpDataset &records) : table(records) {}
  taskmodel::TRpDataset &table;
  std::vector<std::string> names;
  std::vector<xbase::Field4 *> kept; // null: read from the record itself
  std::vector<std::size_t> at;       // the field's place in a row
  std::size_t rowLen = 0;
  xbase::TRecordImages rows; // written over whole, so not cleared first
  std::vector<long> recNos;
};

// A kept field is answered from memory, null as empty text and otherwise without trailing blanks.
// Any other field moves the table to the record, so a visit must not rely on the table's position.
std::string TListedRecord::Text(std::string_view field) const {
  for (std::size_t k = 0; k < listing_.names.size(); ++k)
    if (listing_.kept[k] && listing_.names[k] == field) {
      const char *row = listing_.rows.data() + i_ * listing_.rowLen + listing_.at[k];
      if (row[0])
        return {};
      return rtl::TrimRight(std::string_view(row + 1, std::size_t(listing_.kept[k]->len)));
    }
  listing_.table.GotoRecNo(listing_.recNos[i_]);
  return listing_.table.GetFieldText(field);
}

// Visits the records in index order but reads and writes them in rising record number. All visits
// end before the first write, so each sees the old contents, and a write that changes the index
// cannot disturb the order. With index order 7, 3, 5 the records are listed as 3, 5, 7 and visited
// at places 2, 0, 1.
void RewriteInIndexOrder(taskmodel::TRpDataset &records, const std::vector<std::string> &reads,
                         const std::vector<std::string> &fields,
                         const std::function<bool(const TListedRecord &record,
                                                  std::vector<std::string> &texts)> &visit) {
  records.SetTag(taskmodel::MainIndexTag);
  // The tag's order from its entries alone (deleted records among them);
  // the records themselves are read in rising numbers, as they lie.
  std::vector<long> order;
  records.RecordOrderByPrefix(taskmodel::MainIndexTag, std::string(), order);
  // A tag holds each record once at most: its numbers in rising order by
  // a mark per number, and later each one's place among those read.
  const long last = order.empty() ? 0 : *std::max_element(order.begin(), order.end());
  std::vector<std::uint32_t> placeOf(std::size_t(last) + 1, 0);
  for (long recNo : order)
    placeOf[std::size_t(recNo)] = 1;
  std::vector<long> rising;
  rising.reserve(order.size());
  for (long recNo = 1; recNo <= last; ++recNo)
    if (placeOf[std::size_t(recNo)])
      rising.push_back(recNo);

  TListedRecord::TListing listing(records);
  listing.names = reads;
  for (const std::string &name : reads) {
    xbase::Field4 *f = records.FieldByName(name);
    // Only character fields are copied, each with a byte for its null mark. Lengths 4 and 10 give
    // places 0 and 5 and a row of 16 bytes.
    const bool kept = f && f->type == 'C' && f->data;
    listing.kept.push_back(kept ? f : nullptr);
    listing.at.push_back(listing.rowLen);
    if (kept)
      listing.rowLen += 1 + std::size_t(f->len);
  }
  listing.recNos.reserve(rising.size());
  listing.rows.resize(rising.size() * listing.rowLen);
  // Points into `rows`, which must not be resized until the loop has filled it.
  char *row = listing.rows.data();
  // Read 64 KB at a time: buffers that small are taken again from the
  // heap's free room, where larger ones are mapped afresh, their pages
  // faulted in each time. Deleted records are left out while the engine
  // skips them, as a listing of the tag leaves them.
  const std::size_t width = std::size_t(std::max(1, records.Handle()->RecWidth()));
  // Records 200 bytes wide come 327 at a time; one wider than 64 KB still comes singly.
  const std::size_t perRead = std::max<std::size_t>(1, (std::size_t{1} << 16) / width);
  std::vector<long> numbers;
  xbase::TKeyedRecords images;
  for (std::size_t from = 0; from < rising.size(); from += perRead) {
    numbers.assign(rising.begin() + std::ptrdiff_t(from),
                   rising.begin() + std::ptrdiff_t(std::min(rising.size(), from + perRead)));
    records.RecordsByNumbers(numbers, images);
    for (std::size_t i = 0; i < images.size(); ++i) {
      const std::string_view image = images.Image(i);
      listing.recNos.push_back(images.recNos[i]);
      for (xbase::Field4 *f : listing.kept)
        if (f) {
          *row++ = f->data->IsNullIn(image, *f) ? '\1' : '\0';
          std::memcpy(row, image.data() + f->offset, std::size_t(f->len));
          row += f->len;
        }
    }
  }
  // Records left out by the read took no row, so the unused end is cut off.
  listing.rows.resize(listing.recNos.size() * listing.rowLen);
  constexpr std::uint32_t kNotRead = ~std::uint32_t(0);
  // The marks have served; the same array now leads from a record number to its place in the
  // listing. Numbers that the read left out keep kNotRead and are passed over in the visits.
  std::fill(placeOf.begin(), placeOf.end(), kNotRead);
  for (std::size_t i = 0; i < listing.recNos.size(); ++i)
    placeOf[std::size_t(listing.recNos[i])] = std::uint32_t(i);

  // The texts by listed record (so in rising numbers): record i's text for
  // field k is texts[spans[i * count + k]] (start, length); a record not
  // written has none.
  const std::size_t count = fields.size(), listed = listing.recNos.size();
  std::string texts;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  std::vector<char> written(listed, 0);
  std::vector<std::string> given(count);
  for (long recNo : order) {
    const std::uint32_t i = placeOf[std::size_t(recNo)];
    if (i == kNotRead)
      continue;
    // Cleared for each record, so a text the visit does not set is empty and not the previous
    // record's.
    for (std::string &text : given)
      text.clear();
    if (!visit(TListedRecord(listing, i), given))
      continue;
    // Space is taken at the first record to be written; a rewrite that changes nothing needs none.
    if (spans.empty())
      spans.resize(listed * count);
    written[i] = 1;
    for (std::size_t k = 0; k < count; ++k) {
      // Texts are appended in visiting order but found by place: if place 2 is visited first with
      // "1" and place 0 next with "2", their spans are (0, 1) and (1, 1).
      spans[i * count + k] = {std::uint32_t(texts.size()), std::uint32_t(given[k].size())};
      texts += given[k];
    }
  }
  // Held whole (nested in the run's own hold), the table is read a
  // stretch at a time as the numbers go.
  const bool held = records.BeginBatch();
  try {
    // Declared inside the try block so that it ends before EndBatch on either way out.
    std::optional<xbase::TStepReadScope> stepReads;
    if (held)
      stepReads.emplace(records);
    // Each field looked up at its first text.
    std::vector<xbase::Field4 *> found(count, nullptr);
    for (std::size_t i = 0; i < listed; ++i) {
      if (!written[i])
        continue;
      records.GotoRecNo(listing.recNos[i]);
      records.RecordLock();
      // An empty text is not written: the field keeps what it had. A field missing from the table
      // is therefore an error only once some record has a text for it.
      for (std::size_t k = 0; k < count; ++k)
        if (const auto [start, length] = spans[i * count + k]; length > 0) {
          if (!found[k])
            found[k] = &records.RequireField(fields[k]);
          taskmodel::WriteFieldText(*found[k], std::string_view(texts).substr(start, length));
        }
      records.Flush();
    }
  } catch (...) {
    if (held)
      records.EndBatch();
    throw;
  }
  if (held)
    records.EndBatch();
  // Leaves the table past its last record, so a caller must position it again before reading.
  records.GoEof();
}

void CalcListAnalysis(calc::TTaskCalc &calc, taskmodel::TReport &report,
                      taskmodel::TReportTable &table, std::function<std::vector<long>()> selected,
                      lib::IProgress *progress) {
  // Both kinds of list go through the same Prepare and Run; a grouped one differs by its builder
  // class. `selected` is moved in just one of the branches.
  std::unique_ptr<TcalcListAnalysisFactory> builder;
  if (IsGroupedList(report))
    builder = std::make_unique<TcalcListAnalysisFactory1>(calc, report, table, std::move(selected));
  else
    builder = std::make_unique<TcalcListAnalysisFactory>(calc, report, table, std::move(selected));
  // Set before Run, which skips its messages and range when this is null.
  builder->Progress = progress;
  StampPeriodText(report, PeriodEnvOf(calc.Task()));
  builder->Prepare();
  builder->Run();
}

} // namespace analysis
