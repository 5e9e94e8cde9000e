// "选择插入对象": a report or chart of the task chosen for a print
// directive, with its print size and a preview of that size.
#pragma once

#include <string>

#include <QDialog>

#include "reports/templates/templet_check.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace reports {

// The kind's word in messages: "报表" (1) or "统计图" (2).
std::string TempletObjectWord(int kind);
// A size box's text as a whole number; raises "<text> 不是有效的整数" else.
int TempletSizeOf(const std::string &text);

class TObjSelView : public QDialog {
  Q_OBJECT
public:
  TObjSelView(ITempletHost &host, int kind, QWidget *parent = nullptr);

  QTreeWidget *List() const { return list_; }
  QLineEdit *WidthEdit() const { return width_; }
  QLineEdit *HeightEdit() const { return height_; }
  QPushButton *InsertButton() const { return insert_; }
  QPushButton *PreviewButton() const { return preview_; }
  // The directive after "插入"; empty after Cancel.
  const std::string &Directive() const { return directive_; }

  void Preview();
  void Insert();

private:
  std::string Selected() const;
  void UpdateButtons();

  ITempletHost &host_;
  int kind_;
  QTreeWidget *list_;
  QLineEdit *width_, *height_;
  QPushButton *insert_, *preview_;
  std::string directive_;
};

// Runs the choice; the directive to insert, empty when cancelled.
std::string SelectObjectDirective(ITempletHost &host, int kind, QWidget *parent);

} // namespace reports
