#include "designer/model/forms/sheet_property_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_buttons.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "designer/model/forms/main_key_form.h"
#include "designer/model/model_sheet.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"

namespace designer::model::forms {

namespace {

QString Q(std::string_view text) {
  return gbk::ToQString(text);
}

std::string Text(const QLineEdit *edit) {
  return gbk::FromQString(edit->text());
}

QLineEdit *Edit(QWidget *parent, const char *name, const std::string &text) {
  auto *edit = new QLineEdit(Q(text), parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

QCheckBox *Check(QWidget *parent, const char *name, const char *caption, bool on) {
  auto *box = new QCheckBox(Q(caption), parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setChecked(on);
  return box;
}

} // namespace

TRpPropertyForm::TRpPropertyForm(TRPForm &sheet, QWidget *parent)
    : QDialog(parent), sheet_(sheet), loaded_(SheetPropertiesOf(sheet)) {
  setObjectName(QStringLiteral("TRpPropertyForm"));
  setWindowTitle(Q(SheetPropertiesCaption));
  pages_ = new QTabWidget(this);

  // 基本属性
  auto *basic = new QWidget(pages_);
  auto *form = new QFormLayout(basic);
  code_ = Edit(basic, "FilenameEdit", loaded_.Code);
  code_->setEnabled(loaded_.CodeEnabled);
  alias_ = Edit(basic, "AliasEdit", loaded_.Alias);
  detailName_ = Edit(basic, "DtNameEdit", loaded_.DetailName);
  form->addRow(Q("报表代号"), code_);
  form->addRow(Q("报表简称"), alias_);
  form->addRow(Q("报表详细名称"), detailName_);
  printZero_ = Check(basic, "PrintZeroCheck", "表元0值不打印", loaded_.PrintZero);
  needSum_ = Check(basic, "NeedSumCheck", "本表需要汇总", loaded_.NeedSum);
  needAdjust_ = Check(basic, "needAdjustcheck", "要舍位平衡", loaded_.NeedAdjust);
  needAdjust_->setEnabled(loaded_.NeedAdjustEnabled);
  form->addRow(printZero_);
  form->addRow(needSum_);
  form->addRow(needAdjust_);
  type_ = new QComboBox(basic);
  type_->setObjectName(QStringLiteral("ReportChangeCombo"));
  type_->addItems({Q("基本表"), Q("变长表")});
  type_->setCurrentIndex(loaded_.Type);
  type_->setEnabled(loaded_.TypeEnabled);
  form->addRow(Q("报表类型"), type_);
  auto *keyGroup = new QGroupBox(Q("主关键字"), basic);
  auto *keyLayout = new QVBoxLayout(keyGroup);
  mainKey_ = new QPushButton(Q("设置"), keyGroup);
  mainKey_->setObjectName(QStringLiteral("MainKeyButton"));
  keyLayout->addWidget(mainKey_);
  form->addRow(keyGroup);
  connect(mainKey_, &QPushButton::clicked, this, [this] {
    ::common::widgets::RunWithWindowHidden(*this, [this] { EditMainKey(sheet_, parentWidget()); });
  });
  pages_->addTab(basic, Q("基本属性"));

  // 信息表
  if (loaded_.InfoPage) {
    auto *info = new QWidget(pages_);
    auto *infoForm = new QFormLayout(info);
    unitNameCell_ = Edit(info, "UnitNameCellEdit", loaded_.UnitNameCell);
    unitNameCell_->setEnabled(loaded_.UnitNameCellEnabled);
    infoForm->addRow(Q("报表户名称表元:"), unitNameCell_);
    pages_->addTab(info, Q("信息表"));
  }

  // 变长表
  planarPage_ = new QWidget(pages_);
  auto *planar = new QFormLayout(planarPage_);
  totalMode_ = new QComboBox(planarPage_);
  totalMode_->setObjectName(QStringLiteral("HzModeComBo"));
  for (const TTotalMode &mode : TotalModes)
    totalMode_->addItem(Q(mode.name));
  note_ = new QLabel(planarPage_);
  note_->setObjectName(QStringLiteral("HzModeNote"));
  codeCell_ = new QComboBox(planarPage_);
  codeCell_->setObjectName(QStringLiteral("CodeCombo"));
  codeCell_->setEditable(true);
  codeCell_->addItem(QString());
  for (const std::string &name : CodeCellNames(sheet))
    codeCell_->addItem(Q(name));
  codeCell_->setCurrentText(Q(loaded_.CodeCell));
  keys_ = Edit(planarPage_, "KeyCellEdit", loaded_.KeyCells);
  keys_->setEnabled(loaded_.KeysEnabled);
  subTotals_ = Check(planarPage_, "D2SubHJCheck", "自动多级合计", loaded_.SubTotals);
  auto *sums = new QGroupBox(Q("汇总"), planarPage_);
  sums->setObjectName(QStringLiteral("SumGroup"));
  auto *sumForm = new QFormLayout(sums);
  sumForm->addRow(Q("汇总方式"), totalMode_);
  sumForm->addRow(note_);
  sumForm->addRow(Q("代码表元:"), codeCell_);
  sumForm->addRow(subTotals_);
  planar->addRow(sums);
  planar->addRow(Q("自定义关键字:"), keys_);
  sums->setEnabled(needSum_->isChecked());
  connect(needSum_, &QCheckBox::toggled, sums, &QWidget::setEnabled);
  connect(totalMode_, &QComboBox::currentIndexChanged, this,
          [this](int mode) { TotalModeChanged(mode); });
  connect(codeCell_, &QComboBox::currentTextChanged, this, [this](const QString &text) {
    subTotals_->setEnabled(codeCell_->isEnabledTo(codeCell_->parentWidget()) &&
                           !text.trimmed().isEmpty());
  });
  totalMode_->setCurrentIndex(loaded_.TotalMode);
  TotalModeChanged(loaded_.TotalMode);
  pages_->addTab(planarPage_, Q("变长表"));
  connect(type_, &QComboBox::currentIndexChanged, this, [this](int type) { TypeChanged(type); });
  TypeChanged(type_->currentIndex());

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  ::common::widgets::AddOkCancelButtons(*this, *layout);
  resize(460, 420);
}

void TRpPropertyForm::TotalModeChanged(int mode) {
  note_->setText(mode >= 0 && mode < static_cast<int>(TotalModes.size())
                     ? Q(TotalModes[static_cast<std::size_t>(mode)].note)
                     : QString());
  const bool byCode = TotalModeUsesCode(mode);
  if (!byCode)
    codeCell_->setCurrentText(QString());
  codeCell_->setEnabled(loaded_.KeysEnabled && byCode);
  subTotals_->setEnabled(codeCell_->isEnabledTo(codeCell_->parentWidget()) &&
                         !codeCell_->currentText().trimmed().isEmpty());
}

void TRpPropertyForm::TypeChanged(int type) {
  const bool planar = type == 1 || sheet_.SheetKind() == skVarLength;
  pages_->setTabVisible(pages_->indexOf(planarPage_), planar);
  mainKey_->setEnabled(planar);
}

TSheetProperties TRpPropertyForm::Edited() const {
  TSheetProperties edit = loaded_;
  edit.Code = Text(code_);
  edit.Alias = Text(alias_);
  edit.DetailName = Text(detailName_);
  edit.PrintZero = printZero_->isChecked();
  edit.NeedSum = needSum_->isChecked();
  edit.NeedAdjust = needAdjust_->isChecked();
  edit.Type = type_->currentIndex();
  if (unitNameCell_)
    edit.UnitNameCell = Text(unitNameCell_);
  edit.TotalMode = totalMode_->currentIndex();
  // The box's own state: the group "汇总" only greys it.
  edit.CodeCellEnabled = codeCell_->isEnabledTo(codeCell_->parentWidget());
  edit.CodeCell = gbk::FromQString(codeCell_->currentText());
  edit.KeysEnabled = keys_->isEnabled();
  edit.KeyCells = Text(keys_);
  edit.SubTotals = subTotals_->isChecked();
  return edit;
}

void TRpPropertyForm::accept() {
  const std::string error = ApplySheetProperties(sheet_, Edited());
  if (!error.empty()) {
    ::common::widgets::ShowMessageBox(error, "错误",
                                      lib::MB_OK | lib::MB_ICONERROR | lib::MB_TOPMOST, this);
    return;
  }
  QDialog::accept();
}

bool ShowSheetProperties(TRPForm &sheet, QWidget *parent) {
  TRpPropertyForm form(sheet, parent);
  // Modeless, so that the sheets stay usable while it is open.
  return ::common::widgets::RunModelessDialog(form) == QDialog::Accepted;
}

} // namespace designer::model::forms
