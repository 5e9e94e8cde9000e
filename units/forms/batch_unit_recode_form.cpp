/*
 * Joins the list of code changes to the buttons that edit it and to the code that applies it. The
 * button handlers change List or start the run inside Guarded, which shows a thrown rtl::Exception
 * and redraws the rows. MakeBatchUpdateWindow supplies the callbacks for the set names, the change
 * itself, the file choosers and the refresh after a run. While a window lives it occupies the
 * messenger's single OnUnitSelected slot and its destructor puts the earlier handler back, so
 * nested windows must be destroyed in reverse order of creation.
 */
#include "units/forms/codes/batch_update_form.h"

#include <algorithm>

#include <QCheckBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/task/task_reports.h"
#include "units/records/data_module.h"
#include "units/codes/unit_codes.h"

namespace units::forms {

using gbk::FromQString;
using gbk::ToQString;

namespace batch_unit_recode_form_detail {

constexpr const char *kBatchFileFilter = "文本文件|*.txt";

std::string EditText(const QLineEdit *edit) {
  return FromQString(edit->text());
}

} // namespace batch_unit_recode_form_detail

using namespace batch_unit_recode_form_detail;

TfrmbatchUpdate::TfrmbatchUpdate(int mode, const std::string &unitCodeCaption,
                                 std::function<std::vector<std::string>()> sets,
                                 TBatchRecodeApply apply, QWidget *parent)
    : QDialog(parent), mode_(mode), sets_(std::move(sets)), apply_(std::move(apply)) {
  setWindowTitle(ToQString(
      mode == 1 ? "批量更新为统一社会信用代码"
                : "成批修改报表户代码----修改清单(单击报表左边的列表或者树型节点可以拾取代码)"));
  // Picking a unit needs the main window to stay clickable, so this window is not modal but is
  // kept on top.
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setModal(false);
  auto *layout = new QVBoxLayout(this);
  auto *top = new QGridLayout;
  Label1 = new QLabel(ToQString(unitCodeCaption + "(旧):"), this);
  Label2 = new QLabel(ToQString(unitCodeCaption + "(新):"), this);
  Label3 = new QLabel(ToQString("用户名称:"), this);
  Edit1 = new QLineEdit(this);
  Edit2 = new QLineEdit(this);
  Edit3 = new QLineEdit(this);
  top->addWidget(Label1, 0, 0);
  top->addWidget(Edit1, 0, 1);
  top->addWidget(Label2, 0, 2);
  top->addWidget(Edit2, 0, 3);
  top->addWidget(Label3, 1, 0);
  top->addWidget(Edit3, 1, 1, 1, 3);
  layout->addLayout(top);
  auto *buttons = new QHBoxLayout;
  // The row shows the buttons in the order of these calls, so Button6 follows Button5 and the
  // stretch pushes Button7 to the right.
  auto button = [&](const char *caption) {
    auto *b = new QPushButton(ToQString(caption), this);
    buttons->addWidget(b);
    return b;
  };
  Button1 = button("导入清单");
  Button2 = button("导出清单");
  Button3 = button("新增");
  Button4 = button("删除");
  Button5 = button("修改");
  Button6 = button("清空");
  buttons->addStretch();
  Button7 = button("开始修改数据");
  OnlyCurrentBBQ = new QCheckBox(ToQString("仅设置当前报表期"), this);
  OnlyCurrentBBQ->hide();
  layout->addLayout(buttons);
  auto *splitter = new QSplitter(Qt::Vertical, this);
  ListView1 = new QTreeWidget(splitter);
  ListView1->setRootIsDecorated(false);
  // Columns 1 and 2 take their headings from the labels, so the task's own title for the unit code
  // appears in both places.
  ListView1->setHeaderLabels(
      {ToQString("序号"), Label1->text(), Label2->text(), ToQString("状态")});
  LogEdit = new QTextEdit(splitter);
  LogEdit->setReadOnly(true);
  layout->addWidget(splitter);
  resize(640, 420);

  // Mode 1 leaves import, export, clear and run, so rows can come only from a file.
  if (mode == 1) {
    for (QWidget *w : {static_cast<QWidget *>(Edit1), static_cast<QWidget *>(Edit2),
                       static_cast<QWidget *>(Edit3)})
      w->setEnabled(false);
    for (QPushButton *b : {Button3, Button4, Button5}) {
      b->setEnabled(false);
      b->hide();
    }
  } else {
    // The name edit is hidden but still in use: a picked unit or a double-clicked row fills it,
    // and adding or modifying a row passes its text on.
    Label3->hide();
    Edit3->hide();
  }

  connect(Button1, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      // An unset chooser counts as a cancelled one; both give an empty name and leave the list
      // alone.
      if (const std::string file = AskImportFile ? AskImportFile() : std::string(); !file.empty())
        List.LoadFromFile(file);
    });
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      if (const std::string file = AskExportFile ? AskExportFile() : std::string(); !file.empty())
        List.SaveToFile(file);
    });
  });
  connect(Button3, &QPushButton::clicked, this, [this] {
    Guarded([this] { AddUnitCodeChange(List, EditText(Edit1), EditText(Edit2), EditText(Edit3)); });
  });
  connect(Button5, &QPushButton::clicked, this, [this] {
    // Only the new code and the name are passed; the old code in Edit1 plays no part in a
    // modification.
    Guarded(
        [this] { ModifyUnitCodeChange(List, SelectedRow(), EditText(Edit2), EditText(Edit3)); });
  });
  connect(Button4, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      const int row = SelectedRow();
      // Tested before the question, because -1 would otherwise be asked about as row 0.
      if (row < 0)
        throw rtl::Exception(NoRowToDeleteText);
      // Rows count from 0 inside and from 1 on screen: index 2 is asked about as row 3, the number
      // shown in column 0.
      if (controls::AskYesNo("确实要删除第" + std::to_string(row + 1) + "条吗?", this))
        List.Delete(row);
    });
  });
  connect(Button6, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      if (controls::AskYesNo("是否确定要清空!", this))
        List.Clear();
    });
  });
  connect(Button7, &QPushButton::clicked, this, [this] { Guarded([this] { StartChanges(); }); });
  connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
    // The index is -1 for an item that is not at the top level, and List.At must get only rows the
    // list has.
    const int row = ListView1->indexOfTopLevelItem(item);
    if (row < 0 || row >= List.Count())
      return;
    Edit1->setText(ToQString(List.At(row).srcid));
    Edit2->setText(ToQString(List.At(row).dstid));
    Edit3->setText(ToQString(List.At(row).username));
  });

  taskmodel::TMessenger &hub = taskmodel::Messenger();
  // The slot holds one handler, so the earlier one is kept, both to be called from UnitPicked and
  // to be put back by the destructor. The new handler captures this and must not stay in the slot
  // after the window is gone.
  previousPicked_ = hub.OnUnitSelected;
  hub.OnUnitSelected = [this](void *sender, const std::string &bbq, const std::string &code,
                              const std::string &type, const std::string &parent,
                              const std::string &name) {
    UnitPicked(sender, bbq, code, type, parent, name);
  };
}

TfrmbatchUpdate::~TfrmbatchUpdate() {
  taskmodel::Messenger().OnUnitSelected = previousPicked_;
}

void TfrmbatchUpdate::UnitPicked(void *sender, const std::string &bbq, const std::string &code,
                                 const std::string &type, const std::string &parent,
                                 const std::string &name) {
  // In mode 1 a pick stops here, before the earlier handler and the edits.
  if (mode_ == 1)
    return;
  if (previousPicked_)
    previousPicked_(sender, bbq, code, type, parent, name);
  Edit1->setText(ToQString(code));
  // The new code starts as a copy of the old one and is selected, so typing replaces it while a
  // small change needs only a few keys.
  Edit2->setText(ToQString(code));
  Edit2->selectAll();
  Edit3->setText(ToQString(name));
}

int TfrmbatchUpdate::SelectedRow() const {
  QTreeWidgetItem *item = ListView1->currentItem();
  return item ? ListView1->indexOfTopLevelItem(item) : -1;
}

// Only rtl::Exception is handled here; other exceptions pass through and skip the redraw.
void TfrmbatchUpdate::Guarded(const std::function<void()> &work) {
  try {
    work();
  } catch (const rtl::Exception &e) {
    // An exception with an empty message ends the work without a box.
    if (!e.Message.empty())
      controls::ShowError(e.Message, this);
  }
  // Runs after a failure too, since the work may have changed part of the list before it threw.
  RefreshRows();
}

void TfrmbatchUpdate::RefreshRows() {
  // Which items go does not matter, as the loop below rewrites the texts of those left. With 5
  // items and 3 changes, two are taken from the front and the rest show rows 1 to 3.
  while (ListView1->topLevelItemCount() > List.Count())
    delete ListView1->takeTopLevelItem(0);
  while (ListView1->topLevelItemCount() < List.Count())
    ListView1->addTopLevelItem(new QTreeWidgetItem);
  for (int i = 0; i < List.Count(); ++i) {
    QTreeWidgetItem *item = ListView1->topLevelItem(i);
    item->setText(0, QString::number(i + 1));
    item->setText(1, ToQString(List.At(i).srcid));
    item->setText(2, ToQString(List.At(i).dstid));
    item->setText(3, ToQString(UpdateStateText(List.At(i).state)));
  }
}

void TfrmbatchUpdate::AddLog(const std::string &line, bool failure) {
  // textCursor gives a copy, so writing at the end does not move the user's own cursor or
  // selection.
  QTextCursor cursor = LogEdit->textCursor();
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat format;
  // StartChanges disables the window during a run, so the Active group is named; the current group
  // would give the colour of disabled text.
  format.setForeground(failure ? QColor(Qt::red)
                               : palette().color(QPalette::Active, QPalette::WindowText));
  // A new block is started only after existing text, which keeps the log from opening with a blank
  // line.
  if (!LogEdit->document()->isEmpty())
    cursor.insertBlock();
  cursor.insertText(ToQString(line), format);
}

// Throws on an empty list, so callers need a handler for rtl::Exception; Button7 has it through
// Guarded.
bool TfrmbatchUpdate::StartChanges() {
  if (List.Count() == 0)
    throw rtl::Exception(NoChangesText);
  if (!controls::AskYesNo("修改单位代码是非常危险的操作,修改后将不可恢复!\r\n你是否要将所有数据集、"
                          "所有报表期下的下列单位的代码修改为新代码?",
                          this))
    return false;
  // Keeps the buttons from changing the list while the run works on it.
  setEnabled(false);
  LogEdit->clear();
  // The destructor enables the window again on a normal return and also when the run throws;
  // without it a failed run would leave the window dead.
  struct TEnableAgain {
    QWidget *window;
    ~TEnableAgain() { window->setEnabled(true); }
  } again{this};
  // The set names are fetched here, at the start of each run, so folders added since the window
  // opened are included.
  RunUnitCodeChanges(
      List, mode_, sets_ ? sets_() : std::vector<std::string>(), apply_,
      [this](const std::string &line, bool failure) { AddLog(line, failure); },
      [this](int) { RefreshRows(); });
  controls::ShowInfoBox("完成", "完成", this);
  // Reached only when the run did not throw, and after the user has closed the box.
  if (OnRunDone)
    OnRunDone();
  return true;
}

std::unique_ptr<TfrmbatchUpdate> MakeBatchUpdateWindow(QWidget *parent, calc::TTaskCalc &calc,
                                                       int mode,
                                                       const std::function<void()> &refresh) {
  taskmodel::TTask &task = calc.Task();
  const int width = task.Options().Option.UnitCodeWidth();
  const std::string dataRoot = task.Paths().DataRootPath();
  auto sets = [dataRoot] {
    std::vector<std::string> names;
    // If no listing comes back, the result is an empty list of sets; plain files in the folder are
    // passed over.
    if (auto entries = fs::ListDir(dataRoot))
      for (const fs::DirEntry &entry : *entries)
        if (entry.isDirectory)
          names.push_back(entry.name);
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
      return gbk::CompareText(a, b) < 0;
    });
    return names;
  };
  // The calculator is held by pointer and must outlive the window, while the width and the root
  // folder are copied. Reports are looked up afresh on each call, so no report pointer is kept
  // from one set to the next.
  auto apply = [calcAt = &calc, width,
                dataRoot](const std::string &set, const taskmodel::TUnitCodeChange &change,
                          const std::function<void(const std::string &)> &report) {
    calc::TTaskCalc &calc = *calcAt;
    taskmodel::TTask &task = calc.Task();
    std::vector<const taskmodel::TReport *> reports;
    const taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
    for (taskmodel::TTaskReport *taskReport : task.Reports().LoadedDataReports())
      if (taskmodel::TReport *r = taskmodel::FileReportOf(task, taskReport->Name()))
        reports.push_back(r);
    // Without a file report for the unit report the set is left unchanged and report is not
    // called.
    if (!unitReport)
      return;
    taskmodel::TUnitCodeTables tables;
    // Declared outside the branch so that the object lives until the change has been applied at
    // the end of the call.
    std::unique_ptr<TDataSetTables> opened;
    if (gbk::SameText(set, task.DataSetName)) {
      // The current set's tables are the task's own, already open.
      tables.UnitReport = unitReport;
      tables.UnitCodeWidth = width;
      tables.BbqKind = task.BbqKind;
      // Only tables that are already open take part in the current set. The unit report's table is
      // entered twice, in the list and as UnitTable.
      for (const taskmodel::TReport *r : reports)
        if (taskmodel::TReportTable *table =
                calc.Tables().TableOf(const_cast<taskmodel::TReport &>(*r));
            table && table->IsOpen()) {
          tables.ReportTables.push_back(&table->Table());
          if (r == unitReport)
            tables.UnitTable = &table->Table();
        }
    } else {
      opened = std::make_unique<TDataSetTables>(dm().CBEngine1, dataRoot + set + "\\", reports,
                                                *unitReport);
      tables = opened->Tables(width, task.BbqKind);
    }
    tables.IsCreditCode = [](std::string_view code) { return tUserIdFunc::UsccCheckCharOk(code); };
    tables.Log = report;
    ApplyUnitCodeChangeEverywhere(tables, change);
  };
  auto made = std::make_unique<TfrmbatchUpdate>(mode, task.Options().Option.UserIdTitle, sets,
                                                apply, parent);
  // The lambdas below may keep this reference after the function returns: moving the unique_ptr
  // does not move the window it owns.
  TfrmbatchUpdate &window = *made;
  window.AskImportFile = [&window] {
    std::string file;
    controls::AskOpenFileName(&window, "", kBatchFileFilter, file, "从文本文件导入");
    return file;
  };
  window.AskExportFile = [&window] {
    std::string file;
    controls::AskSaveFileName(&window, "", kBatchFileFilter, file, "导出到文本文件", "", ".txt");
    return file;
  };
  window.OnRunDone = [taskAt = &task, refresh] {
    // The extra data sets are closed before the refresh, so the caller's lists are rebuilt after
    // that.
    taskAt->Reports().CloseExtraDatasets();
    if (refresh)
      refresh();
  };
  if (mode == 0) {
    const taskmodel::TTaskContext &context = task.Context();
    window.Edit1->setText(ToQString(context.CurrentUnitId));
    window.Edit2->setText(ToQString(context.CurrentUnitId));
    window.Edit2->selectAll();
    window.Edit2->setFocus();
  }
  return made;
}

void RunBatchUpdateUnitCodes(QWidget *parent, calc::TTaskCalc &calc, int mode,
                             const std::function<void()> &refresh) {
  std::unique_ptr<TfrmbatchUpdate> window = MakeBatchUpdateWindow(parent, calc, mode, refresh);
  // The local loop holds the caller until the dialog finishes, while the main window goes on
  // receiving clicks. Leaving the function destroys the window and so restores the earlier pick
  // handler.
  QEventLoop loop;
  QObject::connect(window.get(), &QDialog::finished, &loop, &QEventLoop::quit);
  window->show();
  loop.exec();
}

} // namespace units::forms
