// The editor of the task's calculated indicators without its window: the
// groups ("默认分组" first, then every group in order of first use), the
// indicators of the shown group, the checks of names, the tab-separated
// text import and export, and the save that compiles every indicator. It
// works on a copy of the task's list; the caller writes it back on save.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "taskmodel/task_files/task_prj.h"

namespace totals {

inline constexpr const char *CalcItemsTitle = "计算指标";
inline constexpr const char *FormulaSumText = "公式汇总";
inline constexpr const char *AddedSumText = "累加汇总";
inline constexpr const char *EmptyGroupText = "分组名字为空不能进行添加";
inline constexpr const char *SameGroupText = "有相同分组名字不能进行添加";
inline constexpr const char *DefaultGroupEditText = "默认分组不能进行编辑";
inline constexpr const char *DefaultGroupDeleteText = "默认分组不能删除";
inline constexpr const char *EmptyNameText = "名称不能为空!";
inline constexpr const char *SameNameText = "填写名称重复";
inline constexpr const char *MacroNameText =
    "%s是系统宏名，指标名称不能与系统自带宏名相同，请为指标名称重新命名！";
inline constexpr const char *ImportMacroText =
    "指标名称:%s与系统自带宏名重复，请重命名后手工添加！";
inline constexpr const char *ImportBadFormulaText = "指标:%s不合法!";
inline constexpr const char *ImportRenamedText = "指标名称:\"%s\"已存在，已被更名为\"%s\"!";
inline constexpr const char *ImportFailedTitle = "以下计算指标导入不成功:";
inline constexpr const char *ImportedText = "成功导入%s条计算指标!";
inline constexpr const char *SaveQuestion = "计算指标已改变,是否保存设置？";

// Whether the name is a system macro (ignoring case).
bool IsSystemMacroName(const std::string &name);

class TCalcItemsModel {
public:
  // Compiles a formula under a caption: the compiled text, empty (or the
  // byte 3) when it does not compile; `quiet` shows no message.
  using TCompile = std::function<std::string(const std::string &caption, const std::string &formula,
                                             bool quiet)>;

  TCalcItemsModel(std::vector<taskmodel::TCalcItem> items, TCompile compile);

  const std::vector<taskmodel::TCalcItem> &Items() const { return items_; }
  bool Changed() const { return changed_; }
  void MarkChanged() { changed_ = true; }

  std::vector<std::string> Groups() const;
  // The shown group ("" the default group).
  const std::string &Shown() const { return shown_; }
  void Show(const std::string &group) { shown_ = group; }
  // Indexes into Items() of the shown group's indicators.
  std::vector<int> ShownItems() const;

  // Each returns the refusal's message, or empty when done.
  std::string AddGroup(const std::string &name);
  std::string RenameGroup(const std::string &group, const std::string &name);
  std::string CanDeleteGroup(const std::string &group) const;
  void DeleteGroup(const std::string &group);

  // The name may be given to the indicator `edited` (-1: a new one).
  bool NameFree(const std::string &name, int edited) const;
  // Checks and stores an indicator of the shown group (`edited` -1 adds).
  std::string SaveItem(const std::string &name, std::uint8_t sumKind, const std::string &formula,
                       int edited);
  void DeleteItems(std::vector<int> indexes);
  void MoveItems(const std::vector<int> &indexes, const std::string &group);
  void ClearItems();

  // Lines "name\tformula\tkind\tgroup"; the notes of lines not taken go to
  // `notes`; the count of indicators imported.
  int Import(const std::string &text, std::vector<std::string> &notes);
  // The lines sorted by group.
  std::string Export() const;
  // Compiles every indicator; the index of the first that does not
  // compile, or -1 when all did (their compiled forms are then kept).
  int CompileAll();

private:
  std::vector<taskmodel::TCalcItem> items_;
  std::vector<std::string> extraGroups_; // added, still without indicators
  TCompile compile_;
  std::string shown_;
  bool changed_ = false;
};

} // namespace totals
