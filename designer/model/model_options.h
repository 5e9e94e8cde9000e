// The designer's settings objects: the program-wide numeric default that
// new data cells take, the designer's view of a sheet's print options, and
// the print preview's page cut lines.
//
// The task's own options are the runtime's TTaskOptions (task_options.h);
// setting the task's default type, width or decimals through
// SetTaskNumericDefault also sets the program-wide copy, so every sheet's
// new numeric cells follow the task whose options were set last.
#pragma once

#include <cstdint>
#include <vector>

#include "taskmodel/task/task_options.h"
#include "taskmodel/text/print_option.h"

namespace designer::model {

// Type letter, width and decimals of a new numeric cell.
struct TNumericDefault {
  char Type = 'N';
  int Size = 12;
  int Dec = 2;
  bool operator==(const TNumericDefault &) const = default;
};

// The program's current default ("N", 12, 2 until a task's options set it).
TNumericDefault ProgramNumericDefault();
void SetProgramNumericDefault(const TNumericDefault &value);

// The task's default numeric definition: the option's letter, width and
// decimals where set, the program's otherwise.
TNumericDefault TaskNumericDefault(const taskmodel::TTaskOption &option);
// Sets the option's three values and the program-wide copy.
void SetTaskNumericDefault(taskmodel::TTaskOption &option, const TNumericDefault &value);

// Print modes of the designer's print dialogs.
enum : int { pmByScale = 0, pmFitPaper = 1, pmFillArea = 2 };

// The designer's names for the runtime's print block (stream_blocks.h):
// bit 4 (fill the type area) is mode 2, else bit 3 (fit to the paper) mode
// 1, else mode 0; the scales are the print and preview rates over 100.
int DesignPrintMode(const taskmodel::TPrintOption &option);
void SetDesignPrintMode(taskmodel::TPrintOption &option, int mode);
// What a sheet the designer makes starts with: fill the type area, every
// page with the head, margins 10, 15, 10, 15, scales 100 %.
void ApplyDesignerPrintDefaults(taskmodel::TPrintOption &option);

inline constexpr int MinRowCutGap = 30;
inline constexpr int MinColCutGap = 20;

// One list of cut positions (pixels of the preview): the first entry is 0,
// the last the printed extent; two neighbours bound a page. The list grows
// as far as a long sheet or repeated splitting needs.
struct TCutList {
  std::vector<int> Entries = std::vector<int>(1, 0);
  int Count = 1;
  int MaxGap = 0;

  int Last() const { return Entries[static_cast<std::size_t>(Count - 1)]; }
  bool Add(int position);
  void RemoveLast();
  // Drags cut `index` by `delta` pixels, keeping `minGap` to the cut before
  // it and at most MaxGap.
  void Move(int index, int delta, int minGap);
  void Clear();
};

class TCutlines {
public:
  TCutList Rows;
  TCutList Cols;
  bool Computed = false;

  bool AddRowCut(int position) { return Rows.Add(position); }
  bool AddColCut(int position) { return Cols.Add(position); }
  void RemoveLastRowCut() { Rows.RemoveLast(); }
  void RemoveLastColCut() { Cols.RemoveLast(); }
  void MoveRowCut(int index, int delta) { Rows.Move(index, delta, MinRowCutGap); }
  void MoveColCut(int index, int delta) { Cols.Move(index, delta, MinColCutGap); }
  void Clear();
};

} // namespace designer::model
