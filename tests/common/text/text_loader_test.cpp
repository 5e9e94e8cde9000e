/*
 * Checks the tag helpers on one-line literals: cutting the attribute part out of a tag, looking up
 * an attribute in it, building the closing tag and telling tags apart. The attribute text cut from
 * the first line feeds the lookups after it, so a wrong cut fails those too.
 */
#include "common/text/text_loader.h"

#include <gtest/gtest.h>

namespace {

TEST(TextLoader, TagLines) {
  const std::string line = "<user id=12 name=\"A B\">";
  const std::string attrs = common::TTextLoader::GetAttrText(line);
  EXPECT_EQ(attrs, "id=12 name=\"A B\"");
  EXPECT_EQ(common::TTextLoader::ReadAttr(attrs, "name", "-"), "A B");
  // Attribute names match without regard to case, so "ID" finds id=12.
  EXPECT_EQ(common::TTextLoader::ReadAttr(attrs, "ID", "-"), "12");
  EXPECT_EQ(common::TTextLoader::ReadAttr(attrs, "date", "-"), "-");
  EXPECT_EQ(common::TTextLoader::ReadAttr("a= b=2", "a", "-"), "-");
  EXPECT_EQ(common::TTextLoader::GetAttrText("<item a=1/>"), "a=1");
  EXPECT_EQ(common::TTextLoader::GetAttrText("<head>"), "");

  EXPECT_EQ(common::TTextLoader::ClosingTagOf("<head>"), "</head>");
  EXPECT_EQ(common::TTextLoader::ClosingTagOf("<user id=1>"), "</user>");
  EXPECT_EQ(common::TXmlTextLoader::TagNameOf("<user id=1>"), "user");
  EXPECT_EQ(common::TXmlTextLoader::TagNameOf("<br/>"), "br");

  EXPECT_TRUE(common::TTextLoader::IsTag("<user id=1>", "<user>"));
  EXPECT_TRUE(common::TTextLoader::IsTag("<user>", "<user>"));
  // A shared beginning is not enough: what follows "<user" has to end the name, as the blank and
  // the ">" do above.
  EXPECT_FALSE(common::TTextLoader::IsTag("<users>", "<user>"));
  EXPECT_FALSE(common::TTextLoader::IsTag("<username>", "<user>"));
  EXPECT_FALSE(common::TTextLoader::IsTag("<user", "<user>"));

  EXPECT_FALSE(common::TXmlTextLoader::IsOpenTag("</data>"));
  EXPECT_TRUE(common::TXmlTextLoader::IsOpenTag("<data a=1>"));
  EXPECT_TRUE(common::TXmlTextLoader::IsEmptyElement("<a/>"));
  EXPECT_FALSE(common::TXmlTextLoader::IsEmptyElement("</>"));
}

} // namespace
