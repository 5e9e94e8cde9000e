// The language of analysis-report templates: a rich-text document whose
// directives stand between "<%" and "%>" (expressions "<%=...%>",
// conditions "<%IIF ...%> ... <%ELSE%> ... <%ENDIF%>", pictures
// "<%PRINT RPT|CHT name [height [width]]%>", comments "<! ... -->").
//
// The check reads the template's text by document positions and builds
// the clause list; conditions and values are computed during the check
// for the task's current unit and period, so a run only writes what the
// check stored. Both the check and the run loop over the lists with an
// explicit stack, never recursion: a long template costs no stack, and
// conditions nest at most kMaxIifNesting deep (a deeper one is refused
// with a message). Every failure raises the message, " :" and the
// position where reading stopped; a failed check leaves no list.
#pragma once

#include <QImage>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QTextDocument;

namespace reports {

inline constexpr int kMaxIifNesting = 64;

// What the language asks of the open task.
// An object a template can print: its name and what the choice shows
// beside it (a report's alias, a chart's title).
struct TTempletObject {
  std::string Name, Title;
};

class ITempletHost {
public:
  virtual ~ITempletHost() = default;
  // The objects of a kind (1 reports, 2 charts) offered for insertion.
  virtual std::vector<TTempletObject> ObjectList(int kind) {
    (void)kind;
    return {};
  }
  // The compiled result type letter (first letter of the compiled form);
  // raises the text, a space and the compiler's message when it does not
  // compile.
  virtual char ExpType(const std::string &text) = 0;
  // The value for the current unit and period, formatted for a cell
  // ("T"/"F" for a logical result).
  virtual std::string ExpValue(const std::string &text) = 0;
  // kind 1: a report or dynamic analysis by name (case ignored); kind 2:
  // a chart of exactly that name.
  virtual bool ObjectExists(const std::string &name, int kind) = 0;
  // The object's picture; height and width 0 take its default size and
  // come back as drawn.
  virtual QImage ObjectPicture(const std::string &name, int kind, int &height, int &width) = 0;
};

// One token.
struct TWord {
  enum Kind { End = -2, Word = -1, Blank = 0, Keyword = 1 };
  std::string Text; // a keyword's canonical form, a word as written (GBK)
  int Position = 0;
  int Length = 0;
  int Kind = End;
};

// Tokens of the template text by document position.
class TTokenStream {
public:
  explicit TTokenStream(const QTextDocument &document);
  // start -1: the whole text; else from start to start + length - 1 (a
  // keyword that begins before the end is read whole).
  void Reset(int start, int length);
  TWord NextToken();
  TWord PeekToken();
  void Advance(const TWord &token) { position_ = token.Position + token.Length; }
  int Position() const { return position_; }
  // The text read, by document position.
  const QString &Text() const { return text_; }
  // A blank, a line break, the end or a delimiter ("<%", "%>", "<!",
  // "-->") starts at the position.
  bool IsSeparator(int position) const;
  // The text (upper case) stands at the position, letter case ignored.
  bool StartsWith(int position, const char *text) const;

private:
  // 0 at the end; a-z folded to A-Z; every line break 13.
  char16_t CharAt(int position) const;
  bool KeywordAt(int position, const char *word) const;

  QString text_;
  int position_ = 0;
  int end_ = 0;
};

struct TClause;
using TClauseList = std::vector<TClause>;

// What only a condition or a picture has: kept apart, so that the many
// literal and expression clauses of a long template stay small.
struct TClauseParts {
  // Condition: which branch runs, and the branches.
  bool Condition = false;
  std::vector<TClause> First, Second;
  // Print: the parameter text, object kind (1 report, 2 chart), name, sizes.
  std::string Parameters, Name;
  int ObjectKind = 0, Height = 0, Width = 0;
};

struct TClause {
  enum Kind { Head = 0, Print = 1, Iif = 2, Expression = 3, Literal = 4 };
  explicit TClause(int kind)
      : ClauseKind(kind),
        Parts(kind == Iif || kind == Print ? std::make_unique<TClauseParts>() : nullptr) {}
  int ClauseKind;
  // Literal: the stretch of template text.
  int Start = 0, Length = 0;
  // Expression: the position whose format the value takes, and the value.
  int FormatPosition = 0;
  std::string Value;
  // Condition and Print only.
  std::unique_ptr<TClauseParts> Parts;
};

class TSynCheck {
public:
  TSynCheck(QTextDocument &templet, ITempletHost &host);

  // Checks the whole template and keeps its clause list; raises the
  // message with " :" and the position on failure.
  void Check();
  // Check, then drop the list.
  void CheckOnly();
  // Writes the checked list into the output (its content replaced).
  void Run(QTextDocument &output);
  void CheckAndRun(QTextDocument &output);
  const TClauseList &Clauses() const { return clauses_; }
  int ErrorPosition() const;

private:
  struct TFrame;
  void Parse();
  [[noreturn]] void Fail(const std::string &message);
  void Dispatch(const TWord &token, std::vector<TFrame> &frames);
  void LiteralRun(const TWord &first, TClauseList &list);
  void SkipBlank();
  void Expect();
  std::string ReadParameters();
  void ReadPrintParameters(TClauseParts &clause, const std::string &text);
  bool IsValidExp(const std::string &text, char &letter);
  std::string ExpValue(const std::string &text);
  TClauseList &Target(std::vector<TFrame> &frames);

  QTextDocument &templet_;
  ITempletHost &host_;
  TTokenStream stream_;
  TClauseList clauses_;
  bool inDirective_ = false, inComment_ = false, inThen_ = false, inElse_ = false;
  int savedPosition_ = -1;
  bool useSaved_ = false;
};

// "无效语法: " + word + the summary of the syntax.
std::string TempletSyntaxHelp(const std::string &word);

// Splits "message :position" as the editor shows it; -1 when no position.
int TempletErrorPosition(const std::string &failure, std::string &message);

} // namespace reports
