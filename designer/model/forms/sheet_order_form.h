// "设置报表顺序": the order of the task's sheets. The information sheet is
// not listed and always stays first; the others move to the top, up, down
// or to the bottom, or are dragged onto another entry; its pop-up menu
// chooses whether they show by code, short name or detailed name.
#pragma once

#include <vector>

#include <QDialog>

class QAction;
class QListWidget;
class QPushButton;

namespace designer::model {
class TRpProject;
class TRPForm;
} // namespace designer::model

namespace designer::model::forms {

enum class TOrderLabel { Code, Alias, DetailName };

class TSetOrderForm : public QDialog {
public:
  TSetOrderForm(TRpProject &task, QWidget *parent = nullptr);

  QListWidget *List() const { return list_; }
  void SetLabels(TOrderLabel label);
  void MoveTop();
  void MoveUp();
  void MoveDown();
  void MoveBottom();
  // The sheets in the order shown.
  std::vector<TRPForm *> Order() const;

private:
  void MoveTo(int to);
  void UpdateButtons();

  QListWidget *list_;
  QPushButton *top_, *up_, *down_, *bottom_;
  TOrderLabel label_ = TOrderLabel::Alias;
};

// "未命名" for an empty name.
std::string OrderLabel(const TRPForm &sheet, TOrderLabel label);

// On OK the task's sheets take the order (the information sheet first) and
// the task is modified; true then.
bool SetSheetOrder(TRpProject &task, QWidget *parent = nullptr);

} // namespace designer::model::forms
