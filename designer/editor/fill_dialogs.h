// The fill dialogs: "填充" of the sequence fill on a one-row or one-column
// block of the current sheet, the formula fill "填充" of a column of texts
// whose bold (marked) parts take successive series values, and "填充序列",
// the manager of the custom series files. The series and their rules are
// designer/surface's (series_fill.h); the windows only collect the choices.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "designer/surface/series_fill.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTextEdit;

namespace designer::model {
class TRPForm;
}

namespace designer::editor {

class TFormFill : public QDialog {
public:
  // blockKind 1 one column, 2 one row.
  TFormFill(int blockKind, QWidget *parent = nullptr);

  QComboBox *Kinds() const { return kinds_; }
  QComboBox *Options() const { return options_; }
  QComboBox *Directions() const { return directions_; }
  QComboBox *Digits() const { return digits_; }
  QLineEdit *StartBox() const { return start_; }
  QSpinBox *StartStep() const { return step_; }
  QLineEdit *PrefixBox() const { return prefix_; }
  QLineEdit *SuffixBox() const { return suffix_; }
  // The choices as the fill takes them.
  surface::TSequenceFill Choices() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void KindChanged();
  void OptionChanged();
  void ShowIndex();

  QComboBox *kinds_;
  QComboBox *options_;
  QComboBox *directions_;
  QComboBox *digits_;
  QLineEdit *start_;
  QSpinBox *step_;
  QLineEdit *prefix_;
  QLineEdit *suffix_;
  std::vector<surface::TCustomSeries> custom_;
  std::int64_t index_ = 1;
  bool showing_ = false;
};

// The sequence fill on the selection of the sheet: the box
// "只有单行或单列表元块才可以进行序列填充！" for another block; after OK the
// refusals' message. True when cells were filled.
bool ShowSequenceFillDialog(model::TRPForm &sheet, QWidget *parent = nullptr);

class TmyFormFill : public QDialog {
public:
  TmyFormFill(const std::string &text, const std::string &caption, QWidget *parent = nullptr);

  QComboBox *Kinds() const { return kinds_; }
  QComboBox *Options() const { return options_; }
  QTextEdit *FormulaBox() const { return box_; }
  QPushButton *MarkButton() const { return mark_; }
  // Bold runs enclosed between marker bytes.
  std::string MarkedText() const;
  // Marks or unmarks the box's selection.
  void ToggleMark();
  // The texts of `rows` rows, set by a successful OK.
  std::vector<std::string> Texts(int rows) const;
  void SetRows(int rows) { rows_ = rows; }

  void accept() override;

private:
  surface::TFormulaFill Choices() const;

  QComboBox *kinds_;
  QComboBox *options_;
  QTextEdit *box_;
  QPushButton *mark_;
  std::vector<surface::TCustomSeries> custom_;
  int rows_ = 0;
  std::int64_t start_ = 0;
  int digits_ = 0;
};

// Fills column[current..] from the text; true when confirmed.
bool ShowFormulaFillDialog(std::vector<std::string> &column, int current, const std::string &text,
                           const std::string &caption, QWidget *parent = nullptr);

class Tfillform : public QDialog {
public:
  explicit Tfillform(QWidget *parent = nullptr);

  QListWidget *List() const { return list_; }
  QPlainTextEdit *Box() const { return box_; }
  QPushButton *AddButton() const { return add_; }
  QPushButton *DeleteButton() const { return delete_; }
  QPushButton *ImportButton() const { return import_; }
  QPushButton *SaveButton() const { return save_; }
  // The path of the list's custom entry (empty for the others).
  std::string PathAt(int position) const;
  // The import of one file, as the import button does after its dialog.
  void ImportFile(const std::string &path);

private:
  void Select(int position);
  void UpdateButtons();
  void Add();
  void Delete();
  void Import();
  void Save();
  void AppendSeries(const std::string &path);

  QListWidget *list_;
  QPlainTextEdit *box_;
  QPushButton *add_;
  QPushButton *delete_;
  QPushButton *import_;
  QPushButton *save_;
  std::vector<std::string> paths_;
};

void ShowCustomSeriesDialog(QWidget *parent = nullptr);

} // namespace designer::editor
