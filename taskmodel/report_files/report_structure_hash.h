// Structure hashes: MD5 fingerprints that let two installations tell
// whether they hold the same report, task or check formulas. Each is taken
// over a list of TAB-separated lines sorted by the system's name order
// (gbk::CompareText), every line followed by CR LF, so that the order in
// which cells or reports are added does not matter. The digest is 32
// lower-case hexadecimal digits. The line forms are fixed: other
// installations compare the digests.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/string_list.h"

namespace taskmodel {

class TStructureHash {
public:
  void Reset() { lines_.Clear(); }
  int LineCount() const { return lines_.Count(); }
  std::string GetHash() const;

protected:
  void AddLine(std::string line) { lines_.Add(line); }

private:
  rtl::TStringList lines_;
};

class TReportStructureHash : public TStructureHash {
public:
  // "name<TAB>letter<TAB>width"; the width is 20 for the letters D, M and
  // X, 8 for I and N, and as given for the others (a report adds its
  // logical cells as 8 wide); decimals take no part.
  void AddCell(std::string_view name, char typeLetter, int decimals, int width);
  void AddProperty(std::string_view name, std::string_view value);
};

class TTaskStructureHash : public TStructureHash {
public:
  // The name upper-cased, the report type text and the report's hash.
  void AddReport(std::string_view name, std::string_view type, std::string_view hash);
};

// A report's check formulas: one line per formula of nine fields (its tag
// prefix, tag, formula, message, level, kind as 0 or 1, whether its note
// may be edited as "true" or "false", detail map and referenced cells).
class TReportAuditHash : public TStructureHash {
public:
  void AddItem(std::string_view prefix, std::string_view tag, std::string_view formula,
               std::string_view note, int level, int kind, bool editableNote,
               std::string_view details, std::string_view cells);
};

class TTaskAuditHash : public TStructureHash {
public:
  // The report name and the report's check-formula hash.
  void AddReport(std::string_view name, std::string_view auditHash);
};

} // namespace taskmodel
