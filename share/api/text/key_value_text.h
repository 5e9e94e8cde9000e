// One-line key=value property texts: pairs separated by ";", name and value
// by "=". Names compare without regard to ASCII case; a value holding ";"
// or "=" or beginning with a double quote is stored between double quotes
// with inner quotes doubled. Setting an existing name replaces its value in
// place; a new name is appended.
#pragma once

#include <string>
#include <string_view>

#include "common/text/name_value_text.h"
#include "platform/rtl/string_list.h"
#include "taskmodel/model/model_stream.h"

namespace taskmodel {

void SetKeyValue(std::string &text, std::string_view name, std::string_view value);
void SetKeyInt(std::string &text, std::string_view name, int value);
void SetKeyByte(std::string &text, std::string_view name, std::uint8_t value);
void SetKeyFloat(std::string &text, std::string_view name, double value);
void SetKeyBool(std::string &text, std::string_view name, bool value);
// The list's lines, each followed by CR LF, escaped to one line.
void SetKeyStrings(std::string &text, std::string_view name, const rtl::TStringList &list);
// The list's items joined by the byte 2.
void SetKeyList(std::string &text, std::string_view name, const rtl::TStringList &list);
void SetKeyRect(std::string &text, std::string_view name, const TRect &rect);
void SetKeyExpPair(std::string &text, std::string_view name, const TExp &exp);

// The inner key text of a formula pair ("zzexp", then the escaped
// "hzexp"), as key texts and property texts store it.
std::string ExpPairKeyText(const TExp &exp);
TExp ExpPairFromKeyText(std::string_view nested);

// The value of the name; empty when it is missing.
std::string GetKeyValue(std::string_view text, std::string_view name);
void GetKeyText(std::string_view text, std::string_view name, std::string &value);
int GetKeyInt(std::string_view text, std::string_view name, int defaultValue);
std::uint8_t GetKeyByte(std::string_view text, std::string_view name);
// Only the exact value "true" is true; an empty or missing value gives the
// default.
bool GetKeyBool(std::string_view text, std::string_view name, bool defaultValue);
void GetKeyStrings(std::string_view text, std::string_view name, rtl::TStringList &list);
// Appends the pieces of the value split at the byte 2.
void GetKeyList(std::string_view text, std::string_view name, rtl::TStringList &list);
TRect GetKeyRect(std::string_view text, std::string_view name);
TExp GetKeyExpPair(std::string_view text, std::string_view name);

// A property text's keys found in one pass, for reading many of them; the
// text must outlive the result and stay unchanged.
common::TTextEntryIndex KeyEntries(std::string_view text);
// The readers above over such keys.
std::string GetKeyValue(const common::TTextEntryIndex &keys, std::string_view name);
int GetKeyInt(const common::TTextEntryIndex &keys, std::string_view name, int defaultValue);
std::uint8_t GetKeyByte(const common::TTextEntryIndex &keys, std::string_view name);
bool GetKeyBool(const common::TTextEntryIndex &keys, std::string_view name, bool defaultValue);
void GetKeyList(const common::TTextEntryIndex &keys, std::string_view name, rtl::TStringList &list);
TExp GetKeyExpPair(const common::TTextEntryIndex &keys, std::string_view name);

// The items joined by the separator, none after the last.
std::string JoinStrings(const rtl::TStringList &list, std::string_view separator);

} // namespace taskmodel
