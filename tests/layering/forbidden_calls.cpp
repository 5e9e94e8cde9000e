#include "tests/layering/forbidden_calls.h"

#include <cctype>

namespace layering {

const std::vector<ForbiddenCall> &ProjectForbiddenCalls() {
  static const std::vector<ForbiddenCall> rows = [] {
    std::vector<ForbiddenCall> all;
    all.push_back({"<zip.h>",
                   {"exchange/wizards/dataset_import.cpp"},
                   "archives are read only by readers that check every entry name by "
                   "common/archive/entry_name.h"});
    return all;
  }();
  return rows;
}

bool AllowedBy(const ForbiddenCall &row, const std::string &file) {
  for (const std::string &owner : row.allowed)
    if (owner.ends_with('/') ? file.starts_with(owner) : file == owner)
      return true;
  return false;
}

ForbiddenCallScanner::ForbiddenCallScanner(const std::vector<ForbiddenCall> &rows) {
  for (const ForbiddenCall &row : rows) {
    if (row.pattern.starts_with('<') && row.pattern.ends_with('>'))
      headers_[row.pattern.substr(1, row.pattern.size() - 2)].push_back(&row);
    else
      identifiers_[row.pattern].push_back(&row);
  }
}

void ForbiddenCallScanner::Scan(const std::string &file, const std::vector<IncludeLine> &includes,
                                const std::string &code, std::vector<std::string> &problems) const {
  const auto report = [&](const std::vector<const ForbiddenCall *> &rows, int line) {
    for (const ForbiddenCall *row : rows)
      if (!AllowedBy(*row, file))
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
    std::size_t end = i;
    while (end < code.size() && isWord(code[end]))
      ++end;
    // Numbers (1e5, 0x1F) are not names.
    if (!std::isdigit(static_cast<unsigned char>(c)))
      if (const auto it = identifiers_.find(std::string_view(code).substr(i, end - i));
          it != identifiers_.end())
        report(it->second, line);
    i = end;
  }
}

} // namespace layering
