/*
 * Answers questions about a sheet's layout (row heights, column widths, cell styles, merged areas)
 * from lists that a reader fills. While reading, TakeCell and TakeArea collect cells and widen the
 * used area. SettleLayout then sorts the lists, drops repeated places and refuses inconsistent
 * data. The lookups search by halving and rely on that order, so they give right answers only
 * after SettleLayout has returned true.
 */
#include "platform/xls/sheet_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/xls/xlsx_book.h"

namespace xls {

namespace {

// Entries 8 to 15 repeat 0 to 7, so index 2 and index 10 both give 0xFF0000.
constexpr std::uint32_t kDefaultPalette[64] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Row first, then column. SettleLayout sorts by this and StyleIndex searches by it, so both must
// keep using the same order; the style plays no part.
bool CellBefore(const TLayoutCell &a, const TLayoutCell &b) {
  return a.Row != b.Row ? a.Row < b.Row : a.Col < b.Col;
}

} // namespace

std::uint32_t DefaultPaletteColor(int index) {
  // An index outside 0 to 63 gives black.
  return index >= 0 && index < 64 ? kDefaultPalette[index] : 0;
}

// The pointer leads into Rows and holds only until that list changes; null means the row has no
// record of its own.
const TLayoutRow *TSheetLayout::RowRecord(int row) const {
  const auto at = std::lower_bound(Rows.begin(), Rows.end(), row,
                                   [](const TLayoutRow &r, int n) { return r.Row < n; });
  return at != Rows.end() && at->Row == row ? &*at : nullptr;
}

double TSheetLayout::RowHeight(int row) const {
  const TLayoutRow *r = RowRecord(row);
  return r ? r->Height : DefaultRowHeight;
}

namespace {
// Finds the first range starting after col and steps back one; as ranges are sorted and do not
// overlap, no other can hold col. With ranges 1-3 and 6-8, column 7 finds 6-8, while column 5
// steps back to 1-3, lies past its end and gives null.
const TLayoutColumns *ColumnsOf(const std::vector<TLayoutColumns> &columns, int col) {
  const auto at = std::upper_bound(columns.begin(), columns.end(), col,
                                   [](int n, const TLayoutColumns &c) { return n < c.First; });
  if (at == columns.begin())
    return nullptr;
  const TLayoutColumns &c = *std::prev(at);
  return col <= c.Last ? &c : nullptr;
}
} // namespace

double TSheetLayout::StoredColumnWidth(int col) const {
  const TLayoutColumns *c = ColumnsOf(Columns, col);
  return c ? c->Width : DefaultColumnWidth;
}

// Goes through whole pixels: a stored width of 9.14 makes 63.98, so 64 pixels are converted back.
double TSheetLayout::ColumnWidth(int col) const {
  // The default font's digit is 7 pixels wide; Excel shows the width to
  // two places.
  const int pixels = static_cast<int>(std::lround(StoredColumnWidth(col) * 7));
  return std::round(ColumnWidthOfPixels(pixels) * 100) / 100;
}

// The nearest source wins: the cell's own record, then its row, then its column range, then the
// sheet's default. A row or column style of -1 means none and passes the question on.
int TSheetLayout::StyleIndex(int row, int col) const {
  const TLayoutCell key{row, col, 0};
  const auto at = std::lower_bound(Cells.begin(), Cells.end(), key, CellBefore);
  if (at != Cells.end() && at->Row == row && at->Col == col)
    return at->Style;
  if (const TLayoutRow *r = RowRecord(row); r && r->Style >= 0)
    return r->Style;
  if (const TLayoutColumns *c = ColumnsOf(Columns, col); c && c->Style >= 0)
    return c->Style;
  return DefaultStyle;
}

// Merges is neither sorted nor tested for overlap, so this walks the list and the first area that
// holds the cell wins.
const TMergedArea *TSheetLayout::MergeAt(int row, int col) const {
  for (const TMergedArea &m : Merges)
    if (m.Holds(row, col))
      return &m;
  return nullptr;
}

namespace detail {

void TakeArea(TSheetLayout &layout, int firstRow, int firstCol, int lastRow, int lastCol) {
  // The first area is taken as it is; a minimum with the bounds of an empty layout would draw in
  // places that no cell uses.
  if (layout.Empty()) {
    layout.FirstRow = firstRow;
    layout.LastRow = lastRow;
    layout.FirstCol = firstCol;
    layout.LastCol = lastCol;
  } else {
    layout.FirstRow = std::min(layout.FirstRow, firstRow);
    layout.LastRow = std::max(layout.LastRow, lastRow);
    layout.FirstCol = std::min(layout.FirstCol, firstCol);
    layout.LastCol = std::max(layout.LastCol, lastCol);
  }
}

// The style number is stored unchecked; SettleLayout tests it once the style list is complete.
void TakeCell(TSheetLayout &layout, int row, int col, int style) {
  TakeArea(layout, row, col, row, col);
  layout.Cells.push_back({row, col, style});
}

// Call it after the last cell, row, column, style and merge is in. On false the lists may already
// be sorted and shortened, so the layout should be dropped.
bool SettleLayout(TSheetLayout &layout) {
  // Files keep cells and rows in order; a place given twice keeps its last.
  const auto sortUnique = [](auto &items, auto before, auto same) {
    // The sort must be stable: entries for one place keep their reading order, which is what makes
    // the last one win below.
    if (!std::is_sorted(items.begin(), items.end(), before))
      std::stable_sort(items.begin(), items.end(), before);
    // Packs the list in place: styles 3 and 5 for one cell followed by 2 for the next become 5 and
    // 2, and the leftover tail is erased.
    auto out = items.begin();
    for (auto it = items.begin(); it != items.end(); ++it) {
      if (out != items.begin() && same(*std::prev(out), *it))
        *std::prev(out) = *it;
      else
        *out++ = *it;
    }
    items.erase(out, items.end());
  };
  sortUnique(layout.Cells, CellBefore, [](const TLayoutCell &a, const TLayoutCell &b) {
    return a.Row == b.Row && a.Col == b.Col;
  });
  sortUnique(
      layout.Rows, [](const TLayoutRow &a, const TLayoutRow &b) { return a.Row < b.Row; },
      [](const TLayoutRow &a, const TLayoutRow &b) { return a.Row == b.Row; });
  std::stable_sort(
      layout.Columns.begin(), layout.Columns.end(),
      [](const TLayoutColumns &a, const TLayoutColumns &b) { return a.First < b.First; });
  // Columns are not merged like cells: ranges 1-3 and 3-5 share column 3 and are refused.
  // Comparing neighbours is enough, because the list is sorted and every earlier range has passed.
  for (std::size_t i = 0; i < layout.Columns.size(); ++i) {
    const TLayoutColumns &c = layout.Columns[i];
    if (c.First > c.Last || (i > 0 && c.First <= layout.Columns[i - 1].Last))
      return false;
  }
  const int styles = static_cast<int>(layout.Styles.size());
  // Every style must be an index into Styles; just rows and column ranges may have -1 instead. As
  // the default style must exist, a layout without styles is refused.
  const auto known = [styles](int style, bool optional) {
    return (optional && style == -1) || (style >= 0 && style < styles);
  };
  if (!known(layout.DefaultStyle, false))
    return false;
  for (const TLayoutCell &c : layout.Cells)
    if (!known(c.Style, false))
      return false;
  for (const TLayoutRow &r : layout.Rows)
    if (!known(r.Style, true))
      return false;
  for (const TLayoutColumns &c : layout.Columns)
    if (!known(c.Style, true))
      return false;
  // A merge must lie inside the used area, so a reader has to pass merged areas to TakeArea if
  // they reach past the cells. A merge of a single cell is accepted.
  for (const TMergedArea &m : layout.Merges)
    if (layout.Empty() || m.FirstRow > m.LastRow || m.FirstCol > m.LastCol ||
        m.FirstRow < layout.FirstRow || m.LastRow > layout.LastRow ||
        m.FirstCol < layout.FirstCol || m.LastCol > layout.LastCol)
      return false;
  return true;
}

} // namespace detail

} // namespace xls
