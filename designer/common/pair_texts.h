// Parameter texts of the design program: items "name=value" separated by
// ";", names compared without regard to case, values quoted when they hold
// a separator (common/text/name_value_text.h with the separators ";|=").
// The stored options, the extended settings of a sheet and the cell-picking
// hand-shake are such texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace designer::common {

inline constexpr const char *PairSeparators = ";|=";

// An empty name does nothing.
void SetPairItem(std::string &text, std::string_view name, std::string_view value);
void SetPairItemInt(std::string &text, std::string_view name, long long value);
void SetPairItemBool(std::string &text, std::string_view name, bool value);
// The value is itself a parameter text "l=..;t=..;r=..;b=..".
void SetPairItemRect(std::string &text, std::string_view name, int left, int top, int right,
                     int bottom);
// The value holds "zzexp" (the formula) and "hzexp" (its code), escaped.
void SetPairItemExp(std::string &text, std::string_view name, std::string_view formula,
                    std::string_view code);
// The lines joined by CR LF, escaped.
void SetPairItemList(std::string &text, std::string_view name,
                     const std::vector<std::string> &lines);

std::string GetPairItem(std::string_view text, std::string_view name);
// The default when the value is no integer.
int GetPairItemInt(std::string_view text, std::string_view name, int def);
// The value equals "true", letter case counting.
bool GetPairItemBool(std::string_view text, std::string_view name);
// As GetPairItemBool, but the flag stays when the value is empty or missing.
void ReadPairItemBool(std::string_view text, std::string_view name, bool &flag);
void GetPairItemRect(std::string_view text, std::string_view name, int &left, int &top, int &right,
                     int &bottom);
void GetPairItemExp(std::string_view text, std::string_view name, std::string &formula,
                    std::string &code);
std::vector<std::string> GetPairItemList(std::string_view text, std::string_view name);

} // namespace designer::common
