/*
 * Turns table rows into tab-separated text and back. On export, AddRow builds each line through
 * TempzbLine, which escapes the values, so the tabs and line breaks left over are separators. On
 * import, ParseTempzbImport cuts at the raw separators first and unescapes each value afterwards;
 * the other order would split values at their own tabs and breaks. Escaping, unescaping and file
 * naming copy double-byte characters whole, because a GBK second byte can equal the backslash.
 */
#include "totals/indicators/tempzb_text.h"

#include <algorithm>
#include <fstream>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/sheet_model.h"

namespace totals {

namespace {

std::string TempzbLine(const std::vector<std::string> &values, bool trim) {
  std::string line;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0)
      line += '\t';
    // Trimming works on the raw value; after escaping, a tab at its end would be the two
    // characters "\t" and no longer blank.
    line += EscapeTempzbValue(trim ? rtl::Trim(values[i]) : values[i]);
  }
  return line + "\r\n";
}

// Reserved and control characters of a name part; second bytes of a
// double-byte character are left alone.
std::string TempzbNamePart(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A lead byte that ends the text has no partner and falls through to the single-byte test,
    // which keeps it.
    if (gbk::IsLeadByte(c) && i + 1 < text.size()) {
      out += text.substr(i, 2);
      ++i;
      continue;
    }
    // The comparison needs the unsigned value: as a signed char, a byte above 0x7F would be
    // negative and pass for a control character.
    const bool bad =
        c < 0x20 || c == 0x7F ||
        std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
    out += bad ? '_' : static_cast<char>(c);
  }
  return out;
}

} // namespace

std::string EscapeTempzbValue(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // Without this step a character with the bytes 0x81 0x5C would have its second half doubled
    // and come out as three bytes.
    if (gbk::IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < value.size()) {
      out += value.substr(i, 2);
      ++i;
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

std::string UnescapeTempzbValue(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (gbk::IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < text.size()) {
      out += text.substr(i, 2);
      ++i;
      continue;
    }
    // The second condition keeps a backslash at the very end and guards the read of the following
    // character below.
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    const char next = text[++i];
    switch (next) {
    case '\\':
      out += '\\';
      break;
    case 'n':
      out += '\n';
      break;
    case 'r':
      out += '\r';
      break;
    case 't':
      out += '\t';
      break;
    default:
      // A stray backslash is kept as it was written.
      out += '\\';
      // Steps back so that the loop reads this character again. That matters when it is a lead
      // byte: its pair is then copied whole by the test at the top.
      --i;
      break;
    }
  }
  return out;
}

std::string TempzbFileName(const std::string &folder, const std::string &unitCode, int prefixLength,
                           const std::string &suffix) {
  std::string prefix = unitCode;
  // Zero or a negative length keeps the entire code. For code "12345678", length 4 and suffix "A",
  // the name is "1234_A.TXT".
  if (prefixLength > 0)
    prefix = std::string(gbk::Cut(unitCode, static_cast<std::size_t>(prefixLength)));
  std::string name = TempzbNamePart(prefix);
  if (!suffix.empty())
    name += "_" + TempzbNamePart(suffix);
  std::string path = folder;
  if (!path.empty() && path.back() != '\\' && path.back() != '/')
    path += '\\';
  return path + name + ".TXT";
}

void TTempzbTextExport::AddRow(const std::string &file, const std::vector<std::string> &values) {
  // "First" means first for this export object, so a file left by an earlier export is truncated
  // and written afresh.
  const bool first = std::find(files_.begin(), files_.end(), file) == files_.end();
  // Binary mode keeps the CR LF from TempzbLine as it is; text mode on Windows would add another
  // CR.
  std::ofstream out(fs::ToNative(file),
                    first ? std::ios::binary | std::ios::trunc : std::ios::binary | std::ios::app);
  if (first)
    files_.push_back(file);
  if (first)
    out << TempzbLine(captions_, false);
  out << TempzbLine(values, true);
  // One test covers the opening too, since a stream that failed to open stays in the failed state
  // through both writes.
  if (!out)
    throw rtl::Exception("不能写入文件：" + fs::ShownPath(file));
}

std::vector<std::vector<std::string>> ParseTempzbImport(std::string_view text, std::size_t columns,
                                                        const std::string &file) {
  std::vector<std::vector<std::string>> rows;
  // Past this point there is at least one line, which the access to lines[0] relies on.
  if (text.empty())
    return rows;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(std::move(line));
    // For a last line without a break this goes beyond the text and ends the loop. A final break
    // adds no empty line: "a\r\nb\r\n" gives two lines.
    start = end + 1;
  }
  // Two tabs mean three columns. Only the number of captions is compared, not their wording, and
  // data rows keep as many values as they have.
  if (static_cast<std::size_t>(std::count(lines[0].begin(), lines[0].end(), '\t')) + 1 != columns)
    throw rtl::Exception(sheet::model::FillPlaceholders(TempzbImportFailedText, {file}));
  for (std::size_t i = 1; i < lines.size() && !lines[i].empty(); ++i) {
    std::vector<std::string> values;
    std::size_t from = 0;
    // Runs once more than there are tabs, so empty values survive: "a", tab, tab, "b" gives three
    // values, the middle one empty.
    while (true) {
      const std::size_t tab = lines[i].find('\t', from);
      values.push_back(UnescapeTempzbValue(std::string_view(lines[i]).substr(
          from, tab == std::string::npos ? std::string::npos : tab - from)));
      if (tab == std::string::npos)
        break;
      from = tab + 1;
    }
    rows.push_back(std::move(values));
  }
  return rows;
}

} // namespace totals
