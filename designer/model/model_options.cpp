/*
 * Holds the program-wide numeric default and turns a task's options, print flags and preview cuts
 * into the forms the designer uses. A task's default is laid over the program's when read and
 * copied into it when set. Cut lists keep their used length in Count, apart from the vector's
 * size, and Move rebuilds the following cuts while the printed extent stays put.
 */
#include "designer/model/model_options.h"

#include <algorithm>

namespace designer::model {

namespace {

// Created on the first call, so it is ready even for code that runs during static initialisation.
TNumericDefault &ProgramDefault() {
  static TNumericDefault value;
  return value;
}

} // namespace

TNumericDefault ProgramNumericDefault() {
  return ProgramDefault();
}

void SetProgramNumericDefault(const TNumericDefault &value) {
  ProgramDefault() = value;
}

TNumericDefault TaskNumericDefault(const taskmodel::TTaskOption &option) {
  TNumericDefault value = ProgramDefault();
  if (option.DefaultType != 0)
    value.Type = option.DefaultType;
  if (option.DefaultLen != 0)
    value.Size = option.DefaultLen;
  // A stored width makes zero decimals a real choice: width 10 with 0 decimals gives 0, not the
  // program's 2.
  if (option.DefaultLen != 0 || option.DefaultDec != 0)
    value.Dec = option.DefaultDec;
  return value;
}

void SetTaskNumericDefault(taskmodel::TTaskOption &option, const TNumericDefault &value) {
  option.DefaultType = value.Type;
  // The option holds one byte for each, so 300 is stored as 255.
  option.DefaultLen = static_cast<std::uint8_t>(std::clamp(value.Size, 0, 255));
  option.DefaultDec = static_cast<std::uint8_t>(std::clamp(value.Dec, 0, 255));
  ProgramDefault() = value;
}

int DesignPrintMode(const taskmodel::TPrintOption &option) {
  // Filling the area wins when both flags are set.
  if (option.FillScreen)
    return pmFillArea;
  return option.AutoFit ? pmFitPaper : pmByScale;
}

void SetDesignPrintMode(taskmodel::TPrintOption &option, int mode) {
  // Both flags are written each time; a mode that is neither of the two clears them and means
  // printing by scale.
  option.FillScreen = mode == pmFillArea;
  option.AutoFit = mode == pmFitPaper;
}

void ApplyDesignerPrintDefaults(taskmodel::TPrintOption &option) {
  SetDesignPrintMode(option, pmFillArea);
  option.AlwaysHead = true;
  option.Margins = {10, 15, 10, 15};
  option.PrintRate = 100;
  option.PreViewRate = 100;
}

bool TCutList::Add(int position) {
  // RemoveLast leaves its slot in the vector, so slots beyond Count are used again before it
  // grows.
  if (static_cast<std::size_t>(Count) < Entries.size())
    Entries[static_cast<std::size_t>(Count)] = position;
  else
    Entries.push_back(position);
  ++Count;
  return true;
}

void TCutList::RemoveLast() {
  if (Count < 1)
    return;
  Entries[static_cast<std::size_t>(--Count)] = 0;
}

void TCutList::Clear() {
  Entries.assign(1, 0);
  Count = 1;
}

// Cut 0 stays fixed, and a move that the gap limits reduce to nothing changes nothing.
void TCutList::Move(int index, int delta, int minGap) {
  if (index <= 0 || index >= Count || delta == 0)
    return;
  // Worked on a copy, put in place whole.
  TCutList moved = *this;
  auto at = [&moved](int i) -> int & { return moved.Entries[static_cast<std::size_t>(i)]; };
  const int last = Count - 1;
  const int gap = at(index) - at(index - 1);
  if (delta > 0) {
    if (index == last)
      return;
    // With cuts 0, 100, 200, 210 and MaxGap 120, moving cut 1 by 30 is held to 20. Cut 2 would
    // reach 220 and stops at 210, where it merges with the end: 0, 120, 210.
    delta = std::min(delta, MaxGap - gap);
    if (delta <= 0)
      return;
    const int end = at(last);
    for (int j = last - 1; j >= index; --j)
      at(j) = std::min(at(j) + delta, end);
    // Cuts pushed onto the end merge with it.
    int same = 0;
    for (int j = 0; j < moved.Count; ++j)
      same += at(j) == end ? 1 : 0;
    for (int k = 0; k < same; ++k)
      moved.RemoveLast();
    moved.Add(end);
  } else {
    delta = std::max(delta, minGap - gap);
    if (delta >= 0)
      return;
    const int end = at(last);
    // Pulling the last cut back opens a new page: 0, 100 moved by -20 becomes 0, 80, 100.
    if (index == last) {
      at(last) += delta;
      moved.Add(end);
    } else {
      for (int j = index; j < last; ++j)
        at(j) += delta;
      // With MaxGap 110, moving cut 1 of 0, 100, 200, 300 by -20 leaves a last gap of 120, so the
      // list becomes 0, 80, 180, 280, 300.
      if (at(last) - at(last - 1) > MaxGap) {
        at(last) += delta;
        moved.Add(end);
      }
    }
  }
  *this = moved;
}

void TCutlines::Clear() {
  Rows.Clear();
  Cols.Clear();
  Computed = false;
}

} // namespace designer::model
