// XML files written by python3-lxml as the tax administration writes them,
// read back; documents written here, read by lxml.
#include "import/taxml/xml_document.h"

#include <gtest/gtest.h>

#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/rtl/exception.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace importtest {

namespace {

// Has the Python script write the sample document named by kind and returns its path. The kind
// goes unquoted into the command and also names the file, so it must be a plain word. Any output,
// errors included, fails the expectation.
std::string WriteTaxmlCase(const testsupport::TempDir &dir, const std::string &kind) {
  const std::string path = dir.file(kind + ".xml");
  const std::string output = testsupport::RunCommandOutput(
      testsupport::PythonPath() + " " SYS_SOURCE_DIR "/tests/import/write_taxml.py " + kind + " '" +
      path + "' 2>&1");
  EXPECT_EQ(output, "") << kind;
  return fs::FromNative(path);
}

// Returns the message of a failed load, or an empty text if the file was read. It also checks that
// a failed load leaves the document without children, so that no half-read tree remains.
std::string LoadFailure(const std::string &file) {
  import::TXmlDoc doc;
  try {
    doc.LoadFromFile(file);
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(doc.ChildCount(), 0) << file;
    return e.Message;
  }
  return {};
}

} // namespace

TEST(XmlDocument, ReadsWhatTheOtherSideWrites) {
  testsupport::TempDir dir;
  // The element is looked up directly below the root, and its text is expected in GBK whatever the
  // encoding of the file.
  struct TCase {
    const char *kind, *element, *text;
  } cases[] = {
      {"utf8", "nsrsbh", "中文名称&<>\""},
      {"gbk", "NSRSBH", "镕基金"},
      // GBK characters under a GB2312 declaration.
      {"gb2312_gbk", "nsrsbh", "镕基金"},
      // Brackets inside CDATA count for nothing.
      {"cdata", "content", "a[b]] <x>[[c"},
      {"entities", "nsrsbh", "A&B<中文>"},
  };
  for (const TCase &c : cases) {
    import::TXmlDoc doc;
    doc.LoadFromFile(WriteTaxmlCase(dir, c.kind));
    // Ends the test before the root is used if nothing was read.
    ASSERT_NE(doc.Root(), nullptr) << c.kind;
    EXPECT_EQ(doc.Root()->GetName(), "taxML") << c.kind;
    EXPECT_EQ(doc.Root()->ChildText(c.element), c.text) << c.kind;
  }
}

TEST(XmlDocument, RefusesWhatItCannotReadWithItsReason) {
  testsupport::TempDir dir;
  // The messages are fragments: the nesting limit, the ban on a DTD, the line at which parsing
  // stopped, and a character that GBK lacks.
  struct TCase {
    const char *kind, *message;
  } cases[] = {
      {"deep", "元素嵌套超过64层"},
      {"dtd", "不能有DTD"},
      {"broken", "(第6行)"},
      {"foreign_char", "GBK不能表示"},
  };
  for (const TCase &c : cases) {
    const std::string message = LoadFailure(WriteTaxmlCase(dir, c.kind));
    // Every refusal of content shares this prefix and then gives its own reason.
    EXPECT_NE(message.find("XML文件格式错误:"), std::string::npos) << c.kind << ": " << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.kind << ": " << message;
  }
  const std::string missing = fs::FromNative(dir.file("none.xml"));
  // A missing file is reported differently, without the format prefix, and the message is compared
  // whole.
  EXPECT_EQ(LoadFailure(missing), "XML文件不存在:" + fs::ShownPath(missing));
}

TEST(XmlDocument, WritesEscapedTextsOneElementALineForLxml) {
  testsupport::TempDir dir;
  import::TXmlDoc doc;
  doc.Encoding = "GBK";
  import::TXmlNode &root = doc.AddChild("taxML");
  // The quote and the ampersand both need escaping inside an attribute value.
  root.Attributes = {{"cnName", "税\"务&"}};
  root.AddChild("nsrsbh").SetText("A&B<C>镕");
  import::TXmlNode &content = root.AddChild("sub").AddChild("content");
  // A CDATA section cannot contain "]]>", so this text cannot be written as one plain section.
  // Both lxml and the reader here must still return it in one piece.
  content.SetText("<x>]]>[y");
  content.Cdata = true;
  const std::string xml = doc.GetXml();
  EXPECT_EQ(xml.substr(0, xml.find("\r\n")), "<?xml version=\"1.0\" encoding=\"GBK\"?>");
  // Elements start on a new line with one tab for each level below the root: one for nsrsbh and
  // two for content inside sub.
  EXPECT_NE(xml.find("\r\n\t<nsrsbh>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("\r\n\t\t<content>"), std::string::npos) << xml;
  const std::string path = dir.file("out.xml");
  doc.SaveToFile(fs::FromNative(path));
  // An independent parser reads the file, so a mistake shared by the writer and the reader here
  // would still show.
  const std::string read = testsupport::RunCommandOutput(
      testsupport::PythonPath() +
      " -c \"import sys; from lxml import etree; r = etree.parse(sys.argv[1]).getroot(); "
      "print(r.get('cnName') + '|' + r.findtext('nsrsbh') + '|' + r.findtext('sub/content'))\" '" +
      path + "' 2>&1");
  EXPECT_EQ(gbk::FromUtf8(read), "税\"务&|A&B<C>镕|<x>]]>[y\n");
  // And back through the reader.
  import::TXmlDoc again;
  // Reads the same file with the reader here, covering the split CDATA text and the escaped
  // attribute.
  again.LoadFromFile(fs::FromNative(path));
  ASSERT_NE(again.Root(), nullptr);
  EXPECT_EQ(again.Root()->FindChild("sub")->ChildText("content"), "<x>]]>[y");
  EXPECT_EQ(again.Root()->Attributes.at(0).second, "税\"务&");
}

TEST(XmlDocument, SavedDocumentsReadBackWithTheirNamesAndTexts) {
  // Found by fuzzing: Chinese root and attribute names, and a CR after a
  // CDATA section.
  testsupport::TempDir dir;
  // Loads each fixture, saves it and loads the copy. Both documents must then produce the same
  // XML, so saving loses nothing that GetXml shows.
  for (const char *name : {"taxml_chinese_names.xml", "taxml_cr_after_cdata.xml"}) {
    import::TXmlDoc doc;
    doc.LoadFromFile(fs::FromNative(SYS_SOURCE_DIR "/tests/import/fixtures/" + std::string(name)));
    const std::string saved = fs::FromNative(dir.file(name));
    doc.SaveToFile(saved);
    import::TXmlDoc again;
    again.LoadFromFile(saved);
    EXPECT_EQ(again.GetXml(), doc.GetXml()) << name;
  }
  import::TXmlDoc names;
  // The checks from here on read the saved copies, not the fixtures, so names and texts must have
  // survived the writer.
  names.LoadFromFile(fs::FromNative(dir.file("taxml_chinese_names.xml")));
  ASSERT_NE(names.Root(), nullptr);
  EXPECT_EQ(names.Root()->GetName(), "请求");
  EXPECT_EQ(names.Root()->Attributes,
            (std::vector<std::pair<std::string, std::string>>{{"版本", "1.0"}, {"类", "纳税人"}}));
  EXPECT_EQ(names.Root()->ChildText("纳税人识别号"), "330100000000001");
  import::TXmlDoc cr;
  cr.LoadFromFile(fs::FromNative(dir.file("taxml_cr_after_cdata.xml")));
  const import::TXmlNode *content = cr.Root()->FindChild("businessContent");
  ASSERT_NE(content, nullptr);
  content = content->FindChild("subPackage")->FindChild("content");
  // By the XML rules a bare CR is read as a line feed, so a CR that is part of the text survives
  // saving only as a character reference.
  EXPECT_EQ(content->GetText(), "<taxML><nsrsbh>330100000000001</nsrsbh></taxML>\r");
  // The node still counts as CDATA although its last character stood outside the section.
  EXPECT_TRUE(content->Cdata);
}

} // namespace importtest
