#include "platform/xls/workbook_reader.h"

#include <algorithm>
#include <fstream>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"

namespace xls {

namespace detail {

void Refuse(const std::string &shown, const std::string &reason) {
  throw rtl::Exception("不能读取Excel文件" + shown + "：" + reason);
}

void CheckCellPlace(const std::string &shown, int row, int col, std::size_t cellsSoFar) {
  if (row < 0 || row >= MaxReadRows || col < 0 || col >= MaxReadColumns)
    Refuse(shown, "单元格位置超出范围，文件已损坏。");
  if (static_cast<std::int64_t>(cellsSoFar) >= MaxReadCells)
    Refuse(shown, "单元格过多。");
}

bool IsDateFormat(int id, const std::string &code) {
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
      (id >= 50 && id <= 58))
    return true;
  bool quoted = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '[') {
      const std::size_t end = code.find(']', i);
      if (end == std::string::npos)
        return false;
      i = end;
    } else if (std::string_view("yYmMdDhHsS").find(c) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

} // namespace detail

TReadSheet::TReadSheet(std::string name, std::vector<TReadCell> cells)
    : name_(std::move(name)), cells_(std::move(cells)) {
  const auto before = [](const TReadCell &a, const TReadCell &b) {
    return a.Row != b.Row ? a.Row < b.Row : a.Col < b.Col;
  };
  // Files keep their cells in order; only a file that does not is sorted.
  if (!std::is_sorted(cells_.begin(), cells_.end(), before))
    std::stable_sort(cells_.begin(), cells_.end(), before);
  // A place written twice keeps its last value.
  const auto same = [](const TReadCell &a, const TReadCell &b) {
    return a.Row == b.Row && a.Col == b.Col;
  };
  if (std::adjacent_find(cells_.begin(), cells_.end(), same) != cells_.end()) {
    std::vector<TReadCell> unique;
    unique.reserve(cells_.size());
    for (TReadCell &cell : cells_) {
      if (!unique.empty() && same(unique.back(), cell))
        unique.back() = std::move(cell);
      else
        unique.push_back(std::move(cell));
    }
    cells_ = std::move(unique);
  }
  for (const TReadCell &cell : cells_) {
    rows_ = std::max(rows_, cell.Row + 1);
    cols_ = std::max(cols_, cell.Col + 1);
  }
}

const TReadCell *TReadSheet::Cell(int row, int col) const {
  const auto at = std::lower_bound(cells_.begin(), cells_.end(), std::pair(row, col),
                                   [](const TReadCell &cell, const std::pair<int, int> &place) {
                                     return cell.Row != place.first ? cell.Row < place.first
                                                                    : cell.Col < place.second;
                                   });
  if (at == cells_.end() || at->Row != row || at->Col != col)
    return nullptr;
  return &*at;
}

std::string ReadNumberText(double value) {
  return rtl::FloatToStr(value);
}

std::string ReadCellText(const TReadCell &cell) {
  switch (cell.Kind) {
  case TReadKind::Number:
    return ReadNumberText(cell.Number);
  case TReadKind::Boolean:
    return cell.Number != 0 ? "TRUE" : "FALSE";
  case TReadKind::Text:
  case TReadKind::Error:
    break;
  }
  return cell.Text;
}

std::string TReadSheet::Text(int row, int col) const {
  const TReadCell *cell = Cell(row, col);
  return cell ? ReadCellText(*cell) : std::string();
}

const TReadSheet *TReadBook::SheetNamed(std::string_view name) const {
  const TReadSheet *found = nullptr;
  for (const TReadSheet &sheet : sheets_)
    if (gbk::SameText(sheet.Name(), name))
      found = &sheet;
  return found;
}

namespace {

TReadBook ReadBook(std::string_view path, bool layout) {
  const std::string shown(path);
  const std::string native = fs::ToNative(path);
  std::ifstream in(native, std::ios::binary);
  if (!fs::FileExists(path) || !in)
    detail::Refuse(shown, "文件不存在或不能打开。");
  char head[8] = {};
  in.read(head, sizeof head);
  const std::string first(head, static_cast<std::size_t>(in.gcount()));
  in.close();
  if (first.starts_with("PK\x03\x04"))
    return detail::ReadXlsx(native, shown, layout);
  if (first == std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
    return detail::ReadXls(native, shown, layout);
  detail::Refuse(shown, "不是Excel文件。");
}

} // namespace

TReadBook TReadBook::Read(std::string_view path) {
  return ReadBook(path, false);
}

TReadBook TReadBook::ReadWithLayout(std::string_view path) {
  return ReadBook(path, true);
}

} // namespace xls
