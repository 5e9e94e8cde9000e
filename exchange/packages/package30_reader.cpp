/*
 * Loads a text data package into a task's reports, or only checks it when CheckOnly is set. Load
 * guards Run, which opens the stream and reads the head, gathers the structure blocks, matches
 * them to the task's reports in CheckStructures and then walks units and their report blocks in
 * ReadData. Every line comes through one TLines, whose count gives the line number in error
 * messages. A block is read and checked in full before its record or rows change, and the table
 * batch is committed only after the last unit. Two free functions read just the head.
 */
#include <algorithm>
#include <map>
#include <utility>

#include "common/archive/zlib_stream.h"
#include "common/files/stream_lines.h"
#include "common/text/name_value_text.h"
#include "common/text/quoted_text.h"
#include "exchange/access/task_access.h"
#include "exchange/packages/inflate_limit.h"
#include "exchange/packages/package30.h"
#include "exchange/packages/table_batch.h"
#include "lib/class/progress.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/tables/rp_dataset.h"

namespace exchange::packages {

namespace {

// A head is a few short lines: what a ".CDT" file may inflate to before
// its head has ended.
constexpr std::int64_t kMaxHeadSize = std::int64_t{16} << 20;

// "<name>" or "<name " + attributes + ">".
bool OpensTag(std::string_view line, std::string_view name) {
  // The size test comes first so that the character after the name exists. That character must be
  // '>' or a blank: for the name "data", "<data>" and "<data x=1>" match but "<database>" does
  // not.
  return line.size() > name.size() + 1 && line[0] == '<' &&
         rtl::SameText(line.substr(1, name.size()), name) &&
         (line[name.size() + 1] == '>' || line[name.size() + 1] == ' ');
}

// The name of an opening tag line; empty for any other line.
std::string TagName(std::string_view line) {
  if (line.size() < 3 || line[0] != '<' || line[1] == '/' || line.back() != '>')
    return std::string();
  // A blank or '>' is sure to be found, since the last character was just tested to be '>'. "<plan
  // x=1>" gives "plan"; "< >" gives an empty name, which Run refuses.
  const std::size_t end = line.find_first_of(" >");
  return std::string(line.substr(1, end - 1));
}

// The attributes of an opening tag line.
std::string Attributes(std::string_view line) {
  // Takes everything after the first blank without the closing '>', so "<user id=1 type=0>" gives
  // "id=1 type=0" and a tag without a blank gives an empty text.
  std::size_t start = line.find(' ');
  if (start == std::string_view::npos)
    return std::string();
  std::string_view text = line.substr(start + 1);
  if (!text.empty() && text.back() == '>')
    text.remove_suffix(1);
  return std::string(text);
}

// The attributes of an opening tag line, split once for every name read
// from them; a name answers as GetTextValueSeps with kAttrSeps would.
class TTagAttributes {
public:
  explicit TTagAttributes(std::string_view line)
      : text_(Attributes(line)), index_(text_, Seps().first, Seps().second) {}
  TTagAttributes(const TTagAttributes &) = delete;
  TTagAttributes &operator=(const TTagAttributes &) = delete;
  // Empty when missing.
  std::string operator()(std::string_view name) const { return index_.Fetch(name); }

private:
  static const std::pair<std::string, std::string> &Seps() {
    // A local static: kAttrSeps is split at the first tag read and the result is shared by every
    // later one.
    static const std::pair<std::string, std::string> seps = [] {
      std::pair<std::string, std::string> split;
      common::SplitSeparators(kAttrSeps, split.first, split.second);
      return split;
    }();
    return seps;
  }
  // Must stay declared before index_: members are initialised in this order, and index_ is built
  // from text_.
  const std::string text_;
  const common::TTextEntryIndex index_;
};

// Serves both the head and the text of a report's structure block, which use the same separators.
std::string HeadValue(const std::string &text, std::string_view name) {
  std::string value;
  common::GetTextValueSeps(text, name, value, kHeadSeps);
  return value;
}

// The next field of a value line as common::NextField gives it, without a
// copy where it stands plain in the line; a quoted field is unquoted into
// `scratch`.
std::string_view NextFieldView(std::string_view &cursor, std::string &scratch) {
  if (cursor.empty())
    return {};
  // The view returned here lies in `scratch`, so it holds only until the next call with the same
  // scratch; a plain field's view lies in the line and holds only while the line does.
  if (cursor[0] == '"') {
    scratch = common::NextField(cursor, ',');
    return scratch;
  }
  // Mostly short numbers: a plain loop finds the comma, which ends the
  // field unless it follows a lead byte (gbk::Find then says where).
  std::size_t p = 0;
  // With "12,ab," the calls give "12", then "ab", and leave the cursor empty. Further calls give
  // empty fields, so a line that is too short reads as if its missing fields were empty.
  while (p < cursor.size() && cursor[p] != ',')
    ++p;
  if (p == cursor.size())
    p = std::string_view::npos;
  else if (p > 0 && gbk::IsLeadByte(static_cast<unsigned char>(cursor[p - 1])))
    p = gbk::Find(cursor, ',');
  const std::string_view field = cursor.substr(0, p);
  cursor = p == std::string_view::npos || p + 1 >= cursor.size() ? std::string_view()
                                                                 : cursor.substr(p + 1);
  return field;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

} // namespace

bool DecodePackageValue(std::string_view text, std::string &value) {
  // Only a backslash begins an escape, and no character's second byte is
  // taken for one: a text without any is its own value.
  if (text.find('\\') == std::string_view::npos) {
    value.clear(); // kept room: an append, no general replace
    value.append(text);
    return true;
  }
  value.clear();
  value.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t len = gbk::CharLen(text, i);
    // A two-byte character is copied whole. Its second byte can be 0x5C, the code of a backslash,
    // and would otherwise be taken for the start of an escape.
    if (len == 2 && gbk::IsTrailByte(static_cast<unsigned char>(text[i + 1]))) {
      value.append(text.substr(i, 2));
      ++i;
      continue;
    }
    if (text[i] != '\\') {
      value += text[i];
      continue;
    }
    // A backslash as the last byte has nothing to escape.
    if (i + 1 >= text.size())
      return false;
    switch (text[++i]) {
    case 't':
      value += '\t';
      break;
    case 'n':
      value += '\n';
      break;
    case 'r':
      value += '\r';
      break;
    case '\\':
      value += '\\';
      break;
    case 'u': {
      // Here i stands on the 'u', and both hex digits must lie within the text.
      if (i + 2 >= text.size() || !IsHexDigit(text[i + 1]) || !IsHexDigit(text[i + 2]))
        return false;
      const int code = rtl::HexDigitOf(text[i + 1]) * 16 + rtl::HexDigitOf(text[i + 2]);
      // The writer's escape gives control codes, the blank and stray lead bytes.
      if (code > 32 && !gbk::IsLeadByte(static_cast<unsigned char>(code)))
        return false;
      value += static_cast<char>(code);
      i += 2;
      break;
    }
    default:
      return false;
    }
  }
  return true;
}

// Lines ended by CR LF, counted so that a message can name the line.
class TRpLoadDataPackage::TLines {
public:
  explicit TLines(rtl::TStream &stream) : stream_(&stream) {}
  // Changes the stream but not the counts, so line numbers run on from a plain head into an
  // inflated body.
  void Rebind(rtl::TStream &stream) { stream_ = &stream; }
  rtl::TStream &Stream() { return *stream_; }
  // The number of the line that the last read began on.
  int Line() const { return line_; }
  // Changes only the number reported. The next Read works it out again from newlines_, so a caller
  // can point a message at an earlier line without upsetting the count.
  void MarkLine(int line) { line_ = line; }
  // Asks the stream for one byte ahead when it holds none in place: an
  // inflating stream does not know its size.
  bool AtEnd() {
    // Bytes in place prove there is more to read without touching the stream. Otherwise the byte
    // read below is given back by the seek, so the stream must be able to step back by one.
    if (!stream_->BytesInPlace().empty())
      return false;
    char byte = 0;
    if (stream_->Read(&byte, 1) != 1)
      return true;
    stream_->Seek(-1, rtl::soFromCurrent);
    return false;
  }

  // The line read stays until the next read: one string keeps its room
  // from line to line.
  const std::string &Read() {
    // After ReadBytes the rest of that line is no new line, so it keeps the number on which the
    // bytes began. If 6 line ends came before and the bytes hold two LFs, line_ stays 7, the rest
    // of the line makes newlines_ 9, and the following line is 10.
    if (midLine_)
      midLine_ = false;
    else
      line_ = newlines_ + 1;
    bool eof = false;
    common::ReadStreamLineInto(*stream_, true, eof, text_, kMaxPackageLineBytes);
    // A line ended by CR LF seldom holds an LF of its own.
    if (text_.find('\n') != std::string::npos)
      newlines_ += static_cast<int>(std::count(text_.begin(), text_.end(), '\n'));
    // A last line cut off by the end of the stream has no line end to count.
    newlines_ += eof ? 0 : 1;
    return text_;
  }
  // Raises EReadError when fewer bytes are left; what it holds grows only
  // with the bytes read.
  std::string ReadBytes(std::int64_t count) {
    line_ = newlines_ + 1;
    std::string text = common::ReadStreamText(*stream_, count);
    newlines_ += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    midLine_ = true;
    return text;
  }
  // The next line; `eofMessage` when none is left. It stays until the
  // next read.
  const std::string &Next(const char *eofMessage) {
    if (AtEnd())
      throw rtl::Exception(eofMessage);
    return Read();
  }
  void SkipTo(std::string_view line) {
    // The whole line must match exactly, case included. The matching line is consumed too, and
    // reaching the end of the stream first raises "Eof".
    while (Next("Eof") != line) {
    }
  }
  std::string Until(std::string_view terminator) {
    std::string text;
    // A flag rather than a test for empty text, so that leading blank lines are kept: the lines ""
    // and "a" give CR LF and then "a".
    bool first = true;
    for (;;) {
      const std::string &line = Next("Eof");
      if (line == terminator)
        return text;
      if (!first)
        text += "\r\n";
      text += line;
      first = false;
    }
  }

private:
  rtl::TStream *stream_;
  std::string text_; // the line last read
  int line_ = 0;
  int newlines_ = 0;
  bool midLine_ = false;
};

// Pairs a cell as the package describes it (Name to Id) with the task's cell (Index onwards).
// CheckStructures fills the second half; Index stays -1 when the task has no cell with this Id.
struct TRpLoadDataPackage::TCellMap {
  std::string Name;
  char Kind = 0;
  int Width = 0;
  int Decimals = 0;
  int Id = 0;
  int Index = -1;
  std::string TaskName;
  int TaskWidth = 0;
  char TaskKind = 0;
  TRpDataCellInfo TaskInfo;
};

// One report block of the package and the task report it goes to. Values has one string for each
// of Cells, in the same order, and is reused from record to record. A Report may be null only
// until CheckStructures has dropped such blocks.
struct TRpLoadDataPackage::TStructure {
  std::string Type;
  std::string Name;
  std::string Hash;
  std::vector<TCellMap> Cells;
  IRpReport *Report = nullptr;
  std::string ReportName; // the task report's, for the value checks
  std::vector<std::string> Values;
  // The task cell of each package cell (-1: none, passed over), for a
  // record whose every mapped cell is stored and for every row.
  std::vector<int> TaskCells;
};

namespace {

bool ReadHeadLines(rtl::TStream &stream, TPackageHead30 &head,
                   const std::function<std::string()> &readLine) {
  (void)stream;
  if (readLine() != "<head>")
    return false;
  std::string text;
  bool first = true;
  for (std::string line = readLine(); line != "</head>"; line = readLine()) {
    if (!first)
      text += "\r\n";
    text += line;
    first = false;
  }
  // A wrong ID is found only after the whole head has been consumed. `head` is still untouched
  // then, as it is for a first line other than "<head>".
  if (HeadValue(text, "ID") != Package30Id)
    return false;
  head.Guid = HeadValue(text, "guid");
  head.MajorVersion = HeadValue(text, "majorVersion");
  head.Caption = HeadValue(text, "caption");
  head.UserId = HeadValue(text, "userid");
  head.UserName = HeadValue(text, "username");
  head.Bbq = HeadValue(text, "bbq");
  // Moved last because the lookups above read from it.
  head.Text = std::move(text);
  return true;
}

} // namespace

// Leaves the stream just behind the "</head>" line when it succeeds.
bool ReadPackageHead30(rtl::TStream &stream, TPackageHead30 &head) {
  return ReadHeadLines(stream, head, [&] { return common::ReadCrLfLine(stream); });
}

bool ReadPackageFileHead30(const std::string &fileName, TPackageHead30 &head) {
  rtl::TFileStream file(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  if (!IsWholeFileName(fileName))
    return ReadPackageHead30(file, head);
  // Only the head is wanted: it is read as it inflates, within a bound.
  TLimitedInflate zip(file, kMaxHeadSize);
  return ReadPackageHead30(zip, head);
}

TRpLoadDataPackage::TRpLoadDataPackage() : counter_(nullptr, "已经处理%d户数据") {}
TRpLoadDataPackage::~TRpLoadDataPackage() {
  Clear();
}

void TRpLoadDataPackage::LoadFile(const std::string &fileName) {
  rtl::TFileStream file(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  // Replaces whatever the caller had set. Load itself takes WholeFile as it stands, so a caller
  // passing a stream must set it.
  WholeFile = IsWholeFileName(fileName);
  Load(file, fileName);
}

// Does nothing in a check pass, where Run makes no batch.
void TRpLoadDataPackage::HoldTable(IRpReportData &data) {
  if (batch_)
    batch_->Hold(data);
}

bool TRpLoadDataPackage::LocateStored(IRpReportData &data, const TPackageUnit &unit) {
  // When Appends rules out a stored record, the search in the table is spared. A check pass goes
  // to Locate regardless.
  if (Appends && !CheckOnly && !Appends->MayHold(data, unit))
    return false;
  return data.Locate(unit.Bbq, unit.UserId, unit.BType);
}

void TRpLoadDataPackage::AppendOpen(IRpReportData &data, const TPackageUnit &unit,
                                    const std::string &userName) {
  if (Appends) {
    Appends->Open(data, unit, userName);
    return;
  }
  // Only one record is open at a time, so the one before is written first. open_ is set only once
  // the new record has been opened.
  PostOpen();
  data.AppendOpen(unit.Bbq, unit.UserId, unit.BType, userName);
  open_ = &data;
}

void TRpLoadDataPackage::PostOpen() {
  if (Appends)
    Appends->Post();
  else if (open_)
    std::exchange(open_, nullptr)->Post();
}

void TRpLoadDataPackage::Clear() {
  // A record left open by a load that failed is not written.
  if (open_)
    std::exchange(open_, nullptr)->DropOpen();
  batch_.reset();
  // The tags hold plain pointers into structures_, so the two must be emptied together.
  reportTags_.clear();
  structures_.clear();
  // Goes before body_, because lines_ may point at that stream.
  lines_.reset();
  body_.reset();
  source_ = nullptr;
}

void TRpLoadDataPackage::Load(rtl::TStream &stream, const std::string &name) {
  if (!Task)
    throw rtl::Exception("task is nil!");
  name_ = name;
  // The answer about existing units lasts for one package only; each load starts by asking again.
  askAgain_ = true;
  overwrite_ = false;
  try {
    // A cancel passes through as it is, so its handler must stand before the general one. Other
    // rtl exceptions are raised again with the package name and line in front.
    Run(stream);
  } catch (const rtl::ECancelException &) {
    Clear();
    throw;
  } catch (const rtl::Exception &e) {
    // Taken before Clear, which destroys lines_. It is 0 when the failure came before there were
    // any lines.
    const int line = lines_ ? lines_->Line() : 0;
    Clear();
    throw rtl::Exception("数据包" + (name_.empty() ? std::string() : " " + name_ + " ") + "第" +
                         rtl::IntToStr(line) + "行：" + e.Message);
  } catch (...) {
    Clear();
    throw;
  }
  Clear();
}

void TRpLoadDataPackage::Run(rtl::TStream &stream) {
  Clear();
  head_ = TPackageHead30();
  counter_.SetProgress(Progress);
  counter_.Reset();
  // A null stream means that OnHead asked to stop; the load then ends without an error and without
  // reading data.
  if (!OpenStream(stream))
    return;
  if (Progress)
    Progress->SetRange(
        0, static_cast<std::int32_t>(std::min<std::int64_t>(stream.Size(), INT32_MAX)), 1, 0);
  bool structure = false;
  // Blocks may come in any order up to "<data>". Unknown ones are passed over by their closing
  // tag, which must repeat the name in the same case.
  for (;;) {
    const std::string &line = lines_->Next("Eof!");
    if (OpensTag(line, "structure")) {
      structure = true;
      ReadStructure();
    } else if (OpensTag(line, "data")) {
      break;
    } else if (line.empty()) {
      continue;
    } else {
      // A copy is needed, because SkipTo reads on and overwrites `line`.
      const std::string tag = TagName(line);
      if (tag.empty())
        throw rtl::Exception("非法数据包格式!");
      lines_->SkipTo("</" + tag + ">");
    }
  }
  if (!structure)
    structures_.clear();
  CheckStructures();
  // Made after CheckStructures, so a package refused there never starts a batch. Any exception in
  // ReadData skips Commit.
  if (!CheckOnly)
    batch_ = std::make_unique<TTableBatch>();
  ReadData();
  if (batch_)
    batch_->Commit();
}

void TRpLoadDataPackage::Inflate(rtl::TStream &source) {
  // The bound makes a small packed stream unable to grow without limit as it inflates.
  body_ = std::make_unique<TLimitedInflate>(source, MaxInflatedSize);
  lines_->Rebind(*body_);
}

void TRpLoadDataPackage::ShowProgress() {
  // Measures the source stream, not the inflated body, since the range was set from the source's
  // size. Both are capped at INT32_MAX.
  if (Progress)
    Progress->SetPosition(
        static_cast<std::int32_t>(std::min<std::int64_t>(source_->Position(), INT32_MAX)), 0);
}

rtl::TStream *TRpLoadDataPackage::OpenStream(rtl::TStream &stream) {
  source_ = &stream;
  lines_ = std::make_unique<TLines>(stream);
  // Either the whole file is packed, head included, or the head is plain and only what follows may
  // be packed.
  if (WholeFile) {
    Inflate(stream);
    ReadHead(*body_);
    // The body is already being inflated here. A head that says format zip must not cause it to be
    // inflated a second time.
    zipBody_ = false;
  } else {
    ReadHead(stream);
  }
  bool stop = false;
  if (OnHead)
    OnHead(*this, stop);
  if (stop)
    return nullptr;
  if (zipBody_)
    Inflate(stream);
  return &lines_->Stream();
}

void TRpLoadDataPackage::ReadHead(rtl::TStream &stream) {
  // Kept so that a package without a usable head can be read again from its beginning.
  const std::int64_t start = stream.Position();
  if (ReadHeadLines(stream, head_, [&] { return lines_->Read(); })) {
    if (HeadValue(head_.Text, "version") != "3.0")
      throw rtl::Exception("数据包版本不正确!");
    zipBody_ = HeadValue(head_.Text, "format") == "zip";
  } else {
    // Without an accepted head the next line must be exactly "<data>". Run then gets all the lines
    // again through a new TLines that counts from 1. head_ stays empty, so such a package's units
    // must name their own bbq or ReadUnit refuses them.
    if (lines_->Next("Eof!") != "<data>")
      throw rtl::Exception("非法数据包格式!");
    stream.SetPosition(start);
    lines_ = std::make_unique<TLines>(stream);
    zipBody_ = false;
  }
  ShowProgress();
}

void TRpLoadDataPackage::ReadStructure() {
  for (;;) {
    const std::string &line = lines_->Next("Eof");
    if (line == "</structure>")
      break;
    if (!OpensTag(line, "report"))
      continue;
    auto s = std::make_unique<TStructure>();
    // Keeps its own copy of the tag's text, which matters because the reads below overwrite
    // `line`.
    const TTagAttributes attribute(line);
    s->Name = attribute("name");
    s->Type = attribute("type");
    std::string text;
    int cellsLine = 0;
    for (;;) {
      const std::string &item = lines_->Next("Eof");
      if (item == "</report>")
        break;
      // Remembered so that a faulty cell is reported on the line of the cell list, not on the
      // "</report>" line that was read last.
      if (item.compare(0, 6, "cells=") == 0)
        cellsLine = lines_->Line();
      text += (text.empty() ? "" : "\r\n") + item;
    }
    const int endLine = lines_->Line();
    s->Hash = HeadValue(text, "hash");
    // May be null when the task has no such report; CheckStructures deals with it.
    s->Report = Task->GetReportByName(s->Name);
    const std::string cells = HeadValue(text, "cells");
    std::string_view rest = cells;
    // Each item has four parts split by '/'. "A1/N/12.2/7" gives the name A1, kind 'N', width 12,
    // 2 decimals and Id 7.
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      const std::string_view item = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      std::vector<std::string> parts;
      std::size_t from = 0;
      for (std::size_t at = item.find('/'); at != std::string_view::npos;
           at = item.find('/', from)) {
        parts.emplace_back(item.substr(from, at - from));
        from = at + 1;
      }
      parts.emplace_back(item.substr(from));
      TCellMap cell;
      std::string width = parts.size() == 4 ? parts[2] : std::string();
      const std::size_t dot = width.find('.');
      // The decimals are cut off before the width is converted. Unreadable decimals count as 0,
      // while an unreadable width is an error below.
      if (dot != std::string::npos) {
        cell.Decimals = rtl::StrToIntDef(width.substr(dot + 1), 0);
        width.resize(dot);
      }
      // The count is tested first, so the parts indexed after it exist.
      if (parts.size() != 4 || parts[0].empty() || parts[1].empty() ||
          !rtl::TryStrToInt(width, cell.Width) || !rtl::TryStrToInt(parts[3], cell.Id)) {
        lines_->MarkLine(cellsLine);
        throw rtl::Exception("报表" + s->Name + "的表元说明不正确:" + std::string(item));
      }
      cell.Name = parts[0];
      cell.Kind = parts[1][0];
      s->Cells.push_back(std::move(cell));
    }
    lines_->MarkLine(endLine);
    ShowProgress();
    // A later block of the same name takes the place of an earlier one.
    for (auto &kept : structures_)
      if (rtl::SameText(kept->Name, s->Name)) {
        kept = std::move(s);
        break;
      }
    // s is empty here if it has just replaced an earlier block.
    if (s)
      structures_.push_back(std::move(s));
  }
}

// Ignores case. Null means the package did not describe the report or CheckStructures dropped it;
// ReadReport then passes its blocks over.
TRpLoadDataPackage::TStructure *TRpLoadDataPackage::FindStructure(const std::string &name) {
  for (auto &s : structures_)
    if (rtl::SameText(s->Name, name))
      return s.get();
  return nullptr;
}

void TRpLoadDataPackage::CheckStructures() {
  if (Progress)
    Progress->SetDetail("正在校验数据包...");
  // Takes the task's own cells in their order, so field i of a value line goes to task cell i.
  auto mapOneToOne = [](TStructure &s) {
    s.Cells.clear();
    for (int i = 0; i < s.Report->GetDataCellCount(); ++i) {
      TRpDataCellInfo info;
      s.Report->GetDataCellInfo(i, info);
      TCellMap cell;
      cell.Name = cell.TaskName = info.FieldName;
      cell.Kind = cell.TaskKind = info.DataType;
      cell.Width = cell.TaskWidth = info.Width;
      cell.Id = info.Id;
      cell.Index = i;
      cell.TaskInfo = info;
      s.Cells.push_back(std::move(cell));
    }
  };
  // With no report described, the value lines are taken to follow the task's present layout for
  // all its reports.
  if (structures_.empty()) {
    for (int r = 0; r < Task->GetReportCount(); ++r) {
      auto s = std::make_unique<TStructure>();
      s->Report = Task->GetReport(r);
      s->Name = s->Report->GetName();
      s->Type = s->Report->GetReportType();
      s->Hash = s->Report->GetStructureHash();
      mapOneToOne(*s);
      structures_.push_back(std::move(s));
    }
  } else {
    // Runs backwards, so that erasing entry k does not shift those still to be visited.
    for (std::size_t k = structures_.size(); k-- > 0;) {
      TStructure &s = *structures_[k];
      bool keep = true;
      if (!s.Report) {
        // The handler is told, but its answer changes nothing: without a task report there is
        // nowhere to store the data.
        int answer = scMap;
        if (OnStructureChanged)
          OnStructureChanged(*this, s.Name, std::string(), answer);
        keep = false;
      } else if (s.Report->GetStructureHash() != s.Hash) {
        // Without a handler a changed structure is mapped. Of the answers, scCancel ends the load,
        // scSkip drops the report, and the rest map it.
        int answer = scMap;
        if (OnStructureChanged)
          OnStructureChanged(*this, s.Name, s.Report->GetName(), answer);
        if (answer == scCancel)
          throw rtl::ECancelException("cancel");
        keep = answer != scSkip;
      }
      if (!keep) {
        if (s.Type == "xxb")
          throw rtl::Exception("信息表必须导入!");
        structures_.erase(structures_.begin() + static_cast<std::ptrdiff_t>(k));
        continue;
      }
      if (s.Cells.empty()) {
        mapOneToOne(s);
        continue;
      }
      // Cells are matched by Id and not by name or place, so a renamed or moved cell still finds
      // its values. If two task cells share an Id, emplace keeps the first.
      std::map<int, int> byId;
      std::vector<TRpDataCellInfo> infos(static_cast<std::size_t>(s.Report->GetDataCellCount()));
      for (std::size_t i = 0; i < infos.size(); ++i) {
        s.Report->GetDataCellInfo(static_cast<int>(i), infos[i]);
        byId.emplace(infos[i].Id, static_cast<int>(i));
      }
      for (TCellMap &cell : s.Cells) {
        auto found = byId.find(cell.Id);
        // Index stays -1: the cell's field is still read from each line, to keep the later fields
        // in step, but is not stored.
        if (found == byId.end())
          continue;
        const TRpDataCellInfo &info = infos[static_cast<std::size_t>(found->second)];
        cell.Index = found->second;
        cell.TaskName = info.FieldName;
        cell.TaskWidth = info.Width;
        cell.TaskKind = info.DataType;
        cell.TaskInfo = info;
      }
    }
  }
  for (auto &s : structures_) {
    s->Values.resize(s->Cells.size());
    // Safe to follow the pointer here, as entries without a report were erased above.
    s->ReportName = s->Report->GetName();
    s->TaskCells.clear();
    for (const TCellMap &cell : s->Cells)
      s->TaskCells.push_back(cell.Index);
  }
  if (Progress)
    Progress->SetDetail("数据包校验完成!");
}

void TRpLoadDataPackage::ReadData() {
  for (;;) {
    const std::string &line = lines_->Next("Eof");
    if (line == "</data>")
      break;
    if (!OpensTag(line, "user"))
      continue;
    const TTagAttributes attribute(line);
    TPackageUnit unit{attribute("id"), attribute("name"), attribute("bbq"), attribute("type"),
                      attribute("upid")};
    // Only "1" marks the unit as checked. The flag is applied after the unit's blocks are read.
    unitChecked_ = attribute("shtag") == "1";
    if (unit.BType == "9" && unit.UpId == unit.UserId)
      unit.UpId.clear();
    // A missing period, or one of eight dashes, falls back to the head's.
    if (unit.Bbq.empty() || unit.Bbq == "--------")
      unit.Bbq = head_.Bbq;
    if (unit.BType.empty())
      unit.BType = "0";
    if (Progress)
      Progress->SetDetail("正在读 " + unit.UserId + "(" + unit.UserName + ") 的数据...");
    // Starts afresh for each unit. OnBeforeUnit may set it, and so may ReadFixed on finding a
    // stored "xxb" record. The unit's blocks are read through even then, to bring the stream to
    // the next unit.
    skipUnit_ = false;
    if (OnBeforeUnit)
      OnBeforeUnit(*this, unit, skipUnit_);
    ReadUnit(unit);
    // A unit the user chose to keep keeps its check flag too.
    if (!skipUnit_ && !CheckOnly) {
      if (Task->GetUnitReport())
        HoldTable(*Task->GetUnitReport()->GetData());
      if (Appends)
        Appends->UnitStored(unit, unitChecked_);
      else
        Task->SetUnitCheckFlag(unit.Bbq, unit.UserId, unit.BType, unitChecked_);
    }
    counter_.Step();
    ShowProgress();
  }
}

void TRpLoadDataPackage::ReadUnit(const TPackageUnit &unit) {
  if (unit.UserId.empty() || unit.Bbq.empty())
    throw rtl::Exception("数据包中有单位代码为空或者报表期为空的数据");
  for (;;) {
    const std::string &line = lines_->Next("Eof");
    if (line == "</user>")
      break;
    if (!OpensTag(line, "report"))
      continue;
    // The reference points into reportTags_ and stays good during ReadReport, which does not add
    // to or empty that map.
    const TReportTag &tag = ReportTag(line);
    ReadReport(tag.Structure, tag.Type, tag.Option, tag.ShTag, unit);
  }
}

const TRpLoadDataPackage::TReportTag &TRpLoadDataPackage::ReportTag(const std::string &line) {
  // Every unit's blocks repeat the same few tag lines: each is read once.
  if (const auto found = reportTags_.find(line); found != reportTags_.end())
    return found->second;
  // The whole store is emptied when full, which bounds its size but ends any reference returned
  // earlier.
  if (reportTags_.size() >= kKeptReportTags)
    reportTags_.clear();
  const TTagAttributes attribute(line);
  // The structure pointer can be kept because structures_ does not change once the data is being
  // read.
  TReportTag tag{attribute("type"), attribute("option"), attribute("shtag"),
                 FindStructure(attribute("name"))};
  return reportTags_.emplace(line, std::move(tag)).first->second;
}

void TRpLoadDataPackage::ReadReport(TStructure *s, const std::string &type,
                                    const std::string &option, const std::string &shtag,
                                    const TPackageUnit &unit) {
  if (Progress)
    Progress->ProcessMessages();
  // Asked for each block, not once per report, so a handler may answer differently from unit to
  // unit.
  bool exclude = false;
  if (s && OnReportFilter)
    OnReportFilter(*s->Report, exclude);
  if (!s || exclude) {
    if (type == "xxb")
      throw rtl::Exception("信息表必须导入!");
    lines_->SkipTo("</report>");
    return;
  }
  // The type decides how the block's lines are laid out, so a block that differs from its
  // structure cannot be read by it.
  if (type != s->Type)
    throw rtl::Exception("report type not match!");
  if (type == "xxb" || type == "basic")
    ReadFixed(*s, option, shtag, unit);
  else if (type == "planar")
    ReadPlanar(*s, unit);
  else
    throw rtl::Exception("unknown report type :" + type);
}

void TRpLoadDataPackage::Decode(std::string_view field, std::string &value) {
  if (!DecodePackageValue(field, value))
    throw rtl::Exception("数据中有不能识别的转义符:" + std::string(field));
}

void TRpLoadDataPackage::CheckValue(const TStructure &s, const TCellMap &cell,
                                    const std::string &value) {
  // A handler replaces the built-in width test rather than adding to it.
  if (OnCheckValue) {
    OnCheckValue(s.ReportName, cell.TaskInfo, value);
    return;
  }
  // The length is in bytes: six two-byte characters make 12 and do not fit a width of 10.
  if (cell.TaskKind == 'C' && static_cast<int>(value.size()) > cell.TaskWidth)
    throw rtl::Exception(s.Name + "表的" + cell.TaskName + "表元的数据长度" +
                         rtl::IntToStr(value.size()) + "大于它的宽度" +
                         rtl::IntToStr(cell.TaskWidth));
}

// Reads up to and including "</report>". Texts are taken as they stand, with no escapes decoded.
void TRpLoadDataPackage::ReadLongTexts(std::vector<std::pair<std::string, std::string>> &texts) {
  for (;;) {
    const std::string &line = lines_->Next("Eof");
    if (line == "</report>")
      return;
    if (!OpensTag(line, "cell"))
      continue;
    const TTagAttributes attribute(line);
    const std::string name = attribute("name");
    const std::string length = attribute("length");
    std::string text;
    // Without a length the text ends at the first line "</cell>". With one, exactly that many
    // bytes are taken, so the text may itself contain such a line.
    if (length.empty()) {
      text = lines_->Until("</cell>");
    } else {
      std::int64_t count = 0;
      if (!rtl::TryStrToInt64(length, count) || count < 0)
        throw rtl::Exception("长文本的长度不正确:" + length);
      // ReadBytes moves the line number, so the tag's own is kept for the message.
      const int tagLine = lines_->Line();
      try {
        text = lines_->ReadBytes(count);
      } catch (const rtl::EReadError &) {
        lines_->MarkLine(tagLine);
        throw rtl::Exception("长文本的长度" + length + "超出了数据包的剩余部分");
      }
      // Passes over what is left of the last text line as well as the closing tag.
      lines_->SkipTo("</cell>");
    }
    // A text without a name is read to keep the place in the stream, then dropped.
    if (!name.empty())
      texts.emplace_back(name, std::move(text));
  }
}

void TRpLoadDataPackage::ReadFixed(TStructure &s, const std::string &option,
                                   const std::string &shtag, const TPackageUnit &unit) {
  IRpReportData *data = s.Report->GetData();
  // The check pass seeks only what it asks about.
  const bool exists = (!CheckOnly || (s.Type == "xxb" && !skipUnit_)) && LocateStored(*data, unit);
  if (s.Type == "xxb" && exists && !skipUnit_) {
    // The handler may clear askAgain_; its last overwrite_ then holds for the later units. With no
    // handler overwrite_ stays false, so a unit already stored is kept and the package's data for
    // it is passed over.
    if (askAgain_ && OnUnitRecordExists) {
      overwrite_ = true;
      OnUnitRecordExists(*this, unit.UserId, unit.UserName, askAgain_, overwrite_);
    }
    if (!overwrite_)
      skipUnit_ = true;
  }
  const std::string &line = lines_->Next("Eof!");
  // The whole block is read and checked before the record changes.
  std::vector<std::pair<std::string, std::string>> texts;
  if (skipUnit_) {
    ReadLongTexts(texts);
    return;
  }

  // The fields are views into the line last read, so all must be decoded before ReadLongTexts
  // reads on.
  std::string_view cursor = line;
  std::vector<char> &store = store_;
  // One mark per cell, set only for a mapped cell that no handler skipped.
  store.assign(s.Cells.size(), 0);
  for (std::size_t i = 0; i < s.Cells.size(); ++i) {
    // Read even for an unmapped cell, or the cells after it would take the wrong fields.
    std::string_view field = NextFieldView(cursor, field_);
    const TCellMap &cell = s.Cells[i];
    if (cell.Index < 0)
      continue;
    bool skip = false;
    if (OnCellValue) {
      // The handler needs a string it can change. A quoted field already lies in field_; a plain
      // one is copied there first.
      if (field.data() != field_.data())
        field_.assign(field);
      OnCellValue(unit.Bbq, unit.UserId, unit.BType, s.Name, cell.Name, -1, field_, skip);
      // The view is taken again because the handler may have changed the string. It sees the field
      // still escaped, and what it leaves is decoded below.
      field = field_;
    }
    if (skip)
      continue;
    Decode(field, s.Values[i]);
    CheckValue(s, cell, s.Values[i]);
    store[i] = 1;
  }
  ReadLongTexts(texts);
  if (CheckOnly)
    return;
  const int endLine = lines_->Line();
  HoldTable(*data);
  // A new record takes its values before it is written.
  if (!exists)
    AppendOpen(*data, unit, unit.UserName);
  if (s.Type == "xxb")
    data->SetUpId(unit.UpId);
  // Every mapped cell stored (the usual record): the values go as they
  // stand, a cell without a task cell passed over. Else the stored ones
  // change places with the kept ones, so that both keep their room for the
  // next record.
  bool whole = true;
  for (std::size_t i = 0; i < s.Cells.size() && whole; ++i)
    whole = store[i] || s.Cells[i].Index < 0;
  if (whole) {
    data->SetValues(s.TaskCells.data(), s.Values.data(), s.Cells.size());
  } else {
    storeCells_.clear();
    if (storeValues_.size() < s.Cells.size())
      storeValues_.resize(s.Cells.size());
    for (std::size_t i = 0; i < s.Cells.size(); ++i)
      if (store[i]) {
        // If the middle of three cells was skipped, cells 0 and 2 fill places 0 and 1. The swap
        // leaves old text in s.Values, which is not used later unless Decode has overwritten it.
        storeValues_[storeCells_.size()].swap(s.Values[i]);
        storeCells_.push_back(s.Cells[i].Index);
      }
    data->SetValues(storeCells_.data(), storeValues_.data(), storeCells_.size());
  }
  data->SetOption(option);
  data->SetShTag(shtag);
  // The package's name fills a gap only; a name already in the record stays.
  if (s.Type == "xxb" && data->GetUserName().empty())
    data->SetUserName(unit.UserName);
  // Long texts go by field name and do not pass through the cell mapping.
  for (const auto &[name, text] : texts)
    data->SetFieldValue(name, text);
  PostOpen();
  if (OnReportStored)
    OnReportStored(*this, *s.Report);
  lines_->MarkLine(endLine);
}

void TRpLoadDataPackage::ReadPlanar(TStructure &s, const TPackageUnit &unit) {
  if (skipUnit_) {
    lines_->SkipTo("</report>");
    return;
  }
  // The rows are read and checked before the unit's old rows go; the
  // rows of the unit before lend them their room.
  std::vector<TRow> &rows = rows_;
  // rows_ never shrinks here. Only the first `count` rows belong to this unit; those beyond still
  // hold an earlier unit's values.
  std::size_t count = 0;
  for (;;) {
    const std::string &line = lines_->Next("Eof!");
    if (line == "</report>")
      break;
    if (rows.size() == count)
      rows.emplace_back();
    TRow &row = rows[count++];
    row.Line = lines_->Line();
    std::string_view cursor = line;
    row.Values.resize(s.Cells.size());
    for (std::size_t i = 0; i < s.Cells.size(); ++i) {
      // Unlike ReadFixed, this decodes unmapped cells too, so a bad escape in one of them also
      // stops the load.
      Decode(NextFieldView(cursor, field_), row.Values[i]);
      if (s.Cells[i].Index >= 0)
        CheckValue(s, s.Cells[i], row.Values[i]);
    }
    // Three marks follow the cells and are not decoded. With two cells, "5,ab,1,," gives ShTag
    // "1", an empty Ishj that becomes "0", and an empty Option.
    row.ShTag.assign(NextFieldView(cursor, field_));
    row.Ishj.assign(NextFieldView(cursor, field_));
    if (row.Ishj.empty())
      row.Ishj = "0";
    row.Option.assign(NextFieldView(cursor, field_));
  }
  if (CheckOnly)
    return;
  const int endLine = lines_->Line();
  IRpReportData2 *data = s.Report->GetData2();
  HoldTable(*data);
  // Runs even when the block had no rows, so an empty block removes the unit's stored rows.
  if (LocateStored(*data, unit))
    data->DeleteUnitRows();
  for (std::size_t r = 0; r < count; ++r) {
    TRow &row = rows[r];
    // All rows have been read by now, so the number is set back to the row being stored for Load's
    // message.
    lines_->MarkLine(row.Line);
    // A row takes its values and marks before it is written.
    AppendOpen(*data, unit, std::string());
    // Tells a row already written, when OnReportStored raises, from one that failed earlier.
    bool posted = false;
    try {
      data->SetValues(s.TaskCells.data(), row.Values.data(), s.Cells.size());
      data->SetShTag(row.ShTag);
      data->SetIshj(row.Ishj);
      data->SetOption(row.Option);
      PostOpen();
      posted = true;
      if (OnReportStored)
        OnReportStored(*this, *s.Report);
    } catch (const rtl::Exception &e) {
      // A half-stored row goes (one still open is never written: the
      // appends' owner drops its own); the load stops and says which row
      // it was.
      try {
        // An error while removing the row is swallowed, so that the first error is the one
        // reported.
        if (open_)
          std::exchange(open_, nullptr)->DropOpen();
        else if (posted)
          data->Delete();
      } catch (const rtl::Exception &) {
      }
      // Passed on unchanged, so that Load still sees a cancel and not an ordinary error.
      if (dynamic_cast<const rtl::ECancelException *>(&e))
        throw;
      throw rtl::Exception("数据行不能保存:" + e.Message);
    }
    ShowProgress();
  }
  lines_->MarkLine(endLine);
}

} // namespace exchange::packages
