#include "platform/gbk/codec.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"

#include <gtest/gtest.h>

namespace {
std::string U8(std::u8string_view s) {
  return std::string(s.begin(), s.end());
}
} // namespace

TEST(Codec, KnownCharacters) {
  struct Case {
    std::string gbk;
    std::string utf8;
  };
  const Case cases[] = {
      {"", ""},
      {"abc\\|[]@", "abc\\|[]@"},
      {"\xCC\xE1\xCA\xBE", U8(u8"提示")}, // what a narrow literal holds
      {"\x90\x5C", U8(u8"怽")},           // second byte '\'
      {"\xD8\x7C", U8(u8"貄")},           // second byte '|'
      {"\x81\x5B\x81\x5D", U8(u8"乕乚")}, // second bytes '[' and ']'
      {"\x81\x40\xDD\x61", U8(u8"丂輆")}, // second bytes '@' and 'a'
      {"\x80", U8(u8"€")},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(gbk::ToUtf8(c.gbk), c.utf8);
    EXPECT_EQ(gbk::FromUtf8(c.utf8), c.gbk);
  }
  EXPECT_EQ(std::string("提示"), "\xCC\xE1\xCA\xBE");
}

TEST(Codec, EveryGbkCharacterRoundTrips) {
  std::string all;
  int count = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F)
        continue;
      const std::string ch{static_cast<char>(lead), static_cast<char>(trail)};
      ASSERT_EQ(gbk::FromUtf8(gbk::ToUtf8(ch)), ch) << std::hex << lead << ' ' << trail;
      all += ch;
      all += '\\';
      ++count;
    }
  EXPECT_EQ(count, 126 * 190);
  EXPECT_EQ(gbk::FromUtf8(gbk::ToUtf8(all)), all);
  // GB18030's euro code stays apart from CP936's 0x80.
  EXPECT_NE(gbk::ToUtf8("\xA2\xE3"), gbk::ToUtf8("\x80"));
}

TEST(Codec, EveryByteRoundTrips) {
  // Alone, and as a name cut inside a character ("报" is 0xB1A8).
  for (int byte = 0; byte <= 0xFF; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(gbk::FromUtf8(gbk::ToUtf8(one)), one) << byte;
  }
  const std::string cut = "\xB1\xA8\xB1";
  EXPECT_EQ(gbk::FromUtf8(gbk::ToUtf8(cut)), cut);
  EXPECT_NE(gbk::ToUtf8("a\xB1"), gbk::ToUtf8("a\xB2"));
}

TEST(Codec, BadInputNeverFails) {
  // A stray byte and a lead byte at the end stand for themselves; a
  // four-byte GB18030 form is its character.
  EXPECT_EQ(gbk::ToUtf8("a\xFF"
                        "b\xB1"),
            U8(u8"a\uEFFFb\uEFB1"));
  EXPECT_EQ(gbk::ToUtf8("\x81\x30\x81\x30"), U8(u8"\u0080"));
  // Characters GBK lacks and broken UTF-8 become '?'.
  EXPECT_EQ(gbk::FromUtf8(U8(u8"x😀y\u0e01")), "x?y?");
  EXPECT_EQ(gbk::FromUtf8("a\xE6\x80"
                          "b\xFF"),
            "a?b?");
}

TEST(Codec, QStringEdge) {
  const QString q = gbk::ToQString("\xCC\xE1\xCA\xBE\x90\x5C");
  EXPECT_EQ(q, QString::fromUtf8(U8(u8"提示怽").c_str()));
  EXPECT_EQ(gbk::FromQString(q), "\xCC\xE1\xCA\xBE\x90\x5C");
  EXPECT_EQ(gbk::FromQString(QString()), "");
}
