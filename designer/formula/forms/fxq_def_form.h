// "分析区定义": one analysis area of a sheet with its conditions, indicators
// and macros in grids, the object sheet the indicators come from, the
// orientation and the analysis range switch. Its rules are
// designer/formula/area_definition.h; this window shows them. Closing asks
// whether a changed area is stored; a failed check keeps it open.
#pragma once

#include <QDialog>

#include <memory>

#include "designer/formula/area_definition.h"

class QCheckBox;
class QComboBox;
class QTabWidget;
class QTableWidget;

namespace designer::model {
class TRPForm;
}

namespace designer::formula::forms {

class TFxqDefForm : public QDialog {
public:
  TFxqDefForm(TDesignCompiler &compiler, model::TRPForm &sheet, QWidget *parent = nullptr);
  ~TFxqDefForm() override;

  // Chooses the area and fills the window; false (the message shown,
  // nothing of the sheet changed) when there is none to edit.
  bool InitArea();
  // Checks and stores; false keeps the window open with its values.
  bool StoreArea();
  // Asks for a changed area; whether the window may close.
  bool CloseQuery();

  taskmodel::TFXQ *Area() const { return area_; }
  bool IsNew() const { return isNew_; }
  bool Modified = false;
  bool Cancelled = true;

  QTabWidget *Tabs = nullptr;
  QTableWidget *ConditionGrid = nullptr, *ZbGrid = nullptr, *MacroGrid = nullptr;
  QComboBox *ObjectCombo = nullptr;
  QCheckBox *RowisConditionBox = nullptr, *DefaultOptionBox = nullptr;

protected:
  void closeEvent(QCloseEvent *event) override;
  void reject() override;

private:
  void SizeGrids(bool rowIsCondition);
  void PlaceTitles();
  void ObjectChanged();
  void OrientationClicked(bool on);
  void ReadGrids();

  TDesignCompiler &compiler_;
  model::TRPForm &sheet_;
  TAreaDefinition definition_;
  TAreaChoice choice_;
  std::unique_ptr<taskmodel::TFXQ> backup_;
  std::vector<TObjectEntry> objects_;
  taskmodel::TFXQ *area_ = nullptr;
  bool isNew_ = false;
  bool initialised_ = false;
  bool closing_ = false;
};

// Opens the dialog on the sheet and waits for it; true when the area was
// stored (the sheet modified).
bool ShowFxqDefForm(TDesignCompiler &compiler, model::TRPForm &sheet, QWidget *parent = nullptr);

} // namespace designer::formula::forms
