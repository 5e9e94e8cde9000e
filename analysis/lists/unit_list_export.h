// Unit lists saved as GBK text files (CR LF line ends): the codes and
// names of the units selected in the main window, and the result of the
// last query by example with its conditions.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lib {
class IProgress;
}
namespace taskmodel {
class TQBECollections;
class TRpDataset;
} // namespace taskmodel

namespace analysis {

inline constexpr const char *UnitListHeader = "单位代码        单位名称";
inline constexpr const char *SelectedUnitsProgressText = "导出结果保存为txt文本";
inline constexpr const char *QueryResultProgressText = "示例查询功能结果保存为txt文本";
inline constexpr const char *UnitListFileName = "导出结果.txt";
inline constexpr const char *UnitListFilter = "文本文件（*.txt）";
inline constexpr const char *UnitListExistText = "导出结果,已存在，你确定要覆盖吗?";
inline constexpr const char *UnitListSavedText = "已经成功存为";
inline constexpr const char *UnitListViewText = ",要马上查看吗?";
inline constexpr const char *UnitListFailedText = "导出结果未能保存到";
inline constexpr const char *FormulaQueryIndicator = "公式";

struct TListedUnit {
  std::string Code;
  std::string Name;
};

// Code and name (trimmed) of each record of the unit table that can be
// reached, in the order given; one progress step per record. The table
// stands on its record again afterwards.
std::vector<TListedUnit> UnitsOfRecords(taskmodel::TRpDataset &units,
                                        const std::vector<long> &records, lib::IProgress *progress,
                                        const char *progressText);

// The header line, then code + tab + name per unit.
std::string SelectedUnitsText(const std::vector<TListedUnit> &units);
// Star lines around the numbered conditions (from 0) and the header, then
// code + two tabs + name per unit.
std::string QueryResultText(const taskmodel::TQBECollections &items,
                            const std::vector<TListedUnit> &units);

// The chosen name with ".txt" appended unless it ends so (ASCII case
// ignored); otherwise kept as typed, folders and letter case alike.
std::string UnitListFilePath(std::string_view chosen);

// What the export asks of the person in front of it; the main window shows
// the dialogs, tests answer from a script.
class IUnitListPrompts {
public:
  virtual ~IUnitListPrompts() = default;
  // The save dialog proposing the system path; empty when cancelled.
  virtual std::string ChooseSaveFile(const std::string &proposed) = 0;
  virtual bool AskYesNo(const std::string &text) = 0;
  virtual void ShowError(const std::string &text) = 0;
  virtual void OpenFile(const std::string &path) = 0;
};

// Asks for the file (proposing "导出结果.txt" in `folder`), asks before
// overwriting, writes what `makeText` gives beside the target and renames
// it over, then offers to open it. A stop asked in the progress ends
// quietly; a file that cannot be written is reported with its path and
// leaves an old file as it was.
void ExportUnitList(IUnitListPrompts &prompts, const std::string &folder,
                    const std::function<std::string()> &makeText);

} // namespace analysis
