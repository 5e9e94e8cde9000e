// Number texts of the run-time library in the system's one fixed form:
// "." is the decimal point and "," the thousands separator whatever the
// machine's locale.
//
// Floats are turned into text through their exact decimal expansion,
// rounded half away from zero to the significant digits asked for (15 for
// FloatToStr and FormatFloat; FormatFloat takes up to 17 when its decimals
// reach beyond 15 digits), and only then to the decimals of the format, so
// 2.675 with two decimals gives "2.68" rather than the binary artefact.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

std::string IntToStr(std::int64_t value);
// Upper-case hex digits, at least `digits` of them (zero-padded). A
// negative value shows the two's complement of its own width: 32 bits for
// an int, 64 for a 64-bit integer.
std::string IntToHex(std::int64_t value, int digits);
inline std::string IntToHex(int value, int digits) {
  return IntToHex(static_cast<std::int64_t>(static_cast<std::uint32_t>(value)), digits);
}
// The value 0-15 of one hex digit (either case), -1 for any other character.
int HexDigitOf(char c);

// Leading blanks are skipped; a sign; decimal digits, or hex after "$",
// "0x" or "x" (hex may fill the whole width and wrap to negative). Anything
// else, trailing blanks included, and values out of range are invalid.
bool TryStrToInt(std::string_view text, int &value);
bool TryStrToInt64(std::string_view text, std::int64_t &value);
int StrToInt(std::string_view text); // raises EConvertError
int StrToIntDef(std::string_view text, int def);
std::int64_t StrToInt64(std::string_view text);
std::int64_t StrToInt64Def(std::string_view text, std::int64_t def);

// Only decimal digits, no blank and no sign (counts, row numbers, parts of
// codes): false when the text is empty, holds anything else, has more than
// `maxDigits` digits or does not fit an int.
bool TryDigitsToInt(std::string_view text, int &value,
                    std::size_t maxDigits = std::string_view::npos);

// The integer at the start of a text, as strtoll reads it in base 10 in the
// C locale: leading white space, a sign, decimal digits; the rest is left.
// 0 when no digit comes. An overflow gives the nearest limit and sets
// `overflow`. `used` gets the count of characters read (0 for no number).
std::int64_t LeadingInt64(std::string_view text, std::size_t *used = nullptr,
                          bool *overflow = nullptr);
// The same limited to an int (atoi's reading, without its undefined
// overflow: a value beyond int gives the nearest limit).
int LeadingInt(std::string_view text);
// A leading integer that fits an int, the rest ignored (std::stoi's
// reading, without its exceptions).
bool TryLeadingInt(std::string_view text, int &value);
// The whole text is one such integer, with its leading blanks: no
// trailing character, no overflow.
bool TryWholeInt64(std::string_view text, std::int64_t &value);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };

// General form with 15 significant digits: "0.1", "100000000000000",
// "1E15", "1.5E-5"; the exponent form is used when the decimal exponent is
// 15 or more or below -4. "NAN", "INF" and "-INF" for the special values.
std::string FloatToStr(double value);
// ffGeneral: `precision` significant digits, exponent written with at least
// `digits` digits. ffExponent: "d.dddE+dd" with `precision` digits.
// ffFixed / ffNumber: `digits` decimals (ffNumber with thousands separators).
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);
// Patterns of "0", "#", ".", ",", "E+0"/"E-0" and quoted literals, with up
// to three ";"-sections for positive, negative and zero values. An empty
// format gives FloatToStr.
std::string FormatFloat(std::string_view format, double value);

// The texts printf gives for "%.*f", "%.*g" and "%.*e" in the C locale,
// digit for digit, for texts whose exact form others read (stored fields,
// index keys, formula results): printf itself follows the user's locale
// once Qt is up and would write "1,50".
std::string FloatToFixedText(double value, int decimals);
std::string FloatToGeneralText(double value, int significant);
std::string FloatToExponentText(double value, int decimals);

// The program reads number texts into numbers here only.
//
// The number at the start of a text, as strtod reads it in the C locale:
// leading white space, a sign, digits with an optional "." and decimals, an
// optional exponent; the rest is ignored. 0 when the text starts with no
// number; an overflow gives HUGE_VAL with the sign. `used` gets the count
// of characters read (0 for no number).
double LeadingFloat(std::string_view text, std::size_t *used = nullptr);
//
//
// The float syntax: optional sign, digits with an optional "." and
// decimals, then an optional exponent ("1.5E3") unless the caller asks for
// plain decimals; surrounding blanks are ignored.
enum class TFloatSyntax { WithExponent, Plain };
bool TryStrToFloat(std::string_view text, double &value,
                   TFloatSyntax syntax = TFloatSyntax::WithExponent);
double StrToFloat(std::string_view text); // raises EConvertError
// The number, or the default when the text is empty or not a number.
double StrToFloatDef(std::string_view text, double def);
// Whether TryStrToFloat reads the text.
bool IsFloatText(std::string_view text, TFloatSyntax syntax = TFloatSyntax::WithExponent);
// The float text rounded to the nearest integer with halves to the even
// neighbour; the default when the text is no number or out of range.
int StrToRoundedIntDef(std::string_view text, int def);

} // namespace rtl
