// The windows of the temporary indicator tables: the indicator adjustment
// tool ("指标调整工具", TfrmZbAdjustTool) with the chosen table's rows on
// an editable sheet, the name input (Tfrminput) and the export options
// ("导出文本设置", TfrmeditExportInfo). The rules are the tables' and the
// data factory's (tempzb_tables.h, tempzb_calc.h); these only show and
// forward.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "totals/indicators/tempzb_calc.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace calc {
class TTaskCalc;
}
namespace sheet::model {
class TBookModel;
struct TBookSheet;
} // namespace sheet::model
namespace taskmodel {
class TReport;
}

namespace totals {

class THostedReportSheet;
class TTempzbTables;
class TTempzbTable;

inline constexpr const char *ZbAdjustToolCaption = "指标调整工具";
inline constexpr const char *TempzbImportedText = "导入成功!";
inline constexpr const char *TempzbWrittenBackText = "回写成功!";
inline constexpr const char *TempzbRenamedText = "已命名为:";
inline constexpr const char *TempzbDeleteQuestion = "确定要删除%s吗?";

// The name input: true on "确定" with the trimmed text. A check, when
// given, runs on the trimmed text first; its refusal is shown and the
// dialog stays open.
bool InputName(const std::string &caption, const std::string &label, std::string &text,
               const std::function<void(const std::string &)> &check, QWidget *parent = nullptr);

class Tfrminput : public QDialog {
  Q_OBJECT
public:
  Tfrminput(const std::string &caption, const std::string &label, const std::string &text,
            std::function<void(const std::string &)> check, QWidget *parent = nullptr);
  void accept() override;
  std::string Text() const;

  QLineEdit *Edit1 = nullptr;

private:
  std::function<void(const std::string &)> check_;
};

class TfrmeditExportInfo : public QDialog {
  Q_OBJECT
public:
  // Raises TempzbNoUnitCellText when the report has no unit-code cell.
  TfrmeditExportInfo(const taskmodel::TReport &report, QWidget *parent = nullptr);
  // Checks the options (CheckExportInfo); a refusal is shown and the
  // dialog stays open.
  void accept() override;
  TExportInfo Info() const;
  std::string Folder() const;

  QLineEdit *PathEdit = nullptr;
  QSpinBox *LeftUseridEdit = nullptr;
  QComboBox *ComboBox1 = nullptr;

private:
  int keyWidth_ = 0;
};

// The export options; true on "导出" (info and folder then hold them).
bool EditExportInfo(const taskmodel::TReport &report, TExportInfo &info, std::string &folder,
                    QWidget *parent = nullptr);

class TfrmZbAdjustTool : public QDialog {
  Q_OBJECT
public:
  // Shows the named table (the first when there is no such table).
  TfrmZbAdjustTool(sheet::model::TBookModel &book, TTempzbTables &tables, const std::string &name,
                   QWidget *parent = nullptr);
  ~TfrmZbAdjustTool() override;

  // The chosen table and the sheet that shows it; nullptr when none.
  TTempzbTable *CurrentTable() const;
  sheet::model::TBookSheet *HostedSheet() const;

  void ImportText();
  void ExportText();
  void WriteBack();
  void RenameTable();
  void DeleteTable();

  QComboBox *ComboBox1 = nullptr;
  QAction *aimportTxt = nullptr;
  QAction *uExportTxt = nullptr;
  QAction *aWriteBack = nullptr;
  QAction *aRename = nullptr;
  QAction *aDelTempzb = nullptr;
  QAction *aQuit = nullptr;
  QWidget *mainpanel = nullptr;

protected:
  void resizeEvent(QResizeEvent *event) override;
  void done(int result) override;

private:
  void FillTables(const std::string &selected);
  void ShowTable(int index);
  void UpdateActions();
  // Ends the edit in progress and posts the grid's pending row.
  void PostSheet();
  void RefreshRows();
  TtempzbCalcFactory Factory();

  sheet::model::TBookModel &book_;
  TTempzbTables &tables_;
  std::unique_ptr<THostedReportSheet> hosted_;
  TTempzbTable *hostedTable_ = nullptr;
};

inline constexpr const char *TempzbChooserCaption = "临时指标表";
inline constexpr const char *TempzbPreviewCaption = "预览:";
inline constexpr const char *TempzbEmptyNameText = "名称不能为空";

// A window of its own showing one table's rows ("预览:" and the report's
// display name), 10 pixels in from its top-left corner. The sheet goes
// when another table is shown and when the window closes.
class TfrmShowRpfSheet : public QDialog {
  Q_OBJECT
public:
  explicit TfrmShowRpfSheet(sheet::model::TBookModel &book, QWidget *parent = nullptr);
  ~TfrmShowRpfSheet() override;
  void ShowTable(TTempzbTable &table);
  // The sheet shown; nullptr when none.
  sheet::model::TBookSheet *Shown() const;

protected:
  void resizeEvent(QResizeEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  sheet::model::TBookModel &book_;
  std::unique_ptr<THostedReportSheet> hosted_;
};

// The table chooser ("临时指标表"): the tables' names in an editable list,
// starting with the proposed name; choosing one previews its rows, a key
// typed into the list or closing the chooser closes the preview. "确定"
// refuses an empty name (TempzbEmptyNameText) and stays open.
class TfrmEnumTempzbTables : public QDialog {
  Q_OBJECT
public:
  TfrmEnumTempzbTables(sheet::model::TBookModel &book, TTempzbTables &tables,
                       const std::string &proposed, QWidget *parent = nullptr);
  ~TfrmEnumTempzbTables() override;
  void accept() override;
  void done(int result) override;
  // The trimmed name chosen or typed.
  std::string Name() const;
  TfrmShowRpfSheet &Preview() const { return *preview_; }

  QComboBox *ComboBox1 = nullptr;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void PreviewTable(int index);

  TTempzbTables &tables_;
  TfrmShowRpfSheet *preview_ = nullptr;
};

// A table of the task chosen, or a name typed, from `name` on; true on
// "确定" (`name` then holds the trimmed name).
bool ChooseTempzbTable(sheet::model::TBookModel &book, std::string &name,
                       QWidget *parent = nullptr);

// "指标调整工具" on the named table; modal.
void ShowZbAdjustTool(sheet::model::TBookModel &book, const std::string &name,
                      QWidget *parent = nullptr);

} // namespace totals
