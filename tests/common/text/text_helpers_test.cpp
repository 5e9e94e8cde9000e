/*
 * Covers the byte-string helpers for splitting, cutting, quoting, escaping and wildcard matching.
 * The common thread is double-byte text: the second byte of a character may equal a backslash, a
 * bar, a star or a letter, so a plain byte search would cut or match in the middle of it. Many
 * cases therefore pair an ASCII input with one that ends in such a character. Positions passed to
 * and returned by these helpers count bytes from 1.
 */
#include "common/text/text_helpers.h"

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
    TStringArray array;            // SplitToArray
    std::vector<std::string> list; // SplitTextToList
  } cases[] = {
      {"a,", ",", {"a", ""}, {"a"}},
      {",a", ",", {"", "a"}, {"", "a"}},
      {"", ",", {}, {}},
      {"a;;b", ";;", {"a", "b"}, {"a", "b"}},
      {"abc", "", {"abc"}, {"abc"}},
      {"x" + kBarChar + "|y", "|", {"x" + kBarChar, "y"}, {"x" + kBarChar, "y"}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(SplitToArray(c.text, c.sep), c.array) << c.text;
    rtl::TStringList list;
    SplitTextToList(c.text, c.sep, list);
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), c.list) << c.text;
    // The array form keeps a trailing empty piece, so joining it restores the input: "a" and ""
    // give "a," again. The list form has lost that piece and could not.
    EXPECT_EQ(JoinStringArray(c.array, c.sep), c.text.empty() ? "" : c.text);
  }
  rtl::TStringList list;
  SplitTextToList("a,b,c", ",", list);
  EXPECT_EQ(JoinListFirst(list, "+", 2), "a+b");
  EXPECT_EQ(JoinList(list, "+"), "a+b+c");
  // Halves go to the even neighbour, 2.5 to 2 and 3.5 to 4, and a piece that is no number becomes
  // 0.
  EXPECT_EQ(TextToIntArray("1,2.5,3.5,x", ","), (std::vector<std::int32_t>{1, 2, 4, 0}));
  EXPECT_EQ(ByteArrayToText(TextToByteArray("7;255", ";"), ";"), "7;255");
}

TEST(TextHelpers, CuttingNeverSplitsADoubleByteCharacter) {
  std::string text = "a,b,c";
  EXPECT_EQ(CutFirstToken(text, ","), "a");
  EXPECT_EQ(text, "b,c");
  text = "abc";
  // Without a separator the whole text is the token and the source is left empty, so a cutting
  // loop comes to an end.
  EXPECT_EQ(CutFirstToken(text, ","), "abc");
  EXPECT_EQ(text, "");

  text = "a\\b\\c";
  EXPECT_EQ(CutLastToken(text, '\\'), "c");
  EXPECT_EQ(text, "a\\b");
  // The path's last name ends in a character whose second byte is '\'.
  text = "d\\" + kBackslashChar;
  EXPECT_EQ(CutLastToken(text, '\\'), kBackslashChar);
  EXPECT_EQ(text, "d");

  EXPECT_TRUE(EndsWith("a\\", "\\"));
  EXPECT_FALSE(EndsWith("a" + kBackslashChar, "\\"));
  EXPECT_TRUE(EndsWith("abc", ""));
  // An empty prefix does not match, although an empty suffix does.
  EXPECT_FALSE(StartsWith("abc", ""));
  // Both trailing backslashes go, and stripping stops at the double-byte character even though its
  // last byte is also 0x5C. The earlier pair is not at the end and stays.
  EXPECT_EQ(StripTrailingChar("x\\\\" + kBackslashChar + "\\\\", '\\'), "x\\\\" + kBackslashChar);
  // The text already ends in the byte 0x5C, but that byte belongs to a character, so a real
  // backslash is still added.
  EXPECT_EQ(EnsureSuffix("d" + kBackslashChar, "\\"), "d" + kBackslashChar + "\\");
  EXPECT_EQ(CountChar("\\" + kBackslashChar + "\\", '\\'), 2);
  std::string path = "a\\" + kBackslashChar;
  EXPECT_EQ(ReplaceCharInPlace(path, '\\', '/'), 1);
  EXPECT_EQ(path, "a/" + kBackslashChar);
  EXPECT_EQ(PickAlternative(true, kBarChar + "|no"), kBarChar);
  EXPECT_EQ(PickAlternative(false, "true|false"), "false");
  // The bytes are DD 61 61. The 61 at position 2 is half of a character, so only the one at
  // position 3 counts.
  EXPECT_EQ(LastPos("a", kLetterChar + "a"), 3);
  EXPECT_EQ(LastPos("aa", "aaa"), 2);

  // Byte 1 of "表" is a lead byte, byte 2 its second byte.
  const std::string word = "x\xB1\xED"
                           "y";
  // Bytes 1 and 2 are "x" and a lead byte whose partner lies outside the range, so that half is
  // dropped. In the next case the range starts on a second byte, which is dropped likewise.
  EXPECT_EQ(CopyWholeChars(word, 1, 2), "x");
  EXPECT_EQ(CopyWholeChars(word, 3, 2), "y");
  EXPECT_EQ(CopyWholeChars(word, 2, 2), "\xB1\xED");
  std::string w = "ab\xB1\xED";
  // Cutting "ab" and a double-byte character to three bytes would leave a lone lead byte, so a
  // blank fills its place and the width still holds.
  FixWidthLeft(w, 3, ' ');
  EXPECT_EQ(w, "ab ");
  w = "7";
  FixWidthRight(w, 3, '0');
  EXPECT_EQ(w, "007");
  w = "12345";
  // Text that is too long loses its front, so the last digits survive.
  FixWidthRight(w, 3, '0');
  EXPECT_EQ(w, "345");
}

TEST(TextHelpers, MarksAndReplacing) {
  EXPECT_EQ(TextBetween("<", ">", "a<bc>d>"), "bc");
  EXPECT_EQ(TextBetween("<", ">", "abc>"), "");
  EXPECT_EQ(ReplaceBetween("[", "]", "X", "a[b]c[d]"), "a[X]c[d]");
  // With no closing mark the result is empty, not the unchanged input, so a caller has to keep its
  // own copy.
  EXPECT_EQ(ReplaceBetween("[", "]", "X", "a[b"), "");
  EXPECT_EQ(TextBeforeFirst("k=v", "="), "k");
  EXPECT_EQ(TextAfterFirst("k=v=w", "="), "v=w");
  EXPECT_EQ(TextAfterFirst("kv", "="), "");
  // The search continues behind each replaced match, so four letters hold two matches, not three
  // overlapping ones.
  EXPECT_EQ(ReplaceAllText("aaaa", "aa", "b"), "bb");
  EXPECT_EQ(ReplaceCharBy("a.b", '.', "::"), "a::b");
  EXPECT_TRUE(ContainsInOrder("one two three", {"one", "three"}));
  EXPECT_FALSE(ContainsInOrder("one two three", {"three", "one"}));
  EXPECT_TRUE(ContainsSubstrings("abc", {"x", "b"}, false));
  EXPECT_FALSE(ContainsSubstrings("abc", {"a", "x"}, true));
  // An empty list and an empty substring both count as not found.
  EXPECT_FALSE(ContainsSubstrings("abc", {}, false));
  EXPECT_FALSE(ContainsSubstrings("abc", {""}, false));
  EXPECT_EQ(StripPrefix("--x", "-", true), "x");
  EXPECT_EQ(StripPrefix("--x", "-", false), "-x");
  EXPECT_EQ(RemoveControlChars("a\tb\r\n"), "ab");
  EXPECT_EQ(LeadingLetters("abC12d"), "abC");
  EXPECT_EQ(TextFrom("abcd", 3), "cd");
  EXPECT_EQ(RightChars("abcd", 2), "cd");
}

TEST(TextHelpers, QuotingAndFields) {
  EXPECT_EQ(QuoteText("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(QuoteText(""), "\"\"");
  EXPECT_EQ(QuoteIfContains("a;b", ';'), "\"a;b\"");
  EXPECT_EQ(QuoteIfContains("ab", ';'), "ab");
  // Reading stops at the closing quote and drops what follows. Text that does not start with a
  // quote gives an empty result, the same as an empty quoted text.
  EXPECT_EQ(DequoteText("\"a\"\"b\"rest"), "a\"b");
  EXPECT_EQ(DequoteText("\"\""), "");
  EXPECT_EQ(DequoteText("ab"), "");
  EXPECT_TRUE(IsQuotedStart("x=\"a\"", 3));
  // An opening quote alone is not enough; a closing one must follow.
  EXPECT_FALSE(IsQuotedStart("x=\"a", 3));

  const std::string line = "\"a,\"\"b\",c,," + kBarChar + ",\"open";
  std::string_view cursor = line;
  std::vector<std::string> fields;
  // NextField moves the cursor past the field and its separator, so the loop ends once the line is
  // used up. A quote that never closes is kept as an ordinary character in the last field.
  while (!cursor.empty())
    fields.push_back(NextField(cursor, ','));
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
  };
  for (const std::string &s : samples) {
    const std::string escaped = EscapeText(s);
    // The explicit length 5 keeps the zero byte in the search set, which would otherwise end
    // before it.
    EXPECT_EQ(escaped.find_first_of(std::string("\r\n\t \0", 5)), std::string::npos) << escaped;
    EXPECT_EQ(UnescapeText(escaped), s);
    EXPECT_EQ(DecodeSimpleEscapes(EscapeBackslashes(s)), s);
  }
  // A blank is written as two hex digits, 20. The "b" behind it is a hex digit as well, so the
  // reader must take exactly two for the text to come back.
  EXPECT_EQ(EscapeText("a b"), "a\\u20b");
  EXPECT_EQ(EscapeText(kBackslashChar), kBackslashChar);
  EXPECT_EQ(UnescapeText("\\u1F"), "\x1F");
  // An unknown letter, a code cut short and a lone backslash at the end are all passed through as
  // written.
  EXPECT_EQ(UnescapeText("\\q\\u2\\"), "\\q\\u2\\");
  // A stray lead byte does not hide the line break after it.
  EXPECT_EQ(EscapeText("\xB1\n"), "\xB1\\n");
  EXPECT_EQ(EscapeBackslashes("a\\\r\n"), "a\\\\\\r\\n");
  // Unknown escapes are kept, never turned into a zero byte.
  EXPECT_EQ(DecodeSimpleEscapes("\\q\\t\\"), "\\q\\t\\");
}

TEST(TextHelpers, WildcardMatching) {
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
    EXPECT_EQ(MatchWildcard(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
  // A character whose second byte is '*' in the pattern is a literal.
  EXPECT_TRUE(MatchWildcard("\xB1\x2A", "\xB1\x2A"));
  EXPECT_FALSE(MatchWildcard("\xB1\x2A", "\xB1\x41"));
  // Thirty stars against 5000 letters without a "b" would take a matcher that tries each split for
  // each star practically forever, so this case also guards the running time.
  EXPECT_FALSE(MatchWildcard(std::string(30, '*') + "b", std::string(5000, 'a')));
}

TEST(TextHelpers, CodePages) {
  EXPECT_EQ(AnsiToWide("a\xB1\xED"), u"a表");
  // The length counts wide characters, so three bytes make two.
  EXPECT_EQ(WideLength("a\xB1\xED"), 2);
  EXPECT_EQ(AnsiToUtf8Text("\xB1\xED"), "\xE8\xA1\xA8");
}

} // namespace
