// Audit tags and tag-prefix lists of report check formulas: the texts the
// report's audit list, the report options "auditTagPreSet" and the task's
// export and import filters are made of. The items themselves belong to the
// formula engine; what is here works on their tags only.
//
// A tag is a prefix followed by a number with leading zeros: the runtime
// hands out prefix + 6 digits, the design program prefix + 8 digits; both
// forms are audit ids. A tag's prefix is its leading run of ASCII letters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace taskmodel {

inline constexpr const char *DefaultAuditTagPrefix = "SH";
// The built-in first item of every report's list: every non-empty cell set.
inline constexpr const char *BuiltinAuditId = "SH00000000";
inline constexpr const char *BuiltinAuditFormula = "检查非空表元!";
inline constexpr const char *BuiltinAuditCompiled = "-";
inline constexpr const char *BuiltinAuditNote = "至少有一个非空表元为空!";
inline constexpr int MaxRuntimeAuditNumber = 50000;

// The task option "auditTagPre", DefaultAuditTagPrefix when empty.
std::string TaskAuditTagPrefix(std::string_view option);
// The prefix followed by the number as 6 digits with leading zeros.
std::string FormatAuditTag(std::string_view prefix, int number);
// The first tag, counting up from itemCount + 1 to MaxRuntimeAuditNumber,
// that none of the used tags equals (ASCII case ignored); empty when none
// is free.
std::string NewAuditTag(std::string_view prefix, int itemCount,
                        const std::vector<std::string> &usedTags);

// Two characters followed by 6 (runtime) or 8 (design program) decimal
// digits.
bool IsAuditId(std::string_view text);
// True when some tag is an audit id other than BuiltinAuditId.
bool HasValidAuditId(const std::vector<std::string> &tags);
// When the text before the first TAB is an audit id, returns it and leaves
// the text after the TAB in text; otherwise returns "" and keeps text whole.
std::string SplitAuditId(std::string &text);

// The leading run of ASCII letters.
std::string AuditTagPrefix(std::string_view tag);
// The distinct prefixes of the tags in order, joined by ","; a prefix that
// occurs anywhere in the text collected so far is not added again.
std::string CollectTagPrefixes(const std::vector<std::string> &tags);
// The trimmed, non-empty items of a ","-separated list.
std::vector<std::string> CommaListItems(std::string_view list);
// True for an empty filter or "*"; else when some trimmed, non-empty item
// of the ","-separated list occurs in the filter.
bool PrefixMatches(std::string_view prefixList, std::string_view filter);
// The first list followed by every trimmed item of the second that does not
// occur in the result so far, all joined by ",".
std::string MergePrefixLists(std::string_view first, std::string_view second);

} // namespace taskmodel
