/*
 * Runs a modal grid editor for the segments of a unit code and writes the result back to the task
 * header. The grid's cells hold the working state: Rows reads them into a vector and SetRows
 * writes a vector back, and inserting, deleting and checking all go through that pair. The number
 * of rows is settled in the constructor and does not change while the dialog is open. The header
 * is changed after the dialog has been accepted, so cancelling leaves it as it was.
 */
#include "controls/codeedit/code_structure_form.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_buttons.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/string_list.h"
#include "taskmodel/codes/code_structure_rules.h"
#include "taskmodel/task_files/task_prj.h"

namespace controls::codeedit {

namespace {

using taskmodel::TCodeSection;

// The order must match the order of the header titles set in the constructor; kColumnCount comes
// last so that it equals the number of columns.
enum TColumn { kTitleCol, kLengthCol, kDescriptionCol, kGroupCol, kColumnCount };

QString Q(std::string_view text) {
  return gbk::ToQString(text);
}

// The grid and the check box are public because EditCodeStructure reads the outcome from the
// closed but still living form.
class TCodeStructForm : public QDialog {
public:
  TCodeStructForm(const taskmodel::TTaskHeader &header, int unitCodeLength, std::string codeFolder,
                  const std::vector<std::string> &groupNames, QWidget *parent)
      : QDialog(parent), unitCodeLength_(unitCodeLength), codeFolder_(std::move(codeFolder)) {
    setObjectName(QStringLiteral("TCodeStructFrom"));
    setWindowTitle(Q(taskmodel::CodeStructureCaption));
    auto *layout = new QVBoxLayout(this);
    // This count becomes rowCount_ and sizes the grid. SetRows indexes its vector up to that
    // count, so an edit of the rows has to keep their number.
    const std::vector<TCodeSection> rows = taskmodel::CodeStructureRows(header.UnitCodeSources);
    rowCount_ = static_cast<int>(rows.size());
    Grid = new QTableWidget(rowCount_, kColumnCount, this);
    Grid->setObjectName(QStringLiteral("structureGrid"));
    QStringList titles;
    for (const char *title : {"序号", "代码长度", "说明", "代码组"})
      titles << Q(title);
    Grid->setHorizontalHeaderLabels(titles);
    Grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    Grid->verticalHeader()->hide();
    Grid->setColumnWidth(kDescriptionCol, 160);
    Grid->setColumnWidth(kGroupCol, 140);
    // The empty first entry lets a segment have no code group.
    QStringList groups{QString()};
    for (const std::string &name : groupNames)
      groups << Q(name);
    // Each cell gets its item or combo box here, because Rows, SetRows and GroupBox use them
    // without testing for null.
    for (int r = 0; r < rowCount_; ++r) {
      auto *title = new QTableWidgetItem(Q("第" + rtl::IntToStr(r + 1) + "段"));
      // Enabled without the selectable and editable flags: the segment number can be read but not
      // changed.
      title->setFlags(Qt::ItemIsEnabled);
      title->setTextAlignment(Qt::AlignCenter);
      Grid->setItem(r, kTitleCol, title);
      Grid->setItem(r, kLengthCol, new QTableWidgetItem);
      Grid->setItem(r, kDescriptionCol, new QTableWidgetItem);
      auto *group = new QComboBox(Grid);
      group->setEditable(true);
      group->addItems(groups);
      Grid->setCellWidget(r, kGroupCol, group);
    }
    // With this policy Qt builds the context menu from the actions added to the grid below.
    Grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *insert = new QAction(Q("插入一行"), Grid);
    insert->setObjectName(QStringLiteral("insertRow"));
    connect(insert, &QAction::triggered, this, [this] { InsertRow(Grid->currentRow()); });
    auto *remove = new QAction(Q("删除此行"), Grid);
    remove->setObjectName(QStringLiteral("deleteRow"));
    connect(remove, &QAction::triggered, this, [this] { DeleteRow(Grid->currentRow()); });
    Grid->addAction(insert);
    Grid->addAction(remove);
    layout->addWidget(Grid);
    National = new QCheckBox(Q("是国标单位代码"), this);
    National->setObjectName(QStringLiteral("nationalCode"));
    National->setChecked(header.UseridIsIdc != 0);
    layout->addWidget(National);
    ::common::widgets::AddOkCancelButtons(*this, *layout);
    // Filling has to wait until the loop above has made the items and combo boxes.
    SetRows(rows);
    resize(580, 440);
  }

  std::vector<TCodeSection> Rows() const {
    std::vector<TCodeSection> rows;
    for (int r = 0; r < rowCount_; ++r)
      rows.push_back({gbk::FromQString(Grid->item(r, kLengthCol)->text()),
                      gbk::FromQString(Grid->item(r, kDescriptionCol)->text()),
                      gbk::FromQString(GroupBox(r)->currentText())});
    return rows;
  }

  // Checks a copy of the cells before closing. The check gets two callbacks, one giving the code
  // length of a group in the code folder and one putting a yes/no question to the user. A
  // non-empty Error keeps the dialog open with the length cell of the offending row current.
  void accept() override {
    std::vector<TCodeSection> rows = Rows();
    const taskmodel::TCodeStructureCheck check = taskmodel::CheckCodeStructure(
        rows, unitCodeLength_,
        [this](const std::string &group) { return taskmodel::CodeGroupLength(codeFolder_, group); },
        [this](const std::string &question) {
          return common::widgets::ShowMessageBox(
                     question, "确定?", lib::MB_YESNO | lib::MB_ICONQUESTION | lib::MB_TOPMOST,
                     this) == lib::IDYES;
        });
    // Corrected lengths stay in their cells, also when refused.
    SetRows(rows);
    if (!check.Error.empty()) {
      Grid->setCurrentCell(check.Row, kLengthCol);
      common::widgets::ShowMessageBox(check.Error, "错误",
                                      lib::MB_OK | lib::MB_ICONERROR | lib::MB_TOPMOST, this);
      return;
    }
    QDialog::accept();
  }

  QTableWidget *Grid = nullptr;
  QCheckBox *National = nullptr;

private:
  // Needs at least rowCount_ entries in rows, as they are indexed without a check.
  void SetRows(const std::vector<TCodeSection> &rows) {
    for (int r = 0; r < rowCount_; ++r) {
      const TCodeSection &row = rows[static_cast<std::size_t>(r)];
      Grid->item(r, kLengthCol)->setText(Q(row.Width));
      Grid->item(r, kDescriptionCol)->setText(Q(row.Description));
      GroupBox(r)->setCurrentText(Q(row.CodeGroup));
    }
  }
  // The cast holds because the constructor puts a QComboBox into the group column of every row.
  QComboBox *GroupBox(int row) const {
    return static_cast<QComboBox *>(Grid->cellWidget(row, kGroupCol));
  }
  // Opens an empty row at the given place and shifts the rest down; the last row's content drops
  // out to keep the count. With rows A, B, C, inserting at 1 gives A, empty, B. The grid reports
  // row -1 when no cell is current, and then nothing happens.
  void InsertRow(int at) {
    if (at < 0)
      return;
    std::vector<TCodeSection> rows = Rows();
    rows.insert(rows.begin() + at, TCodeSection{});
    rows.pop_back();
    SetRows(rows);
  }
  // Removes a row, moves the following ones up and adds an empty one at the end. With rows A, B,
  // C, D, deleting 1 gives A, C, D, empty. The last row is left alone: with four rows, 0 to 2 can
  // be deleted.
  void DeleteRow(int at) {
    if (at < 0 || at >= rowCount_ - 1)
      return;
    std::vector<TCodeSection> rows = Rows();
    rows.erase(rows.begin() + at);
    rows.push_back({});
    SetRows(rows);
  }

  int rowCount_ = taskmodel::CodeStructureRowCount;
  int unitCodeLength_;
  std::string codeFolder_;
};

} // namespace

bool EditCodeStructure(taskmodel::TTaskHeader &header, int unitCodeLength,
                       const std::string &codeFolder, const std::vector<std::string> &groupNames,
                       QWidget *parent) {
  TCodeStructForm form(header, unitCodeLength, codeFolder, groupNames, parent);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  // The old lines go first, since the loop appends.
  header.UnitCodeSources.Clear();
  for (const std::string &line : taskmodel::CodeStructureLines(form.Rows()))
    header.UnitCodeSources.Add(line);
  // Set together with the new lines, so that the stored format matches how they were built.
  header.StoredBits = taskmodel::EditedCodeStructureFormat;
  header.UseridIsIdc = form.National->isChecked() ? 1 : 0;
  return true;
}

} // namespace controls::codeedit
