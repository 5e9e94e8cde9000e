// "批量指标拾取" (TGetBlockZbForm): the selected block of a list-query or
// horizontal-list sheet as a small grid, its header texts fixed and each
// data cell an entry holding its indicator. Names are typed, picked on any
// sheet (each pick fills the current entry and moves on), pasted as lines
// or edited one at a time in "编辑指标"; closing asks whether to keep the
// changes. Its rules are designer/formula/block_indicators.h.
#pragma once

#include <memory>
#include <string>

#include <QDialog>

#include "designer/formula/block_indicators.h"
#include "designer/formula/design_compiler.h"
#include "designer/formula/forms/hub_pick.h"

class QAction;
class QTableWidget;

namespace designer::model {
class TRPForm;
}

namespace designer::formula::forms {

class TGetBlockZbForm : public QDialog {
public:
  TGetBlockZbForm(TDesignCompiler &compiler, model::TRPForm &sheet, taskmodel::TReport &source,
                  std::string allowed, const model::TSel &block, QWidget *parent = nullptr);
  ~TGetBlockZbForm() override;

  QTableWidget *Grid = nullptr;
  QAction *aPaste = nullptr;

  TBlockZbGrid &Entries() { return grid_; }
  bool Modified() const { return modified_; }
  bool Discarded() const { return discarded_; }
  bool Applied() const { return applied_; }
  // A name picked on a sheet.
  void CellPicked(const std::string &name);
  // The clipboard's lines from the current entry on.
  void PasteLines();
  // The entry's indicator in "编辑指标"; this dialog hides meanwhile.
  void EditEntry(int row, int col);
  // The current entry's text as the grid shows it.
  std::string EntryText(int row, int col) const;
  // The close button and Escape: changes are kept or dropped by the
  // user's answer; a failed check keeps the dialog open.
  void reject() override;

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  void Fill();
  void ShowCurrent();
  void TakeTyped(int row, int col);
  void EndEdit();

  TDesignCompiler &compiler_;
  model::TRPForm &sheet_;
  taskmodel::TReport &source_;
  std::string allowed_;
  TBlockZbGrid grid_;
  TBlockZbItems items_;
  THubPick pick_;
  bool filling_ = false;
  bool modified_ = false;
  bool discarded_ = false;
  bool applied_ = false;
};

// The batch dialog over the sheet's selected block (else its current
// cell), shown without a modal loop and waited for. A block that may not
// be picked is refused with its box. False when the user declined to keep
// changed entries (or the block was refused); `applied` tells whether the
// cells changed.
bool PickBlockIndicators(TDesignCompiler &compiler, const std::string &caption,
                         model::TRPForm &sheet, taskmodel::TReport &source,
                         const std::string &allowed, bool *applied = nullptr,
                         QWidget *parent = nullptr);

} // namespace designer::formula::forms
