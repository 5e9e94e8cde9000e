// The formula viewer's tree without a display: every calculation formula
// and check formula of a task's data reports under the two roots
// "计算公式" and "审核公式", the hint of a node, and the two text exports.
// Nodes refer to the task's cells and items; the tree is built again
// whenever the task may have changed.
#pragma once

#include <string>
#include <vector>

#include "taskmodel/audits/report_audit_items.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"

namespace calc {

inline constexpr const char *FormulaViewerCaption = "浏览计算公式";
inline constexpr const char *CalcFormulasRoot = "计算公式";
inline constexpr const char *AuditFormulasRoot = "审核公式";
inline constexpr const char *LogicalAuditsNode = "逻辑性审核";
inline constexpr const char *ReasonableAuditsNode = "合理性审核";
inline constexpr const char *VirtualCellMark = "(虚拟表元)";
inline constexpr std::size_t kFormulaNodeMaxText = 255;

struct TFormulaNode {
  std::string Text;
  const taskmodel::TDataCell *Cell = nullptr;
  const taskmodel::TAuditItem *Item = nullptr;
  std::vector<TFormulaNode> Children;
};

// One data report as the viewer reads it.
struct TFormulaViewerReport {
  const taskmodel::TReport *Report = nullptr;
  std::string DisplayName; // caption, else alias, else name
};

struct TFormulaViewerSource {
  std::vector<TFormulaViewerReport> Reports;
  const taskmodel::TCode *LevelGroup = nullptr; // "审核公式级次" when the task has it
  std::string AuditTagPre;
};

// The task's data reports in task order, its level code group and tag
// prefix.
TFormulaViewerSource FormulaViewerSourceOf(const taskmodel::TTask &task);
// The two roots.
std::vector<TFormulaNode> BuildFormulaTree(const TFormulaViewerSource &source);
// Formula and message of a check node, cell and formula of a calculation
// node (long texts broken into lines of 128 bytes); empty for other nodes.
std::string FormulaNodeHint(const TFormulaNode &node);
// Every node in tree order: four blanks per level, the trimmed text, CR LF.
std::string ExportAllFormulas(const std::vector<TFormulaNode> &roots);
// The node and its subtree, one TAB per level below the node, CR LF.
std::string ExportFormulaSubtree(const TFormulaNode &node);

} // namespace calc
