// Calls and headers that belong to one owner: each row names what only the
// owning files may use, where it may be used, and why. The layering check
// scans every source file's code (comments and literals left out) once and
// names each use elsewhere with its file, line and reason.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace layering {

struct ForbiddenCall {
  // An identifier ("stoi", matched as a whole word, with or without a
  // qualifier such as std::), a qualified one ("common::SetFieldText",
  // matched only so qualified, as code outside the namespace must call it),
  // or a header in angle brackets ("<zip.h>", matched on #include lines).
  std::string pattern;
  // Files ("common/archive/file_zip.cpp") or folders ("platform/") that may
  // use it; each must exist, so that a moved owner is noticed.
  std::vector<std::string> allowed;
  std::string reason;
};

// The project's rows.
const std::vector<ForbiddenCall> &ProjectForbiddenCalls();

// Whether a file (path relative to the root) is one a row allows.
bool AllowedBy(const ForbiddenCall &row, const std::string &file);

// One #include line of a file: its number (from 1) and the header named.
struct IncludeLine {
  int line = 0;
  std::string header;
};

// Finds the rows' uses in one file: `includes` are its #include lines,
// `code` its text with comments, literals and preprocessor lines blanked
// out (CodeOnly, line ends kept). Adds "file:line: uses pattern (reason)"
// to problems.
class ForbiddenCallScanner {
public:
  explicit ForbiddenCallScanner(const std::vector<ForbiddenCall> &rows);

  void Scan(const std::string &file, const std::vector<IncludeLine> &includes,
            const std::string &code, std::vector<std::string> &problems) const;

private:
  std::map<std::string, std::vector<const ForbiddenCall *>, std::less<>> identifiers_;
  std::map<std::string, std::vector<const ForbiddenCall *>, std::less<>> headers_;
};

} // namespace layering
