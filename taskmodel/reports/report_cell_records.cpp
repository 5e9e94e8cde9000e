// Cell records of the report file: position records, main-cell records and
// head/tail records. Fields past the kind byte are present only as the
// kind and the position flags say (bit 7 of the kind: property text; flags
// 64 and 16: right and bottom border; kind 1 text, kind 4 slant lines and
// labels, kind 0 data-cell block, kind 3 picture name). The writer always
// sets bit 7. A stream that ends early raises the stream's error; the
// report file's reader owns the messages about the file as a whole.
#include <algorithm>

#include "platform/rtl/exception.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"

namespace taskmodel {

namespace {

constexpr std::uint8_t kHasProps = 0x80;

TDataCellBlockIO &BlockIO() {
  static thread_local TDataCellBlockIO io;
  return io;
}

} // namespace

void SetDataCellBlockIO(TDataCellBlockIO io) {
  BlockIO() = std::move(io);
}

TDataCellBlockIO DataCellBlockIO() {
  return BlockIO();
}

void TReport::WriteDataCellBlock(rtl::TStream &stream, TDataCell &cell) {
  if (!BlockIO().Write)
    throw rtl::Exception("表元数据块的写入程序未安装");
  BlockIO().Write(stream, *this, cell);
}

void TReport::ReadDataCellBlock(rtl::TStream &stream, TDataCell &cell) {
  if (!BlockIO().Read)
    throw rtl::Exception("表元数据块的读取程序未安装");
  BlockIO().Read(stream, *this, cell);
}

// --- Positions -------------------------------------------------------------------

void TCell::SaveToStream(rtl::TStream &stream) {
  WriteStreamByte(stream, Flags);
  if (IsMaincell())
    MainCell()->SaveToStream(stream);
}

void TCell::LoadFromStream(rtl::TStream &stream) {
  Flags = ReadStreamByte(stream);
  if (IsMaincell())
    MainCell()->LoadFromStream(stream);
  else
    OwnMainCell.reset();
}

void THeadCell::SaveToStream(rtl::TStream &stream) {
  MainCell()->SaveToStream(stream);
}

void THeadCell::LoadFromStream(rtl::TStream &stream) {
  MainCell()->LoadFromStream(stream);
}

// --- Main cells ------------------------------------------------------------------

void TMainCell::SaveToStream(rtl::TStream &stream) {
  WriteProperties();
  TReport *report = OwnerReport();
  if (report && report->BeforeCellWrite)
    report->BeforeCellWrite(*this);
  WriteRecord(stream);
  if (report && report->AfterCellWrite)
    report->AfterCellWrite(*this);
}

void TMainCell::LoadFromStream(rtl::TStream &stream) {
  ReadRecord(stream);
  ReadProperties();
}

void TMainCell::WriteRecord(rtl::TStream &stream) {
  TReport *report = OwnerReport();
  const std::uint8_t flags = Position ? Position->Flags : 0;
  WriteStreamByte(stream, static_cast<std::uint8_t>((Kind & 7) | kHasProps));
  WriteStreamString(stream, Props);
  WriteStreamByte(stream, Flags);
  if (Kind == ckText)
    WriteStreamString(stream, Text);
  static const rtl::TStringList noNames;
  WriteFontBlock(stream, report ? report->FontNames : noNames, Font);
  WriteLineBlock(stream, Borders[bdLeft]);
  if (flags & cfHasRightBorder)
    WriteLineBlock(stream, Borders[bdRight]);
  WriteLineBlock(stream, Borders[bdTop]);
  if (flags & cfHasBottomBorder)
    WriteLineBlock(stream, Borders[bdBottom]);
  if (Kind == ckSlant) {
    // One count byte each: at most 255 lines and 255 labels are kept.
    const std::size_t lines = std::min<std::size_t>(SlantLines.size(), 255);
    WriteStreamByte(stream, static_cast<std::uint8_t>(lines));
    for (std::size_t i = 0; i < lines; ++i)
      WriteDiagonalLine(stream, SlantLines[i].Position, SlantLines[i].Line);
    const std::size_t labels = std::min<std::size_t>(SlantLabels.size(), 255);
    WriteStreamByte(stream, static_cast<std::uint8_t>(labels));
    for (std::size_t i = 0; i < labels; ++i)
      WriteDiagonalLabel(stream, SlantLabels[i]);
  }
  if (Kind == ckData)
    report->WriteDataCellBlock(stream, *DataCell());
  if (Kind == ckPicture)
    WriteStreamString(stream, PictureName);
}

void TMainCell::ReadRecord(rtl::TStream &stream) {
  TReport *report = OwnerReport();
  const std::uint8_t flags = Position ? Position->Flags : 0;
  const std::uint8_t kindByte = ReadStreamByte(stream);
  Kind = kindByte & 7;
  if (Kind != ckData && Data) {
    if (report)
      report->ForgetDataCell(Data.get());
    Data.reset();
  }
  if (kindByte & kHasProps) {
    std::string scratch;
    Props = SharedCellProps(ReadStreamStringView(stream, scratch));
  }
  Flags = ReadStreamByte(stream);
  if (Kind == ckText)
    ReadStreamStringTo(stream, Text);
  else
    Text.clear();
  const int nameIndex = ReadFontBlock(stream, Font);
  // Most cells keep the name they have: compared before it is assigned.
  const std::string_view fontName =
      nameIndex >= 0 && report && nameIndex < report->FontNames.Count()
          ? std::string_view(report->FontNames[nameIndex])
          : std::string_view(DefaultCellFontName);
  if (Font.Name != fontName)
    Font.Name = fontName;
  ReadLineBlock(stream, Borders[bdLeft]);
  if (flags & cfHasRightBorder)
    ReadLineBlock(stream, Borders[bdRight]);
  else
    InitLineRecord(Borders[bdRight]);
  ReadLineBlock(stream, Borders[bdTop]);
  if (flags & cfHasBottomBorder)
    ReadLineBlock(stream, Borders[bdBottom]);
  else
    InitLineRecord(Borders[bdBottom]);
  SlantLines.clear();
  SlantLabels.clear();
  if (Kind == ckSlant) {
    const int lines = ReadStreamByte(stream);
    for (int i = 0; i < lines; ++i) {
      TSlantLine line;
      ReadDiagonalLine(stream, line.Position, line.Line);
      SlantLines.push_back(line);
    }
    const int labels = ReadStreamByte(stream);
    for (int i = 0; i < labels; ++i) {
      TBiasLabelInfo label;
      ReadDiagonalLabel(stream, label);
      SlantLabels.push_back(label);
    }
  }
  if (Kind == ckData)
    report->ReadDataCellBlock(stream, *DataCell());
  if (Kind == ckPicture)
    PictureName = ReadStreamString(stream);
}

// --- Head/tail main cells ------------------------------------------------------------

void THeadMainCell::SaveToStream(rtl::TStream &stream) {
  WriteStreamByte(stream, Visible ? 1 : 0);
  WriteStreamString(stream, Name);
  // A tail cell below a growing variable-length table is stored where it
  // was read from, not where the grown table pushed it.
  const TReport *report = OwnerReport();
  const bool keepSaved = report && report->Kind == rkPlanar && !IsAboveGridEnd();
  WriteStreamRect(stream, keepSaved ? SavedRect : Rect);
  TMainCell::SaveToStream(stream);
}

void THeadMainCell::LoadFromStream(rtl::TStream &stream) {
  Visible = ReadStreamByte(stream) != 0;
  Name = ReadStreamString(stream);
  Rect = ReadStreamRect(stream);
  SavedRect = Rect;
  ReadRecord(stream);
  Flags &= static_cast<std::uint8_t>(~0x40); // head cells never wrap
  ReadProperties();
}

} // namespace taskmodel
