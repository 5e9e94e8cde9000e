/*
 * Edits the floating settings of one cell: what the rows float by, their sort order and a
 * condition. The constructor fills the controls from the cell's linked object, Settings() reads
 * them back into the same structure, and Confirm() checks that structure and writes it to the cell
 * as a new linked object. Formula fields can also be edited in the formula editor through
 * PickFormula(). The cell is not touched before the check in Confirm() has passed, so cancelling
 * leaves it as it was.
 */
#include "designer/editor/float_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "calc/forms/formula_windows.h"
#include "common/widgets/dialog_service.h"
#include "designer/editor/dialog_parts.h"
#include "designer/formula/project_sheets.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_sheet.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"

namespace designer::editor {

namespace sf = designer::surface;

namespace {

// Height with both panels counted; the constructor takes off the height of the one it hides.
constexpr int DialogHeight = 300;

QLabel *Caption(const char *text, QWidget *parent) {
  return new QLabel(gbk::ToQString(text), parent);
}

std::string TextOf(const QLineEdit *edit) {
  return gbk::FromQString(edit->text());
}

} // namespace

Tostrelfloatpropform::Tostrelfloatpropform(model::TRPForm &sheet, model::TRPCell &cell,
                                           formula::TDesignCompiler &compiler, QWidget *parent)
    : QDialog(parent), sheet_(sheet), cell_(cell), compiler_(compiler) {
  setObjectName(QStringLiteral("Tostrelfloatpropform"));
  setWindowTitle(gbk::ToQString(sf::FloatSettingsCaption));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  const taskmodel::TDataCell *def = cell.Data().Def();
  // A cell without a definition passes null here, and the controls then start from whatever
  // settings are returned for that.
  const sf::TFloatSettings settings =
      sf::ReadFloatSettings(def ? def->LinkedObject.get() : nullptr);
  // Kept as a member because no control shows the mode; Settings() hands it back unchanged.
  byUnitCode_ = settings.ByUnitCode;

  auto *layout = new QVBoxLayout(this);
  Range = new QComboBox(this);
  Range->addItem(gbk::ToQString(sf::DirectSubordinatesText));
  Range->addItem(gbk::ToQString(sf::AllSubordinatesText));
  Range->setCurrentIndex(settings.AllSubordinates ? 1 : 0);
  layout->addWidget(Range);

  CodePanel = new QWidget(this);
  auto *code = new QHBoxLayout(CodePanel);
  CodeLength = new QLineEdit(QString::number(settings.CodeLength), CodePanel);
  CodeLength->setMaxLength(2);
  // The validator still lets the box be left empty while typing; Settings() then reads the length
  // as 0.
  CodeLength->setValidator(new QIntValidator(0, 99, CodeLength));
  code->addWidget(Caption("按代码前", CodePanel));
  code->addWidget(CodeLength);
  code->addWidget(Caption("位浮动", CodePanel));
  code->addStretch();
  CodeLength->setFixedWidth(40);
  layout->addWidget(CodePanel);

  CustomPanel = new QWidget(this);
  auto *custom = new QVBoxLayout(CustomPanel);
  // Builds one labelled formula row with its "..." button. The row is returned along with the edit
  // because the callers put it into different layouts. The click handler keeps `editorCaption` as
  // a bare pointer, so it has to outlive the dialog, as the string literals passed here do. `type`
  // and `displayForm` go on to PickFormula().
  const auto field = [&](const char *label, const std::string &text, const char *hint,
                         const char *editorCaption, char type, bool displayForm) {
    auto *row = new QHBoxLayout;
    auto *edit = new QLineEdit(gbk::ToQString(text), this);
    if (hint)
      edit->setToolTip(gbk::ToQString(hint));
    auto *pick = CaptionButton("...", this);
    pick->setFixedWidth(28);
    connect(pick, &QPushButton::clicked, this,
            [=, this] { PickFormula(edit, editorCaption, type, displayForm); });
    row->addWidget(Caption(label, this));
    row->addWidget(edit, 1);
    row->addWidget(pick);
    return std::pair{row, edit};
  };
  auto [basisRow, basis] =
      field("浮动依据:", settings.Basis, "ID()表示单位代码", "浮动依据", 'C', true);
  auto [displayRow, display] =
      field("显示文字:", settings.Display, "Username()代表单位名称", "显示文字", 'C', true);
  Basis = basis;
  Display = display;
  custom->addLayout(basisRow);
  custom->addLayout(displayRow);
  layout->addWidget(CustomPanel);

  auto *sortRow = new QHBoxLayout;
  Sort = new QCheckBox(gbk::ToQString("按"), this);
  Sort->setChecked(settings.Sort);
  SortKey = new QComboBox(this);
  for (const auto &[text, number] : sf::FloatSortEntries(sheet.Report())) {
    SortKey->addItem(gbk::ToQString(text), number);
    if (number == settings.SortKey)
      SortKey->setCurrentIndex(SortKey->count() - 1);
  }
  // Adding the first item to an empty combo box selects it, so a stored key that matches no entry
  // would look like the first one. With entries 1 and 2 and a stored key of 5, the loop leaves
  // index 0 selected, findData gives -1, and the selection is cleared.
  if (SortKey->findData(settings.SortKey) < 0)
    SortKey->setCurrentIndex(-1);
  Order = new QComboBox(this);
  Order->addItem(gbk::ToQString(sf::AscendingText));
  Order->addItem(gbk::ToQString(sf::DescendingText));
  Order->setCurrentIndex(settings.Descending ? 1 : 0);
  sortRow->addWidget(Sort);
  sortRow->addWidget(SortKey, 1);
  sortRow->addWidget(Caption("排序", this));
  sortRow->addWidget(Order);
  layout->addLayout(sortRow);
  const auto enableSort = [this] {
    SortKey->setEnabled(Sort->isChecked());
    Order->setEnabled(Sort->isChecked());
  };
  connect(Sort, &QCheckBox::toggled, this, enableSort);
  // toggled fires only on a change, so the initial state has to be applied by hand.
  enableSort();

  auto [conditionRow, condition] =
      field("选择条件:", settings.Condition, nullptr, "选择条件", 'L', false);
  Condition = condition;
  layout->addLayout(conditionRow);

  auto *buttons = new QHBoxLayout;
  OkButton = CaptionButton("确定", this);
  CancelButton = CaptionButton("取消", this);
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  // OK goes through Confirm() and not straight to accept(), so that refused settings keep the
  // dialog open.
  connect(OkButton, &QPushButton::clicked, this, [this] { Confirm(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

  // The mode is not offered: a definition by unit code shows its length,
  // any other its basis and display text.
  CodePanel->setVisible(byUnitCode_);
  CustomPanel->setVisible(!byUnitCode_);
  QWidget *hidden = byUnitCode_ ? CustomPanel : CodePanel;
  // If the hidden panel asks for 60 pixels, for example, the dialog opens 240 high.
  resize(420, DialogHeight - hidden->sizeHint().height());
}

// Reads the hidden panel too. Its fields still hold what the constructor loaded, so the values of
// the mode not shown are carried through an edit.
sf::TFloatSettings Tostrelfloatpropform::Settings() const {
  sf::TFloatSettings settings;
  settings.ByUnitCode = byUnitCode_;
  settings.CodeLength = CodeLength->text().toInt();
  settings.Basis = TextOf(Basis);
  settings.Display = TextOf(Display);
  settings.Condition = TextOf(Condition);
  settings.Sort = Sort->isChecked();
  // -1 stands for no key selected, which is also the state the constructor leaves for an unknown
  // key.
  settings.SortKey = SortKey->currentIndex() < 0 ? -1 : SortKey->currentData().toInt();
  settings.Descending = Order->currentIndex() == 1;
  settings.AllSubordinates = Range->currentIndex() == 1;
  return settings;
}

// The check comes before any change, so a refusal returns with the cell and the sheet's modified
// flag untouched.
void Tostrelfloatpropform::Confirm() {
  const sf::TFloatSettings settings = Settings();
  if (!sf::CheckFloatSettings(settings, compiler_, sheet_.Report()))
    return;
  cell_.SetDataKind('C', true);
  // The definition is fetched after SetDataKind, not before, so the object is linked to the one
  // the cell has once its kind is set. The linked object is replaced as a whole, not edited in
  // place.
  if (taskmodel::TDataCell *def = cell_.Data().Def())
    def->LinkedObject = sf::MakeFloatZb(settings);
  sheet_.SetModified(true);
  accept();
}

// Lets the formula editor work on a copy of the field's text. With `displayForm` the text is
// turned into its stored expression before the editor opens and back into display words
// afterwards; the condition field goes both ways as typed. The field is written only when the
// editor confirms.
void Tostrelfloatpropform::PickFormula(QLineEdit *field, const char *caption, char type,
                                       bool displayForm) {
  calc::forms::TFormulaEditRequest request;
  request.Report = &sheet_.Report();
  request.Caption = caption;
  request.WindowText = caption;
  request.ResultType = type;
  // Type 'L' is used by the condition field alone; the basis and display text ask for 'C'.
  request.Condition = type == 'L';
  std::string text = TextOf(field);
  if (displayForm)
    text = sf::FloatStoredExpression(text);
  // This dialog is set to stay on top of other windows, so it is out of the way while the editor
  // runs and comes back whichever way the editor ends.
  hide();
  if (calc::forms::ShowFormulaEditor(request, text))
    field->setText(gbk::ToQString(displayForm ? sf::FloatDisplayWord(text) : text));
  show();
}

// Returns true only when the settings were confirmed and written; a sheet without a project gives
// false and no dialog is shown.
bool EditFloatSettings(model::TRPForm &sheet, model::TRPCell &cell, QWidget *parent) {
  model::TRpProject *task = sheet.Project();
  if (!task)
    return false;
  // The compiler is built on the sheets and messages and the form is given the compiler, so the
  // declarations stay in this order: on return the form is destroyed first and what it was built
  // on after it.
  formula::TProjectSheets sheets(*task);
  formula::TProjectMessages messages;
  formula::TDesignCompiler compiler(sheets, &messages);
  Tostrelfloatpropform form(sheet, cell, compiler, parent);
  return ::common::widgets::RunModelessDialog(form) == QDialog::Accepted;
}

} // namespace designer::editor
