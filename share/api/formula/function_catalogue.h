// The catalogue of built-in formula functions. A function's number is its
// row in CALC_FUNCTION_ROWS, the one table both the enumeration TFunc and
// the texts FuncTexts are made from; compiled formulas stored in report
// files name functions by that number, so rows never move and new
// functions are only appended. Each text is "NAME ARGS RESULT": argument letters run from the last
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

// One row per built-in in the order of its numbers: the name the code uses
// for it and its catalogue text. The comment is the number compiled
// formulas store.
#define CALC_FUNCTION_ROWS(ROW)                                                                    \
  ROW(Sum, "SUM N. N")                     /* 0 */                                                 \
  ROW(Ave, "AVE N. N")                     /* 1 */                                                 \
  ROW(Max, "MAX N. N")                     /* 2 */                                                 \
  ROW(Min, "MIN N. N")                     /* 3 */                                                 \
  ROW(Power, "POWER NN N")                 /* 4 */                                                 \
  ROW(Sqrt, "SQRT N N")                    /* 5 */                                                 \
  ROW(Log, "LOG NN N")                     /* 6 */                                                 \
  ROW(Ln, "LN N N")                        /* 7 */                                                 \
  ROW(Left, "LEFT IC C")                   /* 8 */                                                 \
  ROW(Right, "RIGHT IC C")                 /* 9 */                                                 \
  ROW(Mid, "MID IIC C")                    /* 10 */                                                \
  ROW(Find, "FIND CC I")                   /* 11 */                                                \
  ROW(Search, "SEARCH CC I")               /* 12 */                                                \
  ROW(Today, "TODAY @ D")                  /* 13 */                                                \
  ROW(Blank, "BLANK * L")                  /* 14 */                                                \
  ROW(If, "IF **L *")                      /* 15 */                                                \
  ROW(Sin, "SIN N N")                      /* 16 */                                                \
  ROW(Cos, "COS N N")                      /* 17 */                                                \
  ROW(Tan, "TAN N N")                      /* 18 */                                                \
  ROW(Asin, "ASIN N N")                    /* 19 */                                                \
  ROW(Sinh, "SINH N N")                    /* 20 */                                                \
  ROW(Asinh, "ASINH N N")                  /* 21 */                                                \
  ROW(Degrees, "DEGREES N N")              /* 22 */                                                \
  ROW(Radians, "RADIANS N N")              /* 23 */                                                \
  ROW(C, "C II I")                         /* 24 */                                                \
  ROW(Exp, "EXP N N")                      /* 25 */                                                \
  ROW(Fact, "FACT I I")                    /* 26 */                                                \
  ROW(Int, "INT N I")                      /* 27 */                                                \
  ROW(Even, "EVEN N I")                    /* 28 */                                                \
  ROW(Odd, "ODD N I")                      /* 29 */                                                \
  ROW(Mod, "MOD II I")                     /* 30 */                                                \
  ROW(Pi, "PI @ N")                        /* 31 */                                                \
  ROW(Product, "PRODUCT N. N")             /* 32 */                                                \
  ROW(Rand, "RAND @ N")                    /* 33 */                                                \
  ROW(Sign, "SIGN N I")                    /* 34 */                                                \
  ROW(Round, "ROUND IN N")                 /* 35 */                                                \
  ROW(Trunc, "TRUNC IN N")                 /* 36 */                                                \
  ROW(Date, "DATE III D")                  /* 37 */                                                \
  ROW(StrToDate, "STRTODATE C D")          /* 38 */                                                \
  ROW(DateToStr, "DATETOSTR D C")          /* 39 */                                                \
  ROW(Now, "NOW @ C")                      /* 40 */                                                \
  ROW(Days, "DAYS DD I")                   /* 41 */                                                \
  ROW(Year, "YEAR D I")                    /* 42 */                                                \
  ROW(Month, "MONTH D I")                  /* 43 */                                                \
  ROW(Day, "DAY D I")                      /* 44 */                                                \
  ROW(Weekday, "WEEKDAY D I")              /* 45 */                                                \
  ROW(DxDate, "DXDATE D C")                /* 46 */                                                \
  ROW(AveIf, "AVEIF CN. N")                /* 47 */                                                \
  ROW(SumIf, "SUMIF LNC N")                /* 48 */                                                \
  ROW(CountIf, "COUNTIF LC I")             /* 49 */                                                \
  ROW(Stdev, "STDEV N. N")                 /* 50 */                                                \
  ROW(AveDev, "AVEDEV N. N")               /* 51 */                                                \
  ROW(Var, "VAR N. N")                     /* 52 */                                                \
  ROW(DAve, "DAVE ICCCC N")                /* 53 */                                                \
  ROW(DSum, "DSUM ICCCC N")                /* 54 */                                                \
  ROW(DCount, "DCOUNT ICCC I")             /* 55 */                                                \
  ROW(DMax, "DMAX ICCCC N")                /* 56 */                                                \
  ROW(DMin, "DMIN ICCCC N")                /* 57 */                                                \
  ROW(DStdev, "DSTDEV ICCCC N")            /* 58 */                                                \
  ROW(DVar, "DVAR ICCCC N")                /* 59 */                                                \
  ROW(DProduct, "DPRODUCT ICCCC N")        /* 60 */                                                \
  ROW(DGetVal, "DGETVAL ICCCC *")          /* 61 */                                                \
  ROW(Char, "CHAR I C")                    /* 62 */                                                \
  ROW(Code, "CODE C I")                    /* 63 */                                                \
  ROW(Clean, "CLEAN C C")                  /* 64 */                                                \
  ROW(Trim, "TRIM C C")                    /* 65 */                                                \
  ROW(StrCat, "STRCAT C. C")               /* 66 */                                                \
  ROW(Len, "LEN C I")                      /* 67 */                                                \
  ROW(Lower, "LOWER C C")                  /* 68 */                                                \
  ROW(Upper, "UPPER C C")                  /* 69 */                                                \
  ROW(Replace, "REPLACE IICC C")           /* 70 */                                                \
  ROW(Substitute, "SUBSTITUTE CCC C")      /* 71 */                                                \
  ROW(Rept, "REPT IC C")                   /* 72 */                                                \
  ROW(Format, "FORMAT NC C")               /* 73 */                                                \
  ROW(Value, "VALUE C N")                  /* 74 */                                                \
  ROW(Same, "SAME CC L")                   /* 75 */                                                \
  ROW(Rmbdx, "RMBDX N C")                  /* 76 */                                                \
  ROW(And, "AND L. L")                     /* 77 */                                                \
  ROW(Or, "OR L. L")                       /* 78 */                                                \
  ROW(Self, "SELF @ *")                    /* 79 */                                                \
  ROW(PCell, "PCELL CC C")                 /* 80 */                                                \
  ROW(Pages, "PAGES @ I")                  /* 81 */                                                \
  ROW(Jidu, "JIDU D I")                    /* 82 */                                                \
  ROW(CodeStr, "CODESTR CC C")             /* 83 */                                                \
  ROW(UpId, "UPID @ C")                    /* 84 */                                                \
  ROW(UserId, "USERID @ C")                /* 85 */                                                \
  ROW(UserName, "USERNAME @ C")            /* 86 */                                                \
  ROW(IsHz, "ISHZ @ L")                    /* 87 */                                                \
  ROW(Idc, "IDC C L")                      /* 88 */                                                \
  ROW(CodeStrN, "CODESTRN ICC C")          /* 89 */                                                \
  ROW(GetHjh, "GETHJH C N")                /* 90 */                                                \
  ROW(IsFilled, "ISFILLED C L")            /* 91 */                                                \
  ROW(PNode, "PNODE @ L")                  /* 92 */                                                \
  ROW(Abs, "ABS N N")                      /* 93 */                                                \
  ROW(AsNum, "ASNUM * N")                  /* 94 */                                                \
  ROW(AsDate, "ASDATE * D")                /* 95 */                                                \
  ROW(AsBool, "ASBOOL * L")                /* 96 */                                                \
  ROW(AsInt, "ASINT * I")                  /* 97 */                                                \
  ROW(LId, "L_ID I C")                     /* 98 */                                                \
  ROW(SVal, "SVAL @ C")                    /* 99 */                                                \
  ROW(WildMatch, "WILDMATCH CC L")         /* 100 */                                               \
  ROW(D2exCell, "D2EX_CELL IIC C")         /* 101 */                                               \
  ROW(TaskCell, "TASK_CELL CCCCC C")       /* 102 */                                               \
  ROW(CheckTag, "CHECKTAG @ L")            /* 103 */                                               \
  ROW(UpIdExist, "UPIDEXIST @ L")          /* 104 */                                               \
  ROW(GenIdc, "GENIDC IC C")               /* 105 */                                               \
  ROW(Bbq, "BBQ I C")                      /* 106 */                                               \
  ROW(Rank, "RANK ICN I")                  /* 107 */                                               \
  ROW(Tc, "TC CCC N")                      /* 108 */                                               \
  ROW(T, "T I C")                          /* 109 */                                               \
  ROW(Id, "ID @ C")                        /* 110 */                                               \
  ROW(Name, "NAME @ C")                    /* 111 */                                               \
  ROW(Str, "STR I C")                      /* 112 */                                               \
  ROW(Jsy, "JSY C L")                      /* 113 */                                               \
  ROW(Jdy, "JDY C C")                      /* 114 */                                               \
  ROW(His, "HIS NN N")                     /* 115 */                                               \
  ROW(His1, "HIS1 CN N")                   /* 116 */                                               \
  ROW(Pc, "PC IC N")                       /* 117 */                                               \
  ROW(Mt, "MT CC L")                       /* 118 */                                               \
  ROW(NumUpper, "NUMUPPER N C")            /* 119 */                                               \
  ROW(DataSet, "DATASET @ C")              /* 120 */                                               \
  ROW(LName, "LNAME @ C")                  /* 121 */                                               \
  ROW(ScriptExp, "SCRIPTEXP *. C")         /* 122 */                                               \
  ROW(Txt, "TXT CC M")                     /* 123 */                                               \
  ROW(ThisRpt, "THISRPT @ C")              /* 124 */                                               \
  ROW(LoginInf, "LOGININF I C")            /* 125 */                                               \
  ROW(IsHj, "ISHJ @ L")                    /* 126 */                                               \
  ROW(AsStr, "ASSTR * C")                  /* 127 */                                               \
  ROW(In, "IN CC L")                       /* 128 */                                               \
  ROW(Wofm, "WOFM D I")                    /* 129 */                                               \
  ROW(Range, "RANGE NNN N")                /* 130 */                                               \
  ROW(IsUpId, "ISUPID C L")                /* 131 */                                               \
  ROW(GetXj, "GETXJ C N")                  /* 132 */                                               \
  ROW(MaxIf, "MAXIF LNC N")                /* 133 */                                               \
  ROW(Leiji, "LEIJI IC N")                 /* 134 */                                               \
  ROW(Pmi, "PMI C I")                      /* 135 */                                               \
  ROW(Pmn, "PMN C N")                      /* 136 */                                               \
  ROW(Pmc, "PMC C C")                      /* 137 */                                               \
  ROW(Pmd, "PMD C D")                      /* 138 */                                               \
  ROW(Pml, "PML C L")                      /* 139 */                                               \
  ROW(StrCount, "STRCOUNT CC I")           /* 140 */                                               \
  ROW(IsPlanarXj, "ISPLANARXJ @ L")        /* 141 */                                               \
  ROW(Planar, "PLANAR CC* N")              /* 142 */                                               \
  ROW(SumChild, "SUMCHILD CCC N")          /* 143 */                                               \
  ROW(CodeIsParent, "CODEISPARENT LCCC L") /* 144 */                                               \
  ROW(CodeIsChild, "CODEISCHILD LCCC L")   /* 145 */                                               \
  ROW(Pdy, "PDY C C")                      /* 146 */                                               \
  ROW(IdCard, "IDCARD C C")                /* 147 */                                               \
  ROW(CustomPv, "CUSTOMPV CCC C")          /* 148 */                                               \
  ROW(Uinf, "UINF C C")                    /* 149 */                                               \
  ROW(VField, "VFIELD C C")                /* 150 */                                               \
  ROW(IdCheck, "IDCHECK CC C")             /* 151 */                                               \
  ROW(W, "W *.C C")                        /* 152 */                                               \
  ROW(Od, "OD C* C")                       /* 153 */

namespace taskmodel {

// The built-in functions by the number they have in the catalogue; each
// name is the catalogue's name in mixed case without "_" (checked in
// function_catalogue.cpp).
enum class TFunc : int {
#define CALC_FUNCTION_ID(id, text) id,
  CALC_FUNCTION_ROWS(CALC_FUNCTION_ID)
#undef CALC_FUNCTION_ID
};

// The catalogue texts by number.
inline constexpr auto FuncTexts = std::to_array<std::string_view>({
#define CALC_FUNCTION_TEXT(id, text) text,
    CALC_FUNCTION_ROWS(CALC_FUNCTION_TEXT)
#undef CALC_FUNCTION_TEXT
});

inline constexpr int kFuncCount = static_cast<int>(FuncTexts.size());

// The number compiled formulas store for the function.
constexpr int FuncNumber(TFunc f) {
  return static_cast<int>(f);
}
// That number as the text a compiled formula holds.
std::string FuncNumberText(TFunc f);

// One value per built-in, indexed by the function or by its stored number.
template <class T> class TFuncTable {
public:
  T &operator[](TFunc f) { return rows_[static_cast<std::size_t>(f)]; }
  const T &operator[](TFunc f) const { return rows_[static_cast<std::size_t>(f)]; }
  // The value of a stored number; T{} for a number no function has.
  T At(int number) const {
    return number >= 0 && number < kFuncCount ? rows_[static_cast<std::size_t>(number)] : T{};
  }
  void Fill(const T &value) { rows_.fill(value); }

private:
  std::array<T, kFuncCount> rows_{};
};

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

} // namespace taskmodel
