// TfrmExcelReader, "选择要导入的ExcelSheet": the worksheets of a workbook
// with a tick each and the kind of sheet each becomes. The kind can be
// chosen only while the task's database structure may change; otherwise
// every worksheet becomes a 固定统计分析表. "开始" runs the import the
// caller gives before the dialog closes.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QTableWidget;

namespace designer::shell::excel {

inline constexpr const char *ExcelReaderCaption = "选择要导入的ExcelSheet";
inline constexpr const char *NoSheetToImportText = "没有可以导入的Sheet!";
inline constexpr const char *ExcelFileMissingText = "Excel文件不存在！";
// Kind names by stored kind code 0 to 8 (no name for 3).
inline constexpr const char *SheetKindNames[] = {"基本表",   "变长表",     "固定统计分析表",
                                                 "",         "信息表",     "清单列表",
                                                 "横向列表", "浮动分析表", "视图表"};
// The kind of a name; 2 for a name not in the table.
int SheetKindOfName(const std::string &name);
// "成功导入n张表!"
std::string ImportedText(int count);

class TfrmExcelReader : public QDialog {
public:
  TfrmExcelReader(const std::vector<std::string> &names, bool mayChangeDb,
                  QWidget *parent = nullptr);

  // Whether the worksheet's row is ticked.
  bool Accepts(const std::string &name) const;
  // The kind chosen for the worksheet.
  int KindOf(const std::string &name) const;
  void MarkAll(bool marked);
  QTableWidget *Grid() const { return grid_; }

  // Runs on "开始" before the dialog closes.
  std::function<void()> OnStart;

private:
  int RowOf(const std::string &name) const;

  QTableWidget *grid_ = nullptr;
};

} // namespace designer::shell::excel
