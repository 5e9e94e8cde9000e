/*
 * Turns reports, tasks and check formulas into digests that can be compared as text. The Add
 * methods join their fields into one TAB-separated line and hand it to the shared base class,
 * whose GetHash digests the collected lines. TReport::StructureHash shows the path: it adds a line
 * per data cell, then its properties, then takes the digest. A report's digest can in turn become
 * a field of a task's line.
 */
#include "taskmodel/report_files/report_structure_hash.h"

#include "common/crypto/md5.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/report_files/report_constants.h"
#include "taskmodel/reports/report.h"

namespace taskmodel {
namespace {

std::string JoinHashFields(std::string_view a, std::string_view b) {
  std::string line(a);
  line += '\t';
  line += b;
  return line;
}

} // namespace

// Sorts a copy, so the collected lines keep their order and more can be added before the hash is
// taken again.
std::string TStructureHash::GetHash() const {
  rtl::TStringList sorted;
  sorted.Assign(lines_);
  sorted.Sort();
  return common::DigestToHex(common::Md5OfText(sorted.Text()));
}

void TReportStructureHash::AddCell(std::string_view name, char typeLetter, int decimals,
                                   int width) {
  (void)decimals; // two cells that differ only in decimals hold the same data
  // A numeric cell given as 12 wide is written as 8, so resizing it leaves the digest alone; a
  // letter not listed here, given as 10, keeps the 10.
  switch (typeLetter) {
  case 'D':
  case 'M':
  case 'X':
    width = 20;
    break;
  case 'I':
  case 'N':
    width = 8;
    break;
  default:
    break;
  }
  AddLine(JoinHashFields(JoinHashFields(name, std::string(1, typeLetter)), std::to_string(width)));
}

void TReportStructureHash::AddProperty(std::string_view name, std::string_view value) {
  AddLine(JoinHashFields(name, value));
}

void TTaskStructureHash::AddReport(std::string_view name, std::string_view type,
                                   std::string_view hash) {
  // Upper-casing makes names that differ in case give one digest; type and hash go in as given.
  AddLine(JoinHashFields(JoinHashFields(gbk::UpperCase(name), type), hash));
}

void TReportAuditHash::AddItem(std::string_view prefix, std::string_view tag,
                               std::string_view formula, std::string_view note, int level, int kind,
                               bool editableNote, std::string_view details,
                               std::string_view cells) {
  // The fields go in parameter order, and that order is part of the digest.
  std::string line = JoinHashFields(JoinHashFields(JoinHashFields(prefix, tag), formula), note);
  line = JoinHashFields(JoinHashFields(line, std::to_string(level)), std::to_string(kind));
  line = JoinHashFields(JoinHashFields(line, editableNote ? "true" : "false"), details);
  AddLine(JoinHashFields(line, cells));
}

void TTaskAuditHash::AddReport(std::string_view name, std::string_view auditHash) {
  AddLine(JoinHashFields(name, auditHash));
}

std::string TReport::StructureHash() const {
  TReportStructureHash hash;
  // Dates are added as 12 wide and logicals as 8, whatever their stored
  // width (AddCell then widens dates to 20).
  for (const TDataCell *cell : DataCells) {
    const char letter = cell->TypeLetter();
    const int width = letter == 'D' ? 12 : letter == 'L' ? 8 : cell->Len;
    hash.AddCell(cell->Owner ? cell->Owner->CellName() : std::string(), letter, cell->Dec, width);
  }
  hash.AddProperty("ShortName", Name);
  hash.AddProperty("ReportType", ReportTypeText(*this));
  // One report of the task gets this extra line, so naming another cell there changes its digest.
  if (IsUnitReportName())
    hash.AddProperty("usernamecell", UnitNameCell());
  return hash.GetHash();
}

} // namespace taskmodel
