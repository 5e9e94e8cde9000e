/*
 * Keeps the rectangles and entry lists of a sheet's analysis areas in step with lines inserted
 * into or deleted from its grid. The two functions at the end turn a request into a kind, which
 * Apply runs over the areas. There a TAreaLines holds an area's two borders along the changed
 * direction as working copies and edits the area's list directly; Store then writes the borders
 * back. Void areas are erased after the loop, so the walk itself is not disturbed.
 */
#include "designer/model/fxq_rect_change.h"

#include <algorithm>
#include <memory>

#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/reports/report.h"

namespace designer::model {

namespace {

// The lines of one area along the changed direction and the list whose
// entries stand for them.
class TAreaLines {
public:
  TAreaLines(taskmodel::TFXQ &area, bool rows)
      : area_(area), first_(rows ? area.FxqRect.Top : area.FxqRect.Left),
        last_(rows ? area.FxqRect.Bottom : area.FxqRect.Right),
        // Rows hold conditions exactly when the orientation flag is set.
        conditions_(rows == area.RowisCondition) {}

  int &First() { return first_; }
  int &Last() { return last_; }

  void MoveBy(int lines) {
    first_ += lines;
    last_ += lines;
  }
  // A new line gets a neutral entry: an empty condition, or an indicator named "0". The index is
  // clamped, so a list shorter than its area takes the entry at its end.
  void InsertEntries(int index, int count) {
    for (int i = 0; i < count; ++i) {
      if (conditions_) {
        auto &list = area_.CalcConditions;
        list.Insert(std::clamp(index, 0, list.Count()), std::string());
      } else {
        auto &list = area_.Zbs;
        auto zb = std::make_unique<taskmodel::TFxqZb>();
        zb->zbname = "0";
        const auto at =
            static_cast<std::ptrdiff_t>(std::clamp(index, 0, static_cast<int>(list.size())));
        list.insert(list.begin() + at, std::move(zb));
      }
    }
  }
  // An area read from a damaged file may hold fewer entries than lines:
  // only those that exist go.
  void RemoveEntries(int index, int count) {
    // The index stays put because a removal moves the later entries down by one: removing 2 at
    // index 1 takes the old entries 1 and 2.
    for (int i = 0; i < count; ++i) {
      if (conditions_) {
        auto &list = area_.CalcConditions;
        if (index >= 0 && index < list.Count())
          list.Delete(index);
      } else {
        auto &list = area_.Zbs;
        if (index >= 0 && index < static_cast<int>(list.size()))
          list.erase(list.begin() + index);
      }
    }
  }

private:
  taskmodel::TFXQ &area_;
  int first_;
  int last_;
  bool conditions_;
};

void Store(taskmodel::TFXQ &area, bool rows, TAreaLines &lines) {
  (rows ? area.FxqRect.Top : area.FxqRect.Left) = lines.First();
  (rows ? area.FxqRect.Bottom : area.FxqRect.Right) = lines.Last();
}

bool IsVoid(const taskmodel::TFXQ &area) {
  const taskmodel::TRect &r = area.FxqRect;
  return r.Bottom < r.Top || r.Right < r.Left || r.Top <= 0 || r.Left <= 0;
}

} // namespace

// The flags weigh 4, 2 and 1: inserting rows after gives 4 + 2 = 6, hence kind 2. Both deletion
// entries of a direction are equal, so `before` has no effect there.
std::uint8_t TFxqRectChangeFactory::ChangeKind(bool insert, bool rows, bool before) {
  static constexpr std::uint8_t kKinds[8] = {5, 5, 4, 4, 3, 1, 2, 0};
  return kKinds[(insert ? 4 : 0) + (rows ? 2 : 0) + (before ? 1 : 0)];
}

void TFxqRectChangeFactory::Apply() {
  const bool rows = Kind == ckRowsBefore || Kind == ckRowsAfter || Kind == ckRowsDeleted;
  const int p = Position;
  auto &areas = sheet_.AnalysisAreas;
  for (auto &area : areas) {
    TAreaLines lines(*area, rows);
    int &first = lines.First();
    int &last = lines.Last();
    switch (Kind) {
    case ckRowsBefore:
    case ckColsBefore:
      // Inserting before the first line itself counts as inside: area 3..6 with p = 3 and Count 2
      // becomes 3..8, with two new entries in front.
      if (first > p) {
        lines.MoveBy(Count);
      } else if (p <= last) {
        lines.InsertEntries(p - first, Count);
        last += Count;
      }
      break;
    case ckRowsAfter:
    case ckColsAfter:
      if (first > p) {
        lines.MoveBy(Count);
      } else if (p < last) {
        lines.InsertEntries(p - first + 1, Count);
        last += Count;
      }
      break;
    default: {
      const int q = p + Count - 1;
      if (first > q) {
        lines.MoveBy(-Count);
      } else if (p < first) {
        // The area's head is deleted: what is left of it starts at p.
        const int gone = std::min(q, last) - first + 1;
        lines.RemoveEntries(0, gone);
        const int remaining = last - first + 1 - gone;
        first = p;
        last = p + remaining - 1;
      } else if (p <= last) {
        const int gone = std::min(q, last) - p + 1;
        lines.RemoveEntries(p - first, gone);
        last -= gone;
      }
      break;
    }
    }
    Store(*area, rows, lines);
  }
  std::erase_if(areas, [](const std::unique_ptr<taskmodel::TFXQ> &area) { return IsVoid(*area); });
}

namespace {

bool RunChange(taskmodel::TReport &sheet, std::uint8_t kind, int position, int count) {
  TFxqRectChangeFactory factory(sheet);
  factory.Kind = kind;
  factory.Count = count;
  factory.Position = position;
  factory.Apply();
  return true;
}

} // namespace

bool AreasInsertLines(taskmodel::TReport &sheet, bool rows, int position, bool before, int count) {
  return RunChange(sheet, TFxqRectChangeFactory::ChangeKind(true, rows, before), position, count);
}

bool AreasDeleteLines(taskmodel::TReport &sheet, bool rows, int position, int count) {
  return RunChange(sheet, TFxqRectChangeFactory::ChangeKind(false, rows, true), position, count);
}

} // namespace designer::model
