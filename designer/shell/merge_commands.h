// Merging and splitting the current sheet's cells ("完全合并(&M)",
// "行合并(&R)", "列合并(&C)", "拆分(&S)"), each one undo step; a merge
// asks first, since it keeps only part of what the cells held.
#pragma once

#include <memory>

namespace designer::shell {

class TMainForm;
class TTaskCommands;

inline constexpr const char *MergeAllQuestion =
    "合并后，除左上表元信息保存外，其余信息将丢失，继续吗？";
inline constexpr const char *MergeRowsQuestion =
    "行合并后，除每列第一行外，其余信息将丢失，继续吗？";
inline constexpr const char *MergeColsQuestion =
    "列合并后，除每行第一列外，其余信息将丢失，继续吗？";

class TMergeCommands {
public:
  TMergeCommands(TMainForm &frame, TTaskCommands &tasks);

  enum TMergeKind { mkAll, mkRows, mkCols, mkSplit };
  // True when the grid changed.
  bool Merge(TMergeKind kind);

private:
  TTaskCommands &tasks_;
};

std::unique_ptr<TMergeCommands> InstallMergeCommands(TMainForm &frame, TTaskCommands &tasks);

} // namespace designer::shell
