#include "common/text/wildcard.h"

#include <vector>

#include "platform/gbk/gbk.h"

namespace common {

namespace {

struct WildToken {
  enum Kind { Star, AnyChar, Set, Literal, Never } kind;
  std::string_view chars; // Literal: one character; Set: the characters
};

std::vector<WildToken> ParseWildcard(std::string_view pattern) {
  std::vector<WildToken> tokens;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const std::size_t n = gbk::CharLen(pattern, i);
    const char c = n == 1 ? pattern[i] : '\0';
    if (c == '*') {
      tokens.push_back({WildToken::Star, {}});
      ++i;
      // Further "*" and "?" right after a "*" are absorbed by it.
      while (i < pattern.size() && (pattern[i] == '*' || pattern[i] == '?'))
        ++i;
      continue;
    }
    if (c == '?') {
      tokens.push_back({WildToken::AnyChar, {}});
      ++i;
    } else if (c == '[') {
      std::size_t j = i + 1;
      while (j < pattern.size() && pattern[j] != ']')
        j += gbk::CharLen(pattern, j);
      if (j >= pattern.size()) {
        tokens.push_back({WildToken::Never, {}}); // an unterminated set never matches
        return tokens;
      }
      tokens.push_back({WildToken::Set, pattern.substr(i + 1, j - i - 1)});
      i = j + 1;
    } else if (c == '\\') {
      if (i + 1 >= pattern.size()) {
        tokens.push_back({WildToken::Never, {}});
        return tokens;
      }
      const std::size_t m = gbk::CharLen(pattern, i + 1);
      tokens.push_back({WildToken::Literal, pattern.substr(i + 1, m)});
      i += 1 + m;
    } else {
      tokens.push_back({WildToken::Literal, pattern.substr(i, n)});
      i += n;
    }
  }
  return tokens;
}

bool WildTokenMatches(const WildToken &t, std::string_view ch) {
  switch (t.kind) {
  case WildToken::AnyChar:
    return true;
  case WildToken::Literal:
    return t.chars == ch;
  case WildToken::Set:
    for (std::size_t k = 0; k < t.chars.size(); k += gbk::CharLen(t.chars, k))
      if (t.chars.substr(k, gbk::CharLen(t.chars, k)) == ch)
        return true;
    return false;
  default:
    return false;
  }
}

} // namespace

bool MatchWildcard(std::string_view pattern, std::string_view text) {
  const std::vector<WildToken> tokens = ParseWildcard(pattern);
  // Classic star backtracking: on a mismatch, let the last "*" take one more
  // character and try again. Every start after a "*" is tried, so "*aa"
  // matches "aaa"; the cost stays within tokens x characters.
  std::size_t t = 0, s = 0;
  std::size_t starToken = std::string_view::npos, starText = 0;
  while (s < text.size()) {
    if (t < tokens.size() && tokens[t].kind == WildToken::Star) {
      starToken = ++t;
      starText = s;
      if (t == tokens.size())
        return true; // a final "*" takes the rest
      continue;
    }
    const std::size_t n = gbk::CharLen(text, s);
    if (t < tokens.size() && WildTokenMatches(tokens[t], text.substr(s, n))) {
      ++t;
      s += n;
      continue;
    }
    if (starToken == std::string_view::npos)
      return false;
    starText += gbk::CharLen(text, starText);
    s = starText;
    t = starToken;
  }
  while (t < tokens.size() && tokens[t].kind == WildToken::Star)
    ++t;
  return t == tokens.size();
}

} // namespace common
