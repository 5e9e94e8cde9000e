// "报表户变更清单": how the current period's units differ from another
// period's or from the unit list, with the inserting of gone units, the
// deleting of new ones and the change list as text. The rules are
// units::TUnitCompare; this window shows them.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "units/list/unit_compare.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace xbase {
class Code4;
}

namespace units::forms {

// What the window asks of the main window.
struct TUnitCompareHooks {
  // The menu path of the command that makes the periods' units agree;
  // empty hides the hint.
  std::string MenuPath;
  // After units were inserted or deleted: the main window's periods and
  // units again.
  std::function<void()> RefreshMainLists;
  // "打印文本": the change list to the printer.
  std::function<void(const std::string &text)> PrintText;
  // Shows a saved file on the desktop.
  std::function<void(const std::string &file)> OpenFile;
};

class TfrmUserVariance : public QDialog {
public:
  TfrmUserVariance(taskmodel::TTask &task, xbase::Code4 &engine, TUnitCompareHooks hooks,
                   QWidget *parent = nullptr);
  ~TfrmUserVariance() override;

  // "刷新": compares anew; a failure is shown and leaves the list empty, a
  // stop closes the window.
  void RefreshList();
  void InsertGoneUnits();
  void DeleteNewUnits();
  void SaveAsText();
  void PrintList();
  const TUnitCompare &Compare() const { return *compare_; }

  QComboBox *CompareCombo = nullptr;
  QComboBox *ShowCombo = nullptr;
  QTableWidget *Grid = nullptr;
  QLabel *CountLabel = nullptr;
  QLabel *HintLabel = nullptr;
  QLabel *CoverLabel = nullptr;
  QProgressBar *Bar = nullptr;
  QPushButton *SaveButton = nullptr;
  QPushButton *PrintButton = nullptr;

private:
  class TCompareProgress;
  void CompareChanged(int index);
  std::vector<TUnitChange> SelectedRows() const;
  // Yes: the selected rows; No: all; Cancel: nothing (-1).
  int AskWhich(const std::string &question, const char *selectedText, const char *allText);
  void AfterChange();
  void FillGrid();

  taskmodel::TTask &task_;
  xbase::Code4 &engine_;
  TUnitCompareHooks hooks_;
  std::vector<std::string> periods_; // by compare entry; empty for the unit list
  std::unique_ptr<TUnitCompare> compare_;
  std::unique_ptr<TCompareProgress> progress_;
};

// aUserVariation: nothing for a base installation; without a unit list and
// with a single period it says so; else the window, modal.
void RunUnitCompare(taskmodel::TTask &task, xbase::Code4 &engine, const TUnitCompareHooks &hooks,
                    QWidget *parent = nullptr);

} // namespace units::forms
