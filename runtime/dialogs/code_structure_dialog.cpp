#include "runtime/dialogs/code_structure_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/text/text_routines.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/fs/files.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "runtime/dialogs/checked_dialog.h"
#include "taskmodel/codes/code_dictionary.h"
#include "taskmodel/codes/code_group_options.h"
#include "taskmodel/task/task.h"

namespace runtime {

namespace {

constexpr int kMaxGroupLengthFields = 16;
// The structure's format once this dialog has written it.
constexpr std::uint8_t kEditedStructureFormat = 2;

std::string GroupLengthText(const std::string &group) {
  return "用户分段代码长度必须等于指定代码组(" + group + ")的代码长度!";
}

std::string TooLongText(int unitCodeLength) {
  return "用户代码总长度必须为小于" + rtl::IntToStr(unitCodeLength + 1) + "!";
}

} // namespace

std::vector<TCodeStructureRow> CodeStructureRows(const taskmodel::TTask &task) {
  std::vector<TCodeStructureRow> rows = units::UnitCodeSections(task);
  rows.resize(CodeStructureRowCount);
  return rows;
}

std::vector<std::string> CodeStructureLines(const std::vector<TCodeStructureRow> &rows) {
  auto line = [](const TCodeStructureRow &row) {
    return row.Width + "\x02" + row.Description + "\x02" + row.CodeGroup;
  };
  std::vector<std::string> lines;
  for (const TCodeStructureRow &row : rows) {
    if (rtl::Trim(row.Width).empty())
      break;
    lines.push_back(line(row));
  }
  if (lines.empty())
    lines.push_back(
        line({"", rows.empty() ? "" : rows[0].Description, rows.empty() ? "" : rows[0].CodeGroup}));
  return lines;
}

int CodeGroupLength(const std::string &codeFolder, const std::string &group) {
  const std::string path = codeFolder + group + ".COD";
  if (!fs::FileExists(path))
    return -1;
  taskmodel::TCodeLinesFile file;
  file.LoadFromFile(path);
  if (file.Lines().Count() == 0)
    return 0;
  const common::TStringArray fields = common::SplitToArray(file.Lines()[0], "\t");
  int length = 0;
  for (std::size_t i = 0; i < fields.size() && i < kMaxGroupLengthFields; ++i) {
    int value = 0;
    if (rtl::TryStrToInt(rtl::Trim(fields[i]), value) && value > 0)
      length += value;
  }
  return length;
}

TCodeStructureCheck CheckCodeStructure(std::vector<TCodeStructureRow> &rows, int unitCodeLength,
                                       const std::function<int(const std::string &)> &groupLength,
                                       const std::function<bool(const std::string &)> &askCorrect) {
  bool anyOfFirstFive = false;
  for (std::size_t i = 0; i < rows.size() && i < 5; ++i)
    anyOfFirstFive = anyOfFirstFive || !rtl::Trim(rows[i].Width).empty();
  if (!anyOfFirstFive)
    return {};
  int sum = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    TCodeStructureRow &row = rows[i];
    const int index = static_cast<int>(i);
    const std::string text = rtl::Trim(row.Width);
    if (text.empty() || text == "0")
      continue;
    int length = 0;
    if (!rtl::TryStrToInt(text, length))
      return {SegmentLengthNotNumberText, index};
    const std::string group = rtl::Trim(row.CodeGroup);
    if (!group.empty()) {
      const int wanted = groupLength(group);
      if (wanted != length) {
        const std::string refusal = GroupLengthText(group);
        if (!askCorrect(refusal + "\r\n您要自动更正吗?") || wanted < 0)
          return {refusal, index};
        length = wanted;
        row.Width = rtl::IntToStr(wanted);
      }
    }
    sum += length;
    if (sum > unitCodeLength)
      return {TooLongText(unitCodeLength), index};
  }
  if (sum == 0)
    return {ZeroCodeLengthText, 0};
  return {};
}

namespace {

enum TColumn { kTitleCol, kLengthCol, kDescriptionCol, kGroupCol, kColumnCount };

class TCodeStructForm : public dialogs::TCheckedDialog {
public:
  TCodeStructForm(taskmodel::TTask &task, QWidget *parent)
      : TCheckedDialog(parent, CodeStructureCaption), task_(task) {
    setObjectName(QStringLiteral("TCodeStructFrom"));
    auto *layout = new QVBoxLayout(this);
    Grid = new QTableWidget(CodeStructureRowCount, kColumnCount, this);
    Grid->setObjectName(QStringLiteral("structureGrid"));
    QStringList titles;
    for (const char *title : {"序号", "代码长度", "说明", "代码组"})
      titles << dialogs::Q(title);
    Grid->setHorizontalHeaderLabels(titles);
    Grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    Grid->verticalHeader()->hide();
    Grid->setColumnWidth(kDescriptionCol, 160);
    Grid->setColumnWidth(kGroupCol, 140);
    rtl::TStringList names;
    task.CodeDictionary().GetNames(names);
    groupNames_ << QString();
    for (int i = 0; i < names.Count(); ++i)
      groupNames_ << dialogs::Q(names[i]);
    for (int r = 0; r < CodeStructureRowCount; ++r) {
      auto *title = new QTableWidgetItem(dialogs::Q("第" + rtl::IntToStr(r + 1) + "段"));
      title->setFlags(Qt::ItemIsEnabled);
      title->setTextAlignment(Qt::AlignCenter);
      Grid->setItem(r, kTitleCol, title);
      Grid->setItem(r, kLengthCol, new QTableWidgetItem);
      Grid->setItem(r, kDescriptionCol, new QTableWidgetItem);
      auto *group = new QComboBox(Grid);
      group->setEditable(true);
      group->addItems(groupNames_);
      Grid->setCellWidget(r, kGroupCol, group);
    }
    Grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *insert = new QAction(dialogs::Q("插入一行"), Grid);
    insert->setObjectName(QStringLiteral("insertRow"));
    connect(insert, &QAction::triggered, this, [this] { InsertRow(Grid->currentRow()); });
    auto *remove = new QAction(dialogs::Q("删除此行"), Grid);
    remove->setObjectName(QStringLiteral("deleteRow"));
    connect(remove, &QAction::triggered, this, [this] { DeleteRow(Grid->currentRow()); });
    Grid->addAction(insert);
    Grid->addAction(remove);
    layout->addWidget(Grid);
    National = new QCheckBox(dialogs::Q("是国标单位代码"), this);
    National->setObjectName(QStringLiteral("nationalCode"));
    National->setChecked(task.UseridIsIdc != 0);
    layout->addWidget(National);
    AddOkCancel(layout);
    SetRows(CodeStructureRows(task));
    resize(580, 440);
    OnCheck = [this] { Check(); };
  }

  std::vector<TCodeStructureRow> Rows() const {
    std::vector<TCodeStructureRow> rows;
    for (int r = 0; r < CodeStructureRowCount; ++r)
      rows.push_back({gbk::FromQString(Grid->item(r, kLengthCol)->text()),
                      gbk::FromQString(Grid->item(r, kDescriptionCol)->text()),
                      gbk::FromQString(GroupBox(r)->currentText())});
    return rows;
  }
  void SetRows(const std::vector<TCodeStructureRow> &rows) {
    for (int r = 0; r < CodeStructureRowCount; ++r) {
      const TCodeStructureRow &row = rows[static_cast<std::size_t>(r)];
      Grid->item(r, kLengthCol)->setText(dialogs::Q(row.Width));
      Grid->item(r, kDescriptionCol)->setText(dialogs::Q(row.Description));
      GroupBox(r)->setCurrentText(dialogs::Q(row.CodeGroup));
    }
  }
  QComboBox *GroupBox(int row) const {
    return static_cast<QComboBox *>(Grid->cellWidget(row, kGroupCol));
  }

  void InsertRow(int at) {
    if (at < 0)
      return;
    std::vector<TCodeStructureRow> rows = Rows();
    rows.insert(rows.begin() + at, TCodeStructureRow{});
    rows.pop_back();
    SetRows(rows);
  }
  void DeleteRow(int at) {
    if (at < 0 || at >= CodeStructureRowCount - 1)
      return;
    std::vector<TCodeStructureRow> rows = Rows();
    rows.erase(rows.begin() + at);
    rows.push_back({});
    SetRows(rows);
  }

  QTableWidget *Grid = nullptr;
  QCheckBox *National = nullptr;

private:
  void Check() {
    std::vector<TCodeStructureRow> rows = Rows();
    const std::string folder = task_.CodeDictionary().Folder();
    const TCodeStructureCheck check = CheckCodeStructure(
        rows, task_.Options().Option.UnitCodeWidth(),
        [&folder](const std::string &group) { return CodeGroupLength(folder, group); },
        [this](const std::string &question) {
          return common::widgets::ShowMessageBox(
                     question, "确认", lib::MB_YESNO | lib::MB_ICONQUESTION | lib::MB_TOPMOST,
                     this) == lib::IDYES;
        });
    // Corrected lengths stay in their cells, also when refused.
    SetRows(rows);
    if (!check.Error.empty()) {
      Grid->setCurrentCell(check.Row, kLengthCol);
      throw rtl::Exception(check.Error);
    }
  }

  taskmodel::TTask &task_;
  QStringList groupNames_;
};

} // namespace

bool EditCodeStructure(taskmodel::TTask &task, QWidget *parent) {
  TCodeStructForm form(task, parent);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  task.UnitCodeSources.Clear();
  for (const std::string &line : CodeStructureLines(form.Rows()))
    task.UnitCodeSources.Add(line);
  task.StoredBits = kEditedStructureFormat;
  task.UseridIsIdc = form.National->isChecked() ? 1 : 0;
  return true;
}

} // namespace runtime
