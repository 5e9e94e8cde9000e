// The data sets of a task by their folders: which subfolders of the data
// folder are sets, and which names a new set may take. No display: the
// data-set dialogs (units/forms/tasks) and the data tools share these.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/string_list.h"

namespace units {

inline constexpr const char *InvalidDataSetNameText =
    "必须输入有效的标志符！\n首字母不能为数字!\n不能包含以下字符/\\:*?\"<>|";
inline constexpr const char *ReservedDataSetNameTail = "已被系统使用！";

// The subfolders of the data folder (names only); empty when it cannot be
// listed.
std::vector<std::string> ListDataSets(const std::string &dataFolder);

// The names the system keeps for itself: "MAIN", "MAIN_PH", "MAIN_SS".
rtl::TStringList ReservedDataSetNames();
// A new name (trimmed) must start with a letter, "_" or a Chinese
// character and hold none of / \ : * ? " < > |.
bool IsValidDataSetName(std::string_view name);
// Why the (trimmed) name cannot be a new set: the invalid-name text, or
// the name with ReservedDataSetNameTail when the reserved list holds it in
// upper case; empty when it can.
std::string DataSetNameRefusal(std::string_view name, const rtl::TStringList *reserved);

} // namespace units
