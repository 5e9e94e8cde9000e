/*
 * Writes typed values into a flat property text and reads them back. Setters turn the value into
 * text and pass it to the common parameter routines; rectangles and expression pairs first become
 * a property text of their own, stored as one value. Getters come in two forms: one searches the
 * text on each call, the other uses the index from KeyEntries, which suits reading many keys of
 * one text. Both forms share the boolean and pair conversions, so a change there affects both.
 */
#include "taskmodel/text/key_value_text.h"

#include "common/text/name_value_text.h"
#include "common/text/numeral_text.h"
#include "common/text/text_escapes.h"
#include "common/text/text_routines.h"
#include "platform/rtl/number_text.h"

namespace taskmodel {

namespace {
// SetKeyList joins with this byte and both GetKeyList forms split on it, so changing it makes
// lists that are already stored unreadable.
constexpr char kListSep = '\2';
} // namespace

// Property texts are the common ";" and "=" parameter texts.
void SetKeyValue(std::string &text, std::string_view name, std::string_view value) {
  common::SetParamValue(text, name, value);
}

void SetKeyInt(std::string &text, std::string_view name, int value) {
  common::SetParamIntValue(text, name, value);
}

void SetKeyByte(std::string &text, std::string_view name, std::uint8_t value) {
  common::SetParamIntValue(text, name, value);
}

void SetKeyFloat(std::string &text, std::string_view name, double value) {
  SetKeyValue(text, name, rtl::FloatToStr(value));
}

void SetKeyBool(std::string &text, std::string_view name, bool value) {
  common::SetParamBoolValue(text, name, value);
}

void SetKeyStrings(std::string &text, std::string_view name, const rtl::TStringList &list) {
  // The list's text holds line breaks, so it is escaped here and unescaped in GetKeyStrings; the
  // two must change together.
  SetKeyValue(text, name, common::EscapeText(list.Text()));
}

void SetKeyList(std::string &text, std::string_view name, const rtl::TStringList &list) {
  SetKeyValue(text, name, JoinStrings(list, std::string_view(&kListSep, 1)));
}

void SetKeyRect(std::string &text, std::string_view name, const TRect &rect) {
  std::string nested;
  SetKeyInt(nested, "l", rect.Left);
  SetKeyInt(nested, "t", rect.Top);
  SetKeyInt(nested, "r", rect.Right);
  SetKeyInt(nested, "b", rect.Bottom);
  SetKeyValue(text, name, nested);
}

std::string ExpPairKeyText(const TExp &exp) {
  std::string nested;
  SetKeyValue(nested, "zzexp", exp.zzexp);
  // Only hzexp is escaped, zzexp goes in as it stands. ExpPairFromKeyText mirrors exactly this.
  SetKeyValue(nested, "hzexp", common::EscapeText(exp.hzexp));
  return nested;
}

TExp ExpPairFromKeyText(std::string_view nested) {
  TExp exp;
  exp.zzexp = GetKeyValue(nested, "zzexp");
  exp.hzexp = common::UnescapeText(GetKeyValue(nested, "hzexp"));
  return exp;
}

void SetKeyExpPair(std::string &text, std::string_view name, const TExp &exp) {
  SetKeyValue(text, name, ExpPairKeyText(exp));
}

std::string GetKeyValue(std::string_view text, std::string_view name) {
  return common::FetchParamValue(text, name);
}

void GetKeyText(std::string_view text, std::string_view name, std::string &value) {
  value = GetKeyValue(text, name);
}

int GetKeyInt(std::string_view text, std::string_view name, int defaultValue) {
  int value;
  // value has no initial content, so it may be read only after the lookup reports success.
  return common::GetParamIntValue(text, name, value) ? value : defaultValue;
}

std::uint8_t GetKeyByte(std::string_view text, std::string_view name) {
  // Keeps the low eight bits instead of limiting the number: a stored 300 reads as 44, and -1 as
  // 255.
  return static_cast<std::uint8_t>(GetKeyInt(text, name, 0) & 0xFF);
}

namespace {

bool KeyBoolOfValue(std::string_view value, bool defaultValue) {
  // The default applies to an empty value only. Anything else that is not exactly "true", such as
  // "1" or "True", reads as false even when the default is true.
  return value.empty() ? defaultValue : value == "true";
}

} // namespace

bool GetKeyBool(std::string_view text, std::string_view name, bool defaultValue) {
  return KeyBoolOfValue(GetKeyValue(text, name), defaultValue);
}

void GetKeyStrings(std::string_view text, std::string_view name, rtl::TStringList &list) {
  list.SetText(common::UnescapeText(GetKeyValue(text, name)));
}

void GetKeyList(std::string_view text, std::string_view name, rtl::TStringList &list) {
  common::SplitToStrings(GetKeyValue(text, name), std::string_view(&kListSep, 1), list);
}

TRect GetKeyRect(std::string_view text, std::string_view name) {
  std::string nested = GetKeyValue(text, name);
  // Each side falls back to 0 by itself, so a nested text with only "l" and "t" still gives a
  // rectangle.
  TRect rect;
  rect.Left = GetKeyInt(nested, "l", 0);
  rect.Top = GetKeyInt(nested, "t", 0);
  rect.Right = GetKeyInt(nested, "r", 0);
  rect.Bottom = GetKeyInt(nested, "b", 0);
  return rect;
}

TExp GetKeyExpPair(std::string_view text, std::string_view name) {
  return ExpPairFromKeyText(GetKeyValue(text, name));
}

common::TTextEntryIndex KeyEntries(std::string_view text) {
  return common::TTextEntryIndex(text, ";", "=");
}

int GetKeyInt(const common::TTextEntryIndex &keys, std::string_view name, int defaultValue) {
  std::string text;
  int value;
  // The order matters: text is parsed only once the key is found, and value is read only once
  // parsing succeeds. A missing key and a value that is no number both give the default.
  return keys.Get(name, text) && rtl::TryStrToInt(text, value) ? value : defaultValue;
}

std::string GetKeyValue(const common::TTextEntryIndex &keys, std::string_view name) {
  return keys.Fetch(name);
}

std::uint8_t GetKeyByte(const common::TTextEntryIndex &keys, std::string_view name) {
  return static_cast<std::uint8_t>(GetKeyInt(keys, name, 0) & 0xFF);
}

bool GetKeyBool(const common::TTextEntryIndex &keys, std::string_view name, bool defaultValue) {
  return KeyBoolOfValue(GetKeyValue(keys, name), defaultValue);
}

void GetKeyList(const common::TTextEntryIndex &keys, std::string_view name,
                rtl::TStringList &list) {
  common::SplitToStrings(GetKeyValue(keys, name), std::string_view(&kListSep, 1), list);
}

TExp GetKeyExpPair(const common::TTextEntryIndex &keys, std::string_view name) {
  return ExpPairFromKeyText(GetKeyValue(keys, name));
}

std::string JoinStrings(const rtl::TStringList &list, std::string_view separator) {
  return common::JoinListItems(list, separator);
}

} // namespace taskmodel
