// "同户集筛选" and "同户筛选": the periods and rules of a same-enterprise
// build are chosen, the matching runs, the user reviews the tuples found
// and may remove some, and only an accepted review writes the set.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "datatools/same_unit_review.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QListWidget;
class QPushButton;
class QTreeWidget;

class QLineEdit;

namespace runtime {
class ICommandHost;
}

namespace taskmodel {
class TTask;
}

namespace datatools {

inline constexpr const char *TwoPeriodsNeededText = "至少选择2个报表期！";
inline constexpr const char *RemoveTuplesQuestion = "确实要剔除所选的项目?";

// The options page: the source set's periods, the legal-person and name
// rules with the region of the legal-person rule.
class TfrmSamebbhFilter : public QDialog {
public:
  // periods: (code, caption) of the source set, all ticked at start. The
  // indicator filters are compiled on the task's unit-list report.
  TfrmSamebbhFilter(const std::vector<std::pair<std::string, std::string>> &periods,
                    const TSameBbhOption &option, taskmodel::TTask &task,
                    QWidget *parent = nullptr);

  // Refuses fewer than two ticked periods; the dialog stays open.
  void accept() override;
  // The option as the page sets it.
  void StoreOption(TSameBbhOption &option) const;

  QListWidget *Periods = nullptr;
  QCheckBox *LegalCode = nullptr;
  QComboBox *Region = nullptr;
  QCheckBox *Name = nullptr;
  // "指标选项": the filters, one row each, and the buttons that edit them.
  QTreeWidget *Filters = nullptr;
  QPushButton *AddFilterButton = nullptr, *EditFilterButton = nullptr,
              *DeleteFilterButton = nullptr;

private:
  void ListFilters();

  std::vector<std::string> codes_;
  taskmodel::TTask &task_;
  std::vector<TSameBbhFilter> filters_;
};

// "编辑筛选指标": one indicator filter, checked by SameBbhFilterRefusal
// (the dialog stays open on a refusal) and stored into the list: appended
// when adding (edited -1), else in its place.
class TfrmEditSamebbhFilter : public QDialog {
public:
  TfrmEditSamebbhFilter(taskmodel::TTask &task, std::vector<TSameBbhFilter> &filters, int edited,
                        QWidget *parent = nullptr);
  void accept() override;

  QLineEdit *Name = nullptr, *Current = nullptr, *Previous = nullptr, *Tolerance = nullptr;
  QPushButton *PickCurrent = nullptr, *PickPrevious = nullptr;

private:
  taskmodel::TTask &task_;
  std::vector<TSameBbhFilter> &filters_;
  int edited_;
};

// True when the editor was accepted (the list then holds the change).
bool EditSamebbhFilter(taskmodel::TTask &task, std::vector<TSameBbhFilter> &filters, int edited,
                       QWidget *owner = nullptr);

// The review: full or suspected tuples a page at a time, one row each
// with the unit of the latest period, and the selected tuple's unit in
// every period below; "剔除" deletes the selected tuples from every period.
class TfrmSameBbhComfirm : public QDialog {
public:
  TfrmSameBbhComfirm(TSameBbqUsers &full, TSameBbqUsers &suspected,
                     TSameBbhReviewPages::TPeriodCaption caption = {}, QWidget *parent = nullptr);
  ~TfrmSameBbhComfirm() override;

  // Shows the full (0) or suspected (1) tuples from the first page.
  void ShowTuples(int which);
  // Deletes the selected rows' tuples after asking.
  void RemoveSelected();
  // Fills the detail list with the tuple of the row.
  void ShowDetail(int row);
  // The selected rows of the list, each its texts joined by TAB, a line
  // each: what "复制" puts on the clipboard.
  static QString SelectedRowsText(const QTreeWidget &list);
  const TSameBbhReviewPages &Pages() const { return *pages_; }

  QComboBox *Choice = nullptr;
  QTreeWidget *Tuples = nullptr;
  QTreeWidget *Details = nullptr;
  QPushButton *Remove = nullptr;
  QPushButton *FirstButton = nullptr, *PriorButton = nullptr, *NextButton = nullptr,
              *LastButton = nullptr;
  QSpinBox *PageSize = nullptr;
  QLabel *PageLabel = nullptr;

private:
  void Refill();

  TSameBbqUsers &full_;
  TSameBbqUsers &suspected_;
  TSameBbhReviewPages::TPeriodCaption caption_;
  std::unique_ptr<TSameBbhReviewPages> pages_;
  std::vector<std::size_t> shownTuples_;
};

// True when the review was accepted ("导入同户集").
bool ConfirmSameBbh(TSameBbqUsers &full, TSameBbqUsers &suspected,
                    TSameBbhReviewPages::TPeriodCaption caption = {}, QWidget *owner = nullptr);

// Builds the same-unit set `target` from its linked set `source`: options,
// matching, review, writing; the window then shows the target set.
void RunSamebbhFilter(runtime::ICommandHost &host, const std::string &target,
                      const std::string &source);

} // namespace datatools
