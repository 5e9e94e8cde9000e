// The window of duplicate enterprise codes over duplicate_units.h: the
// three kinds on three pages, each unit ticked unless it is the one that
// stays, the ticked ones deleted with the group's flags merged.
#pragma once

#include <QDialog>

#include <array>
#include <string>
#include <vector>

#include "datatools/batch/duplicate_units.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace runtime {
class ICommandHost;
}

namespace datatools {

class TFrmListUniqueQYID2 : public QDialog {
public:
  TFrmListUniqueQYID2(calc::TTaskCalc &calc, std::array<std::vector<TDupUnit>, 3> kinds,
                      std::string flagsField, QWidget *parent = nullptr,
                      const std::vector<std::string> &extraCaptions = {});

  QTabWidget *Pages;
  std::array<QTreeWidget *, 3> Lists{};
  QLabel *TotalLabel, *PageLabel;
  QPushButton *NoneButton, *DeleteButton, *SaveButton;
  // The file chooser of "保存到文本文件"; empty: cancelled.
  std::function<std::string()> AskSaveFile;

  // The current page's lines: groups apart by an empty line.
  std::vector<std::string> PageLines() const;
  // "删除选择的重户" after the question.
  void DeleteTicked();

private:
  void Fill();
  void UpdateLabels();

  calc::TTaskCalc &calc_;
  std::array<std::vector<TDupUnit>, 3> kinds_;
  std::string flagsField_;
};

// "企业代码重码检索" on the window's task: "没有重码的企业!" or the window.
void RunDuplicateUnitsCommand(runtime::ICommandHost &host);

} // namespace datatools
