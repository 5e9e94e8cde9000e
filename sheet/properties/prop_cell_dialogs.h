// The cell property sheets: "表元属性" for one cell and for several
// selected cells, both on the property grid. The rows and the saving rules
// live in prop_cell_rows.h; the sheets show the rows, keep the modified
// state and the copies the row buttons edit, and on closing ask whether to
// save. A value that cannot be saved is shown as an error and the sheet
// stays open with no cell changed.
#pragma once

#include <QDialog>
#include <QFont>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "sheet/properties/prop_cell_rows.h"

class QLabel;
class QPlainTextEdit;

namespace controls {
class TPropertyView;
}

namespace sheet {

// What both sheets share: the grid, the status line, the modified and
// saved flags, the row buttons and the closing.
class TCellPropertySheet : public QDialog {
  Q_OBJECT
public:
  controls::TPropertyView *Grid() const { return grid_; }
  QLabel *StatusLine() const { return status_; }
  bool Modified() const { return modified_; }
  bool Saved() const { return saved_; }
  const TCellPropObjects &Objects() const { return objects_; }
  const std::vector<TCellPropRow> &Rows() const { return rows_; }

  // The window's close box: posts the grid's edit, asks when something
  // was modified and saves on Yes; stays open when the save is refused.
  void reject() override;

protected:
  explicit TCellPropertySheet(QWidget *owner);
  // Fills the grid with the rows, then runs the locks.
  void Fill(std::vector<TCellPropRow> rows, TCellPropObjects objects);
  // A row took a value (after its checks) or a button changed its copy.
  virtual void RowChanged(const std::string &name);
  // Writes the rows into the cells; raises before anything is written.
  virtual void Save() = 0;
  // The rows to save: name as listed, accepted value and list, for every
  // row not locked now and for which `take` holds.
  std::vector<TCellPropInput>
  SaveInputs(const std::function<bool(const TCellPropRow &)> &take) const;
  bool eventFilter(QObject *watched, QEvent *event) override;

  TCellPropObjects objects_;

private:
  void ValueChanged(const std::string &name, std::string &value, bool &canChange);
  void ButtonPressed(const std::string &name);
  void RunLocks(const std::string &changed, const std::string &value);
  const TCellPropRow *RowNamed(std::string_view name) const;

  controls::TPropertyView *grid_;
  QLabel *status_;
  std::vector<TCellPropRow> rows_;
  bool modified_ = false;
  bool saved_ = false;
};

// "表元属性" of one cell; its undo state is recorded by EditCellProperty.
class TCellPropertyForm : public TCellPropertySheet {
  Q_OBJECT
public:
  TCellPropertyForm(taskmodel::TMainCell &cell, taskmodel::TTask *task, QWidget *owner = nullptr);

protected:
  void Save() override;

private:
  taskmodel::TMainCell &cell_;
};

// "表元属性" of several cells: only the rows changed are applied, to every
// cell, each cell's state recorded for undo first.
class TfrmMultiCellProperty : public TCellPropertySheet {
  Q_OBJECT
public:
  TfrmMultiCellProperty(std::vector<taskmodel::TMainCell *> cells, taskmodel::TTask *task,
                        QWidget *owner = nullptr);
  bool IsRowChanged(std::string_view name) const;

protected:
  void RowChanged(const std::string &name) override;
  void Save() override;

private:
  std::vector<taskmodel::TMainCell *> cells_;
  std::set<std::string> changed_; // names as listed
};

// "枚举输入": the lines of a list in a text box.
class TCellLinesForm : public QDialog {
  Q_OBJECT
public:
  TCellLinesForm(const std::vector<std::string> &lines, QWidget *owner = nullptr);
  QPlainTextEdit *Memo() const { return memo_; }
  std::vector<std::string> Lines() const;

private:
  QPlainTextEdit *memo_;
};

// Records the cell in the pending undo operation and shows its sheet;
// true when the changes were saved.
bool EditCellProperty(taskmodel::TMainCell &cell, taskmodel::TTask *task, QWidget *owner = nullptr);
// The sheet of the cells (the first gives the values); true when saved.
bool EditMultiCellProperty(const std::vector<taskmodel::TMainCell *> &cells, taskmodel::TTask *task,
                           QWidget *owner = nullptr);

namespace propcelldlg {
// A cell's font as Qt's, and a chosen font back in the cell's form (a
// family the cell's own name maps to keeps that name).
QFont QFontOfCell(const taskmodel::TCellFont &font);
void TakeChosenFont(const QFont &chosen, taskmodel::TCellFont &font);
} // namespace propcelldlg

} // namespace sheet
