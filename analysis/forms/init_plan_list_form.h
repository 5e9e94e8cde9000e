// The plan list of a report ("报表初始化数据方案") and the plan-type choice
// ("选择定义的方案"). The rules live in analysis/initplans/init_plan_list.h;
// these show them and forward. A plan type's new and edit routines are
// registered by its editor; a type without one says so.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/initplans/init_plan_list.h"
#include "analysis/initplans/plan_edit_task.h"
#include "analysis/initplans/plan_occasions.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QTabWidget;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace calc {
class TTaskCalc;
}

namespace analysis::forms {

// new (report, type word, owner) -> a plan or none; edit (report, plan,
// owner) -> changed.
using TInitPlanNewRoutine = std::function<std::unique_ptr<TinitplaDataPlan>(
    taskmodel::TReport &report, const std::string &type, QWidget *owner)>;
using TInitPlanEditRoutine =
    std::function<bool(taskmodel::TReport &report, TinitplaDataPlan &plan, QWidget *owner)>;
void RegisterInitPlanRoutines(const std::string &type, TInitPlanNewRoutine create,
                              TInitPlanEditRoutine edit);
// True when the editor closed with OK.
bool RunPlanEditor(QDialog &editor);

// The options every plan editor shows: the occasion boxes (group 选项1)
// and the unit buttons (a group titled as the editor asks).
class TPlanOptionControls {
public:
  TPlanOptionControls(QWidget *page, const char *unitsTitle);
  void Show(const TInitPlanOccasions &occasions);
  void Store(TInitPlanOccasions &occasions) const;

  QGroupBox *OccasionBox = nullptr, *UnitBox = nullptr;
  QCheckBox *wNewUserCheck = nullptr, *WManualCheckbox = nullptr, *wrptChangeCheckBox = nullptr,
            *ckrptchangedataexists = nullptr;
  QRadioButton *RbtnBasic = nullptr, *RbtnHuizong = nullptr, *RbtnAll = nullptr;
};

// The plan editors' frame: the pages above, 确定 (the default) and 取消 at
// the bottom right; 确定 runs the dialog's accept, 取消 rejects.
void PlacePlanEditorButtons(QDialog &editor, QTabWidget *pages, QPushButton *&ok,
                            QPushButton *&cancel);
// The formula editor on the edit's text for the report; an accepted
// formula replaces the text.
void EditPlanFormula(QLineEdit &edit, taskmodel::TReport &report, const char *caption,
                     char resultType);

// The calculation of a report the plan editors check formulas on; raises
// when the report has none.
calc::TTaskCalc &PlanCalcOf(taskmodel::TReport &report);

// The task the plan editors of a report work over: the one the installed
// source gives (the design program's), else the report's calculation
// (PlanCalcOf, which raises without one).
using TPlanEditTaskSource =
    std::function<std::unique_ptr<IPlanEditTask>(taskmodel::TReport &report)>;
void SetPlanEditTaskSource(TPlanEditTaskSource source);
std::unique_ptr<IPlanEditTask> PlanEditTaskOf(taskmodel::TReport &report);

// The model's first failing check in an error box owned by the editor;
// true when there was none.
bool PlanChecksPass(const std::string &message, QWidget *editor);

// A plan type's new and edit routines over its editor model and window:
// a new plan gets the model's values; an edited one is written where it
// stands (not added again).
template <class TPlan, class TModel, class TForm, class TMakeModel>
void RegisterPlanEditor(const std::string &type, TMakeModel makeModel) {
  RegisterInitPlanRoutines(
      type,
      [makeModel](taskmodel::TReport &report, const std::string &,
                  QWidget *owner) -> std::unique_ptr<TinitplaDataPlan> {
        std::unique_ptr<TModel> model = makeModel(report, nullptr);
        TForm form(*model, owner);
        if (!RunPlanEditor(form))
          return nullptr;
        auto plan = std::make_unique<TPlan>();
        model->SaveTo(*plan);
        return plan;
      },
      [makeModel](taskmodel::TReport &report, TinitplaDataPlan &plan, QWidget *owner) {
        auto *own = dynamic_cast<TPlan *>(&plan);
        if (!own)
          return false;
        std::unique_ptr<TModel> model = makeModel(report, own);
        TForm form(*model, owner);
        if (!RunPlanEditor(form))
          return false;
        model->SaveTo(*own);
        return true;
      });
}

class TfrmSltinitplaDatatype : public QDialog {
  Q_OBJECT
public:
  TfrmSltinitplaDatatype(const std::vector<std::string> &types, QWidget *parent = nullptr);
  // The type word of the ticked entry; empty when none.
  std::string Chosen() const;

  std::vector<QRadioButton *> TypeButtons;
  QLabel *HintLabel = nullptr;
  QPushButton *OkButton = nullptr, *CancelButton = nullptr;

private:
  std::vector<std::string> types_;
};

class Tfrminitplanardata : public QDialog {
  Q_OBJECT
public:
  Tfrminitplanardata(TInitPlanListModel &model, QWidget *parent = nullptr);

  QTreeWidget *List = nullptr;
  QPushButton *NewButton = nullptr, *EditButton = nullptr, *DeleteButton = nullptr;
  QPushButton *OkButton = nullptr, *CancelButton = nullptr;

  void FillList();
  void NewPlan();
  void EditPlan();
  void DeletePlan();
  // The entry at `from` dropped on the one at `to`.
  void MovePlan(int from, int to);

private:
  int Selected() const;
  void Notice(const char *text);

  TInitPlanListModel &model_;
};

// The type word chosen for the report; empty when cancelled or when
// nothing is offered.
std::string ChooseInitPlanType(taskmodel::TReport &report, QWidget *parent = nullptr);
// The report's plan list; true when confirmed (the plans replaced).
bool EditInitPlanarPlans(taskmodel::TReport &report, QWidget *parent = nullptr);

} // namespace analysis::forms
