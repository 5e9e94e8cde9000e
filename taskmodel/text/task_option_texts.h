// Small texts of the task's options: the visibility conditions, the
// unit-code check and format text, the print-layout text of a report, the
// reserved system macro names, and the period labels and checks of the
// option pages. Stateless.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/model/model_stream.h"
#include "taskmodel/text/print_option.h"

namespace taskmodel {

// Property setters of CR LF name=value texts: an entry that is there keeps
// its place and gets the new value, else it is appended; a value holding a
// separator or beginning with a double quote is quoted. Texts go in plain
// (SetOptionLine) or escaped and only when not empty (SetEscapedIfAny);
// numbers and booleans ("true"/"false") are always written.
void SetOptionLine(std::string &text, std::string_view name, std::string_view value);
void SetOptionLineBool(std::string &text, std::string_view name, bool value);
void SetOptionLineInt(std::string &text, std::string_view name, std::int64_t value);
void SetOptionLineFloat(std::string &text, std::string_view name, double value);
void SetEscapedIfAny(std::string &text, std::string_view name, std::string_view value);

// Row, column, cell-edit and cell-visibility conditions of a task, each a
// formula text ("zz") and its compiled form ("hz").
struct TVisibilityExps {
  TExp RowVisible;
  TExp ColVisible;
  TExp CellEdit;
  TExp CellVisible;
  bool operator==(const TVisibilityExps &) const = default;
};

// Their eight keys, in the order they are written.
inline constexpr std::array<const char *, 8> VisibilityKeys = {
    "rowvisible.zz", "rowvisible.hz", "colvisible.zz",  "colvisible.hz",
    "celledit.zz",   "celledit.hz",   "cellvisible.zz", "cellvisible.hz"};
// The text of key i of VisibilityKeys.
std::string &VisibilityPart(TVisibilityExps &exps, std::size_t i);
const std::string &VisibilityPart(const TVisibilityExps &exps, std::size_t i);

// Reads the eight conditions (unescaped). With `take` the text is split by
// `separators` (line separator, "|", pair separator; "=" when the pair part
// is missing) and every entry read is removed from it; without, the text is
// read as CR LF name=value lines and left as it is.
void ReadVisibilityExps(std::string &text, TVisibilityExps &exps, bool take,
                        std::string_view separators);
// Sets the eight entries with ";" and "=", each escaped.
void WriteVisibilityExps(std::string &text, const TVisibilityExps &exps);
// Sets "<prefix>zz" and "<prefix>hz" to the escaped texts of the pair.
void WriteZzHzPair(std::string &text, const TExp &exp, std::string_view prefix,
                   std::string_view pairSep, std::string_view lineSep);

// One section of a unit code.
struct TIDSectionFormat {
  std::uint8_t Kind = 0;
  bool IsCheckDigit = false;
  std::string CodeGroup;
  std::string Exp;
  std::string CheckName;
  std::int32_t Len = 0;
  std::string DefaultHz;
  std::string DefaultZz;
  std::string Note;
};

// The unit-code check and format of a task.
struct TIDFormat {
  std::string UpidCheckHz;
  std::string UpidCheckZz;
  std::string UpidCheckNote;
  std::string UseridCheckZz;
  std::string UseridCheckHz;
  std::string UseridCheckNote;
  std::string BaseConditionHz;
  std::string BaseConditionZz;
  std::int32_t SectionCount = 0;
  std::vector<TIDSectionFormat> Sections;
  std::int32_t BasicCount = 0;
  bool BasicFormatIsUserid = false;
  std::vector<TIDSectionFormat> BasicSections;
  bool UpidAllowEdit = false;
  bool UseridCheckIsWarning = false;
};

// The format as CR LF name=value lines; texts are escaped and written only
// when not empty. Always true.
bool WriteUnitIdAudits(std::string &text, const TIDFormat &format);
// The ";" text of a section list ("1.code=...;1.len=4;2.isidc=true").
std::string WriteIdSections(const std::vector<TIDSectionFormat> &sections);

// A report's print options as CR LF name=value lines, every key of
// PrintOptionKeys in its order; rows per page and sums per page only for
// variable-length reports (withRowsPerPage). printZero is the report's own.
void WritePrintLayout(std::string &text, bool withRowsPerPage, const TPrintOption &option,
                      bool printZero);

// The system macro names and their aliases, which indicator names may not
// take; compared without regard to case.
bool IsReservedWord(std::string_view word);

// Display text of a period code on the option pages. Part 0 takes an
// 8-character code and gives the whole label; parts 1-3 take one piece and
// label it as the year, middle or last piece. A piece that does not fit its
// kind is left as it was ("2024----" as a half-year stays "2024----").
// (The period codes' own captions, BbqCaption, follow other rules.)
std::string FormatBbqLabel(std::string_view code, int kind, int part);
inline std::string GetBbqLabel(std::string_view code, int kind) {
  return FormatBbqLabel(code, kind, 0);
}
// Whether an 8-character code is valid for the kind on the option pages.
bool CheckBbqForKind(std::string_view code, int kind);

} // namespace taskmodel
