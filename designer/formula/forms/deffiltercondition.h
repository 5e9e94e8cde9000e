// Tdeffiltercondition, "指标名称筛选规则": the four lists of the task's
// indicator-name filter rules as tabs of ticked items, the built-in items
// first; the clerk ticks rules and adds his own whole titles to the equal
// list by clicking title cells of the information sheet. Its rules are
// designer::model's TStringFilter and TFilterRuleChoice.
#pragma once

#include <array>

#include <QDialog>

#include "designer/model/string_filter.h"
#include "taskmodel/hub/messenger.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;

namespace designer::model {
class TRpProject;
}

namespace designer::formula::forms {

class Tdeffiltercondition : public QDialog {
public:
  explicit Tdeffiltercondition(model::TRpProject &task, QWidget *parent = nullptr);
  ~Tdeffiltercondition() override;

  QTabWidget *Pages() const { return pages_; }
  QListWidget *List(int list) const { return lists_.at(static_cast<std::size_t>(list)); }
  QLineEdit *CaptionEdit() const { return captionEdit_; }
  const model::TFilterRuleChoice &Choice() const { return choice_; }
  // The equal list's pop-up commands.
  void AddExecute();
  void DelExecute();
  // A cell picked on a sheet while "增加" waits for one.
  void CellPicked(taskmodel::TReport &clicked, const taskmodel::TCellRange &block);
  // "确定" and closing the window save; "取消" does not.
  void accept() override;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void Fill(int list);
  void EqualSelected();
  void Save();

  model::TRpProject &task_;
  model::TStringFilter filter_;
  model::TFilterRuleChoice choice_;
  QTabWidget *pages_ = nullptr;
  std::array<QListWidget *, model::FilterListCount> lists_{};
  QLabel *captionLabel_ = nullptr;
  QLineEdit *captionEdit_ = nullptr;
  bool filling_ = false;
  bool adding_ = false;
  taskmodel::TMessenger::TCellsPicked previous_;
};

// Opens the dialog for the task and waits until it closes; always false
// (the main window's command has nothing to follow up).
bool ShowFilterRulesDialog(model::TRpProject &task);

} // namespace designer::formula::forms
