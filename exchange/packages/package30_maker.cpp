/*
 * Turns the units handed in through Units into one package written to a stream. Write drives the
 * passes in a fixed order: head, structure, then data. The structure pass fills the per-report
 * lists (cells, line order, number marks, tag beginnings) that the data pass reads by the same
 * report number, so it has to run first. For a unit, the table walk finds its record in the unit
 * report and then in each report. Cell values are read into shared buffers, checked, and appended
 * to the output's line text.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "common/archive/zlib_stream.h"
#include "common/text/name_value_text.h"
#include "common/text/quoted_text.h"
#include "common/text/text_escapes.h"
#include "exchange/access/task_access.h"
#include "exchange/packages/package30.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/cb_table.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"

namespace exchange::packages {

namespace {

// The text ends in a lead byte without its second byte.
bool EndsInCutCharacter(std::string_view text) {
  // The lead byte test alone is not enough, because second bytes of GBK share that range: D6 D0 is
  // one whole character although D0 could also begin one.
  return !text.empty() && gbk::IsLeadByte(static_cast<unsigned char>(text.back())) &&
         gbk::IsCharStart(text, text.size() - 1);
}

// A final lead byte without its second byte is cut off.
void DropCutCharacter(std::string &text) {
  if (EndsInCutCharacter(text))
    text.pop_back();
}

// The attributes of a user line, as SetTextValueSeps writes them one after
// another. Values without a separator, a quote or a cut last character
// (codes, periods, most names) are written as they are, which is what it
// gives them; any other line is made by it.
std::string UserAttributes(const std::vector<std::pair<const char *, std::string_view>> &pairs) {
  std::string text;
  // One value that fails the test, such as a name with a space in it, sends all pairs of the line
  // through SetTextValueSeps. An empty value passes and comes out as "upid=" with nothing behind
  // it.
  const bool asTheyAre = std::all_of(pairs.begin(), pairs.end(), [](const auto &pair) {
    return pair.second.find_first_of(" =\"\r\n|") == std::string_view::npos &&
           !EndsInCutCharacter(pair.second);
  });
  for (const auto &[name, value] : pairs) {
    if (!asTheyAre) {
      common::SetTextValueSeps(text, name, value, kAttrSeps);
      continue;
    }
    // The blank goes between pairs only, so two pairs give "id=01 type=2" with none in front.
    if (!text.empty())
      text += ' ';
    text += name;
    text += '=';
    text += value;
  }
  return text;
}

} // namespace

bool IsWholeFileName(const std::string &fileName) {
  const std::string upper = rtl::UpperCase(fileName);
  // The size test comes first because size() - 4 would wrap around for a shorter name and make
  // compare throw.
  return upper.size() >= 4 && upper.compare(upper.size() - 4, 4, ".CDT") == 0;
}

namespace {

// The bytes a value keeps as they are: printable ASCII but for the escape,
// the separator and the quote.
constexpr std::array<bool, 256> kPackagePlainBytes = [] {
  std::array<bool, 256> plain{};
  // Bytes from 127 up stay false, so GBK text goes the long way through EscapeText. The second
  // byte of a GBK character can equal the backslash, which a test of single bytes cannot tell
  // apart.
  for (int c = 33; c < 127; ++c)
    plain[static_cast<std::size_t>(c)] = c != '\\' && c != ',' && c != '"';
  return plain;
}();

} // namespace

void AppendPackageValue(std::string &out, std::string_view text) {
  // Most values (numbers, codes) have no byte to escape or quote.
  if (std::all_of(text.begin(), text.end(),
                  [](char ch) { return kPackagePlainBytes[static_cast<unsigned char>(ch)]; })) {
    // An empty text also ends here and adds nothing; its place in the line is kept by the comma
    // the caller appends.
    out.append(text);
    return;
  }
  // Whether quotes are needed is judged on the escaped text, which is what the line will hold.
  std::string escaped = common::EscapeText(text);
  if (escaped.find_first_of(",\"") == std::string::npos)
    out += escaped;
  else
    out += common::QuoteText(escaped, '"');
}

std::string EncodePackageValue(std::string_view text) {
  std::string out;
  AppendPackageValue(out, text);
  return out;
}

// The counter starts without a progress because callers set Progress after construction; Write
// hands it over.
TRpMakeDataPackage::TRpMakeDataPackage() : counter_(nullptr, "已经导出%d户") {}
TRpMakeDataPackage::~TRpMakeDataPackage() = default;

void TRpMakeDataPackage::SaveToFile(const std::string &fileName) {
  // The name decides here, so a WholeFile set by the caller beforehand is overwritten.
  WholeFile = IsWholeFileName(fileName);
  try {
    // The stream lives inside the try block, so it is closed before the handler deletes the file.
    rtl::TFileStream file(fileName, rtl::fmCreate);
    Write(file);
  } catch (...) {
    // A package that stopped half-way must not be taken for a whole one.
    fs::DeleteFile(fileName);
    // Passed on unchanged, so the caller still learns the cause. That includes the exception for a
    // package without units, whose file is removed too.
    throw;
  }
}

void TRpMakeDataPackage::Write(rtl::TStream &stream) {
  // A package that stops half-way leaves no table reading ahead.
  TPackageTableWalk::TEnding ending{walk_};
  // Progress, counter and written_ are set anew on each call, so one object can write several
  // packages.
  counter_.SetProgress(Progress);
  counter_.Reset();
  written_ = 0;
  TPackageOutput out(stream);
  std::unique_ptr<common::TThreadedCompressionStream> zip;
  if (WholeFile) {
    zip = std::make_unique<common::TThreadedCompressionStream>(stream);
    out.SetTarget(*zip);
    WriteHead(out);
  } else {
    WriteHead(out);
    // The head has to reach the stream before the target changes; text still held back would
    // otherwise land in the compressed part.
    out.Flush();
    if (CompressBody) {
      zip = std::make_unique<common::TThreadedCompressionStream>(stream);
      out.SetTarget(*zip);
    }
  }
  WriteStructure(out);
  WriteData(out);
  // What the output still holds must go into the compressor before Finish ends its stream.
  out.Flush();
  if (zip)
    zip->Finish();
  // This is known only at the end, so a caller that uses Write directly has the head, the
  // structure and a data section without units in its stream by then.
  if (written_ == 0)
    throw rtl::Exception("没有数据被打包!");
}

std::string TRpMakeDataPackage::TaskLines() {
  std::string text;
  common::SetTextValueSeps(text, "guid", Task->GetTaskGuid(), kHeadSeps);
  common::SetTextValueSeps(text, "majorVersion", Task->GetMajorVersion(), kHeadSeps);
  common::SetTextValueSeps(text, "userid", Task->GetOwnUserId(), kHeadSeps);
  common::SetTextValueSeps(text, "username", Task->GetOwnUserName(), kHeadSeps);
  common::SetTextValueSeps(text, "upid", Task->GetOwnUpId(), kHeadSeps);
  common::SetTextValueSeps(text, "caption", Task->GetTaskTitle(), kHeadSeps);
  common::SetTextValueSeps(text, "bbq", Task->GetCurrentBbq(), kHeadSeps);
  return text;
}

std::string TMyTRpMakeDataPackage::TaskLines() {
  std::string text = TRpMakeDataPackage::TaskLines();
  // The base text already has a majorVersion; setting the name again puts the structure hash in
  // its place.
  common::SetTextValueSeps(text, "majorVersion", Task->GetStructureHash(), kHeadSeps);
  return text;
}

void TRpMakeDataPackage::WriteHead(TPackageOutput &out) {
  out.Line("<head>");
  out.Line(std::string("ID=") + Package30Id);
  out.Line("version=3.0");
  std::string format;
  common::SetTextValueSeps(format, "format", CompressBody ? "zip" : "txt", kHeadSeps);
  out.Line(format);
  out.Block(TaskLines());
  // The count is the caller's, since the head is written before any unit is looked at. With
  // UnitCount 10 and two units skipped it still says 10.
  out.Line("bbhcount=" + rtl::IntToStr(UnitCount));
  if (OnHeadLines) {
    std::string lines;
    OnHeadLines(*this, lines);
    out.Block(lines);
  }
  out.Line("</head>");
}

// Without a filter nothing is excluded. The filter is asked once for the structure and again for
// each unit written, so it can leave a report out for some units only.
bool TRpMakeDataPackage::Excluded(IRpReport &report) {
  bool exclude = false;
  if (OnReportFilter)
    OnReportFilter(report, exclude);
  return exclude;
}

void TRpMakeDataPackage::WriteStructure(TPackageOutput &out) {
  out.Line("<structure>");
  const int count = Task->GetReportCount();
  cells_.assign(static_cast<std::size_t>(count), {});
  // Each report counts as excluded until its structure is written, which keeps the data pass from
  // using an empty cell list.
  excluded_.assign(static_cast<std::size_t>(count), true);
  heads_.assign(static_cast<std::size_t>(count), std::string());
  lineCells_.assign(static_cast<std::size_t>(count), {});
  allCells_.assign(static_cast<std::size_t>(count), {});
  lineNumbers_.assign(static_cast<std::size_t>(count), {});
  allNumbers_.assign(static_cast<std::size_t>(count), {});
  for (int r = 0; r < count; ++r) {
    IRpReport &report = *Task->GetReport(r);
    if (Excluded(report))
      continue;
    excluded_[static_cast<std::size_t>(r)] = false;
    std::vector<TCellDesc> &cells = cells_[static_cast<std::size_t>(r)];
    std::string list;
    for (int i = 0; i < report.GetDataCellCount(); ++i) {
      TRpDataCellInfo info;
      report.GetDataCellInfo(i, info);
      TCellDesc cell;
      cell.Id = info.Id;
      cell.FieldName = info.FieldName;
      // The type falls back in steps: the info's own DataType, then the letter of its data cell,
      // then 'X'.
      cell.Kind =
          info.DataType ? info.DataType : (info.DataCell ? info.DataCell->TypeLetter() : 'X');
      cell.Width = info.Width;
      cell.Blob = report.IsBlobCell(i);
      // A number needs no escape, and a stored number is never "err".
      const char number = cell.Kind == 'I' || cell.Kind == 'N';
      // For a number, a long text and a character cell, lineCells_ gets 0 and 2 while allCells_
      // gets 0, 1 and 2. The number marks are pushed along with them and must stay parallel.
      if (!cell.Blob) {
        lineCells_[static_cast<std::size_t>(r)].push_back(i);
        lineNumbers_[static_cast<std::size_t>(r)].push_back(number);
      }
      allCells_[static_cast<std::size_t>(r)].push_back(i);
      allNumbers_[static_cast<std::size_t>(r)].push_back(number);
      if (i > 0)
        list += ',';
      // A cell A1 of kind N, width 12 and id 7 becomes "A1/N/12/7".
      list += cell.FieldName + '/' + cell.Kind + '/' + rtl::IntToStr(cell.Width) + '/' +
              rtl::IntToStr(cell.Id);
      // Moved last, because the list above still reads the cell's name.
      cells.push_back(std::move(cell));
    }
    std::string &head = heads_[static_cast<std::size_t>(r)];
    // Kept without the closing ">", since a fixed report's block adds its shtag before it.
    head = "<report name=" + report.GetName() + " type=" + report.GetReportType();
    out.Line(head + ">");
    out.Line("hash=" + report.GetStructureHash());
    out.Line("cells=" + list);
    out.Line("</report>");
  }
  out.Line("</structure>");
}

void TRpMakeDataPackage::WriteData(TPackageOutput &out) {
  bbq_ = Task->GetCurrentBbq();
  walk_.Begin(*Task->GetUnitReport()->GetData(), bbq_, UnitCount);
  out.Line("<data>");
  if (Units)
    while (Units->HasNext()) {
      const TUnitItem &item = Units->Next();
      // Kept for the value event and the width message, which name the unit a cell belongs to.
      unitId_ = item.UserId;
      unitType_ = item.BType;
      walk_.SetUnit(unitId_, unitType_);
      WriteUnit(out, item);
      // Steps for skipped units too, while written_ counts only those that got a user line.
      counter_.Step();
    }
  out.Line("</data>");
}

void TRpMakeDataPackage::WriteUnit(TPackageOutput &out, const TUnitItem &item) {
  IRpReportData *info = Task->GetUnitReport()->GetData();
  // A unit without a record in the unit report is passed over silently.
  if (!walk_.LocateUnit(*info))
    return;
  // Changes the event makes to this copy show in the user line and progress texts only; records
  // are still sought, and value events still called, with the item's own code and type.
  TPackageUnit unit{item.UserId, info->GetUserName(), bbq_, item.BType, item.UpId};
  const std::string option = info->GetOption();
  // The first two characters of the option become the two flags, "0" where missing: "1" gives 1
  // and 0, an empty option gives 0 and 0.
  const std::string shtag = option.empty() ? "0" : option.substr(0, 1);
  const std::string shtag2 = option.size() < 2 ? "0" : option.substr(1, 1);
  if (OnUnit) {
    bool skip = false;
    OnUnit(*this, unit, skip);
    if (skip)
      return;
  }
  // Made only for a progress to show.
  const auto who = [&unit] { return unit.UserName + "(" + unit.UserId + ")"; };
  if (Progress)
    Progress->SetDetail("正在打包报表户:" + who() + ".......");
  ++written_;
  out.Line("<user " +
           UserAttributes({{"id", unit.UserId},
                           {"name", unit.UserName},
                           {"bbq", unit.Bbq},
                           {"type", unit.BType},
                           {"upid", unit.UpId},
                           {"shtag", shtag},
                           {"shtag2", shtag2}}) +
           ">");
  for (int r = 0; r < Task->GetReportCount(); ++r) {
    IRpReport &report = *Task->GetReport(r);
    if (Progress)
      Progress->SetDetail("正在打包报表户:" + who() + "的报表" + report.GetName() + ".......");
    // A report left out of the structure has no cell list to write by.
    if (excluded_[static_cast<std::size_t>(r)] || Excluded(report))
      continue;
    if (report.IsPlanar())
      WritePlanarReport(out, report, static_cast<std::size_t>(r));
    else
      WriteBasicReport(out, report, static_cast<std::size_t>(r));
  }
  out.Line("</user>");
  if (Progress)
    Progress->SetDetail("报表户:" + who() + "打包完成");
}

void TRpMakeDataPackage::ReadCellText(IRpReport &report, IRpReportData &data, const TCellDesc &cell,
                                      int index, bool display, std::string &value) {
  if (display)
    value = data.GetCellValue(index);
  else
    data.ReadValue(index, value);
  FinishCellText(report, cell, index, value);
}

void TRpMakeDataPackage::ReadLineCells(IRpReport &report, IRpReportData &data, std::size_t index,
                                       bool blobs, bool display) {
  const std::vector<int> &read = blobs ? allCells_[index] : lineCells_[index];
  const std::vector<TCellDesc> &cells = cells_[index];
  if (display) {
    // Resized rather than cleared, so the strings keep their room from record to record.
    values_.resize(read.size());
    taken_.assign(read.size(), 0);
    for (std::size_t k = 0; k < read.size(); ++k)
      ReadCellText(report, data, cells[static_cast<std::size_t>(read[k])], read[k], true,
                   values_[k]);
    return;
  }
  // An event must see, and may change, each value, so no number may bypass values_ while one is
  // set.
  if (OnCellValue) {
    data.ReadValues(read, values_);
    taken_.assign(read.size(), 0);
  } else {
    // Numbers taken this way exist only as views in numbers_, so the line is put together before
    // the walk moves to another record.
    data.ReadLineValues(read, blobs ? allNumbers_[index] : lineNumbers_[index], values_, numbers_,
                        taken_);
  }
  for (std::size_t k = 0; k < read.size(); ++k)
    if (!taken_[k])
      FinishCellText(report, cells[static_cast<std::size_t>(read[k])], read[k], values_[k]);
}

void TRpMakeDataPackage::AppendLineCells(std::string &line, const std::vector<TCellDesc> &cells,
                                         bool read, bool blobs) const {
  const auto readsCell = [&](const TCellDesc &cell) { return read && (blobs || !cell.Blob); };
  // `read` is tested first because taken_ still holds the marks of an earlier record when nothing
  // was read.
  if (read && std::all_of(taken_.begin(), taken_.end(), [](char taken) { return taken != 0; })) {
    AppendNumberLine(line, cells.size(), numbers_,
                     [&](std::size_t i) { return readsCell(cells[i]); });
    return;
  }
  // i runs over all cells and k only over those read, so a skipped long text leaves an empty
  // place: 5, a long text and x give "5,,x,". Without a record only the commas remain, and
  // positions still match the cells list.
  for (std::size_t i = 0, k = 0; i < cells.size(); ++i) {
    if (readsCell(cells[i]))
      AppendCellText(line, k++);
    line += ',';
  }
}

void TRpMakeDataPackage::FinishCellText(IRpReport &report, const TCellDesc &cell, int index,
                                        std::string &value) {
  // The cut character goes before the width is measured, so it cannot cause the error by itself.
  // Width counts bytes: with width 10, ten pass and eleven end the package.
  if (cell.Kind == 'C') {
    DropCutCharacter(value);
    if (static_cast<int>(value.size()) > cell.Width)
      throw rtl::Exception("在读取" + unitId_ + "户的" + report.GetName() + "表的" +
                           cell.FieldName + "表元的数据时，发现它的长度大于" +
                           rtl::IntToStr(cell.Width) + "个字符");
  }
  // Runs after the width check, so a text the event lengthens is not measured again, but before
  // the "err" test, so an "err" it puts into a number cell is cleared too.
  if (OnCellValue)
    OnCellValue(bbq_, unitId_, unitType_, report.GetName(), cell.FieldName, index, value);
  if ((cell.Kind == 'I' || cell.Kind == 'N') && value.size() == 3 && rtl::SameText(value, "err"))
    value.clear();
}

void TRpMakeDataPackage::WriteBasicReport(TPackageOutput &out, IRpReport &report,
                                          std::size_t index) {
  if (Progress)
    Progress->ProcessMessages();
  IRpReportData &data = *report.GetData();
  // A report without a record for the unit still gets its block, with no shtag and a value line of
  // commas only.
  const bool found = walk_.LocateUnit(data);
  std::string &line = out.Text();
  line += heads_[index];
  if (found) {
    line += " shtag=";
    line += data.GetShTag();
  }
  out.Line(">");
  const std::vector<TCellDesc> &cells = cells_[index];
  if (found)
    ReadLineCells(report, data, index, false, UseDisplayValues);
  AppendLineCells(line, cells, found, false);
  out.Line("");
  if (found)
    for (const TCellDesc &cell : cells) {
      // Long texts of kinds A and G get no block, and their place in the value line stays empty as
      // well.
      if (!cell.Blob || cell.Kind == 'A' || cell.Kind == 'G')
        continue;
      const std::string text = data.GetFieldValue(cell.FieldName);
      if (text.empty())
        continue;
      // The length counts the text's bytes without the line end added behind it. The text is
      // written raw and may hold line breaks, so a reader has to go by this number.
      out.Line("<cell name=" + cell.FieldName + " length=" + rtl::IntToStr(text.size()) + ">");
      out.Line(text);
      out.Line("</cell>");
    }
  out.Line("</report>");
}

void TRpMakeDataPackage::WritePlanarReport(TPackageOutput &out, IRpReport &report,
                                           std::size_t index) {
  if (Progress)
    Progress->ProcessMessages();
  IRpReportData2 &data = *report.GetData2();
  const bool totals = report.HasTotalRow();
  out.Text() += heads_[index];
  out.Line(">");
  const std::vector<TCellDesc> &cells = cells_[index];
  for (bool more = walk_.FirstRow(data, totals); more; more = data.NextRow()) {
    if (Progress)
      Progress->ProcessMessages();
    // Total rows are dropped here when the report has none by its properties, even if the table
    // holds some.
    const std::string ishj = data.GetIshj();
    if (!totals && ishj == "1")
      continue;
    std::string &line = out.Text();
    // A row has no long-text blocks: its memos travel escaped in the line.
    ReadLineCells(report, data, index, true, false);
    AppendLineCells(line, cells, true, true);
    // The three marks follow the values, the last without a comma: values 5 and x with marks 1, 0
    // and 2 give "5,x,1,0,2". Marks belong to rows here, so the report tag carries no shtag.
    line += data.GetShTag();
    line += ',';
    line += ishj;
    line += ',';
    line += data.GetOption();
    out.Line("");
  }
  out.Line("</report>");
}

} // namespace exchange::packages
