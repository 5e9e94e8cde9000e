// The catalogue of built-in formula functions. A function's number is its
// row in FuncTexts; compiled formulas stored in report files name functions
// by that number, so rows never move and new functions are only appended.
// Each row is "NAME ARGS RESULT": argument letters run from the last
// argument to the first, "." repeats the letter before it, "@" alone means
// no arguments.
//
// Lookups take the catalogue as a span so that a compiler for another
// catalogue of the same form can share them.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace calc {

inline constexpr int kFuncCount = 154;

extern const std::array<std::string_view, kFuncCount> FuncTexts;

// One catalogue row taken apart.
struct TCatalogueEntry {
  int Index = -1; // -1 when the name is not in the catalogue
  std::string_view Name;
  std::string_view ArgTypes;
  char ResultType = 0;
};

// Splits one row at its first two blanks; the result letter is the first
// character after the second blank.
TCatalogueEntry SplitCatalogueText(std::string_view text, int index);

// The first row that begins with the upper-cased name followed by a blank.
TCatalogueEntry FindCatalogueFunction(std::span<const std::string_view> catalogue,
                                      std::string_view name);

struct TfuncParam {
  char TypeLetter = 0;
  bool Repeats = false;
};
using TfuncParams = std::vector<TfuncParam>;

struct TFuncinfo {
  int Id = 0;
  std::string Name;
  char ResultType = 0;
  std::string ArgTypes;
  TfuncParams Params;
};

class TFuncinfos {
public:
  TFuncinfos();
  TFuncinfos(const TFuncinfos &) = delete;
  TFuncinfos &operator=(const TFuncinfos &) = delete;

  // nullptr outside 0..153.
  const TFuncinfo *ByNumber(int number) const;
  // Whole names only, compared after upper-casing; nullptr when none.
  const TFuncinfo *ByName(std::string_view name) const;

  // One entry per letter; "." gives ("*", repeats); "@" or nothing gives none.
  static TfuncParams ParseParams(std::string_view argTypes);

private:
  std::vector<std::unique_ptr<TFuncinfo>> byNumber_;
  std::vector<const TFuncinfo *> byName_;
};

// The single catalogue of the program, built on first use.
const TFuncinfos &GetFuncinfos();

} // namespace calc
