/*
 * Builds directive texts in the form the template check reads, and finds or replaces text in a
 * document. Conditions and formulas lose the blanks next to "=", because the check takes a
 * free-standing "=" for a keyword and refuses it among parameters.
 */
#include "reports/templates/templet_editing.h"

#include <QTextCursor>
#include <QTextDocument>

namespace reports {

namespace {

// Drops blanks next to "=" outside quoted texts.
std::string CompactEquals(const std::string &text) {
  std::string out;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Only the same kind of quote ends a quoted text, so the apostrophe in "it's" does not. After
    // an unclosed quote the rest is copied unchanged.
    if (quote) {
      out += c;
      if (c == quote)
        quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      out += c;
      continue;
    }
    if (c == ' ') {
      std::size_t next = i;
      while (next < text.size() && text[next] == ' ')
        ++next;
      // "A = B" becomes "A=B", while the blanks in "A  B" stay.
      const bool beforeEquals = next < text.size() && text[next] == '=';
      const bool afterEquals = !out.empty() && out.back() == '=';
      if (beforeEquals || afterEquals) {
        // The loop's own increment then lands on the first character after the blanks.
        i = next - 1;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string TrimBlanks(const std::string &text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

QTextDocument::FindFlags TempletFindFlags(bool matchCase, bool wholeWord) {
  QTextDocument::FindFlags flags;
  if (matchCase)
    flags |= QTextDocument::FindCaseSensitively;
  if (wholeWord)
    flags |= QTextDocument::FindWholeWords;
  return flags;
}

} // namespace

std::string IifDirective(const std::string &condition) {
  return "<%iif " + CompactEquals(TrimBlanks(condition)) + " %>";
}

std::string FormulaDirective(const std::string &formula) {
  std::string text = TrimBlanks(formula);
  // "B0->C2" and "=B0->C2" both give "<%=B0->C2 %>".
  if (text.empty() || text.front() != '=')
    text = "=" + text;
  return "<%" + CompactEquals(text) + " %>";
}

std::string ObjectDirective(int kind, const std::string &name, int height, int width) {
  // Any kind but 2 is written as a report. Sizes of 0 ask for the default size.
  return std::string("<% print ") + (kind == 2 ? "cht" : "rpt") + " " + name + " " +
         std::to_string(height) + " " + std::to_string(width) + " " + " %>";
}

QTextCursor FindInDocument(QTextDocument &document, const QString &text, int from, bool matchCase,
                           bool wholeWord) {
  // The null cursor also ends the replace loop at once.
  if (text.isEmpty())
    return {};
  return document.find(text, from, TempletFindFlags(matchCase, wholeWord));
}

int ReplaceAllInDocument(QTextDocument &document, const QString &text, const QString &replacement,
                         bool matchCase, bool wholeWord) {
  int replaced = 0;
  int from = 0;
  for (QTextCursor found = FindInDocument(document, text, from, matchCase, wholeWord);
       !found.isNull(); found = FindInDocument(document, text, from, matchCase, wholeWord)) {
    // Taken before the insertion changes the selection. Searching on behind the new text keeps
    // replacing "a" by "aa" from running forever: a match at 4 continues at 6.
    from = found.selectionStart() + static_cast<int>(replacement.size());
    found.insertText(replacement);
    ++replaced;
  }
  return replaced;
}

} // namespace reports
