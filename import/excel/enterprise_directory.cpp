/*
 * Loads an enterprise directory workbook into the task's unit table, and splits the units of the
 * current period into package files by area and tax kind. ImportRows reads and checks the whole
 * workbook before it writes, then writes all rows as one batch that is rolled back on an
 * exception. Dispatch has Classify gather record numbers for each area group, then packs each
 * non-empty list. Both sides find the flag fields through the captions of the unit report's cells.
 * They also share GeneratedCodePrefix: the import gives it to units without a code or area, and
 * Classify puts such units into every group.
 */
#include "import/excel/enterprise_directory.h"

#include <algorithm>
#include <map>
#include <set>

#include "calc/task/task_eval_context.h"
#include "common/files/file_paths.h"
#include "exchange/access/net_task.h"
#include "exchange/load/store_batch.h"
#include "exchange/packages/submit.h"
#include "lib/class/progress.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/data4.h"
#include "platform/xls/workbook_reader.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/units/unit_records.h"
#include "units/codes/unit_codes.h"

namespace import {

namespace {

bool Holds(const std::string &text, const char *part) {
  return text.find(part) != std::string::npos;
}

taskmodel::TReport &UnitReportOf(const taskmodel::TTask &task) {
  taskmodel::TReport *report = taskmodel::FileReportOf(task, task.UnitReportName);
  if (!report)
    throw rtl::Exception("不能得到目的报表:" + task.UnitReportName);
  return *report;
}

// The field of a header cell "caption(FIELD)", upper-cased; the whole
// text when it has no brackets.
std::string HeaderField(const std::string &text) {
  const std::string t = rtl::Trim(text);
  // The last bracket pair counts, so "企业(集团)名称(NAME)" gives "NAME". Only ASCII brackets are looked
  // for.
  const std::size_t close = t.rfind(')');
  const std::size_t open = t.rfind('(');
  if (open != std::string::npos && close != std::string::npos && open < close)
    return rtl::UpperCase(rtl::Trim(t.substr(open + 1, close - open - 1)));
  return rtl::UpperCase(t);
}

// Fields a directory never writes from its own columns: the record's key
// and bookkeeping, which the import sets itself.
bool IsReservedField(const std::string &field) {
  static const std::set<std::string> reserved = {taskmodel::BbqField,
                                                 taskmodel::UnitIdField,
                                                 taskmodel::BtypeField,
                                                 taskmodel::OptionField,
                                                 taskmodel::UpidField,
                                                 taskmodel::UnitNameField,
                                                 "SHTAG",
                                                 "ISHJ",
                                                 "ID",
                                                 "NAME"};
  // The comparison is exact; it works on header names because HeaderField has upper-cased them.
  return reserved.count(field) > 0;
}

// Gives 0 for a field the table lacks, which the width check in ImportRows takes as no limit.
int FieldWidth(taskmodel::TRpDataset &table, const std::string &field) {
  const xbase::Field4 *f = static_cast<xbase::TCBTable &>(table).FieldByName(field);
  return f ? f->len : 0;
}

} // namespace

// The first digit of the flag stands for national tax and the second for local, as Classify reads
// them. The national words are tested first, so a name holding both "国税" and "地税" gives "10"; a
// name with none of the words gives an empty flag.
std::string TaxKindFromFileName(const std::string &file) {
  const std::string name = rtl::UpperCase(common::ExtractFileName(file));
  if (Holds(name, "海关") || Holds(name, "先征后退") || Holds(name, "国税"))
    return "10";
  if (Holds(name, "地税"))
    return "01";
  return {};
}

// The first match decides, so the order is part of the rule: a name with both "特殊" and "国税" gives
// "13", not "31". "海关A类" does not occur inside "海关AA类", so those two tests cannot take each
// other's files.
std::string CategoryFromFileName(const std::string &file) {
  const std::string name = rtl::UpperCase(common::ExtractFileName(file));
  if (Holds(name, "海关A类"))
    return "11";
  if (Holds(name, "海关AA类"))
    return "12";
  if (Holds(name, "特殊"))
    return "13";
  if (Holds(name, "先征后退"))
    return "21";
  if (Holds(name, "国税") || Holds(name, "地税"))
    return "31";
  return {};
}

std::string MergeTaxFlag(const std::string &stored, const std::string &file) {
  // A unit without a flag takes the file's: it is not yet known as the
  // other kind.
  if (file.empty() || stored == file || stored.empty())
    return stored.empty() ? file : stored;
  // Two different kinds make a unit of both: stored "10" with a file of "01" gives "11", and a
  // stored "11" stays "11" whatever the file says.
  return "11";
}

TDirectoryFlagFields FindFlagFields(const taskmodel::TReport &unitReport) {
  TDirectoryFlagFields fields;
  for (const taskmodel::TDataCell *cell : unitReport.DataCells) {
    if (!cell || !cell->IsCodeCell())
      continue;
    const std::string caption = cell->TitleOrFieldName();
    // The first matching cell wins for each field. A caption with "国" is never considered for the
    // category, even when it also holds "调查" and the tax flag is already found. A field without a
    // matching cell stays empty, and callers must test for that.
    if (Holds(caption, "国")) {
      if (fields.TaxFlag.empty())
        fields.TaxFlag = cell->FieldName();
    } else if (Holds(caption, "调查") && fields.Category.empty()) {
      fields.Category = cell->FieldName();
    }
  }
  return fields;
}

// ---- TUserImportor

TUserImportor::TUserImportor(taskmodel::TTask &task, calc::TTaskReportTables &tables)
    : task_(task), tables_(tables) {}

// Returns the number of distinct codes taken from the workbook, which includes units that were
// already in the table. Nothing is written until every row has passed its checks.
int TUserImportor::ImportRows(const std::string &file, const std::string &taxFlag,
                              const std::string &category, lib::IProgress *progress) {
  const xls::TReadBook book = xls::TReadBook::Read(file);
  if (book.SheetCount() == 0)
    throw rtl::Exception(NoIdColumnText);
  taskmodel::TReport &report = UnitReportOf(task_);
  taskmodel::TRpDataset &units = tables_.TableOf(report)->Table();
  const int width = tables_.Options().UnitCodeWidth;
  const std::string bbq = task_.Context().CurrentBbq;

  // The header: columns up to the first empty cell.
  const xls::TReadSheet &first = book.Sheet(0);
  std::map<std::string, int> columns;
  for (int col = 0; col < first.ColumnCount(); ++col) {
    const std::string text = rtl::Trim(first.Text(0, col));
    if (text.empty())
      break;
    // The first of two equal headings holds. These positions come from the first sheet and are
    // applied to all the others.
    columns.emplace(HeaderField(text), col);
  }
  for (const auto &[field, message] : {std::pair<const char *, const char *>{"ID", NoIdColumnText},
                                       {"NAME", NoNameColumnText},
                                       {"UPID", NoUpidColumnText}})
    if (!columns.count(field))
      throw rtl::Exception(message);
  const TDirectoryFlagFields flags = FindFlagFields(report);
  std::vector<std::pair<std::string, int>> extra;
  // Headings that the unit table has no field for are ignored. The two flag fields are left out
  // because their values come from the arguments, not from the sheet.
  for (const auto &[field, col] : columns)
    if (!IsReservedField(field) && field != flags.TaxFlag && field != flags.Category &&
        units.Fields().FieldByName(field))
      extra.emplace_back(field, col);

  struct TRow {
    std::string Code, Area, Name;
    std::vector<std::pair<std::string, std::string>> Fields;
  };
  std::vector<TRow> rows;
  std::set<std::string> codes;
  const std::string own = rtl::Trim(task_.RegInfo.UserId);
  // Generated codes: a number after "888888" and the own code, never one
  // a unit of the period or an earlier row has.
  std::string generatedBase = GeneratedCodePrefix + own;
  // Room is kept for a three-digit number. An own code of "110000" makes a base of 12 characters,
  // which fits a width of 15; at width 14 the base falls back to the bare prefix.
  if (static_cast<int>(generatedBase.size()) + 3 > width)
    generatedBase = GeneratedCodePrefix;
  int generated = 0;
  // The key seek in taken works through this index, so the tag must be selected before the first
  // row is read.
  units.SetTag(taskmodel::MainIndexTag);
  const auto taken = [&](const std::string &code) {
    return codes.count(code) > 0 || taskmodel::SeekUnitKeyInTable(units, bbq, code, "0", width);
  };
  const auto refuse = [&](const xls::TReadSheet &sheet, int row, const std::string &why) {
    throw rtl::Exception("企业名录文件" + fs::ShownPath(file) + "的工作表" + sheet.Name() + "第" +
                         std::to_string(row + 1) + "行" + why);
  };
  for (int s = 0; s < book.SheetCount(); ++s) {
    const xls::TReadSheet &sheet = book.Sheet(s);
    for (int r = 1; r < sheet.RowCount(); ++r) {
      // A row whose first two columns are blank ends its sheet, whatever headings those columns
      // have; rows below it are not read, and the next sheet follows.
      if (rtl::Trim(sheet.Text(r, 0)).empty() && rtl::Trim(sheet.Text(r, 1)).empty())
        break;
      TRow row;
      row.Code = rtl::Trim(sheet.Text(r, columns["ID"]));
      row.Name = rtl::Trim(sheet.Text(r, columns["NAME"]));
      row.Area = rtl::Trim(sheet.Text(r, columns["UPID"]));
      if (row.Area.empty())
        row.Area = GeneratedCodePrefix;
      if (row.Code.empty()) {
        // The counter runs on over rows and sheets, and is raised in the condition, so a taken
        // code is followed by the next number. Counter values 0, 9 and 99 give the endings "001",
        // "010" and "100".
        do
          row.Code = generatedBase + (generated < 99 ? (generated < 9 ? "00" : "0") : "") +
                     std::to_string(generated + 1);
        while (++generated < 1000000 && taken(row.Code));
      }
      // Tested after generation, so generated codes are held to the width as well.
      if (static_cast<int>(row.Code.size()) > width)
        refuse(sheet, r,
               "的纳税人识别号\"" + row.Code + "\"超过任务的代码长度" + std::to_string(width) +
                   "。");
      if (!codes.insert(row.Code).second)
        continue; // listed twice: the first row holds
      // A value that is too long refuses the whole file instead of being cut; lengths are counted
      // in bytes.
      const auto fits = [&](const std::string &field, const std::string &value) {
        const int w = FieldWidth(units, field);
        if (w > 0 && static_cast<int>(value.size()) > w)
          refuse(sheet, r,
                 "的\"" + value + "\"超出字段" + field + "的宽度" + std::to_string(w) + "。");
      };
      fits(taskmodel::UnitNameField, row.Name);
      fits(taskmodel::UpidField, row.Area);
      for (const auto &[field, col] : extra) {
        const std::string value = rtl::Trim(sheet.Text(r, col));
        fits(field, value);
        row.Fields.emplace_back(field, value);
      }
      rows.push_back(std::move(row));
    }
  }
  // Raised before the first write. A missing category field is tolerated and merely leaves the
  // category unwritten.
  if (!taxFlag.empty() && flags.TaxFlag.empty())
    throw rtl::Exception("信息表中不存在国、地标记表元，企业名录文件装入失败。");

  // The table is held before the first write and committed after the last, so an exception at any
  // row takes back the rows before it too.
  exchange::load::TStoreBatch hold;
  hold.Hold(units);
  try {
    for (const TRow &row : rows) {
      if (progress)
        progress->CheckCancel();
      units.SetTag(taskmodel::MainIndexTag);
      if (taskmodel::SeekUnitKeyInTable(units, bbq, row.Code, "0", width)) {
        // A unit already in the period has just its tax flag merged; its name, area, category and
        // other fields keep their stored values.
        if (!flags.TaxFlag.empty())
          taskmodel::RewriteCurrentRecord(units, [&] {
            units.SetFieldText(flags.TaxFlag,
                               MergeTaxFlag(rtl::Trim(units.GetFieldText(flags.TaxFlag)), taxFlag));
          });
      } else {
        units.BeginAppend();
        units.SetFieldText(taskmodel::BbqField, bbq);
        units.SetFieldText(taskmodel::UnitIdField, row.Code);
        units.SetFieldText(taskmodel::BtypeField, "0");
        units.SetFieldText(taskmodel::UpidField, row.Area);
        if (units.Fields().FieldByName(taskmodel::UnitNameField))
          units.SetFieldText(taskmodel::UnitNameField, row.Name);
        // With an empty taxFlag the flag stays blank, and Classify then leaves the unit out unless
        // its code or area has the generated prefix.
        if (!flags.TaxFlag.empty())
          units.SetFieldText(flags.TaxFlag, taxFlag);
        if (!flags.Category.empty())
          units.SetFieldText(flags.Category, category);
        for (const auto &[field, value] : row.Fields)
          units.SetFieldText(field, value);
        units.Post();
      }
      lib::StepProgress(progress);
    }
    hold.Commit();
  } catch (...) {
    hold.RollBack();
    throw;
  }
  units.First();
  return static_cast<int>(rows.size());
}

// ---- Dispatch

int DirectoryOfficeLevel(const std::string &areaCode) {
  // The tests run from the widest office to the narrowest, because "000000" also ends in "0000"
  // and "440000" also ends in "00". "440000" gives 1, "440300" gives 2 and "440305" gives 3.
  if (areaCode == "000000")
    return 0;
  if (areaCode.size() == 6 && areaCode.ends_with("0000"))
    return 1;
  if (areaCode.size() == 6 && areaCode.ends_with("00"))
    return 2;
  return 3;
}

TUserDispatchor::TUserDispatchor(taskmodel::TTask &task, calc::TTaskReportTables &tables)
    : task_(task), tables_(tables) {}

// At level 0 a unit goes by the first two characters of its code, or by four when its area is
// exactly one of the listed cities: a code starting with "440301" gives "4403" under area "440300"
// but "44" under "440100". Level 3 gives an empty group, which Classify skips.
std::string TUserDispatchor::GroupCode(int level, const std::string &unitCode,
                                       const std::string &upid) {
  static const std::set<std::string> ownPlan = {"440300", "210200", "370200", "330200", "350200"};
  std::size_t n = 0;
  if (level == 0)
    n = ownPlan.count(upid) ? 4 : 2;
  else if (level == 1)
    n = 4;
  else if (level == 2)
    n = 6;
  return n == 0 ? std::string() : std::string(gbk::Cut(unitCode, n));
}

std::string TUserDispatchor::PackageFileName(const std::string &folder, const std::string &group,
                                             bool national) {
  // Short groups are filled with zeros to six characters: "44" gives "440000G.PAT" for national
  // tax and "440000D.PAT" for local.
  std::string padded = group;
  if (padded.size() < 6)
    padded.append(6 - padded.size(), '0');
  return common::IncludeTrailingBackslash(folder) + padded + (national ? "G" : "D") + ".PAT";
}

std::vector<TDispatchGroup> TUserDispatchor::Classify(lib::IProgress *progress) {
  taskmodel::TReport &report = UnitReportOf(task_);
  const std::string flagField = FindFlagFields(report).TaxFlag;
  taskmodel::TRpDataset &units = tables_.TableOf(report)->Table();
  if (flagField.empty() || !units.Fields().FieldByName(flagField))
    throw rtl::Exception(NoTaxFlagCellText);
  const int level =
      DirectoryOfficeLevel(units::tUserIdFunc::AreaCodeOf(rtl::Trim(task_.RegInfo.UserId)));
  if (progress) {
    progress->SetMessage("正在对企业名录进行分类...");
    progress->SetPosition(0, 0);
  }
  const std::string bbq = task_.Context().CurrentBbq;
  std::vector<TDispatchGroup> groups;
  std::vector<int> common;
  // The scan runs with no index tag selected; the earlier tag is kept and put back after the loop.
  const std::string tag = units.SetTag("");
  for (units.First(); !units.Eof(); units.Next()) {
    lib::StepProgress(progress);
    if (rtl::Trim(units.GetFieldText(taskmodel::BbqField)) != bbq ||
        rtl::Trim(units.GetFieldText(taskmodel::BtypeField)) == "9")
      continue;
    const std::string code = rtl::Trim(units.GetFieldText(taskmodel::UnitIdField));
    const std::string upid = units.Fields().FieldByName(taskmodel::UpidField)
                                 ? rtl::Trim(units.GetFieldText(taskmodel::UpidField))
                                 : std::string();
    const int record = static_cast<int>(units.RecordNumber());
    // This comes before the group and flag tests, so such a unit is kept even with a blank flag or
    // at a level that forms no groups.
    if (code.starts_with(GeneratedCodePrefix) || upid == GeneratedCodePrefix) {
      common.push_back(record);
      continue;
    }
    const std::string group = GroupCode(level, code, upid);
    const std::string flag = rtl::Trim(units.GetFieldText(flagField));
    if (group.empty() || flag.empty())
      continue;
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const TDispatchGroup &g) { return g.Code == group; });
    if (it == groups.end())
      it = groups.insert(groups.end(), TDispatchGroup{group, {}, {}});
    // The digits are tested separately, so a unit flagged "11" enters both lists. The size test
    // lets a one-character flag count for national tax alone.
    if (flag[0] == '1')
      it->National.push_back(record);
    if (flag.size() > 1 && flag[1] == '1')
      it->Local.push_back(record);
  }
  units.SetTag(tag);
  units.First();
  // Done after the scan because a common unit may be met before some of the groups exist. If no
  // group was formed, the common units end up in no list.
  for (TDispatchGroup &group : groups) {
    group.National.insert(group.National.end(), common.begin(), common.end());
    group.Local.insert(group.Local.end(), common.begin(), common.end());
  }
  return groups;
}

int TUserDispatchor::Dispatch(const std::string &folder, lib::IProgress *progress) {
  taskmodel::TTaskOptions &options = task_.Options();
  // The option belongs to the task and outlives this call, so the old value is put back on both
  // the normal and the exception path; Classify runs inside the try for that reason.
  const std::uint8_t mode = options.Option.UpLoadErrUserMode;
  options.Option.UpLoadErrUserMode = 2;
  int written = 0;
  try {
    const std::vector<TDispatchGroup> groups = Classify(progress);
    if (progress) {
      progress->SetMessage("正在打包企业名录数据包...");
      progress->SetPosition(0, 0);
    }
    exchange::packages::TDefaultCustomSubmit packer;
    packer.SetTask(&exchange::TaskAccessOf(task_));
    packer.SetUploadOption(exchange::packages::upSelected);
    for (const TDispatchGroup &group : groups)
      for (const bool national : {true, false}) {
        const std::vector<int> &records = national ? group.National : group.Local;
        if (records.empty())
          continue;
        // This stands outside the inner try, so an exception from it ends the dispatch even when
        // its message is empty. The same list must go to both calls.
        packer.PrepareUnits(records);
        try {
          packer.MakePackage(records, progress, PackageFileName(folder, group.Code, national));
          ++written;
        } catch (const rtl::Exception &e) {
          // An empty message: the packer admitted no unit of the list.
          if (!e.Message.empty())
            throw;
        }
        lib::StepProgress(progress);
      }
  } catch (...) {
    options.Option.UpLoadErrUserMode = mode;
    throw;
  }
  options.Option.UpLoadErrUserMode = mode;
  return written;
}

} // namespace import
