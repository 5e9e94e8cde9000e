// Choosing what to print: the list of data reports to print with the
// number of copies, the page range, the tree of reports (grouped by report
// group) that print settings are applied to, and the frozen rows and
// columns of a sheet. Each dialog is made on demand and run modally; the
// caller does the work with what comes back.
//
// The tree's rules (groups, labels, ticks) live in TReportTreeChoice and
// need no display; the dialogs only show and forward.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "taskmodel/reports/report.h"

class QListWidget;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace sheet {

inline constexpr const char *PrintRangeInvalidText = "打印范围无效！";

// "name(display name)" as the print list shows a report.
std::string PrintListLine(const taskmodel::TReport &report);

// The reports to print and the copies ("打印全部").
class TFormList : public QDialog {
  Q_OBJECT
public:
  explicit TFormList(QWidget *parent = nullptr);
  QListWidget *List() const { return list_; }
  QSpinBox *Copies() const { return copies_; }
  // The ticked reports in list order.
  std::vector<taskmodel::TReport *> TickedReports() const;
  void TickAll(bool ticked);

private:
  QListWidget *list_;
  QSpinBox *copies_;
};

// One ticked line per report.
void FillPrintList(TFormList &dialog, const std::vector<taskmodel::TReport *> &reports);

// The page range ("选择打印"); closing with OK is refused while the first
// page lies after the last.
class TfmPrintselect : public QDialog {
  Q_OBJECT
public:
  explicit TfmPrintselect(QWidget *parent = nullptr);
  QSpinBox *FromPage() const { return from_; }
  QSpinBox *ToPage() const { return to_; }
  // The preview offers 1 to the page count.
  void OfferPages(int pageCount);
  void accept() override;

private:
  QSpinBox *from_;
  QSpinBox *to_;
};

bool IsValidPrintRange(int first, int last);

// The report tree: top nodes by report group, every node with a tick.
class TReportTreeChoice {
public:
  enum TTick { tkUnticked, tkTicked, tkMixed };
  // Label modes: the report name, its alias, its caption.
  enum TLabelMode { lmName = 0, lmAlias = 1, lmCaption = 2 };
  struct TGroup {
    std::string Name;
    TTick Tick = tkTicked;
    std::vector<taskmodel::TReport *> Reports;
    std::vector<bool> Ticks;
  };

  // The data reports, then the others (only the others with otherOnly);
  // every node starts ticked.
  void Fill(const std::vector<taskmodel::TReport *> &reports, bool otherOnly);
  const std::vector<TGroup> &Groups() const { return groups_; }
  TLabelMode LabelMode() const { return mode_; }
  void SetLabelMode(TLabelMode mode) { mode_ = mode; }
  std::string Label(const taskmodel::TReport &report) const;
  // A group's tick goes to its reports unless the group is mixed.
  void TickGroup(std::size_t group, bool ticked);
  // A report's tick sets its group: ticked when every sibling is, unticked
  // when none is, else mixed.
  void TickReport(std::size_t group, std::size_t report, bool ticked);
  void TickAll(bool ticked);
  // The ticked reports in tree order.
  std::vector<taskmodel::TReport *> Chosen() const;

private:
  std::vector<TGroup> groups_;
  TLabelMode mode_ = lmAlias;
};

class TfrmMultiSelectRpf : public QDialog {
  Q_OBJECT
public:
  TfrmMultiSelectRpf(const std::string &purpose, QWidget *parent = nullptr);
  TReportTreeChoice &Choice() { return choice_; }
  QTreeWidget *Tree() const { return tree_; }
  // Shows the choice as it stands now.
  void ShowChoice();
  void ChooseLabelMode(TReportTreeChoice::TLabelMode mode);

private:
  void ItemChanged(QTreeWidgetItem *item);

  TReportTreeChoice choice_;
  QTreeWidget *tree_;
  bool showing_ = false;
};

// Shows the tree; on "确定" the ticked reports, each with its label.
bool SelectReportsInTree(const std::vector<taskmodel::TReport *> &reports,
                         std::vector<std::pair<std::string, taskmodel::TReport *>> &result,
                         bool otherOnly, const std::string &purpose);

// "设置不滚动行列": the frozen rows and columns, 0 to 10000 each.
class Tfmsetfix : public QDialog {
  Q_OBJECT
public:
  explicit Tfmsetfix(QWidget *parent = nullptr);
  QSpinBox *Rows() const { return rows_; }
  QSpinBox *Cols() const { return cols_; }

private:
  QSpinBox *rows_;
  QSpinBox *cols_;
};

bool AskFixedRowsCols(int &rows, int &cols);

} // namespace sheet
