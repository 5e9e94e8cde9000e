// The check formula windows of a sheet: TfrmEditAudit defines one check
// (expression, message, kind, level, tag, explanation flag, detail rows;
// cells clicked on the sheets go into the expression or the message), and
// TfrmEditAudit2 lists the sheet's checks by kind and level with adding,
// editing, deleting, reordering, moving between kinds, import and export.
// Their rules are designer/formula/audit_definitions.h.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QElapsedTimer>

#include "designer/formula/audit_definitions.h"
#include "taskmodel/hub/messenger.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace designer::model {
class TRpProject;
}
namespace taskmodel {
class TCode;
}

namespace designer::formula::forms {

class TfrmEditAudit : public QDialog {
public:
  // `item` nullptr: a new check, whose tag is proposed now.
  TfrmEditAudit(TDesignCompiler &compiler, taskmodel::TReport &sheet, model::TRpProject *task,
                const taskmodel::TAuditItem *item, int kind, TAuditDuplicateTest unique,
                QWidget *parent = nullptr);
  ~TfrmEditAudit() override;

  // A name clicked on the sheets: into the message (as the cell's
  // description) when it had the focus last, else into the expression.
  void CellPicked(const std::string &name);
  void AutoMessage();
  void AutoDetails();
  void ToggleDetails();
  // The current row's indicator in the formula editor (any type).
  void EditDetailIndicator();
  // The values as the window holds them.
  TAuditEdit Values() const;
  // After OK: the values stored with the tested code.
  const TAuditEdit &Stored() const { return stored_; }
  const std::string &StoredCode() const { return code_; }
  bool IsNew() const { return isNew_; }

  QPlainTextEdit *ExpEdit, *NoteEdit;
  QComboBox *KindBox, *LevelBox;
  QLabel *LevelLabel, *TagLevelLabel;
  QLineEdit *TagEdit;
  QCheckBox *NoteCheck;
  QTableWidget *DetailGrid;
  QWidget *DetailPanel;
  QPushButton *DetailButton, *AutoMessageButton, *AutoDetailButton, *ExpButton, *OkButton;

  void accept() override;
  void reject() override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void UpdateControls();

  TDesignCompiler &compiler_;
  taskmodel::TReport &sheet_;
  model::TRpProject *task_;
  TAuditDuplicateTest unique_;
  bool isNew_;
  bool messageFocused_ = false;
  QElapsedTimer opened_;
  TAuditEdit stored_;
  std::string code_;
  taskmodel::TMessenger::TCellsPicked previous_;
};

class TfrmEditAudit2 : public QDialog {
public:
  TfrmEditAudit2(TDesignCompiler &compiler, taskmodel::TReport &sheet, model::TRpProject *task,
                 QWidget *parent = nullptr);
  ~TfrmEditAudit2() override;

  TAuditWorkLists &Lists() { return lists_; }
  // The tree's kind (0, 1) and level prefix ("" for a top node).
  int NodeKind() const;
  std::string NodePrefix() const;
  void SelectNode(int kind, const std::string &prefix = {});
  void ShowNode();
  std::vector<taskmodel::TAuditItem *> SelectedItems() const;
  void AddAudit();
  void EditAudit();
  void DeleteAudits();
  void ClearAudits();
  void SetNoteFlag(bool on);
  // Drops shown row `from` on row `to`.
  void MoveRow(int from, int to);
  // The selected rows go to the other kind.
  void MoveSelectedToKind(int kind);
  void ExportAudits();
  bool ExportTo(const std::string &path);
  void ImportAudits();
  void ImportFrom(const std::string &path);
  // The close question; false when the window stays open.
  bool AskToClose();
  bool Saved() const { return saved_; }
  // The import's refused lines under their heading (the program's error
  // list window); without it they go to one error box.
  std::function<void(const std::vector<std::string> &lines, const std::string &heading)> ShowErrors;
  // Told true when the window of one check opens and false when it closes
  // (the frame has the sheet take the check's picks meanwhile).
  std::function<void(bool open)> ItemWindowOpen;

  QTreeWidget *Tree;
  QTableWidget *List;
  QPushButton *AddButton, *EditButton, *DeleteButton, *ClearButton, *ExportButton, *ImportButton,
      *CloseButton;

protected:
  void reject() override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void UpdateActions();
  std::string LevelCaption(const std::string &prefix) const;

  TDesignCompiler &compiler_;
  taskmodel::TReport &sheet_;
  model::TRpProject *task_;
  TAuditWorkLists lists_;
  std::unique_ptr<taskmodel::TCode> levels_;
  std::vector<taskmodel::TAuditItem *> shown_;
  bool saved_ = false;
};

// One check defined in the window; true on OK with the item stored (a new
// one made).
bool EditAuditItem(TDesignCompiler &compiler, taskmodel::TReport &sheet, model::TRpProject *task,
                   std::unique_ptr<taskmodel::TAuditItem> &item, int kind,
                   const TAuditDuplicateTest &unique, QWidget *parent = nullptr);
// The list window over the sheet's checks; true when the user saved.
// `itemWindowOpen` as TfrmEditAudit2::ItemWindowOpen.
bool EditSheetAuditList(
    TDesignCompiler &compiler, taskmodel::TReport &sheet, model::TRpProject *task,
    const std::function<void(const std::vector<std::string> &, const std::string &)> &showErrors,
    QWidget *parent = nullptr, std::function<void(bool open)> itemWindowOpen = nullptr);

} // namespace designer::formula::forms
