/*
 * Pins down the text helpers on byte strings that may hold double-byte characters: splitting,
 * cutting, quoting, escaping, wildcard matching and code page conversion. Many checks are a
 * literal input with its expected output, and larger sets run as a table through one loop. Helpers
 * that change their argument are checked through that variable too, so the order of the calls on
 * it matters. The shared double-byte constants have second bytes equal to separators or letters,
 * which a plain byte search would hit by mistake.
 */
#include "common/text/code_page_text.h"
#include "common/text/quoted_text.h"
#include "common/text/text_escapes.h"
#include "common/text/text_routines.h"
#include "common/text/wildcard.h"

#include "platform/rtl/string_list.h"

#include <gtest/gtest.h>

namespace {

// Double-byte characters whose second byte is '\', '|' or a letter.
const std::string kBackslashChar = "\xD5\x5C";
const std::string kBarChar = "\xD8\x7C";
const std::string kLetterChar = "\xDD\x61";

TEST(TextHelpers, SplittingKeepsOrDropsTheTrailingPiece) {
  struct Case {
    std::string text, sep;
    common::TStringArray array;    // SplitToArray
    std::vector<std::string> list; // SplitTextToList
  } cases[] = {
      {"a,", ",", {"a", ""}, {"a"}},
      {",a", ",", {"", "a"}, {"", "a"}},
      {"", ",", {}, {}},
      {"a;;b", ";;", {"a", "b"}, {"a", "b"}},
      {"abc", "", {"abc"}, {"abc"}},
      {"x" + kBarChar + "|y", "|", {"x" + kBarChar, "y"}, {"x" + kBarChar, "y"}},
  };
  // Both splitters get the same input: "a," gives {"a", ""} as an array but only {"a"} as a list,
  // while the leading empty piece of ",a" stays in both.
  for (const Case &c : cases) {
    EXPECT_EQ(common::SplitToArray(c.text, c.sep), c.array) << c.text;
    rtl::TStringList list;
    common::SplitTextToList(c.text, c.sep, list);
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), c.list) << c.text;
    // Joining gives the text back only because the array keeps its trailing empty piece: {"a", ""}
    // joins to "a,".
    EXPECT_EQ(common::JoinStringArray(c.array, c.sep), c.text.empty() ? "" : c.text);
  }
  rtl::TStringList list;
  common::SplitTextToList("a,b,c", ",", list);
  EXPECT_EQ(common::JoinListFirst(list, "+", 2), "a+b");
  EXPECT_EQ(common::JoinList(list, "+"), "a+b+c");
  // Halves round to the even neighbour, 2.5 to 2 and 3.5 to 4, and a piece that is no number gives
  // 0.
  EXPECT_EQ(common::TextToIntArray("1,2.5,3.5,x", ","), (std::vector<std::int32_t>{1, 2, 4, 0}));
  EXPECT_EQ(common::ByteArrayToText(common::TextToByteArray("7;255", ";"), ";"), "7;255");
}

TEST(TextHelpers, CuttingNeverSplitsADoubleByteCharacter) {
  std::string text = "a,b,c";
  EXPECT_EQ(common::CutFirstToken(text, ","), "a");
  EXPECT_EQ(text, "b,c");
  text = "abc";
  // Without a separator the whole text is the token and nothing remains, so a loop that cuts until
  // the text is empty comes to an end.
  EXPECT_EQ(common::CutFirstToken(text, ","), "abc");
  EXPECT_EQ(text, "");

  text = "a\\b\\c";
  EXPECT_EQ(common::CutLastToken(text, '\\'), "c");
  EXPECT_EQ(text, "a\\b");
  // The path's last name ends in a character whose second byte is '\'.
  text = "d\\" + kBackslashChar;
  EXPECT_EQ(common::CutLastToken(text, '\\'), kBackslashChar);
  EXPECT_EQ(text, "d");

  EXPECT_TRUE(common::EndsWith("a\\", "\\"));
  EXPECT_FALSE(common::EndsWith("a" + kBackslashChar, "\\"));
  EXPECT_TRUE(common::EndsWith("abc", ""));
  EXPECT_FALSE(common::StartsWith("abc", ""));
  // Stripping takes the last two backslashes and stops at the character, whose own 0x5C byte must
  // stay; the pair in front of it is then out of reach.
  EXPECT_EQ(common::StripTrailingChar("x\\\\" + kBackslashChar + "\\\\", '\\'),
            "x\\\\" + kBackslashChar);
  EXPECT_EQ(common::EnsureSuffix("d" + kBackslashChar, "\\"), "d" + kBackslashChar + "\\");
  EXPECT_EQ(common::CountChar("\\" + kBackslashChar + "\\", '\\'), 2);
  std::string path = "a\\" + kBackslashChar;
  // The result counts replacements: of the two 0x5C bytes in the path only the real backslash is
  // one.
  EXPECT_EQ(common::ReplaceCharInPlace(path, '\\', '/'), 1);
  EXPECT_EQ(path, "a/" + kBackslashChar);
  EXPECT_EQ(common::PickAlternative(true, kBarChar + "|no"), kBarChar);
  EXPECT_EQ(common::PickAlternative(false, "true|false"), "false");
  // Positions count bytes from 1, so the two-byte character puts the single "a" at 3.
  EXPECT_EQ(common::LastPos("a", kLetterChar + "a"), 3);
  // Overlapping matches count: the last "aa" in "aaa" starts at 2.
  EXPECT_EQ(common::LastPos("aa", "aaa"), 2);

  // Byte 1 of "表" is a lead byte, byte 2 its second byte.
  const std::string word = "x\xB1\xED"
                           "y";
  // A range that cuts a character drops the half it holds, at either end: bytes 1 to 2 are "x" and
  // a lead byte, bytes 3 to 4 a second byte and "y".
  EXPECT_EQ(common::CopyWholeChars(word, 1, 2), "x");
  EXPECT_EQ(common::CopyWholeChars(word, 3, 2), "y");
  EXPECT_EQ(common::CopyWholeChars(word, 2, 2), "\xB1\xED");
  std::string w = "ab\xB1\xED";
  // Width 3 would keep only the lead byte of the last character, so that character goes and a
  // blank fills its place.
  common::FixWidthLeft(w, 3, ' ');
  EXPECT_EQ(w, "ab ");
  w = "7";
  common::FixWidthRight(w, 3, '0');
  EXPECT_EQ(w, "007");
  w = "12345";
  // Text that is too long loses its front here, so the last digits survive.
  common::FixWidthRight(w, 3, '0');
  EXPECT_EQ(w, "345");
}

TEST(TextHelpers, MarksAndReplacing) {
  EXPECT_EQ(common::TextBetween("<", ">", "a<bc>d>"), "bc");
  EXPECT_EQ(common::TextBetween("<", ">", "abc>"), "");
  EXPECT_EQ(common::ReplaceBetween("[", "]", "X", "a[b]c[d]"), "a[X]c[d]");
  // With no closing mark the result is empty, not the unchanged text; a caller that wants the
  // original back has to keep it.
  EXPECT_EQ(common::ReplaceBetween("[", "]", "X", "a[b"), "");
  EXPECT_EQ(common::TextBeforeFirst("k=v", "="), "k");
  EXPECT_EQ(common::TextAfterFirst("k=v=w", "="), "v=w");
  EXPECT_EQ(common::TextAfterFirst("kv", "="), "");
  EXPECT_EQ(common::ReplaceAllText("aaaa", "aa", "b"), "bb");
  EXPECT_EQ(common::ReplaceCharBy("a.b", '.', "::"), "a::b");
  EXPECT_TRUE(common::ContainsInOrder("one two three", {"one", "three"}));
  EXPECT_FALSE(common::ContainsInOrder("one two three", {"three", "one"}));
  // The flag chooses between one match being enough (false) and all being required (true). An
  // empty list, or a list holding only an empty text, matches nothing.
  EXPECT_TRUE(common::ContainsSubstrings("abc", {"x", "b"}, false));
  EXPECT_FALSE(common::ContainsSubstrings("abc", {"a", "x"}, true));
  EXPECT_FALSE(common::ContainsSubstrings("abc", {}, false));
  EXPECT_FALSE(common::ContainsSubstrings("abc", {""}, false));
  EXPECT_EQ(common::StripPrefix("--x", "-", true), "x");
  EXPECT_EQ(common::StripPrefix("--x", "-", false), "-x");
  EXPECT_EQ(common::RemoveControlChars("a\tb\r\n"), "ab");
  EXPECT_EQ(common::LeadingLetters("abC12d"), "abC");
  EXPECT_EQ(common::TextFrom("abcd", 3), "cd");
  EXPECT_EQ(common::RightChars("abcd", 2), "cd");
}

TEST(TextHelpers, QuotingAndFields) {
  EXPECT_EQ(common::QuoteText("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(common::QuoteText(""), "\"\"");
  EXPECT_EQ(common::QuoteIfContains("a;b", ';'), "\"a;b\"");
  EXPECT_EQ(common::QuoteIfContains("ab", ';'), "ab");
  // Reading stops at the closing quote, so "rest" is dropped, and a doubled quote inside becomes
  // one. Text without an opening quote gives an empty result, the same as an empty quoted text.
  EXPECT_EQ(common::DequoteText("\"a\"\"b\"rest"), "a\"b");
  EXPECT_EQ(common::DequoteText("\"\""), "");
  EXPECT_EQ(common::DequoteText("ab"), "");
  // Position 3, counted from 1, is the quote itself; it counts as a start only if a closing quote
  // follows.
  EXPECT_TRUE(common::IsQuotedStart("x=\"a\"", 3));
  EXPECT_FALSE(common::IsQuotedStart("x=\"a", 3));

  const std::string line = "\"a,\"\"b\",c,," + kBarChar + ",\"open";
  // The cursor is a view into line, so line has to live as long as the loop. NextField moves it
  // past one field and its separator, which is what ends the loop.
  std::string_view cursor = line;
  std::vector<std::string> fields;
  while (!cursor.empty())
    fields.push_back(common::NextField(cursor, ','));
  // A quoted field may hold the separator, an empty field between two commas is kept, and a quote
  // that is never closed stays in the text as it was.
  EXPECT_EQ(fields, (std::vector<std::string>{"a,\"b", "c", "", kBarChar, "\"open"}));
}

TEST(TextHelpers, EscapesRoundTrip) {
  const std::string samples[] = {
      "a b",
      "line1\r\nline2\tend",
      std::string("nul\0x", 5),
      "back\\slash",
      kBackslashChar + "n" + kBarChar + kLetterChar,
      "\x1F\x7F",
      // A stray lead byte before an escaped byte, and at the end.
      "\xB1\t",
      "\xB1\r\n\xB1 x",
      "a\xB1",
  };
  for (const std::string &s : samples) {
    const std::string escaped = common::EscapeText(s);
    // The explicit length 5 puts the zero byte into the set of bytes that may not survive
    // escaping; without it the set would end at the blank.
    EXPECT_EQ(escaped.find_first_of(std::string("\r\n\t \0", 5)), std::string::npos) << escaped;
    EXPECT_EQ(common::UnescapeText(escaped), s);
    EXPECT_EQ(common::EscapeText(common::UnescapeText(escaped)), escaped);
    EXPECT_EQ(common::DecodeSimpleEscapes(common::EscapeBackslashes(s)), s);
  }
  EXPECT_EQ(common::EscapeText("a b"), "a\\u20b");
  EXPECT_EQ(common::EscapeText(kBackslashChar), kBackslashChar);
  EXPECT_EQ(common::UnescapeText("\\u1F"), "\x1F");
  // An unknown letter, too few hexadecimal digits and a lone backslash at the end are all left as
  // they stand.
  EXPECT_EQ(common::UnescapeText("\\q\\u2\\"), "\\q\\u2\\");
  // A stray lead byte does not hide the line break after it, nor pair with
  // the escape's backslash.
  EXPECT_EQ(common::EscapeText("\xB1\n"), "\\uB1\\n");
  EXPECT_EQ(common::UnescapeText("\\uB1\\u80"), "\xB1\\u80");
  EXPECT_EQ(common::EscapeBackslashes("a\\\r\n"), "a\\\\\\r\\n");
  // Unknown escapes are kept, never turned into a zero byte.
  EXPECT_EQ(common::DecodeSimpleEscapes("\\q\\t\\"), "\\q\\t\\");
  // Markup entities leave a double-byte character whole, even one whose
  // second byte is a backslash or a bar.
  EXPECT_EQ(common::MarkupEscape("<a href=\"x\">'&'</a>" + kBackslashChar + kBarChar),
            "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;" + kBackslashChar + kBarChar);
}

TEST(TextHelpers, WildcardMatching) {
  // As the table shows, "*" takes any run, even an empty one, "?" takes one whole character,
  // double-byte or not, brackets take one of the characters listed, and a backslash makes the next
  // mark literal. An unclosed bracket or a pattern ending in a backslash fails to match the texts
  // given here.
  struct Case {
    const char *pattern, *text;
    bool match;
  } cases[] = {
      {"*.DBF", "A.DBF", true},
      {"*.DBF", "A.DBX", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*aa", "aaa", true},
      {"*ab*ab", "xabyabab", true},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"a*", "a", true},
      {"*?", "", true}, // "?" right after "*" needs no character
      {"[abc]x", "bx", true},
      {"[abc]x", "dx", false},
      {"[ab", "a", false},
      {"*[xy]", "aax", true},
      {"a\\*", "a*", true},
      {"a\\*", "ab", false},
      {"a\\", "a", false},
      {"x?y", "x\xB1\xEDy", true},
      {"\xB1\xED*", "\xB1\xEE", false},
      {"*\\", "ab", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(common::MatchWildcard(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
  // A character whose second byte is '*' in the pattern is a literal.
  EXPECT_TRUE(common::MatchWildcard("\xB1\x2A", "\xB1\x2A"));
  // The lead bytes agree and only the second bytes differ, so a match here would mean that 0x2A
  // was read as "*".
  EXPECT_FALSE(common::MatchWildcard("\xB1\x2A", "\xB1\x41"));
  // Thirty stars over 5000 characters with no "b" to find: a matcher that tried every split for
  // each star would not finish in useful time, so this checks the cost as well as the answer.
  EXPECT_FALSE(common::MatchWildcard(std::string(30, '*') + "b", std::string(5000, 'a')));
}

TEST(TextHelpers, CodePages) {
  EXPECT_EQ(common::AnsiToWide("a\xB1\xED"), u"a表");
  // Three bytes make two UTF-16 units: the letter, and one for the double-byte character.
  EXPECT_EQ(common::WideLength("a\xB1\xED"), 2);
  EXPECT_EQ(common::AnsiToUtf8Text("\xB1\xED"), "\xE8\xA1\xA8");
}

} // namespace
