/*
 * Holds the table of restricted names and finds their uses in one file at a time. The scanner's
 * constructor sorts the rows into two maps, one keyed by header and one by bare identifier. Scan
 * then looks up each include and each word of the code, and asks AllowedBy about the file and
 * QualifiedAs about the text before the name ahead of reporting. The maps point into the caller's
 * rows, so that vector must outlive the scanner and stay unchanged.
 */
#include "tests/layering/forbidden_calls.h"

#include <cctype>

namespace layering {

const std::vector<ForbiddenCall> &ProjectForbiddenCalls() {
  // This text and the owner list are static so that the lambda building the rows can use them
  // without a capture. Both must be declared before rows, whose initialisation reads them.
  static const std::string numbers =
      "numbers are read and written only through the number_text module "
      "(platform/rtl/number_text.h, taskmodel/text/number_text.h): one fixed form, "
      "the same checks of blanks, signs, overflow and trailing text everywhere";
  static const std::vector<std::string> numberOwners = {"platform/rtl/number_text.cpp",
                                                        "common/text/numeral_text.cpp",
                                                        "taskmodel/text/number_text.cpp"};
  // Built on the first call and constant afterwards, which keeps pointers to its elements valid
  // for a scanner.
  static const std::vector<ForbiddenCall> rows = [] {
    std::vector<ForbiddenCall> all;
    // Each name needs its own row because words are compared whole: a row for stol does not find
    // stoll.
    for (const char *call :
         {"stoi",   "stol",    "stoll",   "stoul",      "stoull",   "stof",   "stod",    "stold",
          "strtol", "strtoll", "strtoul", "strtoull",   "strtod",   "strtof", "strtold", "atoi",
          "atol",   "atoll",   "atof",    "from_chars", "to_chars", "sscanf"})
      all.push_back({call, numberOwners, numbers});
    // libzip is reached only through the table that loads it on first use.
    all.push_back({"<zip.h>",
                   {"platform/xls/zip_library.h"},
                   "libzip is loaded on first use: call it through xls::Zip() "
                   "(platform/xls/zip_library.h)"});
    // The scanner looks up the word Zip and then requires xls:: before it, so another Zip is not
    // reported.
    all.push_back({"xls::Zip",
                   {"exchange/wizards/dataset_import.cpp"},
                   "archives are read only by readers that check every entry name by "
                   "common/archive/entry_name.h (the workbook reader only looks parts up "
                   "by name and keeps them in memory)"});
    all.push_back({"<xlsxwriter.h>",
                   {"platform/xls/xlsxwriter_library.h"},
                   "libxlsxwriter is loaded on first use: call it through xls::XlsxWriter() "
                   "(platform/xls/xlsxwriter_library.h)"});
    // The owners here end in a slash, so they cover whatever lies below those folders.
    for (const char *call : {"common::SetFieldText", "common::AssignCheckedFieldText"})
      all.push_back({call,
                     {"common/tables/", "taskmodel/tables/"},
                     "records of the task's tables are written through the report table "
                     "(taskmodel/tables: TReportTable, TRpDataset, WriteFieldText)"});
    // With no owner listed, AllowedBy refuses every file, and a use is reported wherever it
    // stands.
    for (const char *gone : {"TProgress", "ITaskOpenProgress"})
      all.push_back({gone,
                     {},
                     "long operations report to the one progress interface lib::IProgress "
                     "(lib/class/progress.h)"});
    for (const char *gone : {"TResProgress", "TResProgressWindow", "TVCLProgress",
                             "TDelphiProgress", "TfrmVclProgress", "TBackupProgress"})
      all.push_back({gone,
                     {},
                     "a progress window with a log is the one bar-and-log window, TFrmWait over "
                     "a TWaitPage (controls/progress/frm_wait.h)"});
    all.push_back({"TWindowProgress",
                   {"controls/progress/", "units/forms/list/user_variance_form.cpp"},
                   "progress windows are one family in controls/progress; the unit comparison's "
                   "bar under its list is the one sink kept beside its window"});
    all.push_back({"TrpfPrintOption",
                   {},
                   "a report's print options are one type, TPrintOption "
                   "(taskmodel/text/print_option.h)"});
    all.push_back({"PrintOptionKeys",
                   {"taskmodel/text/print_option.h", "taskmodel/text/print_option.cpp",
                    "taskmodel/text/task_option_texts.cpp"},
                   "a text definition's layout lines are written only from the one key table"});
    // This needs a row apart from PrintOptionKeys: that name is only the tail of this longer word,
    // so the row above does not match it.
    all.push_back({"ReportPrintOptionKeys",
                   {"taskmodel/text/print_option.h", "taskmodel/text/print_option.cpp",
                    "taskmodel/report_files/report_file.cpp"},
                   "the report file's print keys are read and written only from the one key "
                   "table"});
    all.push_back({"TFuncTable",
                   {"taskmodel/formula/function_catalogue.h", "calc/eval/formula_eval_internal.h",
                    "calc/trees/formula_tree_functions.cpp", "calc/trees/exp_value_provider.cpp"},
                   "an evaluator's table of built-ins is built from the catalogue rows only"});
    all.push_back(
        {"CALC_FUNCTION_ROWS",
         {"taskmodel/formula/function_catalogue.h", "taskmodel/formula/function_catalogue.cpp",
          "calc/eval/formula_eval_numbers.cpp", "calc/trees/formula_tree_functions.cpp",
          "calc/trees/exp_value_provider.cpp"},
         "the catalogue rows are expanded by the catalogue and the three evaluators' "
         "tables only"});
    return all;
  }();
  return rows;
}

// The trailing slash decides the comparison. "common/tables/" allows common/tables/a.cpp but not
// common/tables_old.cpp, while an entry without the slash must equal the whole path.
bool AllowedBy(const ForbiddenCall &row, const std::string &file) {
  for (const std::string &owner : row.allowed)
    if (owner.ends_with('/') ? file.starts_with(owner) : file == owner)
      return true;
  return false;
}

namespace {

// Whether the name found at `at` carries the pattern's qualifier
// ("common::" before it, blanks allowed around "::"); a pattern without
// one takes any use.
bool QualifiedAs(const std::string &code, std::size_t at, const std::string &pattern) {
  // The split is at the last "::", so a pattern a::b::f would have the qualifier a::b. A header
  // pattern returns here, before `at` is used.
  const std::size_t colons = pattern.rfind("::");
  if (colons == std::string::npos || pattern.starts_with('<'))
    return true;
  const std::string qualifier = pattern.substr(0, colons);
  // i marks the end of the text still to be examined. For "common :: SetFieldText" it starts at
  // 10, drops to 9 over the blank, to 7 over "::" and to 6 over the next blank; the six characters
  // before it are then compared with the qualifier.
  std::size_t i = at;
  const auto blanks = [&] {
    while (i > 0 && std::isspace(static_cast<unsigned char>(code[i - 1])))
      --i;
  };
  blanks();
  // The size test comes first because i is unsigned and i - 2 would wrap round near the start of
  // the text.
  if (i < 2 || code.compare(i - 2, 2, "::") != 0)
    return false;
  i -= 2;
  blanks();
  if (i < qualifier.size() || code.compare(i - qualifier.size(), qualifier.size(), qualifier) != 0)
    return false;
  i -= qualifier.size();
  // "::common::" is the same namespace, "x::common::" another.
  blanks();
  if (i >= 2 && code.compare(i - 2, 2, "::") == 0) {
    i -= 2;
    blanks();
  }
  return i == 0 || !(std::isalnum(static_cast<unsigned char>(code[i - 1])) || code[i - 1] == '_');
}

} // namespace

// Header keys lose their angle brackets, to match IncludeLine::header, and qualified names keep
// only their last part, since Scan looks up single words. Rows that end up with the same key share
// one list, and QualifiedAs tells them apart later.
ForbiddenCallScanner::ForbiddenCallScanner(const std::vector<ForbiddenCall> &rows) {
  for (const ForbiddenCall &row : rows) {
    if (row.pattern.starts_with('<') && row.pattern.ends_with('>'))
      headers_[row.pattern.substr(1, row.pattern.size() - 2)].push_back(&row);
    else if (const std::size_t colons = row.pattern.rfind("::"); colons != std::string::npos)
      identifiers_[row.pattern.substr(colons + 2)].push_back(&row);
    else
      identifiers_[row.pattern].push_back(&row);
  }
}

void ForbiddenCallScanner::Scan(const std::string &file, const std::vector<IncludeLine> &includes,
                                const std::string &code, std::vector<std::string> &problems) const {
  // Header uses leave `at` at 0, which does no harm because QualifiedAs accepts a header pattern
  // without reading the code.
  const auto report = [&](const std::vector<const ForbiddenCall *> &rows, int line,
                          std::size_t at = 0) {
    for (const ForbiddenCall *row : rows)
      if (!AllowedBy(*row, file) && QualifiedAs(code, at, row->pattern))
        problems.push_back(file + ":" + std::to_string(line) + ": uses " + row->pattern + " (" +
                           row->reason + ")");
  };
  for (const IncludeLine &inc : includes)
    if (const auto it = headers_.find(inc.header); it != headers_.end())
      report(it->second, inc.line);
  if (identifiers_.empty())
    return;
  const auto isWord = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  };
  // Counting line breaks gives the right line only while the blanked code keeps every line end of
  // the file.
  int line = 1;
  for (std::size_t i = 0; i < code.size();) {
    const char c = code[i];
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (!isWord(c)) {
      ++i;
      continue;
    }
    // Takes the longest run of word characters, so the lookup sees my_atoi as one word and not as
    // a use of atoi. The maps' std::less<> lets a string_view be looked up without building a
    // string.
    std::size_t end = i;
    while (end < code.size() && isWord(code[end]))
      ++end;
    // Numbers (1e5, 0x1F) are not names.
    if (!std::isdigit(static_cast<unsigned char>(c)))
      if (const auto it = identifiers_.find(std::string_view(code).substr(i, end - i));
          it != identifiers_.end())
        report(it->second, line, i);
    // Jumps past the whole word, numbers included, so that the x1F of 0x1F is not read as a name.
    i = end;
  }
}

} // namespace layering
