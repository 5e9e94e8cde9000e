// The Excel commands of the design program: "读取Excel表样" (worksheets
// of a workbook imported as new sheets of the open task, chosen in
// TfrmExcelReader), "保存当前表样为Excel的Sheet" and "保存任务为Excel的Book"
// (the sheets written as an .xlsx workbook the clerk names in the own save
// dialog). Installing them also gives the new-task wizard its worksheet
// filling (designer/model/forms/new_task.h).
#pragma once

#include <QProgressDialog>

#include <memory>
#include <string>
#include <vector>

namespace designer::model {
class TRPForm;
}

namespace designer::shell {

class TMainForm;
class TTaskCommands;

namespace excel {

inline constexpr const char *ExcelWaitText = "请等待...";
inline constexpr const char *SavingText = "正在保存...";
// "共n页，正在打开第k页..." and "共n页，正在保存第k页..."
std::string OpeningPageText(int page, int pages);
std::string SavingPageText(int page, int pages);
// "已经成功的导出 "<path>" .", and whether to look at it now.
std::string SavedWorkbookQuestion(const std::string &path);
// The workbook's path as written: ".xlsx" in place of ".xls" or added.
std::string WorkbookPathOf(const std::string &chosen);

// The wait window "正在与Excel接口" with its label and gauge; the clerk may
// stop the work.
class TWaitWindow {
public:
  TWaitWindow(QWidget *parent, int steps);
  void Label(const std::string &text);
  void Range(int steps);
  // Moves the gauge and lets the window paint; false once stopped.
  bool Step(int value);
  QProgressDialog &Window() { return dialog_; }

private:
  QProgressDialog dialog_;
};

class TExcelCommands {
public:
  TExcelCommands(TMainForm &frame, TTaskCommands &tasks);
  ~TExcelCommands();

  // Each returns the number of sheets made or written.
  int ImportSheetsFromXls();
  int SaveCurrentSheet();
  int SaveTask();

private:
  int Save(const std::vector<model::TRPForm *> &sheets, const std::string &proposed);

  TMainForm &frame_;
  TTaskCommands &tasks_;
};

} // namespace excel

std::unique_ptr<excel::TExcelCommands> InstallExcelCommands(TMainForm &frame, TTaskCommands &tasks);

} // namespace designer::shell
