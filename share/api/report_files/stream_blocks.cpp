#include "taskmodel/report_files/stream_blocks.h"

#include <iterator>

#include "platform/fs/files.h"

namespace taskmodel {

namespace {

enum : std::uint8_t {
  pfVCenter = 1,
  pfHCenter = 2,
  pfLandscape = 4,
  pfFitToPaper = 8,
  pfFillPrintArea = 16,
  pfAlwaysHead = 32,
  pfSpare = 0xC0,
};

// Index = report kind 0..7.
constexpr std::uint8_t kTypeCodeOfKind[] = {0, 1, 2, 5, 6, 7, 8, 10};

} // namespace

std::uint8_t ReportTypeCode(int kind, bool isUnitListReport) {
  // Code 4 reads back as a fixed table: a unit-list report of another kind
  // keeps its kind's code, or its file would not read again.
  if (isUnitListReport && kind == 0)
    return UnitListTypeCode;
  if (kind < 0 || kind >= static_cast<int>(std::size(kTypeCodeOfKind)))
    return 0;
  return kTypeCodeOfKind[kind];
}

int ReportKindOfCode(std::uint8_t code) {
  switch (code) {
  case 0:
  case 3: // older files' codes for data reports
  case 4: // the unit-list report
    return 0;
  case 1:
    return 1;
  case 2:
    return 2;
  case 5:
  case 6:
  case 7:
  case 8:
    return code - 2;
  case 10:
    return 7;
  default:
    return -1;
  }
}

bool PrintBlockHasPaging(int kind) {
  return kind == 1 || kind == 3;
}

void WritePrintBlock(rtl::TStream &stream, int kind, const TPrintOption &options) {
  std::uint8_t flags = options.SpareFlagBits & pfSpare;
  if (options.VCenter)
    flags |= pfVCenter;
  if (options.HCenter)
    flags |= pfHCenter;
  if (options.Landscape)
    flags |= pfLandscape;
  if (options.AutoFit)
    flags |= pfFitToPaper;
  if (options.FillScreen)
    flags |= pfFillPrintArea;
  if (options.AlwaysHead)
    flags |= pfAlwaysHead;
  WriteStreamByte(stream, flags);
  WriteStreamRect(stream, options.Margins);
  WriteStreamInt(stream, options.PrintRate);
  WriteStreamInt(stream, options.PreViewRate);
  if (PrintBlockHasPaging(kind)) {
    WriteStreamInt(stream, options.RowsPerPage);
    // A stored byte other than 0 and 1 is written back as it was read
    // unless the option was changed since.
    const bool stored = options.SumOnPerPageByte != 0;
    WriteStreamByte(stream, stored == options.SumOnPerPage ? options.SumOnPerPageByte
                                                           : (options.SumOnPerPage ? 1 : 0));
  }
}

void ReadPrintBlock(rtl::TStream &stream, int kind, TPrintOption &options) {
  TPrintOption read = options;
  std::uint8_t flags = ReadStreamByte(stream);
  read.VCenter = (flags & pfVCenter) != 0;
  read.HCenter = (flags & pfHCenter) != 0;
  read.Landscape = (flags & pfLandscape) != 0;
  read.AutoFit = (flags & pfFitToPaper) != 0;
  read.FillScreen = (flags & pfFillPrintArea) != 0;
  read.AlwaysHead = (flags & pfAlwaysHead) != 0;
  read.SpareFlagBits = flags & pfSpare;
  read.Margins = ReadStreamRect(stream);
  read.PrintRate = ReadStreamInt(stream);
  read.PreViewRate = ReadStreamInt(stream);
  if (PrintBlockHasPaging(kind)) {
    read.RowsPerPage = ReadStreamInt(stream);
    read.SumOnPerPageByte = ReadStreamByte(stream);
    read.SumOnPerPage = read.SumOnPerPageByte != 0;
  }
  options = read;
}

void ListCodeFileNames(std::string_view folder, rtl::TStringList &list) {
  const std::string_view extension = ".COD";
  auto entries = fs::ListDir(folder, "*.COD");
  if (!entries)
    return;
  for (const fs::DirEntry &entry : *entries)
    if (!entry.isDirectory)
      list.Add(entry.name.substr(0, entry.name.size() - extension.size()));
}

} // namespace taskmodel
