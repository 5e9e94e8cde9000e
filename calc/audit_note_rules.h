// The rules of the audit notes report ("情况说明": a unit's explanations of
// failed checks) that need no table: when a task keeps such a report, the
// nine titled cells it must have, the search key of a note, and which
// notes packing removes. The report itself (its definition file, table and
// cells) builds on these.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/reports/report.h"

namespace calc {

inline constexpr const char *AuditNoteRpfRelPath = "Auditnote\\AUDITNOTE_SYS.RPF";
inline constexpr const char *OldAuditNoteRpfRelPath = "Auditnote\\AUDITNOTE-SYS.RPF";
inline constexpr const char *AuditNoteCellMissing = " havn't  assigned!";
inline constexpr const char *AuditNoteCellWord = "表元";
inline constexpr const char *AuditNoteRenameFailed = "修复失败!";
inline constexpr const char *AuditNoteRpfRenameHead = "审核明细表";
inline constexpr const char *AuditNoteTableRenameHead = "审核明细表数据库";
// A note's formula is compared with check formulas on this many bytes.
inline constexpr std::size_t kAuditNoteFormulaCompare = 100;

// The cells of the notes report, found by title; all must exist.
enum TAuditNoteCell {
  ancTag,
  ancReport,
  ancRegistrant,
  ancRowKey,
  ancFormula,
  ancMessage,
  ancExplanation,
  ancModified,
  ancItem,
  ancCount
};
inline constexpr const char *AuditNoteCellTitles[ancCount] = {
    "审核代号", "审核报表", "注册人代码", "变长表关键字", "审核公式",
    "提示文字", "情况说明", "修改日期",   "项目"};

// "<title>表元 havn't  assigned!" for a missing cell.
std::string AuditNoteMissingCellText(TAuditNoteCell cell);

// A task keeps notes when one of its data reports has, besides the
// built-in item, an item whose tag is two letters and eight digits other
// than the built-in item's tag.
bool TaskWantsAuditNotes(const std::vector<const taskmodel::TReport *> &dataReports);

// Field widths of the key cells of the notes table.
struct TAuditNoteWidths {
  int Tag = 0, Report = 0, Formula = 0, RowKey = 0;
};
// The key of a note: the unit's record key, "0", then tag, upper-cased
// report name and trimmed formula, each padded or cut to its width, and
// for a variable-length report a non-empty row key.
std::string AuditNoteSearchKey(std::string_view recordKey, const TAuditNoteWidths &widths,
                               std::string_view tag, const taskmodel::TReport &audited,
                               std::string_view formula, std::string_view rowKey);

// Packing removes a note when its report still exists and none of that
// report's check formulas equals the note's formula (first 100 bytes,
// ASCII case ignored); notes of reports that no longer exist stay.
bool AuditNoteIsStale(const taskmodel::TReport *noteReport, std::string_view noteFormula);

} // namespace calc
