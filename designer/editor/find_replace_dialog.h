// "查找和替换" over the text cells of one sheet window: find, replace and
// replace all downward, with whole word. The dialog stays open beside the
// sheet; every replacement made while it is open is one undo step
// (designer/surface's TSheetSearch does the work).
#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace designer::surface {
class TSheetSearch;
}

namespace designer::editor {

class TRPForm;

class TFindReplaceDialog : public QDialog {
public:
  explicit TFindReplaceDialog(TRPForm &sheet, QWidget *parent = nullptr);
  ~TFindReplaceDialog() override;

  QLineEdit *FindBox() const { return find_; }
  QLineEdit *ReplaceBox() const { return replace_; }
  QCheckBox *WholeWord() const { return whole_; }
  QPushButton *FindButton() const { return findNext_; }
  QPushButton *ReplaceButton() const { return replaceOne_; }
  QPushButton *ReplaceAllButton() const { return replaceAll_; }
  surface::TSheetSearch &Search() const { return *search_; }

protected:
  void done(int result) override;

private:
  void Replace(bool all);

  TRPForm &sheet_;
  std::unique_ptr<surface::TSheetSearch> search_;
  QLineEdit *find_;
  QLineEdit *replace_;
  QCheckBox *whole_;
  QPushButton *findNext_;
  QPushButton *replaceOne_;
  QPushButton *replaceAll_;
};

// StartFindReplace of the sheet window: its editors closed, the search
// placed, the dialog shown (not modal). The dialog frees itself on close.
TFindReplaceDialog *StartFindReplace(TRPForm &sheet, QWidget *parent = nullptr);

} // namespace designer::editor
