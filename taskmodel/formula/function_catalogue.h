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
// for it, its catalogue text, and its implementation in each evaluator of
// calc/: the string stack's built-in (calc::fe; NoStackBuiltin gives
// "NULL"), the formula tree's method (calc::tree_fn; Null gives a null
// value) and the method a tree bound to an open task uses instead
// (calc::tree_task; SameAsTree keeps the tree's). The evaluators build
// their tables from these rows only, so a new built-in is one row here,
// its functions and its case file. The comment is the number compiled
// formulas store.
#define CALC_FUNCTION_ROWS(ROW)                                                                    \
  ROW(Sum, "SUM N. N", FnSum, Sum, SameAsTree)                               /* 0 */               \
  ROW(Ave, "AVE N. N", FnAve, Ave, SameAsTree)                               /* 1 */               \
  ROW(Max, "MAX N. N", FnMax, TreeMax, SameAsTree)                           /* 2 */               \
  ROW(Min, "MIN N. N", FnMin, TreeMin, SameAsTree)                           /* 3 */               \
  ROW(Power, "POWER NN N", FnPower, Power, SameAsTree)                       /* 4 */               \
  ROW(Sqrt, "SQRT N N", FnSqrt, TreeSqrt, SameAsTree)                        /* 5 */               \
  ROW(Log, "LOG NN N", FnLog, Log, SameAsTree)                               /* 6 */               \
  ROW(Ln, "LN N N", FnLn, TreeLn, SameAsTree)                                /* 7 */               \
  ROW(Left, "LEFT IC C", FnLeft, Left, SameAsTree)                           /* 8 */               \
  ROW(Right, "RIGHT IC C", FnRight, Right, SameAsTree)                       /* 9 */               \
  ROW(Mid, "MID IIC C", FnMid, Mid, SameAsTree)                              /* 10 */              \
  ROW(Find, "FIND CC I", FnFind, Find, SameAsTree)                           /* 11 */              \
  ROW(Search, "SEARCH CC I", FnSearch, Search, SameAsTree)                   /* 12 */              \
  ROW(Today, "TODAY @ D", FnToday, Today, SameAsTree)                        /* 13 */              \
  ROW(Blank, "BLANK * L", FnBlank, TreeBlank, SameAsTree)                    /* 14 */              \
  ROW(If, "IF **L *", FnIf, If, SameAsTree)                                  /* 15 */              \
  ROW(Sin, "SIN N N", FnSin, TreeSin, SameAsTree)                            /* 16 */              \
  ROW(Cos, "COS N N", NoStackBuiltin, TreeCos, SameAsTree)                   /* 17 */              \
  ROW(Tan, "TAN N N", FnTan, TreeTan, SameAsTree)                            /* 18 */              \
  ROW(Asin, "ASIN N N", NoStackBuiltin, TreeAsin, SameAsTree)                /* 19 */              \
  ROW(Sinh, "SINH N N", NoStackBuiltin, TreeSinh, SameAsTree)                /* 20 */              \
  ROW(Asinh, "ASINH N N", NoStackBuiltin, TreeAsinh, SameAsTree)             /* 21 */              \
  ROW(Degrees, "DEGREES N N", NoStackBuiltin, TreeDegrees, SameAsTree)       /* 22 */              \
  ROW(Radians, "RADIANS N N", NoStackBuiltin, TreeRadians, SameAsTree)       /* 23 */              \
  ROW(C, "C II I", NoStackBuiltin, Combinations, SameAsTree)                 /* 24 */              \
  ROW(Exp, "EXP N N", FnExp, TreeExp, SameAsTree)                            /* 25 */              \
  ROW(Fact, "FACT I I", NoStackBuiltin, Fact, SameAsTree)                    /* 26 */              \
  ROW(Int, "INT N I", FnInt, Int, SameAsTree)                                /* 27 */              \
  ROW(Even, "EVEN N I", FnEven, TreeEven, SameAsTree)                        /* 28 */              \
  ROW(Odd, "ODD N I", FnOdd, TreeOdd, SameAsTree)                            /* 29 */              \
  ROW(Mod, "MOD II I", FnMod, Mod, SameAsTree)                               /* 30 */              \
  ROW(Pi, "PI @ N", FnPi, Pi, SameAsTree)                                    /* 31 */              \
  ROW(Product, "PRODUCT N. N", FnProduct, Product, SameAsTree)               /* 32 */              \
  ROW(Rand, "RAND @ N", FnRand, Rand, SameAsTree)                            /* 33 */              \
  ROW(Sign, "SIGN N I", FnSign, Sign, SameAsTree)                            /* 34 */              \
  ROW(Round, "ROUND IN N", FnRound, TreeRound, SameAsTree)                   /* 35 */              \
  ROW(Trunc, "TRUNC IN N", FnTrunc, TreeTrunc, SameAsTree)                   /* 36 */              \
  ROW(Date, "DATE III D", FnDate, Date, SameAsTree)                          /* 37 */              \
  ROW(StrToDate, "STRTODATE C D", FnStrToDate, StrToDate, SameAsTree)        /* 38 */              \
  ROW(DateToStr, "DATETOSTR D C", FnDateToStr, DateToStr, SameAsTree)        /* 39 */              \
  ROW(Now, "NOW @ C", FnNow, Now, SameAsTree)                                /* 40 */              \
  ROW(Days, "DAYS DD I", FnDays, Days, SameAsTree)                           /* 41 */              \
  ROW(Year, "YEAR D I", FnYear, TreeYear, SameAsTree)                        /* 42 */              \
  ROW(Month, "MONTH D I", FnMonth, TreeMonth, SameAsTree)                    /* 43 */              \
  ROW(Day, "DAY D I", FnDay, TreeDay, SameAsTree)                            /* 44 */              \
  ROW(Weekday, "WEEKDAY D I", FnWeekday, Weekday, SameAsTree)                /* 45 */              \
  ROW(DxDate, "DXDATE D C", FnDxDate, DxDate, SameAsTree)                    /* 46 */              \
  ROW(AveIf, "AVEIF CN. N", NoStackBuiltin, Null, TaskAveIf)                 /* 47 */              \
  ROW(SumIf, "SUMIF LNC N", NoStackBuiltin, Null, TaskSumIf)                 /* 48 */              \
  ROW(CountIf, "COUNTIF LC I", NoStackBuiltin, Null, TaskCountIf)            /* 49 */              \
  ROW(Stdev, "STDEV N. N", FnStdev, TreeStdev, SameAsTree)                   /* 50 */              \
  ROW(AveDev, "AVEDEV N. N", FnAvedev, TreeAveDev, SameAsTree)               /* 51 */              \
  ROW(Var, "VAR N. N", FnVar, TreeVar, SameAsTree)                           /* 52 */              \
  ROW(DAve, "DAVE ICCCC N", NoStackBuiltin, Nothing, SameAsTree)             /* 53 */              \
  ROW(DSum, "DSUM ICCCC N", NoStackBuiltin, Nothing, SameAsTree)             /* 54 */              \
  ROW(DCount, "DCOUNT ICCC I", NoStackBuiltin, Nothing, SameAsTree)          /* 55 */              \
  ROW(DMax, "DMAX ICCCC N", NoStackBuiltin, Nothing, SameAsTree)             /* 56 */              \
  ROW(DMin, "DMIN ICCCC N", NoStackBuiltin, Nothing, SameAsTree)             /* 57 */              \
  ROW(DStdev, "DSTDEV ICCCC N", NoStackBuiltin, Nothing, SameAsTree)         /* 58 */              \
  ROW(DVar, "DVAR ICCCC N", NoStackBuiltin, Nothing, SameAsTree)             /* 59 */              \
  ROW(DProduct, "DPRODUCT ICCCC N", NoStackBuiltin, Nothing, SameAsTree)     /* 60 */              \
  ROW(DGetVal, "DGETVAL ICCCC *", NoStackBuiltin, Nothing, SameAsTree)       /* 61 */              \
  ROW(Char, "CHAR I C", FnChar, Char, SameAsTree)                            /* 62 */              \
  ROW(Code, "CODE C I", FnCode, Code, SameAsTree)                            /* 63 */              \
  ROW(Clean, "CLEAN C C", FnClean, Clean, SameAsTree)                        /* 64 */              \
  ROW(Trim, "TRIM C C", FnTrim, Trim, SameAsTree)                            /* 65 */              \
  ROW(StrCat, "STRCAT C. C", FnStrcat, Strcat, SameAsTree)                   /* 66 */              \
  ROW(Len, "LEN C I", FnLen, Len, SameAsTree)                                /* 67 */              \
  ROW(Lower, "LOWER C C", FnLower, Lower, SameAsTree)                        /* 68 */              \
  ROW(Upper, "UPPER C C", FnUpper, Upper, SameAsTree)                        /* 69 */              \
  ROW(Replace, "REPLACE IICC C", FnReplace, Replace, SameAsTree)             /* 70 */              \
  ROW(Substitute, "SUBSTITUTE CCC C", FnSubstitute, Substitute, SameAsTree)  /* 71 */              \
  ROW(Rept, "REPT IC C", FnRept, Rept, SameAsTree)                           /* 72 */              \
  ROW(Format, "FORMAT NC C", FnFormat, Format, SameAsTree)                   /* 73 */              \
  ROW(Value, "VALUE C N", FnValue, Value, SameAsTree)                        /* 74 */              \
  ROW(Same, "SAME CC L", FnSame, Same, SameAsTree)                           /* 75 */              \
  ROW(Rmbdx, "RMBDX N C", FnRmbdx, Rmbdx, SameAsTree)                        /* 76 */              \
  ROW(And, "AND L. L", FnAnd, And, SameAsTree)                               /* 77 */              \
  ROW(Or, "OR L. L", FnOr, Or, SameAsTree)                                   /* 78 */              \
  ROW(Self, "SELF @ *", FnSelf, Null, SameAsTree)                            /* 79 */              \
  ROW(PCell, "PCELL CC C", NoStackBuiltin, Null, TaskNothing)                /* 80 */              \
  ROW(Pages, "PAGES @ I", NoStackBuiltin, Null, TreePages)                   /* 81 */              \
  ROW(Jidu, "JIDU D I", FnJidu, TreeJidu, SameAsTree)                        /* 82 */              \
  ROW(CodeStr, "CODESTR CC C", FnCodeStr, Null, TaskCodeStr)                 /* 83 */              \
  ROW(UpId, "UPID @ C", FnUpId, Null, TaskUpId)                              /* 84 */              \
  ROW(UserId, "USERID @ C", FnUserId, Null, TaskUserId)                      /* 85 */              \
  ROW(UserName, "USERNAME @ C", FnUserName, Null, TaskUserName)              /* 86 */              \
  ROW(IsHz, "ISHZ @ L", FnIsHz, Null, TaskIsHz)                              /* 87 */              \
  ROW(Idc, "IDC C L", FnIdc, Idc, SameAsTree)                                /* 88 */              \
  ROW(CodeStrN, "CODESTRN ICC C", FnCodeStrN, Null, TaskCodeStrN)            /* 89 */              \
  ROW(GetHjh, "GETHJH C N", FnGetHjh, Null, TaskGetHjh)                      /* 90 */              \
  ROW(IsFilled, "ISFILLED C L", FnIsFilled, Null, TaskIsFilled)              /* 91 */              \
  ROW(PNode, "PNODE @ L", NoStackBuiltin, Null, TaskNothing)                 /* 92 */              \
  ROW(Abs, "ABS N N", FnAbs, TreeAbs, SameAsTree)                            /* 93 */              \
  ROW(AsNum, "ASNUM * N", FnAsNum, AsNum, SameAsTree)                        /* 94 */              \
  ROW(AsDate, "ASDATE * D", FnAsDate, AsDate, SameAsTree)                    /* 95 */              \
  ROW(AsBool, "ASBOOL * L", FnAsBool, AsBool, SameAsTree)                    /* 96 */              \
  ROW(AsInt, "ASINT * I", FnAsInt, AsInt, SameAsTree)                        /* 97 */              \
  ROW(LId, "L_ID I C", FnLId, Null, TreeLid)                                 /* 98 */              \
  ROW(SVal, "SVAL @ C", NoStackBuiltin, Nothing, SameAsTree)                 /* 99 */              \
  ROW(WildMatch, "WILDMATCH CC L", FnWildMatch, WildMatch, SameAsTree)       /* 100 */             \
  ROW(D2exCell, "D2EX_CELL IIC C", FnD2ExCell, Null, TaskNothing)            /* 101 */             \
  ROW(TaskCell, "TASK_CELL CCCCC C", FnTaskCell, Null, TaskTaskCell)         /* 102 */             \
  ROW(CheckTag, "CHECKTAG @ L", FnCheckTag, Null, TaskCheckTag)              /* 103 */             \
  ROW(UpIdExist, "UPIDEXIST @ L", FnUpIdExist, Null, TreeUpidExist)          /* 104 */             \
  ROW(GenIdc, "GENIDC IC C", FnGenIdc, GenIdc, SameAsTree)                   /* 105 */             \
  ROW(Bbq, "BBQ I C", FnBbq, Null, TreeBbq)                                  /* 106 */             \
  ROW(Rank, "RANK ICN I", FnRank, Null, SameAsTree)                          /* 107 */             \
  ROW(Tc, "TC CCC N", FnTc, Null, TaskTc)                                    /* 108 */             \
  ROW(T, "T I C", FnBbq, Null, TreeT)                                        /* 109 */             \
  ROW(Id, "ID @ C", FnUserId, Null, TaskUserId)                              /* 110 */             \
  ROW(Name, "NAME @ C", FnUserName, Null, TaskUserName)                      /* 111 */             \
  ROW(Str, "STR I C", FnStr, AsText, SameAsTree)                             /* 112 */             \
  ROW(Jsy, "JSY C L", FnJsy, Jsy, SameAsTree)                                /* 113 */             \
  ROW(Jdy, "JDY C C", FnJdy, Jdy, SameAsTree)                                /* 114 */             \
  ROW(His, "HIS NN N", FnHis, Null, TreeHis)                                 /* 115 */             \
  ROW(His1, "HIS1 CN N", FnHis1, Null, TreeHis1)                             /* 116 */             \
  ROW(Pc, "PC IC N", FnPc, Null, TaskPc)                                     /* 117 */             \
  ROW(Mt, "MT CC L", FnWildMatch, WildMatch, SameAsTree)                     /* 118 */             \
  ROW(NumUpper, "NUMUPPER N C", FnNumUpper, NumUpper, SameAsTree)            /* 119 */             \
  ROW(DataSet, "DATASET @ C", FnDataSet, Null, TreeDataSet)                  /* 120 */             \
  ROW(LName, "LNAME @ C", FnLName, Null, TreeLname)                          /* 121 */             \
  ROW(ScriptExp, "SCRIPTEXP *. C", NoStackBuiltin, Null, TreeTaskNull)       /* 122 */             \
  ROW(Txt, "TXT CC M", FnTxt, Null, TreeTxt)                                 /* 123 */             \
  ROW(ThisRpt, "THISRPT @ C", FnThisRpt, Null, TaskThisRpt)                  /* 124 */             \
  ROW(LoginInf, "LOGININF I C", FnLoginInf, Null, TaskNothing)               /* 125 */             \
  ROW(IsHj, "ISHJ @ L", FnIsHj, Null, TaskNothing)                           /* 126 */             \
  ROW(AsStr, "ASSTR * C", FnAsStr, AsText, SameAsTree)                       /* 127 */             \
  ROW(In, "IN CC L", FnIn, In, SameAsTree)                                   /* 128 */             \
  ROW(Wofm, "WOFM D I", FnWofm, Wofm, SameAsTree)                            /* 129 */             \
  ROW(Range, "RANGE NNN N", FnRange, Null, TaskNothing)                      /* 130 */             \
  ROW(IsUpId, "ISUPID C L", FnIsUpId, Null, TaskIsUpId)                      /* 131 */             \
  ROW(GetXj, "GETXJ C N", FnGetXj, Null, SameAsTree)                         /* 132 */             \
  ROW(MaxIf, "MAXIF LNC N", NoStackBuiltin, Null, TaskMaxIf)                 /* 133 */             \
  ROW(Leiji, "LEIJI IC N", NoStackBuiltin, Null, SameAsTree)                 /* 134 */             \
  ROW(Pmi, "PMI C I", FnPmi, Null, SameAsTree)                               /* 135 */             \
  ROW(Pmn, "PMN C N", FnPmn, Null, SameAsTree)                               /* 136 */             \
  ROW(Pmc, "PMC C C", NoStackBuiltin, Null, SameAsTree)                      /* 137 */             \
  ROW(Pmd, "PMD C D", NoStackBuiltin, Null, SameAsTree)                      /* 138 */             \
  ROW(Pml, "PML C L", NoStackBuiltin, Null, SameAsTree)                      /* 139 */             \
  ROW(StrCount, "STRCOUNT CC I", NoStackBuiltin, Null, SameAsTree)           /* 140 */             \
  ROW(IsPlanarXj, "ISPLANARXJ @ L", NoStackBuiltin, Null, SameAsTree)        /* 141 */             \
  ROW(Planar, "PLANAR CC* N", NoStackBuiltin, Null, SameAsTree)              /* 142 */             \
  ROW(SumChild, "SUMCHILD CCC N", NoStackBuiltin, Null, SameAsTree)          /* 143 */             \
  ROW(CodeIsParent, "CODEISPARENT LCCC L", NoStackBuiltin, Null, SameAsTree) /* 144 */             \
  ROW(CodeIsChild, "CODEISCHILD LCCC L", NoStackBuiltin, Null, SameAsTree)   /* 145 */             \
  ROW(Pdy, "PDY C C", NoStackBuiltin, Null, SameAsTree)                      /* 146 */             \
  ROW(IdCard, "IDCARD C C", NoStackBuiltin, Null, SameAsTree)                /* 147 */             \
  ROW(CustomPv, "CUSTOMPV CCC C", NoStackBuiltin, Null, SameAsTree)          /* 148 */             \
  ROW(Uinf, "UINF C C", NoStackBuiltin, Null, SameAsTree)                    /* 149 */             \
  ROW(VField, "VFIELD C C", FnVField, Null, SameAsTree)                      /* 150 */             \
  ROW(IdCheck, "IDCHECK CC C", NoStackBuiltin, Null, SameAsTree)             /* 151 */             \
  ROW(W, "W *.C C", NoStackBuiltin, Null, SameAsTree)                        /* 152 */             \
  ROW(Od, "OD C* C", NoStackBuiltin, Null, SameAsTree)                       /* 153 */

namespace taskmodel {

// The built-in functions by the number they have in the catalogue; each
// name is the catalogue's name in mixed case without "_" (checked in
// function_catalogue.cpp).
enum class TFunc : int {
// Keeps only the first column of a row and adds a comma; the text and the three implementation
// names fall away, so none of those functions has to be declared where this header is included.
// The mixed case matters: in lower case If, Int, Char, And and Or would be C++ keywords.
#define CALC_FUNCTION_ID(id, text, ...) id,
  // No enumerator gets a value of its own, so position alone numbers them: Sum is 0, Left is 8 and
  // Od is 153. A row put in before Left would take 8 and push Left to 9, and a stored formula
  // holding 8 would then call the new function. The number comments in the rows are not checked by
  // the compiler. An appended row needs a backslash on the row before it, and its comment must be
  // of the closed kind, because a line comment would swallow the rows joined on after it.
  CALC_FUNCTION_ROWS(CALC_FUNCTION_ID)
#undef CALC_FUNCTION_ID
};

// The catalogue texts by number.
inline constexpr auto FuncTexts = std::to_array<std::string_view>({
#define CALC_FUNCTION_TEXT(id, text, ...) text,
    CALC_FUNCTION_ROWS(CALC_FUNCTION_TEXT)
#undef CALC_FUNCTION_TEXT
});

// Comes to 154 for the numbers 0 to 153 and grows by itself when a row is appended. It is an int
// so that a stored number, which may be negative, compares with it without being turned into an
// unsigned value first.
inline constexpr int kFuncCount = static_cast<int>(FuncTexts.size());

// The number compiled formulas store for the function.
constexpr int FuncNumber(TFunc f) {
  // The enumeration is based on int and numbered by row, so the cast gives the row unchanged:
  // SumIf gives 48. Being constexpr, it can also be used where a constant is required, such as a
  // case label.
  return static_cast<int>(f);
}
// That number as the text a compiled formula holds.
std::string FuncNumberText(TFunc f);

// One value per built-in, indexed by the function or by its stored number.
template <class T> class TFuncTable {
public:
  // Does no range check, so the value must be a real enumerator. A TFunc cast from an unchecked
  // number would index outside the array: 154 is one past the last row, and -1 becomes a huge
  // index once it is a size_t. Numbers read from a stored formula belong in At. The result is a
  // reference, so this is also the way to set a single row.
  T &operator[](TFunc f) { return rows_[static_cast<std::size_t>(f)]; }
  // Reads a row of a const table without copying it. The reference lasts only as long as the table
  // and shows later changes to that row; the index rule is the same as for the writable form.
  const T &operator[](TFunc f) const { return rows_[static_cast<std::size_t>(f)]; }
  // The value of a stored number; T{} for a number no function has.
  T At(int number) const {
    // Both bounds are tested before the cast, so a negative number never becomes a large index:
    // At(153) reads the last row, while At(154) and At(-1) give T{}. The value comes back as a
    // copy, so T must be copyable. A caller cannot tell an unknown number from a row that holds
    // T{}, for instance a null pointer in a table of functions.
    return number >= 0 && number < kFuncCount ? rows_[static_cast<std::size_t>(number)] : T{};
  }
  // Overwrites all the rows, including those set one by one before. To give a table a default with
  // a few exceptions, fill it first and set the exceptions afterwards.
  void Fill(const T &value) { rows_.fill(value); }

private:
  // The braces value-initialise the rows, so one that was never set reads as zero, null or an
  // empty object, the same answer At gives for an unknown number. The rows lie inside the table
  // object itself, so copying a table copies all 154 values.
  std::array<T, kFuncCount> rows_{};
};

// One catalogue row taken apart.
struct TCatalogueEntry {
  // Test for a negative value, not for zero: 0 is a valid row, that of SUM. The other fields mean
  // something only once this is 0 or more.
  int Index = -1; // -1 when the name is not in the catalogue
  // A view, so the entry owns no characters and must not outlive the text it was taken from. Rows
  // of FuncTexts are string literals and last for the whole run; a caller that passes a catalogue
  // of its own has to keep its texts alive. For "SUMIF LNC N" this is "SUMIF".
  std::string_view Name;
  std::string_view ArgTypes;
  // Zero means that no row has been read. For "LEFT IC C" it is 'C', the single character after
  // the second blank.
  char ResultType = 0;
};

// Splits one row at its first two blanks; the result letter is the first
// character after the second blank.
TCatalogueEntry SplitCatalogueText(std::string_view text, int index);

// The first row that begins with the upper-cased name followed by a blank.
TCatalogueEntry FindCatalogueFunction(std::span<const std::string_view> catalogue,
                                      std::string_view name);

// One piece of an argument text after parsing. The list of these is a pattern to match a call
// against, not a count of its arguments, because a repeating piece can stand for several of them.
struct TfuncParam {
  // A '*' can come about in two ways: written in the row, as in "BLANK * L", or put in for a ".".
  // Look at Repeats to tell them apart before treating it as an argument of its own.
  char TypeLetter = 0;
  // Set for the entry that a "." produces, not for the letter before it. SUM's "N." therefore
  // gives two entries, a plain N and a repeating '*'. The repeating entry need not be at the end
  // of the text either: "*.C" has it in the middle, between a plain '*' and a C.
  bool Repeats = false;
};
using TfuncParams = std::vector<TfuncParam>;

// The lasting record of one built-in. Unlike TCatalogueEntry, which only views a row, it holds
// strings of its own and so does not depend on the lifetime of the text it was made from. The
// lookups hand out pointers to const records, so callers read them and neither change nor free
// them.
struct TFuncinfo {
  int Id = 0;
  // Catalogue names keep their underscores while the enumerators drop them: the row of LId is
  // called "L_ID" and that of D2exCell "D2EX_CELL". A lookup of "l_id" can match after
  // upper-casing, but "LId" turns into "LID", which is no name in the catalogue.
  std::string Name;
  // Code that switches on this letter has more to cover than N, I, C, D and L: IF, SELF and
  // DGETVAL have '*', and TXT is the one row with 'M'. Zero is the value before the record is
  // filled.
  char ResultType = 0;
  // Its length says nothing reliable about the number of arguments: "@" is one character for none,
  // and "N." is two characters for a list of open length. Use the parsed list for that question.
  std::string ArgTypes;
  // The parsed counterpart of the argument text, in the form ParseParams produces. An empty list
  // is a normal result and not a failed parse: TODAY, with "@", takes no arguments.
  TfuncParams Params;
};

// Serves two kinds of caller from one set of records: code that holds a stored number and code
// that holds a name typed in a formula. One list owns the records and the other only points at
// them, so both lookups can lead to the same object. Both return nullptr for something unknown,
// and the caller has to test for that before using the result.
class TFuncinfos {
public:
  // The lists have to be complete when this returns, since the class offers no way to add a record
  // later and both lookups are const. A second object would have records of its own at other
  // addresses, so pointers from it do not compare equal to those from GetFuncinfos.
  TFuncinfos();
  // A copied name list would still point at the records of the object it came from and dangle once
  // that object was gone. Declaring this also keeps the compiler from supplying a move, so the
  // catalogue stays where it was built. Callers must bind the result of GetFuncinfos to a
  // reference; a plain auto variable would not compile.
  TFuncinfos(const TFuncinfos &) = delete;
  // Assigning would replace the records on the left side while pointers handed out earlier still
  // referred to them.
  TFuncinfos &operator=(const TFuncinfos &) = delete;

  // nullptr outside 0..153.
  const TFuncinfo *ByNumber(int number) const;
  // Whole names only, compared after upper-casing; nullptr when none.
  const TFuncinfo *ByName(std::string_view name) const;

  // One entry per letter; "." gives ("*", repeats); "@" or nothing gives none.
  static TfuncParams ParseParams(std::string_view argTypes);

private:
  // Owns the records. Each is allocated separately, so its address stays the same when the vector
  // grows and moves its elements; with the records stored directly in the vector, growth would
  // leave the name list and the callers' pointers dangling. Destroying the catalogue ends the
  // records and every pointer to them.
  std::vector<std::unique_ptr<TFuncinfo>> byNumber_;
  // Borrowed pointers to the records owned above; nothing may be deleted through them. Reordering
  // this list moves pointers only, so it affects neither a record's address nor its place in the
  // numbered list. If a record is ever replaced there, its pointer here has to be replaced too.
  std::vector<const TFuncinfo *> byName_;
};

// The single catalogue of the program, built on first use.
const TFuncinfos &GetFuncinfos();

} // namespace taskmodel
