/*
 * Turns RTF into a QTextDocument and back, with text bytes taken as GBK. Reading is one pass:
 * braces push and pop copies of the group state, control words change that state or the
 * paragraph's, and characters collect in bytes_ and text_ until Flush inserts them under the top
 * group's format. Writing goes block by block, collecting fonts and colours on the way, and puts
 * their tables in front at the end. Damaged input ends in an rtl::Exception.
 */
#include "platform/richtext/rtf_document.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/gbk/codec.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/system_path.h"

namespace richtext {

namespace {

// An inch is 1440 twips and 96 pixels, and 1440 / 96 = 15: an indent of 720 twips becomes 48
// pixels.
constexpr double kTwipsPerPixel = 15.0;

// One hexadecimal digit; the caller has checked it is one.
int RtfHexDigit(char c) {
  return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

[[noreturn]] void RtfRefuse(const std::string &reason) {
  throw rtl::Exception(std::string(RtfDamagedText) + reason);
}

// --- Reading ------------------------------------------------------------------------------------

enum class TRtfDest { Text, FontTable, ColorTable, Picture, Skip };

// Character state that braces save and restore: '{' copies the top group and '}' drops the copy,
// so a nested group starts with its parent's font, destination and bullet flag.
struct TRtfGroup {
  TRtfDest Dest = TRtfDest::Text;
  int Font = -1;
  int HalfPoints = 24;
  bool Bold = false, Italic = false, Underline = false, Strike = false;
  int Colour = 0;
  int SkipAfterUnicode = 1;
  bool InBulletDef = false;
};

// Kept outside the groups, so a closing brace does not undo it; it carries over from one \par to
// the next until \pard resets it.
struct TRtfParagraph {
  Qt::Alignment Align = Qt::AlignLeft;
  int FirstTwips = 0, LeftTwips = 0, RightTwips = 0;
  bool Bullet = false;
};

struct TRtfPicture {
  bool Png = false, Jpeg = false;
  int WidthGoal = 0, HeightGoal = 0; // twips
  std::string Hex;
};

class TRtfReader {
public:
  explicit TRtfReader(QTextDocument &document) : cursor_(&document), document_(document) {}

  void Read(std::string_view rtf);

private:
  void ControlWord(std::string_view word, bool hasArg, int arg);
  void Byte(char c);
  void Unicode(int code);
  // One character after the text read so far.
  void Pending(QChar ch);
  void Flush();
  void EndParagraph(bool last);
  void EndPicture();
  void EndFontName();
  QTextCharFormat Format() const;
  TRtfGroup &Top() { return groups_.back(); }

  QTextCursor cursor_;
  QTextDocument &document_;
  std::vector<TRtfGroup> groups_;
  TRtfParagraph paragraph_;
  std::string bytes_; // GBK text not yet decoded
  QString text_;      // decoded text not yet inserted
  int skipChars_ = 0; // fallback characters after \uN still to skip
  std::map<int, QString> fonts_;
  int fontNumber_ = 0;
  std::string fontName_;
  std::vector<QColor> colours_;
  int red_ = 0, green_ = 0, blue_ = 0;
  bool colourSet_ = false;
  TRtfPicture picture_;
  int pictureGroup_ = -1;
  // The list that the next bullet paragraph joins; null after a paragraph without a bullet.
  QTextList *list_ = nullptr;
  int pictures_ = 0;
};

QTextCharFormat TRtfReader::Format() const {
  const TRtfGroup &g = groups_.back();
  QTextCharFormat format;
  const auto font = fonts_.find(g.Font);
  if (font != fonts_.end())
    format.setFontFamilies({font->second});
  format.setFontPointSize(g.HalfPoints / 2.0);
  format.setFontWeight(g.Bold ? QFont::Bold : QFont::Normal);
  format.setFontItalic(g.Italic);
  format.setFontUnderline(g.Underline);
  format.setFontStrikeOut(g.Strike);
  // Index 0 stands for the automatic colour, and an index past the table is ignored; both leave
  // the foreground unset.
  if (g.Colour > 0 && static_cast<std::size_t>(g.Colour) < colours_.size())
    format.setForeground(colours_[static_cast<std::size_t>(g.Colour)]);
  return format;
}

// Decoding waits until here because the two bytes of a GBK character arrive one by one, often as
// separate \'xx escapes. Text goes in under the top group's format, so this has to run before that
// format changes or the group is popped.
void TRtfReader::Flush() {
  if (!bytes_.empty()) {
    text_ += gbk::ToQString(bytes_);
    bytes_.clear();
  }
  if (text_.isEmpty() || groups_.empty())
    return;
  cursor_.insertText(text_, Format());
  text_.clear();
}

// Paragraph properties may be set at any point before \par, so they are applied when the paragraph
// ends.
void TRtfReader::EndParagraph(bool last) {
  Flush();
  QTextBlockFormat block;
  block.setAlignment(paragraph_.Align);
  block.setTextIndent(paragraph_.FirstTwips / kTwipsPerPixel);
  block.setLeftMargin(paragraph_.LeftTwips / kTwipsPerPixel);
  block.setRightMargin(paragraph_.RightTwips / kTwipsPerPixel);
  cursor_.setBlockFormat(block);
  // Joining the list comes after setBlockFormat, which replaces the whole block format, list
  // membership included.
  if (paragraph_.Bullet) {
    if (list_)
      list_->add(cursor_.block());
    else {
      QTextListFormat format;
      format.setStyle(QTextListFormat::ListDisc);
      list_ = cursor_.createList(format);
    }
  } else {
    list_ = nullptr;
  }
  // The new block starts with a default format and no list; the next EndParagraph gives it its
  // own. The last paragraph opens no block, so one \par makes two blocks.
  if (!last)
    cursor_.insertBlock(QTextBlockFormat(), cursor_.charFormat());
}

// Runs at the ';' or, for a name without one, when the group closes; clearing fontName_ keeps the
// second from overwriting the entry with an empty name.
void TRtfReader::EndFontName() {
  std::string name = fontName_;
  while (!name.empty() && (name.back() == ';' || name.back() == ' '))
    name.pop_back();
  fonts_[fontNumber_] = gbk::ToQString(name);
  fontName_.clear();
}

void TRtfReader::EndPicture() {
  TRtfPicture picture = std::move(picture_);
  picture_ = {};
  if (!picture.Png && !picture.Jpeg)
    return; // metafiles and bitmaps of other programs: nothing to show
  QByteArray bytes;
  bytes.reserve(static_cast<qsizetype>(picture.Hex.size() / 2));
  for (std::size_t i = 0; i + 1 < picture.Hex.size(); i += 2)
    bytes.append(
        static_cast<char>(RtfHexDigit(picture.Hex[i]) * 16 + RtfHexDigit(picture.Hex[i + 1])));
  QImage image;
  if (!image.loadFromData(bytes, picture.Png ? "PNG" : "JPEG"))
    RtfRefuse("图片无法读出");
  Flush();
  const QString name = QStringLiteral("rtfpict%1").arg(++pictures_);
  document_.addResource(QTextDocument::ImageResource, QUrl(name), image);
  QTextImageFormat format;
  format.setName(name);
  // Without a positive goal the image's own pixel size counts; a goal of 1500 twips becomes 100
  // pixels.
  format.setWidth(picture.WidthGoal > 0 ? picture.WidthGoal / kTwipsPerPixel : image.width());
  format.setHeight(picture.HeightGoal > 0 ? picture.HeightGoal / kTwipsPerPixel : image.height());
  cursor_.insertImage(format);
}

void TRtfReader::Pending(QChar ch) {
  if (!bytes_.empty()) {
    text_ += gbk::ToQString(bytes_);
    bytes_.clear();
  }
  text_ += ch;
}

void TRtfReader::Unicode(int code) {
  if (code < 0)
    code += 65536;
  if (Top().Dest == TRtfDest::Text)
    Pending(QChar(static_cast<char16_t>(code)));
  else if (Top().Dest == TRtfDest::FontTable)
    fontName_ += gbk::FromQString(QString(QChar(static_cast<char16_t>(code))));
  // The fallback for readers without Unicode follows; Byte and Read count it off.
  skipChars_ = Top().SkipAfterUnicode;
}

void TRtfReader::Byte(char c) {
  if (skipChars_ > 0) {
    --skipChars_;
    return;
  }
  switch (Top().Dest) {
  case TRtfDest::Text:
    bytes_ += c;
    break;
  case TRtfDest::FontTable:
    fontName_ += c;
    if (c == ';')
      EndFontName();
    break;
  case TRtfDest::ColorTable:
    if (c == ';') {
      // The position among the semicolons is the colour number: in \colortbl;\red255\green0\blue0;
      // the first ';' stores an invalid colour as 0, the second stores red as 1.
      colours_.push_back(colourSet_ ? QColor(red_, green_, blue_) : QColor());
      red_ = green_ = blue_ = 0;
      colourSet_ = false;
    }
    break;
  case TRtfDest::Picture:
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      if (picture_.Hex.size() >= kMaxRtfPictureHex)
        RtfRefuse("图片过大");
      picture_.Hex += c;
    }
    break;
  case TRtfDest::Skip:
    break;
  }
}

void TRtfReader::ControlWord(std::string_view w, bool hasArg, int arg) {
  TRtfGroup &g = Top();
  // A bare \b switches on, \b0 off.
  const int on = hasArg ? arg : 1;
  // \pn has already marked its group as skipped, so this test has to come before the return below.
  // The flag goes into paragraph_ and so outlasts the group.
  if (w == "pnlvlblt" && g.InBulletDef)
    paragraph_.Bullet = true;
  // Nothing of a skipped group counts (a picture's copy for old readers
  // included).
  if (g.Dest == TRtfDest::Skip)
    return;
  // Destinations first: they decide what the group's text is.
  if (w == "fonttbl") {
    g.Dest = TRtfDest::FontTable;
  } else if (w == "colortbl") {
    g.Dest = TRtfDest::ColorTable;
  } else if (w == "pict") {
    g.Dest = TRtfDest::Picture;
    // Nested groups inherit the Picture destination, so the depth tells Read which closing brace
    // ends the picture.
    pictureGroup_ = static_cast<int>(groups_.size());
    picture_ = {};
  } else if (w == "pntext" || w == "stylesheet" || w == "info" || w == "header" || w == "footer" ||
             w == "listtable" || w == "listoverridetable" || w == "xmlnstbl" || w == "themedata" ||
             w == "colorschememapping" || w == "latentstyles" || w == "nonshppict" ||
             w == "object" || w == "field" || w == "generator") {
    g.Dest = TRtfDest::Skip;
  } else if (w == "pn") {
    g.InBulletDef = true;
    g.Dest = TRtfDest::Skip;
  } else if (g.Dest == TRtfDest::ColorTable) {
    // A control word marks the entry as set, so \red0\green0\blue0 is black and not the automatic
    // colour.
    colourSet_ = true;
    if (w == "red")
      red_ = std::clamp(arg, 0, 255);
    else if (w == "green")
      green_ = std::clamp(arg, 0, 255);
    else if (w == "blue")
      blue_ = std::clamp(arg, 0, 255);
  } else if (g.Dest == TRtfDest::Picture) {
    if (w == "pngblip")
      picture_.Png = true;
    else if (w == "jpegblip")
      picture_.Jpeg = true;
    else if (w == "picwgoal")
      picture_.WidthGoal = std::max(0, arg);
    else if (w == "pichgoal")
      picture_.HeightGoal = std::max(0, arg);
  } else if (g.Dest == TRtfDest::FontTable) {
    if (w == "f")
      fontNumber_ = arg;
  } else if (w == "par") {
    EndParagraph(false);
  } else if (w == "line") {
    Flush();
    cursor_.insertText(QString(QChar::LineSeparator), Format());
  } else if (w == "tab") {
    Pending(QChar('\t'));
  } else if (w == "bullet") {
    Pending(QChar(0x2022));
  } else if (w == "pard") {
    Flush();
    paragraph_ = {};
  } else if (w == "plain") {
    Flush();
    const int skip = g.SkipAfterUnicode;
    const TRtfDest dest = g.Dest;
    g = {};
    g.SkipAfterUnicode = skip;
    g.Dest = dest;
  } else if (w == "ql" || w == "qc" || w == "qr" || w == "qj") {
    paragraph_.Align = w == "qc"   ? Qt::AlignHCenter
                       : w == "qr" ? Qt::AlignRight
                       : w == "qj" ? Qt::AlignJustify
                                   : Qt::AlignLeft;
  } else if (w == "fi") {
    paragraph_.FirstTwips = arg;
  } else if (w == "li") {
    paragraph_.LeftTwips = arg;
  } else if (w == "ri") {
    paragraph_.RightTwips = arg;
  } else if (w == "uc") {
    g.SkipAfterUnicode = std::clamp(arg, 0, 8);
  } else if (w == "u") {
    Unicode(arg);
  } else {
    // Character formats: flush what was written under the old one.
    Flush();
    if (w == "f")
      g.Font = arg;
    else if (w == "fs")
      g.HalfPoints = std::clamp(hasArg ? arg : 24, 2, 3276);
    else if (w == "b")
      g.Bold = on != 0;
    else if (w == "i")
      g.Italic = on != 0;
    else if (w == "ul")
      g.Underline = on != 0;
    else if (w == "ulnone")
      g.Underline = false;
    else if (w == "strike")
      g.Strike = on != 0;
    else if (w == "cf")
      g.Colour = std::max(0, arg);
  }
}

void TRtfReader::Read(std::string_view rtf) {
  std::size_t i = 0;
  while (i < rtf.size() && std::isspace(static_cast<unsigned char>(rtf[i])))
    ++i;
  // Empty or blank input leaves an empty piece here and is refused too.
  if (rtf.substr(i, 5) != "{\\rtf")
    RtfRefuse("缺少{\\rtf文件头");
  bool ended = false;
  while (i < rtf.size()) {
    const char c = rtf[i];
    if (ended) {
      if (!std::isspace(static_cast<unsigned char>(c)) && c != '\0')
        RtfRefuse("文件结束后还有内容");
      ++i;
      continue;
    }
    if (c == '{') {
      if (static_cast<int>(groups_.size()) >= kMaxRtfNesting)
        RtfRefuse("组嵌套过深");
      Flush();
      groups_.push_back(groups_.empty() ? TRtfGroup{} : groups_.back());
      skipChars_ = 0;
      ++i;
      // {\* ...}: a destination this reader does not know is skipped.
      if (rtf.substr(i, 2) == "\\*") {
        // These two starred groups go on as normal: ControlWord handles \pn, and \shppict has no
        // effect of its own, so the \pict inside is read. The copy in \nonshppict is skipped,
        // which keeps the picture from appearing twice.
        if (rtf.substr(i, 5) != "\\*\\pn" && rtf.substr(i, 10) != "\\*\\shppict")
          Top().Dest = TRtfDest::Skip;
        i += 2;
      }
      continue;
    }
    if (c == '}') {
      if (groups_.empty())
        RtfRefuse("多余的}");
      if (Top().Dest == TRtfDest::FontTable && !fontName_.empty())
        EndFontName();
      if (static_cast<int>(groups_.size()) == pictureGroup_) {
        pictureGroup_ = -1;
        EndPicture();
      } else {
        // Has to come before the pop, since Format reads the top group.
        Flush();
      }
      groups_.pop_back();
      skipChars_ = 0;
      ++i;
      if (groups_.empty()) {
        ended = true;
        EndParagraph(true);
      }
      continue;
    }
    if (groups_.empty())
      RtfRefuse("缺少{\\rtf文件头");
    if (c == '\\') {
      ++i;
      if (i >= rtf.size())
        RtfRefuse("文件不完整");
      const char n = rtf[i];
      if (std::isalpha(static_cast<unsigned char>(n))) {
        const std::size_t start = i;
        while (i < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i])) && i - start < 32)
          ++i;
        const std::string_view word = rtf.substr(start, i - start);
        bool hasArg = false, negative = false;
        long long arg = 0;
        if (i < rtf.size() && rtf[i] == '-') {
          negative = true;
          ++i;
        }
        while (i < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[i]))) {
          hasArg = true;
          // Growth stops once the value reaches 100000000, so it is at most 999999999 and fits an
          // int; 12345678901 gives 123456789 and the remaining digits are consumed.
          if (arg < 100000000)
            arg = arg * 10 + (rtf[i] - '0');
          ++i;
        }
        // One space ends the word and is not text; a second one would be.
        if (i < rtf.size() && rtf[i] == ' ')
          ++i;
        const int value = static_cast<int>(negative ? -arg : arg);
        if (skipChars_ > 0 && word != "u") {
          // A control word stands for one fallback character.
          --skipChars_;
          continue;
        }
        ControlWord(word, hasArg, value);
      } else if (n == '\'') {
        if (i + 2 >= rtf.size() || !std::isxdigit(static_cast<unsigned char>(rtf[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(rtf[i + 2])))
          RtfRefuse("\\'后不是两位十六进制数");
        // One byte, possibly half a character: \'d6\'d0 reaches bytes_ in two calls and is later
        // decoded as 中.
        Byte(static_cast<char>(RtfHexDigit(rtf[i + 1]) * 16 + RtfHexDigit(rtf[i + 2])));
        i += 3;
      } else {
        if (n == '\\' || n == '{' || n == '}')
          Byte(n);
        else if (n == '~')
          Byte(' ');
        ++i;
      }
      continue;
    }
    if (c != '\r' && c != '\n')
      Byte(c);
    ++i;
  }
  if (!ended)
    RtfRefuse("文件不完整");
}

// --- Writing ------------------------------------------------------------------------------------

void AppendRtfHexByte(std::string &out, char b) {
  static const char *hex = "0123456789abcdef";
  // Goes through unsigned char, as a negative char would give a negative index; 0xd6 becomes \'d6.
  const auto v = static_cast<unsigned char>(b);
  out += "\\'";
  out += hex[v >> 4];
  out += hex[v & 15];
}

void AppendEscaped(std::string &out, const QString &text) {
  for (qsizetype k = 0; k < text.size(); ++k) {
    const QChar ch = text[k];
    const char16_t u = ch.unicode();
    if (u == '\\' || u == '{' || u == '}') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u == '\t') {
      out += "\\tab ";
    } else if (u == QChar::LineSeparator) {
      out += "\\line ";
    } else if (u == QChar::Nbsp) {
      out += "\\~";
    } else if (u >= 0x20 && u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x20) {
      // control characters have no place in the text
    } else {
      const std::string gbkBytes = gbk::FromQString(QString(ch));
      // An answer of "?" is taken as missing from GBK; a real question mark went through the ASCII
      // branch.
      if (gbkBytes != "?" && !ch.isSurrogate()) {
        // Both bytes go out as hex, since the second byte of a GBK character can be 0x5c, 0x7b or
        // 0x7d, which would read as a backslash or a brace.
        for (char b : gbkBytes)
          AppendRtfHexByte(out, b);
      } else {
        out += "\\u" + std::to_string(static_cast<int>(static_cast<std::int16_t>(u))) + "?";
      }
    }
  }
}

std::string EscapedName(const QString &name) {
  std::string out;
  for (char b : gbk::FromQString(name)) {
    const auto v = static_cast<unsigned char>(b);
    if (v < 0x80 && b != '\\' && b != '{' && b != '}' && b != ';') {
      out += b;
    } else {
      AppendRtfHexByte(out, b);
    }
  }
  return out;
}

class TRtfWriter {
public:
  explicit TRtfWriter(const QTextDocument &document) : document_(document) {}
  std::string Write();

private:
  int FontIndex(const QTextCharFormat &format);
  int ColourIndex(const QTextCharFormat &format);
  void Fragment(std::string &body, const QTextFragment &fragment);

  const QTextDocument &document_;
  std::vector<QString> fonts_;
  std::vector<QColor> colours_;
};

int TRtfWriter::FontIndex(const QTextCharFormat &format) {
  const QStringList families = format.fontFamilies().toStringList();
  const QString family = families.isEmpty() ? document_.defaultFont().family() : families.front();
  for (std::size_t i = 0; i < fonts_.size(); ++i)
    if (fonts_[i] == family)
      return static_cast<int>(i);
  fonts_.push_back(family);
  return static_cast<int>(fonts_.size() - 1);
}

// 0 means no colour is set and makes Fragment leave out \cf. The first colour gets 1 because the
// table made by Write begins with an empty entry.
int TRtfWriter::ColourIndex(const QTextCharFormat &format) {
  if (!format.hasProperty(QTextFormat::ForegroundBrush))
    return 0;
  const QColor colour = format.foreground().color();
  for (std::size_t i = 0; i < colours_.size(); ++i)
    if (colours_[i] == colour)
      return static_cast<int>(i) + 1;
  colours_.push_back(colour);
  return static_cast<int>(colours_.size());
}

void TRtfWriter::Fragment(std::string &body, const QTextFragment &fragment) {
  const QTextCharFormat format = fragment.charFormat();
  if (format.isImageFormat()) {
    const QTextImageFormat image = format.toImageFormat();
    const QImage picture =
        document_.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
    if (picture.isNull())
      return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const double w = image.width() > 0 ? image.width() : picture.width();
    const double h = image.height() > 0 ? image.height() : picture.height();
    // Equal images side by side share one fragment with one placeholder character each, so a
    // picture is written per character.
    for (qsizetype k = 0; k < fragment.text().size(); ++k) {
      body += "{\\pict\\pngblip\\picw" + std::to_string(picture.width()) + "\\pich" +
              std::to_string(picture.height()) + "\\picwgoal" +
              std::to_string(std::lround(w * kTwipsPerPixel)) + "\\pichgoal" +
              std::to_string(std::lround(h * kTwipsPerPixel)) + "\n";
      const QByteArray hex = png.toHex();
      for (qsizetype at = 0; at < hex.size(); at += 128)
        body += hex.mid(at, 128).toStdString() + "\n";
      body += "}";
    }
    return;
  }
  // A text fragment gets a group of its own, so its format ends with the brace and needs no
  // switching off.
  body += "{\\f" + std::to_string(FontIndex(format));
  const double points =
      format.fontPointSize() > 0 ? format.fontPointSize() : document_.defaultFont().pointSizeF();
  // \fs counts half points: 10.5 points give 21.
  body += "\\fs" + std::to_string(std::lround(points * 2));
  if (format.fontWeight() >= QFont::DemiBold)
    body += "\\b";
  if (format.fontItalic())
    body += "\\i";
  if (format.fontUnderline())
    body += "\\ul";
  if (format.fontStrikeOut())
    body += "\\strike";
  if (const int colour = ColourIndex(format))
    body += "\\cf" + std::to_string(colour);
  // Ends the last control word, so that text starting with a digit is not read as its argument.
  body += ' ';
  AppendEscaped(body, fragment.text());
  body += '}';
}

std::string TRtfWriter::Write() {
  // The body comes first because writing it fills fonts_ and colours_, from which the tables ahead
  // of it are made.
  std::string body;
  for (QTextBlock block = document_.begin(); block.isValid(); block = block.next()) {
    // \par separates blocks and does not follow the last one, matching EndParagraph(true) in the
    // reader.
    if (block != document_.begin())
      body += "\\par\n";
    const QTextBlockFormat format = block.blockFormat();
    body += "\\pard";
    const Qt::Alignment align = format.alignment() & Qt::AlignHorizontal_Mask;
    body += align & Qt::AlignHCenter   ? "\\qc"
            : align & Qt::AlignRight   ? "\\qr"
            : align & Qt::AlignJustify ? "\\qj"
                                       : "\\ql";
    body += "\\fi" + std::to_string(std::lround(format.textIndent() * kTwipsPerPixel));
    body += "\\li" + std::to_string(std::lround(format.leftMargin() * kTwipsPerPixel));
    body += "\\ri" + std::to_string(std::lround(format.rightMargin() * kTwipsPerPixel));
    // Comes after \pard, which clears the bullet. \pntext holds a visible bullet for readers that
    // ignore \pn; TRtfReader skips it and takes the flag from \pnlvlblt.
    if (block.textList())
      body += "{\\pntext\\bullet\\tab}{\\*\\pn\\pnlvlblt\\pnindent360{\\pntxtb\\bullet}}";
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().isValid())
        Fragment(body, it.fragment());
  }
  std::string out = "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1{\\fonttbl";
  // \deff0 names font 0, so the table needs one even without text.
  if (fonts_.empty())
    fonts_.push_back(document_.defaultFont().family());
  for (std::size_t i = 0; i < fonts_.size(); ++i)
    out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset134 " + EscapedName(fonts_[i]) + ";}";
  out += "}\n{\\colortbl;";
  for (const QColor &c : colours_)
    out += "\\red" + std::to_string(c.red()) + "\\green" + std::to_string(c.green()) + "\\blue" +
           std::to_string(c.blue()) + ";";
  out += "}\n";
  return out + body + "}\n";
}

} // namespace

void ReadRtf(std::string_view rtf, QTextDocument &document) {
  // A trial read first: only a whole read replaces the content.
  QTextDocument trial;
  TRtfReader(trial).Read(rtf);
  document.clear();
  // A new reader, as the first one still holds the fonts and colours of the trial.
  TRtfReader(document).Read(rtf);
}

std::string WriteRtf(const QTextDocument &document) {
  return TRtfWriter(document).Write();
}

void LoadRtfFile(const std::string &path, QTextDocument &document) {
  std::string bytes;
  if (!rtl::ReadWholeFile(path, bytes))
    throw rtl::Exception("无法读取文件:" + rtl::ShownSystemPath(path));
  try {
    ReadRtf(bytes, document);
  } catch (const rtl::Exception &e) {
    throw rtl::Exception(path + " " + e.Message);
  }
}

void SaveRtfFile(const std::string &path, const QTextDocument &document) {
  // The whole text is built before the save starts, so an exception from WriteRtf leaves the file
  // as it was.
  rtl::SaveFileAtomic(path, WriteRtf(document));
}

} // namespace richtext
