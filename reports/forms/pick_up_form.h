// The indicator picker window ("指标拾取"): a top-most window that stays
// open beside the sheets. While it is open it is the message hub's
// cell-pick handler, so blocks marked on a sheet come to it; the handler
// it found is put back when it goes.
#pragma once

#include <memory>
#include <vector>

#include <QDialog>

#include "reports/charts/chart_pick_up.h"
#include "taskmodel/hub/messenger.h"

class QComboBox;
class QTreeWidget;

namespace reports {

class TFormPickUp : public QDialog {
  Q_OBJECT
public:
  TFormPickUp(const taskmodel::TTask &task, taskmodel::TReport &report, std::string_view letters,
              bool single, QWidget *owner);
  ~TFormPickUp() override;

  TChartPickUp &Model() { return model_; }
  QTreeWidget *List() const { return list_; }
  QComboBox *CalcItems() const { return calc_; }
  // A block marked on a sheet (what the hub hands over).
  void Picked(taskmodel::TRpSheet *sheet, taskmodel::TCellRange block);
  // Dragging an entry onto another.
  void SwapRows(int from, int to);
  bool Closed() const { return closed_; }
  // "确定" and the close box check every entry first.
  void accept() override;
  void done(int result) override;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void Refill();

  TChartPickUp model_;
  taskmodel::TMessenger::TCellsPicked previous_;
  QTreeWidget *list_;
  QComboBox *calc_ = nullptr;
  bool closed_ = false;
};

// Runs the picker until it closes (window messages go on meanwhile);
// true with the entries in list order when the user confirmed.
bool PickChartIndicators(const taskmodel::TTask &task, taskmodel::TReport &report,
                         std::string_view letters, bool single,
                         std::vector<TChartIndicator> &picked, QWidget *owner);

} // namespace reports
