// Around analysis areas: the store of reusable indicator and condition
// texts, the rule that moves an area on its sheet, and the area clipboard.
//
// Template files: list 0 (indicators) is "zbmodel.sys", list 1
// (conditions) "condition.sys"; a line is Value, TAB, Caption (a line
// without a TAB is all Value, one whose Value is empty is skipped). The
// installed copy below the program is read-only: the store reads the
// user's copy when there is one, else the installed one, and writes the
// user's only. Each list keeps the five newest templates.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "taskmodel/analysis/analysis_areas.h"

namespace designer::formula {

inline constexpr const char *IndicatorTemplateFile = "zbmodel.sys";
inline constexpr const char *ConditionTemplateFile = "condition.sys";
inline constexpr std::size_t TemplatesPerList = 5;
inline constexpr const char *AreaPlaceIllegalText =
    "分析区位置不合法!分析区不能重合，且分析区内所有表元必须为数值性表元!";
inline constexpr const char *EmptyTemplateText = "模板内容不能为空!";

struct Tfxqmodel {
  std::string Caption, Value;
  // The caption, or the value without one.
  const std::string &DisplayName() const { return Caption.empty() ? Value : Caption; }
};

class TFxqmodelfactory {
public:
  // Folders end with "\": the installed copy's and the user's.
  TFxqmodelfactory(std::string installedFolder, std::string userFolder);

  std::size_t Count(int list) const { return lists_.at(static_cast<std::size_t>(list)).size(); }
  const Tfxqmodel &At(std::size_t index, int list) const {
    return lists_.at(static_cast<std::size_t>(list)).at(index);
  }
  void Clear(int list) { lists_.at(static_cast<std::size_t>(list)).clear(); }
  // The oldest leaves a full list first.
  const Tfxqmodel &Add(int list, const std::string &value, const std::string &caption);
  // The user's file of the list.
  std::string FilePath(int list) const;
  // Appends the list's templates from the user's file, else the installed.
  void Load(int list);
  void LoadAll();
  // Writes the user's file of the list; raises what the file layer raises.
  void Save(int list) const;
  void SaveAll() const;

private:
  std::string installed_, user_;
  std::array<std::vector<Tfxqmodel>, 2> lists_;
};

// The area moved so that its top-left cell is (row, col), its size kept;
// false (the area unchanged) when it would leave the grid, hold no
// numeric data cell or share a cell with another area.
bool RelocateArea(taskmodel::TReport &sheet, taskmodel::TFXQ &area, int row, int col);

// Copies of areas to paste elsewhere.
class TFxqCopyInfor {
public:
  void Add(const taskmodel::TFXQ &area);
  void Clear() { copies_.clear(); }
  bool IsEmpty() const { return copies_.empty(); }
  std::size_t Count() const { return copies_.size(); }
  // The smallest rectangle around every copy.
  taskmodel::TRect Bounds() const;
  // With the bounds' top-left corner on (row, col): inside the grid, clear
  // of the sheet's areas, and a floating statistics sheet holds only one.
  bool CanPaste(const taskmodel::TReport &sheet, int sheetKind, int row, int col) const;
  // Appends moved copies to the sheet's areas; the number pasted (none
  // when no copy has the bounds' corner).
  std::size_t PasteTo(taskmodel::TReport &sheet, int sheetKind, int row, int col) const;

private:
  std::vector<std::unique_ptr<taskmodel::TFXQ>> copies_;
};

} // namespace designer::formula
