#include "common/text/text_loader.h"

#include <gtest/gtest.h>

namespace {

TEST(TextLoader, TagLines) {
  const std::string line = "<user id=12 name=\"A B\">";
  const std::string attrs = TTextLoader::GetAttrText(line);
  EXPECT_EQ(attrs, "id=12 name=\"A B\"");
  EXPECT_EQ(TTextLoader::ReadAttr(attrs, "name", "-"), "A B");
  EXPECT_EQ(TTextLoader::ReadAttr(attrs, "ID", "-"), "12");
  EXPECT_EQ(TTextLoader::ReadAttr(attrs, "date", "-"), "-");
  EXPECT_EQ(TTextLoader::ReadAttr("a= b=2", "a", "-"), "-");
  EXPECT_EQ(TTextLoader::GetAttrText("<item a=1/>"), "a=1");
  EXPECT_EQ(TTextLoader::GetAttrText("<head>"), "");

  EXPECT_EQ(TTextLoader::ClosingTagOf("<head>"), "</head>");
  EXPECT_EQ(TTextLoader::ClosingTagOf("<user id=1>"), "</user>");
  EXPECT_EQ(TXmlTextLoader::TagNameOf("<user id=1>"), "user");
  EXPECT_EQ(TXmlTextLoader::TagNameOf("<br/>"), "br");

  EXPECT_TRUE(TTextLoader::IsTag("<user id=1>", "<user>"));
  EXPECT_TRUE(TTextLoader::IsTag("<user>", "<user>"));
  EXPECT_FALSE(TTextLoader::IsTag("<users>", "<user>"));
  EXPECT_FALSE(TTextLoader::IsTag("<username>", "<user>"));
  EXPECT_FALSE(TTextLoader::IsTag("<user", "<user>"));

  EXPECT_FALSE(TXmlTextLoader::IsOpenTag("</data>"));
  EXPECT_TRUE(TXmlTextLoader::IsOpenTag("<data a=1>"));
  EXPECT_TRUE(TXmlTextLoader::IsEmptyElement("<a/>"));
  EXPECT_FALSE(TXmlTextLoader::IsEmptyElement("</>"));
}

} // namespace
