// The text exchange of temporary indicator tables: tab-separated GBK
// lines ended by CR LF, the first line the column captions, one row a
// line; files named by a prefix of the unit code and an optional suffix.
//
// Escaping: "\" as "\\", CR as "\r", LF as "\n", TAB as "\t". Reading
// back, a backslash before any other character stays as written, so a
// stray backslash never cuts a value; a backslash at the very end stays.
//
// Invariants: an export holds at most one file open at a time; the first
// row for a file makes it afresh with the caption line, later rows are
// appended. File names never hold separators, reserved characters or
// control characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace totals {

inline constexpr const char *TempzbImportFailedText = "导入数据失败！\r\n%s\r\n文件结构不合法！";

std::string EscapeTempzbValue(std::string_view value);
std::string UnescapeTempzbValue(std::string_view text);

// "<folder>\<prefix>[_<suffix>].TXT": the first `prefixLength` characters
// of the code (all of it for 0), the suffix when not empty; "\/:*?"<>|" and
// control characters become "_".
std::string TempzbFileName(const std::string &folder, const std::string &unitCode, int prefixLength,
                           const std::string &suffix);

class TTempzbTextExport {
public:
  explicit TTempzbTextExport(std::vector<std::string> captions) : captions_(std::move(captions)) {}
  // Writes the row's line into its file.
  void AddRow(const std::string &file, const std::vector<std::string> &values);
  // The files written, in the order first chosen.
  const std::vector<std::string> &Files() const { return files_; }

private:
  std::vector<std::string> captions_;
  std::vector<std::string> files_;
};

// The rows of an import file's text, values unescaped, up to the first
// empty line; an empty text has none. Raises TempzbImportFailedText
// naming the file when the caption line's columns are not `columns`.
std::vector<std::vector<std::string>> ParseTempzbImport(std::string_view text, std::size_t columns,
                                                        const std::string &file);

} // namespace totals
