// Property texts of analysis objects and of the text forms of tasks and
// reports: "name=value" entries separated by CR LF, every value stored
// escaped so that it never holds a line break. Writers replace an entry in
// place or append it; readers take the entry out of the text, so a second
// read of a name finds nothing and gives the default.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/string_list.h"
#include "taskmodel/model/model_stream.h"
#include "taskmodel/reports/report.h"

namespace taskmodel {

// Nothing is written when the value equals the default.
void SetPropValue(std::string &text, std::string_view name, std::string_view value,
                  std::string_view defaultValue = {});
void SetPropInt(std::string &text, std::string_view name, std::int64_t value);
void SetPropFloat(std::string &text, std::string_view name, double value);
void SetPropBool(std::string &text, std::string_view name, bool value);
// The lines, each followed by CR LF.
void SetPropStrings(std::string &text, std::string_view name, const rtl::TStringList &lines);
// A key text of "x" and "y".
void SetPropPoint(std::string &text, std::string_view name, const TPoint &point);
void SetPropExpPair(std::string &text, std::string_view name, const TExp &exp);
// Each integer followed by ",".
void SetPropIntList(std::string &text, std::string_view name, const std::vector<int> &values);

// The unescaped value; the default when it is missing or empty.
std::string GetPropValue(std::string &text, std::string_view name,
                         std::string_view defaultValue = {});
// Only the exact value "true" is true; the default when missing or empty.
bool GetPropBool(std::string &text, std::string_view name, bool defaultValue);
// 0 when missing or not a number.
int GetPropInt(std::string &text, std::string_view name);
std::uint8_t GetPropByte(std::string &text, std::string_view name);
TExp GetPropExpPair(std::string &text, std::string_view name);
// Appends every ","-separated item (0 for an item that is no number); a
// blank value adds nothing.
void GetPropIntList(std::string &text, std::string_view name, std::vector<int> &values);

} // namespace taskmodel
