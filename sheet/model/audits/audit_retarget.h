// Moving check formulas from one task's report to another's by cell
// identity: every reference of a formula carries the id of the cell it
// names in the source report (byte 6 and the id's digits after the name);
// here each reference becomes the name of the cell with that id in the
// target, or goes away with its operator when the target has none.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sheet::model {

inline constexpr const char *InvalidAuditsCaption = "非法的审核公式";
inline constexpr const char *InvalidAuditsHeader = "报表名称\t审核公式类型\t审核标记\t审核公式";

// The name of the target's cell with the id: in the target report for an
// empty report name, else in the target task's report of that name;
// nothing when there is no such cell or report.
using TCellIdLookup = std::function<std::optional<std::string>(std::string_view report, int id)>;

// The tagged formula with every reference re-targeted and every tag
// removed; comparisons left with an empty side are removed afterwards.
std::string RetargetReferences(std::string_view tagged, const TCellIdLookup &lookup);

// Removes comparisons that lost a side: a group "( … op)" or "(op … )"
// with its connector "&" or "|"; an operator at either end of the formula
// empties it.
std::string RemoveEmptyComparisons(std::string_view formula);

// One line of the invalid-formula list: target report name and alias,
// the item's kind, tag and re-targeted formula, TAB separated.
std::string InvalidAuditLine(const std::string &report, const std::string &alias, int kind,
                             const std::string &tag, const std::string &formula);

} // namespace sheet::model
