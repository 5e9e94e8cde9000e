// "报表属性设置": the properties of one sheet on tab pages by its kind:
// "基本属性" (code, names, flags, type, colour scheme, extended properties,
// the measurement header, main key), "信息表" (the unit-name cell),
// "变长表" (total mode, code cell, custom keys, multi-level totals, rows
// per page, initialisation plans), "清单查询表" (the source), "横向列表"
// (group cell, start column, totals, sorting) and the analysis pages. OK
// runs the rules of designer/model/sheet_properties.h; a refusal is shown
// and the dialog stays open with what was typed. The buttons that open
// another dialog act at once; the dialogs of later parts of the program
// come through TSheetPropertyHooks.
#pragma once

#include <functional>
#include <string>

#include <QDialog>

#include "designer/model/sheet_properties.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace designer::model::forms {

inline constexpr const char *SheetPropertiesCaption = "报表属性设置";
inline constexpr const char *AnalysisPart = "查询与分析";

// The dialogs the buttons open that live above this library; a button
// without one says which part is missing. Each gives true when the sheet
// changed.
struct TSheetPropertyHooks {
  using TSheetDialog = std::function<bool(TRPForm &sheet, QWidget *owner)>;
  TSheetDialog ExtendedProperties; // "扩展属性"
  TSheetDialog InitPlans;          // "自动添加数据..."
  TSheetDialog AnalyseRange;       // "分析范围设定"
  TSheetDialog QueryListWizard;    // "高级设置"
  // One cell picked on the sheets (types as the pick dialogs take them);
  // false when given up.
  std::function<bool(TRPForm &sheet, const std::string &initial, const std::string &purpose,
                     const std::string &typeSet, std::string &result, QWidget *owner)>
      PickCell;
  // A list query's sheet rebuilt from its stored settings after "确定".
  std::function<void(TRPForm &sheet)> ListQueryChanged;
  // The horizontal list's group-cell check.
  std::function<bool(TRPForm &sheet, const std::string &name, std::string &message)> GroupCell;
};

class TRpPropertyForm : public QDialog {
public:
  TRpPropertyForm(TRPForm &sheet, TSheetPropertyHooks hooks = {}, QWidget *parent = nullptr);

  TSheetProperties Edited() const;
  QTabWidget *Pages() const { return pages_; }
  QLineEdit *CodeEdit() const { return code_; }
  QComboBox *TypeBox() const { return type_; }
  QComboBox *TotalModeBox() const { return totalMode_; }
  QComboBox *CodeCellBox() const { return codeCell_; }
  QLineEdit *KeyEdit() const { return keys_; }
  QLabel *TotalModeNote() const { return note_; }
  QLabel *AdjustHeadLabel() const { return adjustHead_; }
  QSpinBox *RowsPerPageBox() const { return listRows_ ? listRows_ : pageRows_; }
  QSpinBox *DataRowHeightBox() const { return listHeight_ ? listHeight_ : rowHeight_; }
  QRadioButton *FromPlanarButton() const { return fromPlanar_; }
  QComboBox *SourceBox() const { return source_; }
  QLineEdit *GroupCellEdit() const { return groupCell_; }
  QSpinBox *StartColBox() const { return startCol_; }
  QLineEdit *SortEdit() const { return sortZbs_; }
  QPushButton *SortDirectionButton() const { return sortDirection_; }
  QPushButton *Button(const char *name) const;
  // Whether a setting was applied at once (colour scheme, header, …).
  bool AppliedAtOnce() const { return appliedAtOnce_; }

  // The buttons that act at once.
  void EditColorScheme();
  void ApplySchemeToAllSheets();
  void EditAdjustHead();
  void RunHook(const TSheetPropertyHooks::TSheetDialog &hook, const char *feature);
  void PickInto(QLineEdit *edit, const char *purpose, const char *typeSet, bool append);

  void accept() override;

private:
  void TotalModeChanged(int mode);
  void TypeChanged(int type);
  QPushButton *AddButton(QWidget *parent, const char *name, const char *caption);
  // The edit with its "拾取" button beside it.
  QHBoxLayout *PickRow(QWidget *page, QLineEdit *edit, const char *name, bool enabled,
                       const char *purpose, const char *typeSet, bool append);
  QWidget *BuildListPage();
  QWidget *BuildHoriListPage();
  QWidget *BuildAnalysisPage();
  void AddRangeButton(QWidget *page, class QFormLayout *layout);

  TRPForm &sheet_;
  TSheetPropertyHooks hooks_;
  TSheetProperties loaded_;
  bool appliedAtOnce_ = false;
  QLabel *adjustHead_ = nullptr;
  QSpinBox *pageRows_ = nullptr, *rowHeight_ = nullptr, *startCol_ = nullptr;
  QSpinBox *listRows_ = nullptr, *listHeight_ = nullptr;
  QRadioButton *fromBasic_ = nullptr, *fromPlanar_ = nullptr;
  QComboBox *source_ = nullptr;
  QLineEdit *groupCell_ = nullptr, *sortZbs_ = nullptr;
  QCheckBox *needTotal_ = nullptr;
  QPushButton *sortDirection_ = nullptr;
  QTabWidget *pages_;
  QWidget *planarPage_;
  QLineEdit *code_, *alias_, *detailName_, *unitNameCell_ = nullptr, *keys_;
  QCheckBox *printZero_, *needSum_, *needAdjust_, *subTotals_;
  QComboBox *type_, *totalMode_, *codeCell_;
  QLabel *note_;
  QPushButton *mainKey_;
};

// True when the dialog closed with OK or a setting was applied at once.
bool ShowSheetProperties(TRPForm &sheet, QWidget *parent = nullptr, TSheetPropertyHooks hooks = {});

} // namespace designer::model::forms
