/*
 * Writes the chosen units' report data into a package file, reads a package's head back, and can
 * write the same kind of data as plain text. Write puts two readable lines first and compresses
 * the rest: WriteBody emits the structure, then each unit's reports through WriteReport, then the
 * change log where one is kept. TakeReports must run before any values are written, because it
 * fills the cell lists that AppendValues and AppendStraight work from. The current unit is shared
 * through unitId_, unitType_ and walk_, which are set before its reports are written.
 */
#include "exchange/packages/package10.h"

#include <algorithm>
#include <memory>

#include "common/archive/zlib_stream.h"
#include "common/files/stream_lines.h"
#include "common/tables/xbase_field_read.h"
#include "common/text/name_value_text.h"
#include "common/text/quoted_text.h"
#include "common/text/text_escapes.h"
#include "exchange/access/task_access.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/data4.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/tables/rp_dataset.h"
#include "units/codes/unit_codes.h"

namespace exchange::packages {

namespace {

// The line that opens a unit's block.
void AppendUnitLine(std::string &line, std::string_view userId, std::string_view userName,
                    std::string_view bbq, std::string_view btype, std::string_view upId) {
  common::AppendParamValues(
      line,
      {{"userid", userId}, {"username", userName}, {"bbq", bbq}, {"btype", btype}, {"upid", upId}});
}

// Whether a value's text changes when it is encoded (a byte test of its
// own: find_first_of asks memchr once a byte).
bool NeedsEscape(std::string_view text) {
  // Each character that EncodePackage10Value would alter has to be listed here, since
  // AppendStraight copies a text unencoded when this answers false.
  return std::any_of(text.begin(), text.end(), [](char c) {
    return c == ',' || c == '"' || c == '\\' || c == '\r' || c == '\n';
  });
}

// Brings the text to exactly width bytes: with width 8, "1234" gets four blanks, and a longer text
// is cut. A width of 0 or less leaves it as it is.
std::string Padded(const std::string &text, int width) {
  std::string out = text;
  if (width > 0)
    out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

} // namespace

std::string UploadOptionName(int option) {
  static constexpr const char *kNames[] = {"upCustom", "upLocalNode", "upLocalAndDirectSubNode",
                                           "upAll", "upSelected"};
  // Options 0 to 4 have names, so 3 gives "upAll"; -1 or 5 gives an empty text rather than reading
  // outside the array.
  return option >= 0 && option < 5 ? kNames[option] : std::string();
}

std::string EncodePackage10Value(std::string_view text) {
  // Escaping comes before quoting, so a reader has to take the quotes off first and undo the
  // backslashes afterwards.
  std::string escaped = common::EscapeBackslashes(text);
  if (text.find_first_of(",\"") == std::string_view::npos)
    return escaped;
  return common::QuoteText(escaped, '"');
}

// Reads only the uncompressed start of the file, each line bounded by kMaxPackageLineBytes. The
// header is filled after both checks have passed, so a refused file leaves the caller's header
// unchanged.
void ReadDataPackageHeader(const std::string &fileName, TDataPackageHeader &header) {
  rtl::TFileStream file(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  bool eof = false;
  std::string line = common::ReadStreamLineEof(file, eof, kMaxPackageLineBytes);
  while (line.empty())
    line = common::ReadStreamLineEof(file, eof, kMaxPackageLineBytes);
  if (line != "<package>")
    throw rtl::Exception("this is not a valid package.");
  // Blank lines are skipped before "<package>" only; the line directly after it must be the head
  // carrying the expected id.
  const std::string head = common::ReadStreamLineEof(file, eof, kMaxPackageLineBytes);
  if (common::FetchParamValue(head, "id") != Package10Id)
    throw rtl::Exception("this is not a valid package.");
  ParseDataPackageHead(head, header);
}

// Checks nothing itself, so a caller that needs a valid id must test it. HeadLine keeps the raw
// line, which lets keys without a field of their own, such as cellOrder or OverwriteAll, still be
// fetched later.
void ParseDataPackageHead(const std::string &head, TDataPackageHeader &header) {
  header.Id = common::FetchParamValue(head, "id");
  header.Caption = common::FetchParamValue(head, "caption");
  header.UserId = common::FetchParamValue(head, "userid");
  header.UserName = common::FetchParamValue(head, "username");
  header.Guid = common::FetchParamValue(head, "guid");
  header.MajorVersion = common::FetchParamValue(head, "majorVersion");
  header.Format = common::FetchParamValue(head, "format");
  header.Bbq = common::FetchParamValue(head, "bbq");
  header.HeadLine = head;
  header.BType = common::FetchParamValue(head, "btype");
  header.UpId = common::FetchParamValue(head, "upid");
  header.UpLoadOption = common::FetchParamValue(head, "UpLoadOption");
}

// Returns the number of units admitted and written, which can be less than the number of records.
// An empty record list raises before any file is created.
int TPackage10Writer::Write(const std::string &fileName, const std::vector<int> &records) {
  if (records.empty())
    throw rtl::Exception("没有报表单位的数据可以上报");
  if (Progress)
    Progress->SetMessage("正在打包数据...");
  // Count and log records belong to one run; without the reset a second call on the same writer
  // would add to the first one's.
  written_ = 0;
  logRecords_.clear();
  bbq_ = Task->GetCurrentBbq();
  try {
    // Declared inside the try block so that unwinding closes the file before the handler deletes
    // it.
    rtl::TFileStream file(fileName, rtl::fmCreate);
    std::string head;
    common::StoreParamValue(head, "id", Package10Id);
    common::StoreParamValue(head, "guid", Task->GetTaskGuid());
    common::StoreParamValue(head, "majorVersion", Task->GetMajorVersion());
    common::StoreParamValue(head, "userid", Task->GetOwnUserId());
    common::StoreParamValue(head, "username", Task->GetOwnUserName());
    common::StoreParamValue(head, "btype", Task->GetRegisterType() ? "0" : "9");
    common::StoreParamValue(head, "upid", Task->GetOwnUpId());
    common::StoreParamValue(head, "caption", Task->GetTaskTitle());
    common::StoreParamValue(head, "bbq", bbq_);
    common::StoreParamValue(head, "format", "bin");
    common::StoreParamValue(head, "cellOrder", "id");
    common::StoreParamValue(head, "UpLoadOption", UploadOptionName(UploadOption));
    const std::string overwrite = common::FetchParamValue(SubmitOptions, "OverwriteAll");
    if (!overwrite.empty())
      common::StoreParamValue(head, "OverwriteAll", overwrite);
    for (const auto &[name, value] : HeadValues)
      common::StoreParamValue(head, name, value);
    // These two lines go straight to the file, before the compressor exists, so that
    // ReadDataPackageHeader can read them without inflating anything.
    common::WriteStreamLine(file, "<package>");
    common::WriteStreamLine(file, head);
    // A package that stops half-way leaves no table reading ahead.
    TPackageTableWalk::TEnding ending{walk_};
    // From here on the output goes through the compressor. At the end the order matters:
    // out.Flush() hands over its buffered text before zip.Finish() ends the compressed stream,
    // otherwise the last lines would miss it.
    common::TThreadedCompressionStream zip(file);
    TPackageOutput out(file);
    out.SetTarget(zip);
    WriteBody(out, records);
    out.Line("</package>");
    out.Flush();
    zip.Finish();
  } catch (...) {
    // Half a package must not look like a whole one.
    fs::DeleteFile(fileName);
    throw;
  }
  if (Progress)
    Progress->SetMessage("打包完成");
  return written_;
}

// Caches what each report needs per line, so that the unit loop does not ask again for names,
// kinds and cell descriptions. Earlier entries are dropped, which also discards their field plans.
// Rows is set for planar reports and Data for the others, so Planar must be tested before either
// is used.
void TPackage10Writer::TakeReports(std::vector<IRpReport *> reports) {
  reports_.clear();
  for (IRpReport *report : reports) {
    TLineCells &line = reports_.emplace_back();
    line.Report = report;
    // The unit report counts as shown whatever its properties say; another report needs both
    // properties. WriteReport obeys this flag, whereas WriteText goes by its own selection.
    line.Shown = report->IsUnitReport() ||
                 (report->GetBoolProperty("Isvisible") && report->GetBoolProperty("canDisplay"));
    line.Planar = report->IsPlanar();
    if (line.Planar)
      line.Rows = report->GetData2();
    else
      line.Data = report->GetData();
    line.NameLine = "reportName=" + report->GetName();
    line.EndLine = "end of " + report->GetName();
    const int count = report->GetDataCellCount();
    for (int i = 0; i < count; ++i) {
      TRpDataCellInfo info;
      report->GetDataCellInfo(i, info);
      // The description's own type wins, then the data cell's letter, then 'X' when there is
      // neither. Numbers runs parallel to Cells and marks kinds 'I' and 'N', which ReadLineValues
      // is given together with the cell indexes.
      const char kind =
          info.DataType ? info.DataType : (info.DataCell ? info.DataCell->TypeLetter() : 'X');
      line.Cells.push_back(i);
      line.Numbers.push_back(kind == 'I' || kind == 'N');
    }
  }
}

// Lays the body out as structure, data and, where kept, the change log. The unit report always
// comes first, followed by the data reports in task order.
void TPackage10Writer::WriteBody(TPackageOutput &out, const std::vector<int> &records) {
  std::vector<IRpReport *> reports{Task->GetUnitReport()};
  for (int r = 0; r < Task->GetReportCount(); ++r) {
    IRpReport *report = Task->GetReport(r);
    if (!report->IsUnitReport() && report->IsDataReport())
      reports.push_back(report);
  }
  TakeReports(reports);
  out.Line("<structure>");
  // Hidden data reports are described here too, although WriteReport later writes no values for
  // them.
  for (IRpReport *report : reports) {
    std::string ids, names;
    const int count = report->GetDataCellCount();
    for (int i = 0; i < count; ++i) {
      TRpDataCellInfo info;
      report->GetDataCellInfo(i, info);
      // Each entry ends with a comma, the last one included: ids 3 and 7 give "3,7,".
      ids += rtl::IntToStr(info.Id) + ",";
      names += info.FieldName + ",";
    }
    std::string line;
    common::StoreParamValue(line, "reportName", report->GetName());
    common::StoreParamValue(line, "reportType", report->GetReportType());
    common::StoreParamValue(line, "fieldCount", rtl::IntToStr(count));
    common::StoreParamValue(line, "uniqueIDs", ids);
    common::StoreParamValue(line, "fieldNames", names);
    out.Line(line);
  }
  out.Line("</structure>");

  out.Line("<data>");
  if (Progress)
    Progress->SetRange(0, static_cast<std::int32_t>(records.size()), 1, 0);
  IRpReportData *info = Task->GetUnitReport()->GetData();
  walk_.Begin(*info, bbq_, static_cast<int>(records.size()));
  // The log is kept only when GetRegisterType() is zero and the own area code ends in "00" without
  // being "000000": "110100" qualifies, "110101" does not.
  const bool keepLog = [&] {
    const std::string area = units::tUserIdFunc::AreaCodeOf(Task->GetOwnUserId());
    return !Task->GetRegisterType() && area.size() >= 2 &&
           area.compare(area.size() - 2, 2, "00") == 0 && area != "000000";
  }();
  for (int record : records) {
    // The unit's columns are read as views of its record, which the unit
    // line takes before any table moves.
    if (!info->GotoUnitRecord(record, unit_))
      throw rtl::Exception("Can Not Locate User !");
    // Copies, because the views in unit_ may not outlive a table move, while the id and type are
    // needed through all the unit's reports and for the log key.
    unitId_.assign(unit_.UserId);
    unitType_.assign(unit_.BType);
    // WriteReport finds rows through walk_, so the unit has to be set before the first report is
    // written. This happens for refused units as well.
    walk_.SetUnit(unitId_, unitType_);
    bool admitted = true;
    if (Admit) {
      TPackageUnit unit{unitId_, std::string(unit_.UserName), bbq_, unitType_,
                        std::string(unit_.UpId)};
      // The unit line is appended only once Admit has agreed, so a refused unit leaves nothing in
      // the output.
      admitted = Admit(unit, info->GetCheckFlags());
      if (admitted)
        AppendUnitLine(out.Text(), unit.UserId, unit.UserName, unit.Bbq, unit.BType, unit.UpId);
    } else {
      AppendUnitLine(out.Text(), unit_.UserId, unit_.UserName, bbq_, unit_.BType, unit_.UpId);
    }
    if (admitted) {
      // Ends the unit line pending in out.Text(); Line appends its argument to that text before
      // closing the line.
      out.Line("");
      for (TLineCells &report : reports_)
        WriteReport(out, report);
      out.Text() += "end of ";
      out.Line(unitId_);
      ++written_;
      if (keepLog) {
        const std::string &code = unitId_;
        ITable *log = Task->GetUpdateLog();
        const int width = Task->GetUserIdLength();
        // Padding gives each part a fixed place in the key. With a user id length of 8, the unit
        // "1234" fills eight bytes, then one byte holds the type and eight more the own user id.
        const std::string key =
            bbq_ + Padded(code, width) + Padded(unitType_, 1) + Padded(Task->GetOwnUserId(), width);
        if (log) {
          log->SetTag("MAININDEX");
          for (bool found = log->Seek(key); found; found = log->SeekNext(key))
            logRecords_.push_back(log->GetRecNo());
        }
      }
    }
    // Steps for refused units too, because the range was set to the number of records.
    if (Progress) {
      Progress->Step(0);
      Progress->ProcessMessages();
    }
  }
  out.Line("</data>");
  if (keepLog)
    WriteChangeLog(out);
}

// Appends one line's values, each followed by a comma, in one of three ways. A cell hook or
// balanced rounding forces reading cell by cell; otherwise AppendStraight tries to copy from the
// record, and ReadLineValues is the fallback. `fixed` is true for reports with one line per unit,
// and balanced rounding applies to those alone.
void TPackage10Writer::AppendValues(std::string &line, TLineCells &cells, IRpReportData &data,
                                    bool fixed) {
  IRpReport &report = *cells.Report;
  const bool balanced = fixed && Task->IsRoundingBalanced();
  if (OnCellValue || balanced) {
    for (const int index : cells.Cells) {
      std::string value = balanced ? data.GetCellValue(index) : data.GetValue(index);
      // The hook runs before the encoding, so it deals with the plain value and never with quotes
      // or escapes.
      if (OnCellValue)
        OnCellValue(bbq_, unitId_, unitType_, report.GetName(), std::string(), index, value);
      line += EncodePackage10Value(value);
      line += ',';
    }
    return;
  }
  if (AppendStraight(line, cells, data, false))
    return;
  // A stored number needs no escape: its text goes in as the record has it.
  data.ReadLineValues(cells.Cells, cells.Numbers, values_, numbers_, taken_);
  if (std::all_of(taken_.begin(), taken_.end(), [](char taken) { return taken != 0; })) {
    AppendNumberLine(line, cells.Cells.size(), numbers_, [](std::size_t) { return true; });
    return;
  }
  // Where taken_[k] is set the number's text in numbers_[k] counts, otherwise the value in
  // values_[k], which has to be encoded.
  for (std::size_t k = 0; k < cells.Cells.size(); ++k) {
    if (taken_[k])
      line += numbers_[k];
    else
      line += EncodePackage10Value(values_[k]);
    line += ',';
  }
}

// Works out once per open table whether the report's values can be copied from the record, and
// keeps the answer with the table's serial. A different serial builds the plan anew, since the
// field pointers and offsets belong to that one table.
bool TPackage10Writer::FindStraightFields(TLineCells &cells, taskmodel::TRpDataset &table) {
  const xbase::Data4 *handle = table.Handle();
  if (!handle)
    return false;
  if (cells.FieldsSerial == handle->Serial())
    return cells.Straight;
  // The serial is stored and Straight cleared before the checks, so a refusal is remembered as
  // well and is not worked out again for every line.
  cells.FieldsSerial = handle->Serial();
  cells.Straight = false;
  cells.Fields.clear();
  // Starts with one byte per cell for its comma. Three cells of lengths 8, 12 and 10 give 3 + 30 =
  // 33; a planar report adds its three key columns and the two commas between them.
  cells.LineRoom = cells.Cells.size();
  const auto fieldOf = [&](const std::string &name) {
    const int no = handle->FieldNumber(name);
    return no > 0 ? table.FieldAt(no) : nullptr;
  };
  for (const int index : cells.Cells) {
    TRpDataCellInfo info;
    if (!cells.Report->GetDataCellInfo(index, info) || !info.DataCell ||
        info.DataCell->DataType == taskmodel::dtDocument)
      return false;
    // Stays null for a graphic cell, which still gets its place in Fields and Reads and is written
    // as an empty value with its comma.
    xbase::Field4 *field = nullptr;
    if (info.DataCell->DataType != taskmodel::dtGraphic) {
      field = fieldOf(info.FieldName);
      if (!field)
        return false;
      cells.LineRoom += static_cast<std::size_t>(field->len);
    }
    cells.Fields.push_back(field);
  }
  if (cells.Planar) {
    cells.ShTag = fieldOf("SHTAG");
    cells.Ishj = fieldOf("ISHJ");
    cells.Option = fieldOf("OPTION");
    if (!cells.ShTag || !cells.Ishj || !cells.Option)
      return false;
    cells.LineRoom +=
        static_cast<std::size_t>(cells.ShTag->len + cells.Ishj->len + cells.Option->len) + 2;
  }
  cells.Reads.clear();
  cells.RecordRoom = 1; // a picture cell's null byte (never read as set)
  // Reads follows the order of Fields, with the three key columns behind them. AppendStraight
  // steps through both together, so neither order may change alone.
  for (xbase::Field4 *field : cells.Fields)
    cells.Reads.push_back(StraightReadOf(field, cells.RecordRoom));
  if (cells.Planar)
    for (xbase::Field4 *field : {cells.ShTag, cells.Ishj, cells.Option})
      cells.Reads.push_back(StraightReadOf(field, cells.RecordRoom));
  cells.Straight = true;
  return true;
}

// Describes how to take one field's text directly from the record bytes. A null field or a failed
// PrepareRun returns the default plan, and a field that is neither a windowed number nor of type
// 'C' gets no Kind; such values are read the general way.
TPackage10Writer::TLineCells::TStraightRead
TPackage10Writer::StraightReadOf(xbase::Field4 *field, std::size_t &recordRoom) {
  TLineCells::TStraightRead read;
  if (!field)
    return read;
  // The null flag's byte and bit, as a run of the one field finds them.
  xbase::FieldRun4 run;
  if (field->data->PrepareRun(&field, 1, run) != 0)
    return read;
  read.NullAt = static_cast<std::uint32_t>(run.fieldNulls[0].first);
  read.NullMask = run.fieldNulls[0].second;
  read.Offset = static_cast<std::uint32_t>(field->offset);
  read.Length = static_cast<std::uint32_t>(field->len);
  if (common::NumberWindowOf(*field, read.Window))
    read.Kind = 'N';
  else if (field->type == 'C')
    read.Kind = 'C';
  // Raised to cover both the field's bytes and its null flag: offset 20 with length 10 and a null
  // byte at 45 needs max(30, 46) = 46 bytes.
  recordRoom =
      std::max({recordRoom, std::size_t(read.Offset) + read.Length, std::size_t(read.NullAt) + 1});
  return read;
}

// Builds the line directly in its final buffer, with `row` adding the three key columns of a
// planar report. A false return comes before the line is touched, so the caller can append the
// same values another way.
bool TPackage10Writer::AppendStraight(std::string &line, TLineCells &cells, IRpReportData &data,
                                      bool row) {
  taskmodel::TRpDataset *table = data.GetTable();
  if (!table || !FindStraightFields(cells, *table) || (table->Eof() && !table->Appending()))
    return false;
  // The line grows once by the most its values can take: each value no
  // longer than its field and a comma. A value read the general way that
  // is longer (a number another program stored oddly, a memo) or that needs
  // escapes grows it again.
  const std::size_t at = line.size();
  line.resize(at + cells.LineRoom);
  char *to = line.data() + at;
  const auto put = [&](std::string_view text) {
    // After each call at least LineRoom bytes remain free, so the direct copies that follow still
    // fit. With LineRoom 33, 20 bytes left and a text of 50, 20 is less than 83 and the line is
    // resized to hold 83 more.
    if (static_cast<std::size_t>(line.data() + line.size() - to) < text.size() + cells.LineRoom) {
      const std::size_t used = static_cast<std::size_t>(to - line.data());
      line.resize(used + text.size() + cells.LineRoom);
      // Resizing can move the buffer, so the write position is rebuilt from its distance to the
      // start.
      to = line.data() + used;
    }
    CopyShortText(to, text);
    to += text.size();
  };
  const xbase::Data4 &record = *table->Handle();
  const std::string_view bytes = record.Record();
  // Where the record holds every byte the plan reads, a value not null
  // is read in line: a number in its window, a character field's bytes
  // up to the last one above a blank (AppendFieldText's text) where they
  // need no escape. Each such text is a stretch of the field's bytes and
  // always has room.
  const bool planned = bytes.size() >= cells.RecordRoom;
  const auto inLine = [&](const TLineCells::TStraightRead &read, bool escaped) {
    // The size test must come first, because a record shorter than RecordRoom might not hold the
    // null byte read next.
    if (!planned || (static_cast<unsigned char>(bytes[read.NullAt]) & read.NullMask) != 0)
      return false;
    std::string_view text;
    if (read.Kind == 'N') {
      if (!common::WindowNumberText(bytes.data(), read.Window, text))
        return false;
    } else if (read.Kind == 'C') {
      text = common::xbase_field_read_detail::DropTrailingBlanks(
          std::string_view(bytes.data() + read.Offset, read.Length));
      if (escaped && NeedsEscape(text))
        return false;
    } else {
      return false;
    }
    CopyShortText(to, text);
    to += text.size();
    return true;
  };
  const TLineCells::TStraightRead *read = cells.Reads.data();
  // Otherwise a value as the general way reads it, escaped where it needs
  // it.
  for (xbase::Field4 *field : cells.Fields) {
    // The plan advances on every field, whether or not it could be read in line, which keeps it in
    // step with Fields.
    if (!inLine(*read++, true)) {
      std::string_view number;
      if (!field) {
        // A picture cell: no value.
      } else if (common::FieldFixedNumberText(field, number)) {
        CopyShortText(to, number);
        to += number.size();
      } else {
        text_.clear();
        common::AppendFieldText(text_, field);
        if (!NeedsEscape(text_))
          put(text_);
        else
          put(EncodePackage10Value(text_));
      }
    }
    *to++ = ',';
  }
  if (row) {
    // The key columns go as they read, without escapes.
    for (xbase::Field4 *field : {cells.ShTag, cells.Ishj, cells.Option}) {
      // Commas stand between the key columns with none after the last, matching the 2 added in
      // FindStraightFields.
      if (field != cells.ShTag)
        *to++ = ',';
      if (inLine(*read++, false))
        continue;
      text_.clear();
      common::AppendFieldText(text_, field);
      put(text_);
    }
  }
  // Cuts off the reserved room that was not used; without it the line would end in filler bytes.
  line.resize(static_cast<std::size_t>(to - line.data()));
  return true;
}

// Writes an uncompressed listing with neither package head nor structure. Each admitted unit gets
// its ID, NAME, BBQ, UPID and Btype lines, then its report lines prefixed with the report name.
// The return value counts admitted units.
int TPackage10Writer::WriteText(const std::string &fileName, const std::vector<int> &records) {
  if (records.empty())
    throw rtl::Exception("没有报表单位的数据可以上报");
  if (Progress) {
    Progress->SetMessage("正在打包数据...");
    Progress->SetRange(0, static_cast<std::int32_t>(records.size()), 1, 0);
  }
  written_ = 0;
  bbq_ = Task->GetCurrentBbq();
  std::vector<IRpReport *> reports{Task->GetUnitReport()};
  for (int r = 0; r < Task->GetReportCount(); ++r) {
    IRpReport *report = Task->GetReport(r);
    // Selects by "Isvisible" alone, unlike Write, which lists data reports and then also requires
    // "canDisplay" to show them.
    if (!report->IsUnitReport() && report->GetBoolProperty("Isvisible"))
      reports.push_back(report);
  }
  TakeReports(reports);
  try {
    rtl::TFileStream file(fileName, rtl::fmCreate);
    TPackageOutput out(file);
    IRpReportData *info = Task->GetUnitReport()->GetData();
    for (int record : records) {
      if (Progress) {
        Progress->Step(0);
        Progress->ProcessMessages();
      }
      // A record that cannot be reached is passed over here, whereas WriteBody raises.
      if (!info->GotoRecNo(record))
        continue;
      TPackageUnit unit{info->GetUserId(), info->GetUserName(), bbq_, info->GetBType(),
                        info->GetUpId()};
      unitId_ = unit.UserId;
      unitType_ = unit.BType;
      if (!Admit || Admit(unit, info->GetCheckFlags())) {
        out.Line("ID=" + unit.UserId);
        out.Line("NAME=" + unit.UserName);
        out.Line("BBQ=" + unit.Bbq);
        out.Line("UPID=" + unit.UpId);
        out.Line("Btype=" + unit.BType);
        out.Line("");
        for (TLineCells &cells : reports_) {
          IRpReport &report = *cells.Report;
          const std::string type = report.GetReportType();
          if (type == "xxb" || type == "basic") {
            IRpReportData &data = *report.GetData();
            // Rows are located by key on the data itself, as walk_ is begun only in WriteBody. A
            // report without a row for the unit leaves no line.
            if (data.Locate(bbq_, unitId_, unitType_)) {
              std::string &line = out.Text();
              line += report.GetName() + ":";
              AppendValues(line, cells, data, true);
              out.Line("");
            }
          } else if (type == "planar") {
            IRpReportData2 &data = *report.GetData2();
            if (data.LocateEx(bbq_, unitId_, unitType_, true) && data.FirstRow())
              do {
                std::string &line = out.Text();
                line += report.GetName() + ":";
                AppendValues(line, cells, data, false);
                line += data.GetShTag() + "," + data.GetIshj() + "," + data.GetOption();
                out.Line("");
              } while (data.NextRow());
          }
        }
        out.Line("");
        ++written_;
      }
      // Written for refused units too, so an admitted unit ends with two blank lines and a refused
      // one leaves a single one.
      out.Line("");
    }
    out.Flush();
  } catch (...) {
    fs::DeleteFile(fileName);
    throw;
  }
  return written_;
}

// Writes one report's block for the unit walk_ is set to. Nothing is written, not even the name
// line, when the report is not shown or has no row. Only planar reports close with an end line,
// since their number of rows varies.
void TPackage10Writer::WriteReport(TPackageOutput &out, TLineCells &cells) {
  if (!cells.Shown)
    return;
  if (!cells.Planar) {
    IRpReportData &data = *cells.Data;
    if (!walk_.LocateUnit(data))
      return;
    out.Line(cells.NameLine);
    AppendValues(out.Text(), cells, data, true);
    out.Line("");
    return;
  }
  IRpReportData2 &data = *cells.Rows;
  if (!walk_.FirstRow(data, true))
    return;
  out.Line(cells.NameLine);
  do {
    std::string &line = out.Text();
    // The hook has to be tested here because AppendStraight does not look at it and would write
    // the values past it.
    if (!OnCellValue && AppendStraight(line, cells, data, true)) {
      out.Line("");
      // In a do-while loop this goes on to the NextRow() condition, so the next row is still
      // fetched.
      continue;
    }
    AppendValues(line, cells, data, false);
    line += data.GetShTag();
    line += ',';
    line += data.GetIshj();
    line += ',';
    line += data.GetOption();
    out.Line("");
  } while (data.NextRow());
  out.Line(cells.EndLine);
}

// Writes the field names and then the records whose numbers WriteBody gathered. Without a log the
// count is 0 and no numbers were gathered, so the sections come out empty and log is never
// dereferenced.
void TPackage10Writer::WriteChangeLog(TPackageOutput &out) {
  ITable *log = Task->GetUpdateLog();
  if (Progress)
    Progress->SetDetail("处理修改日志....");
  out.Line("<datalog>");
  out.Line("<field>");
  std::string names;
  const int count = log ? log->GetFields()->GetCount() : 0;
  for (int i = 0; i < count; ++i)
    names += EncodePackage10Value(log->GetFields()->GetField(i)->GetName()) + ",";
  out.Line(names);
  out.Line("</field>");
  out.Line("<value>");
  for (int record : logRecords_) {
    // A record that can no longer be reached is left out, and the rest of the log still goes in.
    if (!log->GotoRecNo(record))
      continue;
    if (Progress)
      Progress->SetDetail(log->GetFieldText("USERID"));
    std::string &line = out.Text();
    for (int i = 0; i < count; ++i)
      line += EncodePackage10Value(log->GetFields()->GetField(i)->GetAsString()) + ",";
    out.Line("");
  }
  out.Line("</value>");
  out.Line("</datalog>");
}

} // namespace exchange::packages
