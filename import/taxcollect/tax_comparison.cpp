/*
 * Sets the indicator values of a source file against the values the task's tables hold for the
 * same period, and can then carry the source's values into those tables or list rows in a
 * workbook. Build does the matching: it turns the header into Fields, makes rows from the period's
 * units, then runs the source records over those rows and adds new rows for ids that no unit
 * takes. WriteBack and ExportFailedRows work on the Fields and Rows that Build leaves behind, so
 * Build has to succeed first. Both take row indexes, which hold until the next Build.
 */
#include "import/taxcollect/tax_comparison.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "calc/task/task_eval_context.h"
#include "import/taxcollect/tax_collection_import.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/xls/xlsx_book.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "totals/sums/unit_tree_sum.h"
#include "units/records/record_keys.h"

namespace import {

namespace {

// "B1_D3" becomes "B1->D3" and "A_B_C" becomes "A->B->C". The search resumes two characters on,
// just past the arrow it has put in.
std::string Arrowed(std::string name) {
  for (std::size_t at = name.find('_'); at != std::string::npos; at = name.find('_', at + 2))
    name.replace(at, 1, "->");
  return name;
}

// The data cell a reference names and its report: from the comparison
// report with "->", from the unit-list report without.
taskmodel::TDataCell *ComparedCell(taskmodel::TReport &comparison, taskmodel::TReport &unitList,
                                   const std::string &reference, taskmodel::TReport *&report) {
  taskmodel::TReport &from = reference.find("->") == std::string::npos ? unitList : comparison;
  taskmodel::TCell *cell = from.CellByRef(reference);
  // A label or a cell with no data cell behind it has no value to compare. The nullptr makes Build
  // count the field as invalid, and report stays untouched on these ways out.
  if (!cell || !cell->IsMaincell())
    return nullptr;
  taskmodel::TMainCell *main = cell->MainCell();
  if (!main || main->IsLabel() || !main->DataCell())
    return nullptr;
  // The report is read from the cell that was found and may differ from the one the lookup started
  // in. Build later reads, and WriteBack writes, the table of this report.
  report = cell->Report;
  return main->DataCell();
}

// Text that is blank or does not parse counts as 0, so an empty source value agrees with a stored
// "0" in a numeric cell.
double NumberOr0(const std::string &text) {
  double value = 0;
  return rtl::TryStrToFloat(rtl::Trim(text), value) ? value : 0;
}

std::string Listed(const std::vector<std::string> &names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += names[i] + ",";
    if ((i + 1) % 10 == 0)
      text += "\r\n";
  }
  if (!text.empty())
    text.pop_back();
  return text;
}

} // namespace

// DataReports are tried in their own order and the first hit wins. When neither a hit nor the
// unit-list report can be found the result is null, which Build turns into an exception.
taskmodel::TReport *PickComparisonReport(const taskmodel::TTask &task) {
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i));
    if (report && report->Kind == taskmodel::rkFixed &&
        (report->Alias == "企业表" || report->Alias == "税收表"))
      return report;
  }
  return taskmodel::FileReportOf(task, task.UnitReportName);
}

TTaxComparison::TTaxComparison(taskmodel::TTask &task, calc::TTaskReportTables &tables)
    : task_(task), tables_(tables) {}

// True means Rows is complete. The three lists are emptied before the file is looked for, so a
// missing file leaves them empty. A declined question leaves Fields and Candidates filled but Rows
// empty, because rows are made after the header is accepted.
bool TTaxComparison::Build(const std::string &period, const std::string &file) {
  Rows.clear();
  Fields.clear();
  Candidates.clear();
  if (!fs::FileExists(file))
    return false;
  const std::string upper = rtl::UpperCase(file);
  XbaseSource = upper.ends_with(".DBF");
  if (!XbaseSource && !upper.ends_with(".TXT"))
    throw rtl::Exception("文件：" + fs::ShownPath(file) + "\r\n缺少字段：ID");
  Report = PickComparisonReport(task_);
  taskmodel::TReport *unitList = taskmodel::FileReportOf(task_, task_.UnitReportName);
  if (!Report || !unitList)
    throw rtl::Exception("任务没有报表户名单表!");
  const TZgdbTable source = OpenZgdbTable(file);
  std::ptrdiff_t idIndex = -1, nameIndex = -1, bbqIndex = -1;
  std::vector<std::pair<std::size_t, std::size_t>> fieldColumns; // field, column
  std::vector<std::string> invalid;
  for (std::size_t i = 0; i < source.Fields.size(); ++i) {
    const std::string &name = source.Fields[i];
    if (name.empty())
      continue;
    if (name != "ID" && name != "NAME")
      Candidates.push_back(Arrowed(name));
    // The conditional chooses which index is assigned, so a repeated heading leaves the last
    // column in force. NAME and BBQ may be absent and keep -1; a missing ID raises below.
    if (name == "ID" || name == "NAME" || name == "BBQ") {
      (name == "ID"     ? idIndex
       : name == "NAME" ? nameIndex
                        : bbqIndex) = static_cast<std::ptrdiff_t>(i);
      continue;
    }
    TComparisonField field{name, Arrowed(name), nullptr, nullptr};
    field.Cell = ComparedCell(*Report, *unitList, field.Reference, field.Report);
    if (!field.Cell) {
      invalid.push_back(name);
      continue;
    }
    // Fields skips ID, NAME, BBQ and invalid columns, so its positions differ from the source's.
    // With the header ID,NAME,B1_D3,B1_D4 the pairs are (0,2) and (1,3).
    fieldColumns.emplace_back(Fields.size(), i);
    Fields.push_back(field);
  }
  if (idIndex < 0)
    throw rtl::Exception("文件：" + fs::ShownPath(file) + "\r\n缺少字段：ID");
  // Invalid names end the build for a text source, while for an xBase source the caller decides;
  // with no AskIgnore set the answer counts as no. Continuing needs no clean-up, because invalid
  // columns were not put into Fields.
  if (!invalid.empty()) {
    const std::string listed =
        "文件：" + fs::ShownPath(file) + "\r\n中包含的非法字段如下：\r\n" + Listed(invalid);
    if (!XbaseSource)
      throw rtl::Exception(listed);
    if (!AskIgnore || !AskIgnore(listed + "\r\n是否忽略这些字段并继续？"))
      return false;
  }

  // The task's units of the period.
  const int width = tables_.Options().UnitCodeWidth;
  taskmodel::TRpDataset &units = tables_.TableOf(*unitList)->Table();
  taskmodel::TRpPositionScope keep(units, taskmodel::MainIndexTag);
  const std::string prefix = units::PadBbqKey(period);
  std::map<std::string, std::string> summaryNames;
  struct TUnit {
    std::string Code, Name, Upid;
  };
  std::vector<TUnit> found;
  // The unit list may lack the name or the parent field. They are read only where they exist, and
  // the row gets empty text otherwise.
  const bool hasName = units.Fields().FieldByName(taskmodel::UnitNameField) != nullptr;
  const bool hasUpid = units.Fields().FieldByName(taskmodel::UpidField) != nullptr;
  if (Progress)
    Progress->SetMessage("正在导入Molv数据...");
  for (bool on = units.Seek(prefix); on; on = units.SeekNext(prefix)) {
    const std::string type = rtl::Trim(units.GetFieldText(taskmodel::BtypeField));
    const std::string code = rtl::Trim(units.GetFieldText(taskmodel::UnitIdField));
    const std::string name = hasName ? rtl::Trim(units.GetFieldText(taskmodel::UnitNameField)) : "";
    // Records of type "9" supply the names that Upid refers to, and type "0" records are the units
    // to compare. Rows are built after this loop because a parent's record may come later than its
    // unit's. A code of six characters or fewer is left out, as nothing would remain after the
    // area prefix.
    if (type == "9")
      summaryNames.emplace(code, name);
    else if (type == "0" && code.size() > 6)
      found.push_back(
          {code, name, hasUpid ? rtl::Trim(units.GetFieldText(taskmodel::UpidField)) : ""});
  }
  // Each report's table sought once a unit, for all of its fields.
  taskmodel::TRpDataset &own = tables_.TableOf(*Report)->Table();
  own.SetTag(taskmodel::MainIndexTag);
  // Groups field positions by table. If fields 0 and 1 lie in one report and field 2 in another,
  // the result is two entries, {0,1} and {2}, and a unit costs two seeks instead of three.
  std::vector<std::pair<taskmodel::TRpDataset *, std::vector<std::size_t>>> byReport;
  for (std::size_t f = 0; f < Fields.size(); ++f) {
    taskmodel::TRpDataset *table = &tables_.TableOf(*Fields[f].Report)->Table();
    table->SetTag(taskmodel::MainIndexTag);
    auto at = std::find_if(byReport.begin(), byReport.end(),
                           [table](const auto &entry) { return entry.first == table; });
    if (at == byReport.end())
      at = byReport.insert(byReport.end(), {table, {}});
    at->second.push_back(f);
  }
  // Maps a unit code without its first six characters to row indexes; it is a list because units
  // of several areas can share the remainder. Indexes are kept rather than pointers, since Rows
  // goes on growing and may move its elements.
  std::map<std::string, std::vector<int>> byQyid;
  for (const TUnit &unit : found) {
    if (Progress)
      Progress->CheckCancel();
    TComparisonRow row;
    row.Bbq = period;
    row.UserId = unit.Code;
    row.UserName = row.Name = unit.Name;
    row.Qyid = unit.Code.substr(6);
    row.Qypreid = unit.Code.substr(0, 6);
    row.Upid = unit.Upid;
    const auto upper = summaryNames.find(unit.Upid);
    row.UpName = upper == summaryNames.end() ? "" : upper->second;
    row.Option = OnlyInTask;
    // A unit without a record in the comparison report gets no task values, not even from other
    // reports. The own table already stands on the unit after this seek, so the loop does not seek
    // it again. Values left out here read as empty text when compared.
    if (taskmodel::SeekUnitKeyInTable(own, period, unit.Code, "0", width))
      for (const auto &[table, fields] : byReport) {
        if (table != &own && !taskmodel::SeekUnitKeyInTable(*table, period, unit.Code, "0", width))
          continue;
        for (const std::size_t f : fields)
          row.Task[Fields[f].Field] = rtl::Trim(table->GetFieldText(Fields[f].Cell->FieldName()));
      }
    byQyid[row.Qyid].push_back(static_cast<int>(Rows.size()));
    Rows.push_back(std::move(row));
  }

  // The source's records.
  if (Progress) {
    Progress->SetMessage("正在导入征管数据...");
    Progress->SetRange(0, static_cast<int>(source.Records.size()), 1, 0);
  }
  const std::string ownArea = task_.RegInfo.UserId.substr(0, 6);
  std::set<std::string> matched;
  for (const std::vector<std::string> &record : source.Records) {
    lib::StepProgress(Progress);
    if (std::all_of(record.begin(), record.end(),
                    [](const std::string &value) { return rtl::Trim(value).empty(); }))
      continue;
    std::string id = rtl::Trim(record[static_cast<std::size_t>(idIndex)]);
    if (bbqIndex >= 0) {
      std::string bbq = rtl::Trim(record[static_cast<std::size_t>(bbqIndex)]);
      if (!bbq.empty()) {
        // Brings the record's period to the eight characters of a period key: "2005" becomes
        // "2005----". A record of another period is skipped, while one with a blank BBQ is taken
        // as belonging to this period.
        bbq.resize(8, '-');
        if (bbq != period)
          continue;
      }
    }
    // An id of more than 14 characters is read as a six-character area followed by the unit's
    // part: 15 characters split into 6 and 9. A shorter id carries no area, so fullId gets the
    // task's own area put in front and can be compared with unit codes.
    std::string area, fullId = id;
    if (id.size() > 14) {
      area = id.substr(0, 6);
      id = id.substr(6);
    } else {
      fullId = ownArea + id;
    }
    int at = -1;
    const auto candidates = byQyid.find(id);
    if (candidates != byQyid.end()) {
      const std::string wanted = area.empty() ? ownArea : area;
      // The unit of the wanted area is preferred, even if an earlier record has already matched
      // it; that later record then overwrites the row's source values.
      for (const int index : candidates->second)
        if (Rows[static_cast<std::size_t>(index)].Qypreid == wanted) {
          at = index;
          break;
        }
      // With no unit in the wanted area, the first unit of the same remainder in another area is
      // taken, provided neither that unit nor this full id has been matched before. This keeps two
      // source ids from sharing one unit through the fallback.
      if (at < 0)
        for (const int index : candidates->second) {
          const std::string &user = Rows[static_cast<std::size_t>(index)].UserId;
          if (!matched.contains(user) && !matched.contains(fullId)) {
            at = index;
            break;
          }
        }
    }
    if (at >= 0)
      matched.insert(Rows[static_cast<std::size_t>(at)].UserId);
    // The full id is recorded even when no unit was found, so a repeat of the same id cannot claim
    // a unit through the fallback.
    matched.insert(fullId);
    const std::string name =
        nameIndex >= 0 ? rtl::Trim(record[static_cast<std::size_t>(nameIndex)]) : std::string();
    if (at < 0) {
      TComparisonRow row;
      row.Bbq = period;
      // The area is empty for a short id, so Qyid shows the id as the source gave it, while UserId
      // holds the full form.
      row.Qyid = area + id;
      row.UserId = fullId;
      row.Name = name;
      row.Option = OnlyInSource;
      for (const auto &[f, column] : fieldColumns)
        row.Source[Fields[f].Field] = rtl::Trim(record[column]);
      Rows.push_back(std::move(row));
    } else {
      TComparisonRow &row = Rows[static_cast<std::size_t>(at)];
      if (nameIndex >= 0)
        row.Name = name;
      bool agree = true;
      // The loop runs on after a mismatch because the source value of every field has to be stored
      // for WriteBack and the export. Fields outside Compared are stored but do not affect the
      // outcome.
      for (const auto &[f, column] : fieldColumns) {
        const TComparisonField &field = Fields[f];
        row.Source[field.Field] = rtl::Trim(record[column]);
        if (IsCompared(field) && !Agrees(field, row.Source[field.Field], row.Task[field.Field]))
          agree = false;
      }
      row.Option = agree ? ComparedAgreeing : ComparedDiffering;
    }
    TComparisonRow &row = at < 0 ? Rows.back() : Rows[static_cast<std::size_t>(at)];
    // When one of the two names is blank it is filled from the other; two differing names are both
    // kept.
    if (row.Name.empty() != row.UserName.empty())
      (row.Name.empty() ? row.Name : row.UserName) = row.Name.empty() ? row.UserName : row.Name;
  }
  return true;
}

std::vector<int> TTaxComparison::RowsOf(const std::string &option) const {
  std::vector<int> rows;
  for (std::size_t i = 0; i < Rows.size(); ++i)
    if (Rows[i].Option == option)
      rows.push_back(static_cast<int>(i));
  return rows;
}

bool TTaxComparison::Agrees(const TComparisonField &field, const std::string &source,
                            const std::string &task) const {
  // The extra 0.0001 absorbs binary rounding. With a tolerance of 0.01, 100.01 against 100 differs
  // by slightly more than 0.01 in a double and still agrees, while a difference of 0.02 does not.
  if (field.Cell->IsNumeric())
    return std::fabs(NumberOr0(source) - NumberOr0(task)) <= Tolerance + 0.0001;
  return rtl::Trim(source) == rtl::Trim(task);
}

// Compared holds references in arrow form and is matched without regard to case, so "b1->d3"
// selects the field "B1_D3".
bool TTaxComparison::IsCompared(const TComparisonField &field) const {
  if (Compared.empty())
    return true;
  return std::any_of(Compared.begin(), Compared.end(), [&](const std::string &reference) {
    return rtl::SameText(reference, field.Reference);
  });
}

// Works in two passes. The first turns the chosen source values into the text their cells store
// and raises at the first value a cell refuses or at an index outside Rows; the second writes. A
// refusal therefore leaves the tables as they were.
void TTaxComparison::WriteBack(const std::vector<int> &rows,
                               const std::vector<std::string> &references) {
  totals::CheckSumWritable(task_);
  const int width = tables_.Options().UnitCodeWidth;
  // References given by the caller take the place of Compared; an empty list falls back to it.
  const auto chosen = [&](const TComparisonField &field) {
    if (references.empty())
      return IsCompared(field);
    return std::any_of(references.begin(), references.end(), [&](const std::string &reference) {
      return rtl::SameText(reference, field.Reference);
    });
  };
  // Every value checked before the first is written.
  struct TWrite {
    int Row;
    const TComparisonField *Field;
    std::string Text;
  };
  std::vector<TWrite> writes;
  for (const int index : rows) {
    const TComparisonRow &row = Rows.at(static_cast<std::size_t>(index));
    if (row.Option == OnlyInSource || row.Option == OnlyInTask)
      continue;
    for (const TComparisonField &field : Fields) {
      if (!chosen(field))
        continue;
      const auto value = row.Source.find(field.Field);
      const std::string text = value == row.Source.end() ? "" : value->second;
      std::string stored;
      if (const std::string fault = StoredCellValue(*field.Cell, text, stored); !fault.empty())
        throw rtl::Exception("单位 " + row.UserId + " 表元 " + field.Reference + fault +
                             "，没有回写任何数据。");
      writes.push_back({index, &field, stored});
    }
  }
  for (const TWrite &write : writes) {
    TComparisonRow &row = Rows[static_cast<std::size_t>(write.Row)];
    taskmodel::TRpDataset &table = tables_.TableOf(*write.Field->Report)->Table();
    table.SetTag(taskmodel::MainIndexTag);
    const auto put = [&] { table.SetFieldText(write.Field->Cell->FieldName(), write.Text); };
    // The seek is repeated for each value. A unit without a record gets one appended with its
    // three key fields, and the next value for the same unit and report finds that record and
    // rewrites it.
    if (taskmodel::SeekUnitKeyInTable(table, row.Bbq, row.UserId, "0", width)) {
      taskmodel::RewriteCurrentRecord(table, put);
    } else {
      table.BeginAppend();
      table.SetFieldText(taskmodel::BbqField, row.Bbq);
      table.SetFieldText(taskmodel::UnitIdField, row.UserId);
      table.SetFieldText(taskmodel::BtypeField, "0");
      put();
      table.Post();
    }
    // Keeps the row in memory in step with the table, so the comparison need not be built again to
    // show the new value.
    row.Task[write.Field->Field] = write.Text;
  }
  for (const int index : rows) {
    TComparisonRow &row = Rows.at(static_cast<std::size_t>(index));
    if (row.Option != OnlyInSource && row.Option != OnlyInTask)
      row.Option = ComparedAgreeing;
  }
}

void ExportFailedRows(const TTaxComparison &comparison, const std::vector<int> &rows,
                      const std::string &file) {
  if (rtl::Trim(file).empty())
    throw rtl::Exception("文件名不能为空！");
  xls::TXlsxBook book;
  const int sheet = book.AddSheet("征管对比不成功的数据");
  xls::TXlsFormat base;
  for (xls::TXlsBorder &border : base.Borders)
    border.Style = xls::lsThin;
  xls::TXlsFormat header = base;
  header.Horizontal = xls::THorzAlign::Centre;
  xls::TXlsFormat values = base;
  values.Horizontal = xls::THorzAlign::Right;
  xls::TXlsFormat source = values;
  source.Font.Color = 0x0000C0;
  xls::TXlsFormat count = header;
  count.Font.Size = 12;
  count.Font.Bold = true;
  const int headerFormat = book.FormatIndex(header);
  const int sourceFormat = book.FormatIndex(source);
  const int taskFormat = book.FormatIndex(values);
  const int countFormat = book.FormatIndex(count);
  std::vector<const TComparisonField *> columns;
  // Only fields whose name ends in a digit, as cell names like "B1_D3" do, become columns.
  for (const TComparisonField &field : comparison.Fields)
    if (!field.Field.empty() && std::isdigit(static_cast<unsigned char>(field.Field.back())))
      columns.push_back(&field);
  // Index of the last sheet column, counted from 0. Two id columns and three fields take columns 0
  // to 4, so last is 4.
  const int last = static_cast<int>(columns.size()) + 1;
  for (int col = 0; col <= last; ++col)
    book.SetColumnWidth(sheet, col, 5000.0 / 256);
  book.WriteText(sheet, 0, 0, "表示征管数据", sourceFormat);
  book.WriteText(sheet, 1, 0, "表示Molv数据", taskFormat);
  book.Merge(sheet, 2, 0, 2, last);
  book.SetRowHeight(sheet, 2, 40);
  book.WriteText(sheet, 3, 0, "ID", headerFormat);
  book.WriteText(sheet, 3, 1, "NAME", headerFormat);
  book.WriteText(sheet, 4, 0, "代码", headerFormat);
  book.WriteText(sheet, 4, 1, "企业名称", headerFormat);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const int col = static_cast<int>(c) + 2;
    book.WriteText(sheet, 3, col, rtl::LowerCase(columns[c]->Field), headerFormat);
    book.WriteText(sheet, 4, col, columns[c]->Cell->TitleOrFieldName(), headerFormat);
  }
  // Ids and names pass a null field and so stay text, which keeps leading zeros. An empty value is
  // written as a formatted blank so that its cell still has borders.
  const auto put = [&](int row, int col, const TComparisonField *field, const std::string &text,
                       int format) {
    double number = 0;
    if (field && field->Cell->IsNumeric() && rtl::TryStrToFloat(rtl::Trim(text), number))
      book.WriteNumber(sheet, row, col, number, format);
    else if (text.empty())
      book.WriteBlank(sheet, row, col, format);
    else
      book.WriteText(sheet, row, col, text, format);
  };
  int sheetRow = 5;
  for (const int index : rows) {
    const TComparisonRow &row = comparison.Rows.at(static_cast<std::size_t>(index));
    put(sheetRow, 0, nullptr, row.Qyid, sourceFormat);
    put(sheetRow, 1, nullptr, row.Name, sourceFormat);
    put(sheetRow + 1, 0, nullptr, row.UserId, taskFormat);
    put(sheetRow + 1, 1, nullptr, row.UserName, taskFormat);
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const auto find = [&](const std::map<std::string, std::string> &values) {
        const auto it = values.find(columns[c]->Field);
        return it == values.end() ? std::string() : it->second;
      };
      put(sheetRow, static_cast<int>(c) + 2, columns[c], find(row.Source), sourceFormat);
      put(sheetRow + 1, static_cast<int>(c) + 2, columns[c], find(row.Task), taskFormat);
    }
    sheetRow += 2;
  }
  // The text goes into the top left cell of the row merged above. It counts taxpayers, not sheet
  // rows, of which there are two for each.
  book.WriteText(sheet, 2, 0, "有" + std::to_string(rows.size()) + "户数据对比不成功", countFormat);
  book.Save(file);
}

} // namespace import
