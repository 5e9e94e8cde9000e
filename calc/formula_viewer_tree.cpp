#include "calc/views/formula_viewer_tree.h"

#include <algorithm>
#include <cstdio>

#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/report_files/report_audits.h"
#include "taskmodel/task/report_file_loader.h"

namespace calc {

namespace {

constexpr std::size_t kFormulaHintLine = 128;
constexpr std::size_t kFormulaHintMax = 254;

std::string NodeText(const std::string &text) {
  if (text.size() < kFormulaNodeMaxText + 1)
    return text;
  return std::string(gbk::Cut(text, kFormulaNodeMaxText - 1));
}

TFormulaNode ViewerNode(const std::string &text) {
  TFormulaNode node;
  node.Text = NodeText(text);
  return node;
}

TFormulaNode AuditLine(const taskmodel::TAuditItem &item, const char *promptMark) {
  TFormulaNode node = ViewerNode(item.zz + "     " + promptMark + item.note);
  node.Item = &item;
  return node;
}

std::string ReportNodeText(const TFormulaViewerReport &r) {
  return r.Report->Name + "(" + r.DisplayName + ")";
}

// The report's check items but the built-in one at position 0.
std::vector<const taskmodel::TAuditItem *> ViewerAuditItems(const taskmodel::TReport &report) {
  std::vector<const taskmodel::TAuditItem *> items;
  for (int i = 1; i < report.AuditItems.Count(); ++i)
    items.push_back(report.AuditItems.At(i));
  return items;
}

bool IsKind(const taskmodel::TAuditItem &item, int kind) {
  return (item.kind ? 1 : 0) == kind;
}

// Level codes of the report: codes whose text is one of its tag prefixes
// or the task's prefix, ordered by the number in column 2 (stable).
std::vector<int> ReportLevelCodes(const taskmodel::TCode &group,
                                  const std::vector<const taskmodel::TAuditItem *> &items,
                                  const std::string &tagPre) {
  std::vector<int> codes;
  for (int i = 0; i < group.CodeCount(); ++i) {
    const std::string code = group.CodeAt(i);
    const bool used = std::any_of(items.begin(), items.end(), [&](const auto *item) {
      return gbk::SameText(item->TagPrefix, code);
    });
    if (used || code == tagPre)
      codes.push_back(i);
  }
  std::stable_sort(codes.begin(), codes.end(), [&](int a, int b) {
    return rtl::StrToFloatDef(group.FieldAt(a, 2), 0) < rtl::StrToFloatDef(group.FieldAt(b, 2), 0);
  });
  return codes;
}

TFormulaNode AuditReportNode(const TFormulaViewerReport &r, const TFormulaViewerSource &source) {
  const auto items = ViewerAuditItems(*r.Report);
  TFormulaNode node = ViewerNode(ReportNodeText(r));
  if (source.LevelGroup == nullptr) {
    for (int kind = 0; kind < 2; ++kind)
      for (const auto *item : items)
        if (IsKind(*item, kind))
          node.Children.push_back(AuditLine(*item, "提示:"));
    return node;
  }
  const std::vector<int> levels = ReportLevelCodes(*source.LevelGroup, items, source.AuditTagPre);
  for (int kind = 0; kind < 2; ++kind) {
    if (std::none_of(items.begin(), items.end(), [&](const auto *i) { return IsKind(*i, kind); }))
      continue;
    TFormulaNode kindNode = ViewerNode(kind == 0 ? LogicalAuditsNode : ReasonableAuditsNode);
    for (const int level : levels) {
      const std::string code = source.LevelGroup->CodeAt(level);
      TFormulaNode levelNode = ViewerNode(source.LevelGroup->FieldAt(level, 0));
      for (const auto *item : items)
        if (IsKind(*item, kind) && gbk::SameText(item->TagPrefix, code))
          levelNode.Children.push_back(AuditLine(*item, "提示："));
      kindNode.Children.push_back(std::move(levelNode));
    }
    node.Children.push_back(std::move(kindNode));
  }
  return node;
}

void ExportNodeLines(const TFormulaNode &node, int level, const std::string &indent,
                     std::string &out) {
  for (int i = 0; i < level; ++i)
    out += indent;
  out += (indent == "\t" ? node.Text : rtl::Trim(node.Text)) + "\r\n";
  for (const TFormulaNode &child : node.Children)
    ExportNodeLines(child, level + 1, indent, out);
}

} // namespace

TFormulaViewerSource FormulaViewerSourceOf(const taskmodel::TTask &task) {
  TFormulaViewerSource source;
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    const taskmodel::TTaskReport *entry = task.DataReports.Report(i);
    if (entry == nullptr || !entry->IsDataReport())
      continue;
    const taskmodel::TReport *report = taskmodel::FileReportOf(task, entry->Name());
    if (report == nullptr)
      continue;
    std::string display = entry->Caption();
    if (display.empty())
      display = entry->Alias();
    if (display.empty())
      display = entry->Name();
    source.Reports.push_back({report, display});
  }
  source.LevelGroup = task.LookupCodeGroup(taskmodel::AuditLevelCodeGroupName);
  source.AuditTagPre = task.Options().AuditTagPre;
  return source;
}

std::vector<TFormulaNode> BuildFormulaTree(const TFormulaViewerSource &source) {
  std::vector<TFormulaNode> roots{ViewerNode(CalcFormulasRoot), ViewerNode(AuditFormulasRoot)};
  for (const TFormulaViewerReport &r : source.Reports) {
    std::vector<TFormulaNode> lines;
    for (const taskmodel::TDataCell *cell : r.Report->DataCells) {
      if (cell->FormulaZz.empty() || cell->Owner == nullptr)
        continue;
      char head[64];
      std::snprintf(head, sizeof head, "%6s", (cell->Owner->CellName() + ":=").c_str());
      TFormulaNode line = ViewerNode(head + cell->FormulaZz);
      line.Cell = cell;
      lines.push_back(std::move(line));
    }
    if (!lines.empty()) {
      std::stable_sort(lines.begin(), lines.end(), [](const auto &a, const auto &b) {
        return gbk::CompareText(a.Text, b.Text) < 0;
      });
      TFormulaNode node = ViewerNode(ReportNodeText(r));
      node.Children = std::move(lines);
      roots[0].Children.push_back(std::move(node));
    }
    if (!ViewerAuditItems(*r.Report).empty())
      roots[1].Children.push_back(AuditReportNode(r, source));
  }
  return roots;
}

std::string FormulaNodeHint(const TFormulaNode &node) {
  std::string hint;
  if (node.Item != nullptr)
    hint = node.Item->zz + "  提示：" + node.Item->note;
  else if (node.Cell != nullptr && node.Cell->Owner != nullptr)
    hint = node.Cell->Owner->CellName() + ":=" + node.Cell->FormulaZz;
  if (hint.size() <= kFormulaHintMax)
    return hint;
  std::string broken;
  for (std::string_view rest = hint; !rest.empty();) {
    const std::string_view line = gbk::Cut(rest, kFormulaHintLine);
    const std::string_view piece = line.empty() ? rest.substr(0, 1) : line;
    broken += (broken.empty() ? "" : "\n") + std::string(piece);
    rest.remove_prefix(piece.size());
  }
  return broken;
}

std::string ExportAllFormulas(const std::vector<TFormulaNode> &roots) {
  std::string out;
  for (const TFormulaNode &root : roots)
    ExportNodeLines(root, 0, "    ", out);
  return out;
}

std::string ExportFormulaSubtree(const TFormulaNode &node) {
  std::string out;
  ExportNodeLines(node, 0, "\t", out);
  return out;
}

} // namespace calc
