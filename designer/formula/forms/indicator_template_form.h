// "整理系统指标模板" (TManageModelFrm): the user's indicator templates of
// the analysis areas behind the built-in ones; OK writes them, Cancel
// drops every change. Its rules are designer/formula's
// TIndicatorTemplateList.
#pragma once

#include <QDialog>

#include "designer/formula/indicator_template_list.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace designer::formula::forms {

class TManageModelFrm : public QDialog {
public:
  TManageModelFrm(TFxqmodelfactory &store, QWidget *parent = nullptr);

  QListWidget *List = nullptr;
  QLineEdit *NameEdit = nullptr;
  QLineEdit *ContentEdit = nullptr;
  QPushButton *AddButton = nullptr;
  QPushButton *DeleteButton = nullptr;
  QPushButton *SaveButton = nullptr;
  TIndicatorTemplateList &Templates() { return list_; }

  void accept() override;

private:
  void Fill(int select);
  void Selected();
  void States();
  void AddTemplate();
  void DeleteTemplate();
  void SaveTemplate();

  TFxqmodelfactory &store_;
  TIndicatorTemplateList list_;
};

// True on OK (the templates then written).
bool ManageIndicatorTemplates(TFxqmodelfactory &store, QWidget *parent = nullptr);

} // namespace designer::formula::forms
