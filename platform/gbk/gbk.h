// GBK byte helpers shared by every text routine: the lead-byte test and the
// ASCII-only case folding that never touches the second byte of a
// double-byte character (which can be an ASCII letter, '\', '|' and more).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gbk {

// True when the byte starts a double-byte GBK character.
inline bool IsLeadByte(unsigned char c) {
  return c >= 0x81 && c <= 0xFE;
}

// Length in bytes of the character that starts at s[i] (1 or 2); a lead byte
// at the very end counts as one byte.
inline std::size_t CharLen(std::string_view s, std::size_t i) {
  return (IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
}

// True when the byte can stand second in a double-byte GBK character.
inline bool IsTrailByte(unsigned char c) {
  return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

// True when s[i] starts a character (the end of s counts as one).
bool IsCharStart(std::string_view s, std::size_t i);

// Character-safe search: the first occurrence of needle at or after `from`
// (a character start) that begins on a character start, so a '\' or '|'
// that is the second byte of a double-byte character is never found. npos
// when there is none or the needle is empty.
std::size_t Find(std::string_view s, std::string_view needle, std::size_t from = 0);
inline std::size_t Find(std::string_view s, char c, std::size_t from = 0) {
  return Find(s, std::string_view(&c, 1), from);
}
// The last such occurrence (occurrences may overlap); npos when none.
std::size_t FindLast(std::string_view s, std::string_view needle);
inline std::size_t FindLast(std::string_view s, char c) {
  return FindLast(s, std::string_view(&c, 1));
}

inline char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
inline char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Upper-cases ASCII letters only; double-byte characters pass unchanged.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

// The system's name order, the Chinese Windows default word sort: ASCII case
// ignored; blanks, controls and symbols before digits, digits before
// letters, letters before Chinese characters, those by pinyin; hyphen and
// apostrophe only break ties. <0, 0 or >0; 0 exactly when SameText.
int CompareText(std::string_view a, std::string_view b);
// Equal ignoring ASCII case (second bytes of double-byte characters kept).
bool SameText(std::string_view a, std::string_view b);

// The longest prefix of at most `width` bytes that does not end inside a
// double-byte character.
std::string_view Cut(std::string_view s, std::size_t width);

} // namespace gbk
