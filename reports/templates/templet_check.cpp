/*
 * Turns a rich-text template into a list of clauses and writes that list out as a new document.
 * The token stream cuts the raw text into keywords, blanks and words by document position; Parse
 * hands keywords to Dispatch and the rest to LiteralRun, and both append to the list Target picks.
 * Expressions and conditions are computed through the host during the parse, pictures only in Run.
 * Run needs a successful Check before it. The text is read once at construction and literals are
 * copied by position, so the template must stay unchanged while the object is in use.
 */
#include "reports/templates/templet_check.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace reports {

namespace {

// Pictures larger than this are refused by the check: a directive must
// not make the run allocate without bound.
constexpr int kMaxTempletPicturePixels = 10000;

bool TempletKeyword(const TWord &token, const char *text) {
  return token.Kind == TWord::Keyword && token.Text == text;
}

// Knows only upper case letters, so callers fold the character first. Anything else, a Chinese
// character for instance, ends a keyword.
bool TempletLetterOrDigit(char16_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// Copies the template text [start, end) with its character and paragraph
// formats and pictures to the cursor, one run of equal format at a time
// (linear in the stretch: a document fragment per stretch would copy a
// document, a walk over a block's fragments the whole block).
void CopyTempletStretch(QTextDocument &from, const QString &raw, int start, int end,
                        QTextCursor &out) {
  QTextDocument &to = *out.document();
  QTextCursor at(&from);
  end = std::min(end, static_cast<int>(raw.size()));
  int p = start;
  while (p < end) {
    const QTextBlock block = from.findBlock(p);
    // True only when the run starts a paragraph; the output's current block then takes that
    // paragraph's format. A stretch that begins in mid-paragraph leaves the block format as it is.
    if (block.position() == p)
      out.setBlockFormat(block.blockFormat());
    if (raw[p] == QChar::ParagraphSeparator) {
      // The block opened here holds the text after the separator, hence the format at p + 1 and
      // not the one at p.
      out.insertBlock(from.findBlock(p + 1).blockFormat(), out.charFormat());
      ++p;
      continue;
    }
    // A cursor reports the format of the character before it, so the format of character p is read
    // at p + 1.
    at.setPosition(p + 1);
    const QTextCharFormat format = at.charFormat();
    int q = p + 1;
    // The run grows while the format stays equal and stops at a paragraph end. A picture takes one
    // character and forms a run of its own, so its resource is copied each time.
    while (q < end && raw[q] != QChar::ParagraphSeparator && !format.isImageFormat()) {
      at.setPosition(q + 1);
      if (at.charFormat() != format)
        break;
      ++q;
    }
    if (format.isImageFormat()) {
      // The format carries only the picture's name; without the resource under the same name the
      // output would have nothing to draw.
      const QString name = format.toImageFormat().name();
      to.addResource(QTextDocument::ImageResource, QUrl(name),
                     from.resource(QTextDocument::ImageResource, QUrl(name)));
    }
    out.insertText(raw.mid(p, q - p), format);
    p = q;
  }
}

} // namespace

// --- Tokens -------------------------------------------------------------------------------------

TTokenStream::TTokenStream(const QTextDocument &document) : text_(document.toRawText()) {
  Reset(-1, 0);
}

void TTokenStream::Reset(int start, int length) {
  const int size = static_cast<int>(text_.size());
  if (start < 0) {
    position_ = 0;
    end_ = size;
  } else {
    position_ = start;
    end_ = std::min(size, start + length - 1);
  }
}

char16_t TTokenStream::CharAt(int position) const {
  if (position < 0 || position >= end_)
    return 0;
  const char16_t c = text_[position].unicode();
  if (c >= 'a' && c <= 'z')
    return static_cast<char16_t>(c - 'a' + 'A');
  if (c == '\r' || c == '\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
    return 13;
  // A zero character inside the text reads as a blank, so that 0 can mean only a position outside
  // the range. Otherwise PeekToken would take it for the end.
  return c == 0 ? u' ' : c;
}

bool TTokenStream::StartsWith(int position, const char *text) const {
  // A keyword that begins before the end is read whole.
  if (position < 0)
    return false;
  for (int i = 0; text[i]; ++i) {
    const int at = position + i;
    if (at >= static_cast<int>(text_.size()))
      return false;
    char16_t c = text_[at].unicode();
    if (c >= 'a' && c <= 'z')
      c = static_cast<char16_t>(c - 'a' + 'A');
    if (c != static_cast<unsigned char>(text[i]))
      return false;
  }
  return true;
}

// The word must not run on into a letter or digit: "ELSE%>" holds the keyword, "ELSEX" does not.
// The end of the text also closes a keyword.
bool TTokenStream::KeywordAt(int position, const char *word) const {
  if (!StartsWith(position, word))
    return false;
  const int after = position + static_cast<int>(std::char_traits<char>::length(word));
  if (after >= static_cast<int>(text_.size()))
    return true;
  char16_t c = text_[after].unicode();
  if (c >= 'a' && c <= 'z')
    c = static_cast<char16_t>(c - 'a' + 'A');
  return !TempletLetterOrDigit(c);
}

// "=" is no separator, so "A=B" is read as one word, while "A = B" gives "=" as a keyword of its
// own.
bool TTokenStream::IsSeparator(int position) const {
  const char16_t c = CharAt(position);
  return c == 0 || c == ' ' || c == 13 || StartsWith(position, "<%") ||
         StartsWith(position, "%>") || StartsWith(position, "<!") || StartsWith(position, "-->");
}

// Looks at the next token without moving; the caller passes it to Advance to consume it. At the
// end the default End token with length 0 comes back, however often it is asked for.
TWord TTokenStream::PeekToken() {
  TWord w;
  const int p = position_;
  w.Position = p;
  const char16_t c = CharAt(p);
  if (c == 0)
    return w;
  auto keyword = [&w](const char *text) {
    w.Kind = TWord::Keyword;
    w.Text = text;
    w.Length = static_cast<int>(std::char_traits<char>::length(text));
    return w;
  };
  switch (c) {
  case '%':
    if (StartsWith(p, "%>"))
      return keyword("%>");
    break;
  case '-':
    if (StartsWith(p, "-->"))
      return keyword("-->");
    break;
  case '<':
    if (StartsWith(p, "<%"))
      return keyword("<%");
    if (StartsWith(p, "<!"))
      return keyword("<!");
    break;
  case '=':
    return keyword("=");
  case 'E':
    if (KeywordAt(p, "ELSE"))
      return keyword("ELSE");
    if (KeywordAt(p, "ENDIF"))
      return keyword("ENDIF");
    break;
  case 'I':
    if (KeywordAt(p, "IIF"))
      return keyword("IIF");
    break;
  case 'P':
    if (KeywordAt(p, "PRINT"))
      return keyword("PRINT");
    break;
  default:
    break;
  }
  // Starting at p + 1 gives each token at least one character, so reading always moves on. A "%",
  // "-" or "<" that opens no delimiter lands here and begins an ordinary word. In "B0->C2%>" the
  // word runs for 6 characters and stops before "%>".
  int q = p + 1;
  if (c == ' ' || c == 13) {
    // A whole run of blanks and line breaks becomes one Blank token, which is why SkipBlank needs
    // to look only once.
    while (CharAt(q) == ' ' || CharAt(q) == 13)
      ++q;
    w.Kind = TWord::Blank;
  } else {
    while (!IsSeparator(q))
      ++q;
    w.Kind = TWord::Word;
    w.Text = gbk::FromQString(text_.mid(p, q - p));
  }
  w.Length = q - p;
  return w;
}

TWord TTokenStream::NextToken() {
  TWord w = PeekToken();
  Advance(w);
  return w;
}

// --- Check --------------------------------------------------------------------------------------

std::string TempletSyntaxHelp(const std::string &word) {
  std::string text = "无效语法: " + word;
  for (const char *line :
       {"注释语法为:<!  -->", "判断语法为:<%IIF%> <%ELSE%> <%ENDIF%>",
        "打印语法为:<%print 对象类别 对象名称 高 宽%>",
        "求值语法为:<%=求值表达式%>其中表元名需带上报表名称如 B0->C2", "详细使用请看帮助"})
    text += std::string("\n\r") + line;
  return text;
}

// Splits at the last colon, since the message may hold colons itself: "缺少: %> :12" gives "缺少: %>"
// and 12. When no number follows that colon, the whole failure is the message.
int TempletErrorPosition(const std::string &failure, std::string &message) {
  const std::size_t colon = failure.rfind(':');
  int position = -1;
  if (colon == std::string::npos ||
      !rtl::TryDigitsToInt(rtl::Trim(failure.substr(colon + 1)), position)) {
    message = failure;
    return -1;
  }
  message = failure.substr(0, colon);
  if (!message.empty() && message.back() == ' ')
    message.pop_back();
  return position;
}

// One open IIF: the branches being filled, and the parser state around it, which Parse puts back
// when the condition closes.
struct TSynCheck::TFrame {
  // The condition's parts stay where they are while clauses are added
  // around them.
  TClauseParts *Parts = nullptr;
  // Set when ELSE is met; Target then sends the following clauses to the second branch.
  bool Second = false;
  bool SavedThen = false, SavedElse = false;
  int SavedPosition = -1;
};

TSynCheck::TSynCheck(QTextDocument &templet, ITempletHost &host)
    : templet_(templet), host_(host), stream_(templet) {}

// A failure that sets useSaved_ reports the remembered position, provided one was stored; the
// others report where the stream stands.
int TSynCheck::ErrorPosition() const {
  return useSaved_ && savedPosition_ >= 0 ? savedPosition_ : stream_.Position();
}

void TSynCheck::Fail(const std::string &message) {
  throw rtl::Exception(message);
}

// Has to be asked again for each token, because IIF, ELSE and ENDIF change which list is being
// filled.
TClauseList &TSynCheck::Target(std::vector<TFrame> &frames) {
  if (frames.empty())
    return clauses_;
  TFrame &top = frames.back();
  return top.Second ? top.Parts->Second : top.Parts->First;
}

void TSynCheck::SkipBlank() {
  const TWord next = stream_.PeekToken();
  if (next.Kind == TWord::Blank)
    stream_.Advance(next);
}

// Closes a directive. The token is only peeked at until it proves to be "%>", so on failure the
// reported position is that of the offending token.
void TSynCheck::Expect() {
  SkipBlank();
  const TWord next = stream_.PeekToken();
  if (next.Kind == TWord::End)
    Fail("缺少: %>");
  if (!TempletKeyword(next, "%>"))
    Fail("当前位置缺少：%>");
  stream_.Advance(next);
  inDirective_ = false;
}

// Stops in front of "%>" and leaves it for Expect. Runs of blanks shrink to one space, which
// ReadPrintParameters relies on when it splits at spaces. PRINT may occur as an ordinary word
// here; other keywords are refused, including a free-standing "=".
std::string TSynCheck::ReadParameters() {
  std::string text;
  while (true) {
    const TWord next = stream_.PeekToken();
    if (next.Kind == TWord::End)
      break;
    if (next.Kind == TWord::Keyword && next.Text != "PRINT") {
      if (next.Text != "%>")
        Fail("参数中不该出现关键字" + next.Text);
      break;
    }
    stream_.Advance(next);
    text += next.Kind == TWord::Blank ? std::string(" ") : next.Text;
  }
  return rtl::Trim(text);
}

// On entry the letter is the type wanted, "*" for any; on return it is the type found. Empty text
// counts as type "0" and passes only for "0" or "*". The host raises when the text does not
// compile.
bool TSynCheck::IsValidExp(const std::string &text, char &letter) {
  const std::string trimmed = rtl::Trim(text);
  if (trimmed.empty()) {
    const bool ok = letter == '0' || letter == '*';
    letter = '0';
    return ok;
  }
  const char type = host_.ExpType(trimmed);
  const bool ok = letter == '*' || letter == type;
  letter = type;
  return ok;
}

std::string TSynCheck::ExpValue(const std::string &text) {
  char letter = '*';
  return IsValidExp(text, letter) ? host_.ExpValue(rtl::Trim(text)) : std::string();
}

// Splits "rpt Sales 200 300" into kind 1, name "Sales", height 200 and width 300. Sizes left out
// stay 0, which asks the host for the default. The name ends at the first space, so an object
// whose name holds one cannot be printed by it.
void TSynCheck::ReadPrintParameters(TClauseParts &clause, const std::string &p) {
  clause.Parameters = p;
  if (p.empty())
    Fail("缺少打印参数");
  const std::size_t space = p.find(' ');
  if (space == std::string::npos)
    Fail("缺对象名称");
  const std::string kind = gbk::UpperCase(p.substr(0, space));
  clause.ObjectKind = kind == "RPT" ? 1 : kind == "CHT" ? 2 : 0;
  if (!clause.ObjectKind)
    Fail(kind + " 无效的对象类型");
  const std::string rest = rtl::Trim(p.substr(space + 1));
  const std::size_t nameEnd = rest.find(' ');
  clause.Name = rest.substr(0, nameEnd);
  if (!host_.ObjectExists(clause.Name, clause.ObjectKind))
    Fail(clause.Name + " 对象不存在");
  if (nameEnd == std::string::npos)
    return;
  const std::string sizes = rtl::Trim(rest.substr(nameEnd + 1));
  const std::size_t heightEnd = sizes.find(' ');
  auto size = [](const std::string &text, int &value, const char *failure) {
    std::int64_t number = 0;
    if (!rtl::TryWholeInt64(text, number))
      throw rtl::Exception(failure);
    // Both limits are allowed: 0 and 10000 pass, 10001 is refused. The test is made on 64 bits,
    // before the number is narrowed to int.
    if (number < 0 || number > kMaxTempletPicturePixels)
      throw rtl::Exception("打印尺寸应在0到" + std::to_string(kMaxTempletPicturePixels) +
                           "象素之间");
    value = static_cast<int>(number);
  };
  size(sizes.substr(0, heightEnd), clause.Height, "高度应该为数字");
  if (heightEnd != std::string::npos)
    size(rtl::Trim(sizes.substr(heightEnd + 1)), clause.Width, "宽度应该为数字");
}

// Joins neighbouring words and blanks into one clause. Tokens lie end to end, so their lengths add
// up: "ab cd" gives 2 + 1 + 2 = 5 characters.
void TSynCheck::LiteralRun(const TWord &first, TClauseList &list) {
  TClause &clause = list.emplace_back(TClause::Literal);
  clause.Start = first.Position;
  clause.Length = first.Length;
  while (true) {
    const TWord next = stream_.PeekToken();
    if (next.Kind == TWord::End || next.Kind == TWord::Keyword)
      break;
    stream_.Advance(next);
    clause.Length += next.Length;
  }
}

void TSynCheck::Dispatch(const TWord &token, std::vector<TFrame> &frames) {
  const std::string &k = token.Text;
  TClauseList &list = Target(frames);
  if (k == "<%") {
    inDirective_ = true;
    SkipBlank();
    // Only peeks: the keyword behind "<%" is dispatched by the next round of Parse, with
    // inDirective_ still set. "<%%>" passes as an empty directive and adds no clause.
    const TWord next = stream_.PeekToken();
    if (next.Kind == TWord::End) {
      inDirective_ = false;
      Fail("没有 %> 匹配的 <%");
    }
    if (next.Kind != TWord::Keyword) {
      inDirective_ = false;
      Fail(TempletSyntaxHelp(next.Text));
    }
    if (next.Text == "<%" || next.Text == "<!" || next.Text == "-->") {
      inDirective_ = false;
      Fail("不匹配的关键字： " + next.Text);
    }
    return;
  }
  if (k == "%>") {
    if (!inDirective_)
      Fail("%> 没有与之对应的 <%");
    inDirective_ = false;
    return;
  }
  if (k == "<!") {
    inComment_ = true;
    // Remembers the place just behind this "<!", so that a second "<!" inside the comment is
    // reported there.
    savedPosition_ = stream_.Position();
    while (true) {
      const TWord next = stream_.PeekToken();
      if (next.Kind == TWord::End || TempletKeyword(next, "-->"))
        break;
      if (TempletKeyword(next, "<!")) {
        inComment_ = false;
        useSaved_ = true;
        Fail("连续的两个注释头<!");
      }
      stream_.Advance(next);
    }
    return;
  }
  if (k == "-->") {
    if (!inComment_)
      Fail("没有相应的注释开始符号 <!");
    inComment_ = false;
    return;
  }
  if (k == "=") {
    TClause &clause = list.emplace_back(TClause::Expression);
    SkipBlank();
    // The first character after "=" and any blanks. For "<%= B0%>" at position 0 this is 4, the
    // "B", and Run gives the value that character's format.
    clause.FormatPosition = stream_.PeekToken().Position;
    const std::string parameters = ReadParameters();
    if (!parameters.empty())
      clause.Value = ExpValue(parameters);
    Expect();
    return;
  }
  if (!inDirective_)
    Fail("关键字 " + k + " 之前没有<%标识");
  if (k == "IIF") {
    // Counts the conditions already open: with 64 open, one more is refused.
    if (static_cast<int>(frames.size()) >= kMaxIifNesting)
      Fail("IIF嵌套不能超过" + std::to_string(kMaxIifNesting) + "层");
    TFrame frame;
    frame.SavedThen = inThen_;
    frame.SavedElse = inElse_;
    frame.SavedPosition = savedPosition_;
    savedPosition_ = stream_.Position();
    inThen_ = true;
    inElse_ = false;
    frame.Parts = list.emplace_back(TClause::Iif).Parts.get();
    const std::string condition = ReadParameters();
    // "L" demands a logical result; an empty condition fails here too, as empty text has type "0".
    char letter = 'L';
    if (!IsValidExp(condition, letter))
      Fail(condition + " 不是合法的条件表达式");
    // Only the choice is stored. Both branches are still parsed and their expressions computed, so
    // an error in the branch that will not run fails the check as well.
    frame.Parts->Condition = ExpValue(condition) == "T";
    Expect();
    frames.push_back(frame);
    return;
  }
  if (k == "ELSE") {
    if (!inThen_)
      Fail("ELSE 没有对应的 IIF 标识");
    // Clearing inThen_ makes a second ELSE in the same condition fail. Parse has already turned
    // the frame to its second branch.
    inThen_ = false;
    inElse_ = true;
    Expect();
    return;
  }
  if (k == "ENDIF") {
    if (inThen_ == inElse_)
      Fail("没有匹配的IIF标识!");
    inThen_ = inElse_ = false;
    savedPosition_ = -1;
    Expect();
    return;
  }
  // PRINT
  TClauseParts &print = *list.emplace_back(TClause::Print).Parts;
  ReadPrintParameters(print, ReadParameters());
  Expect();
}

void TSynCheck::Parse() {
  inDirective_ = inComment_ = inThen_ = inElse_ = false;
  savedPosition_ = -1;
  useSaved_ = false;
  stream_.Reset(-1, 0);
  std::vector<TFrame> frames;
  while (true) {
    const TWord token = stream_.NextToken();
    if (!frames.empty()) {
      // Inside a condition's body: ENDIF closes it, ELSE turns to the
      // second branch, the end of the text leaves it open.
      TFrame &top = frames.back();
      const bool closes = TempletKeyword(token, "ENDIF");
      if (token.Kind == TWord::End || closes) {
        // Puts back the state of the enclosing condition, so after an inner ENDIF the outer one
        // may still have its ELSE. The values are read before pop_back, which destroys the frame
        // that top refers to.
        inThen_ = top.SavedThen;
        inElse_ = top.SavedElse;
        savedPosition_ = top.SavedPosition;
        frames.pop_back();
        if (!closes) {
          useSaved_ = true;
          Fail("没有对应的ENDIF结束符号");
        }
        Expect();
        continue;
      }
      if (TempletKeyword(token, "ELSE"))
        top.Second = true;
    } else if (token.Kind == TWord::End) {
      break;
    }
    if (token.Kind == TWord::Keyword)
      Dispatch(token, frames);
    else
      LiteralRun(token, Target(frames));
  }
}

void TSynCheck::Check() {
  clauses_.clear();
  try {
    Parse();
  } catch (const rtl::Exception &e) {
    // A partly built list must not reach Run, so it is dropped before the failure goes on with its
    // position appended.
    clauses_.clear();
    throw rtl::Exception(e.Message + " :" + std::to_string(ErrorPosition()));
  }
}

void TSynCheck::CheckOnly() {
  Check();
  clauses_.clear();
}

void TSynCheck::Run(QTextDocument &output) {
  output.clear();
  QTextCursor out(&output);
  // One edit: the output is laid out once, not after every clause.
  out.beginEditBlock();
  // Closes the edit block on every way out, also when the host raises while drawing a picture.
  struct TEndEdit {
    QTextCursor &Cursor;
    ~TEndEdit() { Cursor.endEditBlock(); }
  } endEdit{out};
  struct TStep {
    const TClauseList *List;
    std::size_t Index;
  };
  std::vector<TStep> steps{{&clauses_, 0}};
  int pictures = 0;
  while (!steps.empty()) {
    TStep &step = steps.back();
    if (step.Index >= step.List->size()) {
      steps.pop_back();
      continue;
    }
    // The index moves on before the clause is handled: an IIF pushes a new step, which may
    // reallocate the stack and leave the reference dangling. Once the branch is done, its parent
    // resumes behind the IIF.
    const TClause &c = (*step.List)[step.Index++];
    out.movePosition(QTextCursor::End);
    switch (c.ClauseKind) {
    case TClause::Literal:
      CopyTempletStretch(templet_, stream_.Text(), c.Start, c.Start + c.Length, out);
      break;
    case TClause::Expression:
      if (!c.Value.empty()) {
        // The value takes the format of the directive's first character.
        QTextCursor at(&templet_);
        // As in CopyTempletStretch, the format is read one position further on. The limit is the
        // last valid cursor position, because characterCount includes the final paragraph
        // separator.
        at.setPosition(std::min(c.FormatPosition + 1, templet_.characterCount() - 1));
        out.insertText(gbk::ToQString(c.Value), at.charFormat());
      }
      break;
    case TClause::Iif:
      steps.push_back({c.Parts->Condition ? &c.Parts->First : &c.Parts->Second, 0});
      break;
    case TClause::Print: {
      const TClauseParts &print = *c.Parts;
      // Copies, because the host writes the drawn size back; the clause keeps its zeros and a
      // later Run asks for the default size again.
      int height = print.Height, width = print.Width;
      const QImage image = host_.ObjectPicture(print.Name, print.ObjectKind, height, width);
      if (image.isNull())
        break;
      const QString name = QStringLiteral("templetpict%1").arg(++pictures);
      output.addResource(QTextDocument::ImageResource, QUrl(name), image);
      QTextImageFormat format;
      format.setName(name);
      format.setWidth(width);
      format.setHeight(height);
      out.insertImage(format);
      break;
    }
    default:
      break;
    }
  }
}

void TSynCheck::CheckAndRun(QTextDocument &output) {
  // Check stays outside the try block, since its failures already carry a position and would
  // otherwise get a second one.
  Check();
  try {
    Run(output);
  } catch (const rtl::Exception &e) {
    clauses_.clear();
    throw rtl::Exception(e.Message + " :" + std::to_string(ErrorPosition()));
  }
  clauses_.clear();
}

} // namespace reports
