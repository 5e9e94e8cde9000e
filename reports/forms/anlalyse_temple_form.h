// The analysis-report editor ("分析报告"): the task's templates in a
// list, the selected one in the template page and its generated report
// in the report page. A syntax check puts the caret where the fault is.
// The tool bar formats the current view's selection (or what is typed
// next), the ruler sets the indents of the paragraph at the caret, and
// the template's keywords keep their colours as the user types.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "reports/forms/analyse_templet.h"
#include "reports/forms/templates/templet_highlight.h"
#include "reports/templates/templet_files.h"
#include "reports/templates/templet_ruler.h"

class QAction;
class QFontComboBox;
class QLabel;
class QListWidget;
class QSpinBox;
class QTabWidget;
class QTextCharFormat;
class QTextEdit;
class QVBoxLayout;

namespace reports {

// The position panel: "行: %3d 列: %3d 总计: %4d" (line and column from 1,
// the caret's position in the text).
std::string PositionPanelText(int line, int column, int position);

// The ruler over the views: markers dragged with the mouse, each kept
// inside the ruler; a drop hands the marker (0 first line, 1 left, 2
// right), its left edge and the grab offset to Dropped.
class TTempletRuler : public QWidget {
public:
  explicit TTempletRuler(QWidget *parent);
  static constexpr int kMarkerWidth = 9;
  // The paragraph's indents; the markers stand where they say at the
  // ruler's width, also after a resize.
  void SetIndents(const TParagraphIndents &indents);
  const TRulerMarkers &Markers() const { return markers_; }
  std::function<void(int marker, int left, int offset)> Dropped;

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  int &Left(int marker);
  TParagraphIndents indents_;
  TRulerMarkers markers_;
  int dragged_ = -1;
  int offset_ = 0;
};

class TfrmAnlalyseTemple : public QDialog {
  Q_OBJECT
public:
  TfrmAnlalyseTemple(const std::string &taskFolder, ITempletHost &host, QWidget *owner);

  QListWidget *List() const { return list_; }
  QTabWidget *Pages() const { return pages_; }
  QTextEdit *TemplateView() const { return templet_; }
  QTextEdit *ReportView() const { return report_; }
  TTempletFiles &Files() { return files_; }

  void NewTemplet();
  // "导入": a .rtf or .txt file becomes a new entry (renamed with a notice
  // when its name is taken).
  void ImportTemplet(const std::string &path);
  // Files dropped on the window: the saving question of the current entry
  // first (Cancel drops nothing), then each .rtf or .txt file imported as
  // "导入" does; other files are passed over.
  void DropFiles(const std::vector<std::string> &paths);
  // "导出"/"另存报告": the current view as rich text, or plain text for ".txt".
  void SaveCurrentAs(const std::string &path);
  void DeleteSelected();
  void RenameSelected();
  void SaveTemplet();
  // "保存": the report view in report mode, else the template.
  void SaveCurrent();
  // The question before new, import and closing when the current view of
  // the selected entry changed: Yes saves it; false on Cancel.
  bool CheckSave();
  // "语法说明": the help file beside the program, or the message that it
  // is missing.
  void ShowSyntaxHelp();
  // "打印": the current view, titled with the entry's name.
  void PrintCurrent();
  // "语法检查": true when the template passed.
  bool SyntaxCheck();
  // Check and run into the report page; the report is saved.
  bool Generate();
  void Select(int row);
  // The template view, or the report view on the report page.
  QTextEdit *CurrentView() const;
  // Inserts at the template's caret (template page, an entry selected).
  void InsertDirective(const std::string &directive);
  // "查找": selects the next match (case ignored); "没有找到:" when none.
  bool FindNext(const std::string &text, bool fromStart);
  // "替换" of every match; "没有找到" when none. The number replaced.
  int ReplaceAll(const std::string &text, const std::string &replacement);

  // The tool bar's commands on the current view.
  QAction *Command(const char *objectName) const;
  QFontComboBox *FontNameBox() const { return fontName_; }
  QSpinBox *FontSizeBox() const { return fontSize_; }
  TTempletRuler *Ruler() const { return ruler_; }
  QLabel *PositionPanel() const { return position_; }
  QLabel *ModifiedPanel() const { return modified_; }
  THighLight &Highlighter() { return highlight_; }
  // Merges the format into the selection, or into what is typed next.
  void ApplyFormat(const QTextCharFormat &format);
  // Paragraph alignment of the selected paragraphs: 0 left, 1 right, 2 centre.
  void SetAlignment(int alignment);
  void SetBullets(bool on);
  // The ruler's indents to the paragraphs at the caret.
  void SetIndents(const TParagraphIndents &indents);
  // Bold, italic, underline, bullets, size, font, alignment, the position
  // panel and the ruler from the caret of the current view.
  void RefreshToolBar();

  void done(int result) override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildFormatBar(QVBoxLayout &layout);
  // ImportTemplet without its question.
  void ImportFile(const std::string &path);
  // A dropped ruler marker: the first-line marker sets the first-line
  // indent and keeps the left marker where it is, as a left drop would.
  void DropRulerMarker(int marker, int left, int offset);
  // Colours the keywords of the template's selection again (template page
  // only; with onlyWithSelection, nothing without a selection).
  void RecolourSelection(bool onlyWithSelection);
  // Into the report page: the stored report, generated afresh when there
  // is none or the changed template is to be refreshed (a failure goes
  // back to the template page); into the template page: the changed
  // report saved on Yes.
  void PageChanged(int page);
  std::string Current() const;
  // Shows the failure's text and puts the caret at its position.
  void ShowErrorAtPosition(const std::string &failure);

  TTempletFiles files_;
  ITempletHost &host_;
  QListWidget *list_;
  QTabWidget *pages_;
  QTextEdit *templet_, *report_;
  THighLight highlight_;
  TTempletRuler *ruler_ = nullptr;
  QFontComboBox *fontName_ = nullptr;
  QSpinBox *fontSize_ = nullptr;
  QLabel *position_ = nullptr, *modified_ = nullptr;
  int shown_ = -1;
  // While the tool bar follows the caret its handlers change nothing.
  bool updating_ = false;
  // While the page changes by the editor's own hand.
  bool switching_ = false;
  int page_ = 0;
  // The last key released was a bare Shift or Ctrl (switching the input
  // method): a space right after it is no typing.
  bool bareShiftOrCtrl_ = false;
};

// The editor on the open task (the command "分析报告").
void ShowAnalysisReportEditor(const std::string &taskFolder, ITempletHost &host, QWidget *owner);

} // namespace reports
