// What the template editor inserts and how it finds and replaces text in
// its views: directives written in the form the syntax check accepts, and
// searches over a QTextDocument.
#pragma once

#include <string>

class QString;
class QTextCursor;
class QTextDocument;

namespace reports {

inline constexpr const char *ElseDirective = "<%else%>";
inline constexpr const char *EndifDirective = "<%endif%>";

// "<%iif " + condition + " %>". The check reads "=" as a keyword where a
// word starts, so blanks around "=" outside quoted texts are dropped.
std::string IifDirective(const std::string &condition);
// "<%" + the formula with a leading "=" + " %>", compacted as above.
std::string FormulaDirective(const std::string &formula);
// "<% print rpt|cht <name> <height> <width>  %>" (kind 1 report, 2 chart).
std::string ObjectDirective(int kind, const std::string &name, int height, int width);

// The next match from `from` to the end; a null cursor when none.
QTextCursor FindInDocument(QTextDocument &document, const QString &text, int from, bool matchCase,
                           bool wholeWord);
// Replaces every match from the start, each search going on behind the
// replacement; the number replaced.
int ReplaceAllInDocument(QTextDocument &document, const QString &text, const QString &replacement,
                         bool matchCase, bool wholeWord);

} // namespace reports
