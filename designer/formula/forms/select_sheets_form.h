// Several sheets of the open task chosen at once, to apply a setting made
// on one sheet to others: a check list of the task's sheets of the basic
// kinds (基本表, 变长表) and the analysis kinds, all ticked at first,
// labelled by code, short name or detailed name as its pop-up menu chooses.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QDialog>

class QAction;
class QListWidget;

namespace designer::model {
class TRpProject;
class TRPForm;
} // namespace designer::model

namespace designer::formula::forms {

enum class TSheetLabel { Code, Alias, DetailName };

class TselectPrintReports : public QDialog {
public:
  TselectPrintReports(model::TRpProject &task, bool analysisOnly, const std::string &setting,
                      QWidget *parent = nullptr);

  QListWidget *List() const { return list_; }
  void SetLabels(TSheetLabel label);
  void TickAll(bool on);
  // The ticked entries in list order: label and sheet.
  std::vector<std::pair<std::string, model::TRPForm *>> Ticked() const;

private:
  QListWidget *list_;
  std::vector<model::TRPForm *> sheets_;
  QAction *byCode_, *byAlias_, *byDetailName_;
};

// The label of a sheet by the chosen kind; an empty one falls back to the
// code.
std::string SheetLabel(const model::TRPForm &sheet, TSheetLabel label);

// On OK appends the ticked sheets (label, sheet) and returns true (also
// with none ticked); Cancel leaves the list and returns false.
bool SelectSheets(model::TRpProject &task,
                  std::vector<std::pair<std::string, model::TRPForm *>> &list, bool analysisOnly,
                  const std::string &setting, QWidget *parent = nullptr);

} // namespace designer::formula::forms
