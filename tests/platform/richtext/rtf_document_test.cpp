#include "platform/richtext/rtf_document.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <fstream>
#include <string>

#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "tests/support/qt_application.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

QString RtfQ(std::string_view gbk) {
  return gbk::ToQString(gbk);
}

// A template as the editor makes one: fonts, sizes, styles, a colour, a
// centred indented paragraph, two bullets and a picture.
void BuildRtfSample(QTextDocument &doc) {
  QTextCursor cursor(&doc);
  QTextCharFormat plain;
  plain.setFontFamilies({RtfQ("宋体")});
  plain.setFontPointSize(12);
  cursor.insertText(RtfQ("分析报告 {a\\b}\t"), plain);
  QTextCharFormat strong = plain;
  strong.setFontWeight(QFont::Bold);
  strong.setFontItalic(true);
  strong.setForeground(QColor(255, 0, 0));
  strong.setFontPointSize(16);
  cursor.insertText(RtfQ("<%=B0->C2%>"), strong);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  centred.setTextIndent(20);
  centred.setLeftMargin(40);
  centred.setRightMargin(8);
  cursor.insertBlock(centred, plain);
  QTextCharFormat under = plain;
  under.setFontUnderline(true);
  under.setFontStrikeOut(true);
  cursor.insertText(RtfQ("居中"), under);
  cursor.insertBlock(QTextBlockFormat(), plain);
  QTextListFormat bullets;
  bullets.setStyle(QTextListFormat::ListDisc);
  cursor.createList(bullets);
  cursor.insertText(RtfQ("第一条"), plain);
  cursor.insertBlock();
  cursor.insertText(RtfQ("第二条"), plain);
  cursor.insertBlock(QTextBlockFormat(), plain);
  QImage image(6, 4, QImage::Format_RGB32);
  image.fill(QColor(0, 128, 255));
  doc.addResource(QTextDocument::ImageResource, QUrl("pic"), image);
  QTextImageFormat picture;
  picture.setName("pic");
  picture.setWidth(60);
  picture.setHeight(40);
  cursor.insertImage(picture);
}

class RtfDocument : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("richtext_tests"); }
};

TEST_F(RtfDocument, WhatIsWrittenReadsBackAndWritesAgainTheSame) {
  QTextDocument doc;
  BuildRtfSample(doc);
  const std::string first = richtext::WriteRtf(doc);
  QTextDocument read;
  richtext::ReadRtf(first, read);
  EXPECT_EQ(richtext::WriteRtf(read), first);

  ASSERT_EQ(read.blockCount(), 5);
  EXPECT_EQ(read.begin().text(), RtfQ("分析报告 {a\\b}\t<%=B0->C2%>"));
  QTextCursor at(&read);
  at.setPosition(static_cast<int>(RtfQ("分析报告 {a\\b}\t<").size()));
  const QTextCharFormat strong = at.charFormat();
  EXPECT_EQ(strong.fontWeight(), QFont::Bold);
  EXPECT_TRUE(strong.fontItalic());
  EXPECT_EQ(strong.fontPointSize(), 16);
  EXPECT_EQ(strong.foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(strong.fontFamilies().toStringList().value(0), RtfQ("宋体"));
  const QTextBlock centred = read.begin().next();
  EXPECT_EQ(centred.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_EQ(centred.blockFormat().textIndent(), 20);
  EXPECT_EQ(centred.blockFormat().leftMargin(), 40);
  EXPECT_EQ(centred.blockFormat().rightMargin(), 8);
  const QTextBlock second = centred.next().next();
  ASSERT_NE(second.textList(), nullptr);
  EXPECT_EQ(second.textList(), centred.next().textList());
  EXPECT_EQ(second.next().textList(), nullptr);
  const QTextCharFormat picture = second.next().begin().fragment().charFormat();
  ASSERT_TRUE(picture.isImageFormat());
  EXPECT_EQ(picture.toImageFormat().width(), 60);
  const QImage image =
      read.resource(QTextDocument::ImageResource, QUrl(picture.toImageFormat().name()))
          .value<QImage>();
  EXPECT_EQ(image.size(), QSize(6, 4));
  EXPECT_EQ(image.pixelColor(1, 1), QColor(0, 128, 255));

  // Another reader gets the text and the styles.
  testsupport::TempDir dir;
  std::ofstream(dir.file("a.rtf"), std::ios::binary) << first;
  const std::string html = testsupport::RunCommandOutput("unrtf --html " + dir.file("a.rtf"));
  for (const char *part : {"&#20998;&#26512;&#25253;&#21578;", "<b>", "<i>", "&#23621;&#20013;",
                           "&#31532;&#19968;&#26465;", "#ff0000"})
    EXPECT_NE(html.find(part), std::string::npos) << part << "\n" << html;
}

TEST_F(RtfDocument, FilesOfOtherProgramsGiveTheirTextAndStyles) {
  // GBK bytes, a skipped generator and style sheet, a metafile copy of a
  // picture for old readers, \uN with one fallback character.
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
      "{\\colortbl ;\\red0\\green0\\blue255;}{\\*\\generator Riched20;}"
      "{\\stylesheet{\\s0 Normal;}}\\viewkind4\\pard\\qr\\f0\\fs20 \\'d6\\'d0{\\b\\cf1 "
      "\\'ce\\'c4}\\par\n\\pard{\\nonshppict{\\pict\\wmetafile8 0102}}\\uc1\\u22269?x\\par\n}";
  QTextDocument doc;
  richtext::ReadRtf(rtf, doc);
  EXPECT_EQ(doc.toPlainText(), RtfQ("中文\n国x\n"));
  EXPECT_EQ(doc.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  QTextCursor at(&doc);
  at.setPosition(2);
  EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
  EXPECT_EQ(at.charFormat().foreground().color(), QColor(0, 0, 255));
  EXPECT_EQ(at.charFormat().fontPointSize(), 10);
  EXPECT_EQ(at.charFormat().fontFamilies().toStringList().value(0), RtfQ("宋体"));
}

TEST_F(RtfDocument, DamagedTextIsRefusedAndTheDocumentKeptAsItWas) {
  const std::string deep = "{\\rtf1 " + std::string(300, '{') + std::string(301, '}');
  struct Case {
    const char *name;
    std::string rtf;
  } cases[] = {
      {"no head", "hello"},
      {"unfinished", "{\\rtf1 abc"},
      {"extra brace", "{\\rtf1 abc}}"},
      {"bad hex", "{\\rtf1 \\'zz}"},
      {"cut hex", "{\\rtf1 \\'a"},
      {"too deep", deep},
      {"bad picture", "{\\rtf1 {\\pict\\pngblip 0011223344}}"},
  };
  for (const Case &c : cases) {
    QTextDocument doc;
    doc.setPlainText("old");
    try {
      richtext::ReadRtf(c.rtf, doc);
      ADD_FAILURE() << c.name << " was read";
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message.rfind(richtext::RtfDamagedText, 0), 0u) << c.name;
    }
    EXPECT_EQ(doc.toPlainText(), "old") << c.name;
  }
}

} // namespace
