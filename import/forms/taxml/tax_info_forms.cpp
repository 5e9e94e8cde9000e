/*
 * Edits a mapping file's text in one dialog and runs an export or an import from another, each
 * over a model object. The editor's model reads the file when it is built, and the text is
 * compared and written back only as the dialog closes. The exchange dialog copies its inputs into
 * the model, disables them, calls the model's Start and then shows the Status the run left.
 * Finished and Busy decide what its buttons do: after a success the start button closes the
 * dialog, and during a run the cancel button only sets a flag on the progress control.
 */
#include "import/forms/taxml/tax_info_forms.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "calc/task/task_eval_context.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/wizard_progress.h"
#include "import/taxml/tax_info_exchange.h"
#include "import/taxml/xml_document.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "totals/sums/unit_tree_sum.h"

namespace import {

namespace {

// Each direction remembers its folder under its own key in the task's use info, so an export does
// not move the place where the next import starts.
constexpr const char *kExportFolderKey = "zginfosavepath";
constexpr const char *kAnswerFolderKey = "zgdatapath";

// The editor hands back lines ending in LF while the file has CR LF; dropping every CR makes the
// two comparable.
std::string WithoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// The result keeps its trailing backslash, so "D:\in\a.xml" gives "D:\in\" and a folder ending in
// a backslash comes back whole. A name without a backslash gives an empty string.
std::string FolderOf(const std::string &file) {
  const std::size_t slash = file.find_last_of('\\');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// Where a first export or import starts: the user's home folder (the
// root of a Windows drive means nothing here).
std::string HomeFolder() {
  // Without the trailing backslash FolderOf would take the last folder for a file name and cut it
  // off.
  return fs::FromNative(QDir::homePath().toStdString()) + "\\";
}

QLabel *TextLabel(const char *text, QWidget *parent) {
  return new QLabel(gbk::ToQString(text), parent);
}

} // namespace

// A missing file counts as an empty text on both sides, so closing the untouched editor asks
// nothing. task_ stays null, which makes Save skip the task's write check.
TZgMappingText TZgMappingText::OfficeMap() {
  TZgMappingText text;
  text.Path = ZgdmFilePath();
  text.remembered_ = fs::ReadFile(text.Path).value_or("");
  text.shown_ = text.remembered_;
  return text;
}

// Keeps a pointer to the task for Save, so the task must outlive the returned object.
TZgMappingText TZgMappingText::IndicatorMap(const taskmodel::TTask &task) {
  TZgMappingText text;
  text.task_ = &task;
  text.Path = ZgMappingFilePath(task);
  if (std::optional<std::string> stored = fs::ReadFile(text.Path)) {
    text.remembered_ = *stored;
    text.shown_ = *stored;
  } else {
    // remembered_ stays empty here, so even the untouched built-in text counts as changed and can
    // be saved as the task's first file.
    text.shown_ = BuiltinZgMappingText(true);
  }
  return text;
}

// Compares with the text as it was loaded: an edit that is undone by hand is no change. Save does
// not update remembered_.
bool TZgMappingText::IsChanged(const std::string &text) const {
  return WithoutCarriageReturns(text) != WithoutCarriageReturns(remembered_);
}

// The check comes before any write and reports a refusal by throwing, so a refused save leaves
// both folder and file as they were.
void TZgMappingText::Save(const std::string &text) const {
  if (task_)
    totals::CheckSumWritable(*task_);
  std::string lines;
  // Existing CRs go first and each LF then gets exactly one, so "a\r\nb" stays "a\r\nb" instead of
  // gaining a second CR. No line end is added after the last line.
  for (const char c : WithoutCarriageReturns(text)) {
    if (c == '\n')
      lines += '\r';
    lines += c;
  }
  // A path without a folder part needs no folder made; for any other the folder must exist before
  // the file is written.
  const std::size_t slash = Path.find_last_of('\\');
  if (slash != std::string::npos)
    fs::ForceDirectories(Path.substr(0, slash));
  fs::ReplaceFile(Path, lines);
}

// officeMap chooses only the title and the hints, while the file that gets saved is fixed by the
// text, so callers must pass a matching pair. The memo is filled from text_ because the parameter
// has been moved from by then.
TfrmZgMappingText::TfrmZgMappingText(TZgMappingText text, bool officeMap, QWidget *owner)
    : QDialog(owner), text_(std::move(text)) {
  setWindowTitle(
      gbk::ToQString(officeMap ? "征管税务机关代码与报表户对应设置" : "征管接口指标设置"));
  auto *layout = new QVBoxLayout(this);
  memo_ = new QPlainTextEdit(this);
  memo_->setPlainText(gbk::ToQString(text_.Shown()));
  layout->addWidget(memo_);
  if (officeMap) {
    layout->addWidget(
        TextLabel("每行一个对应关系:征管税务机关代码(11位) 空格 本系统中的报表户代码", this));
    layout->addWidget(TextLabel("如:14403001234  440300", this));
    layout->addWidget(TextLabel("440300为该税务机关在本系统中的报表户代码。", this));
  } else {
    layout->addWidget(
        TextLabel("接口指标的设置为:接口指标名=本系统中表元名。如:syslXse=B1->D3", this));
    layout->addWidget(
        TextLabel("syslXse是接口中的指标名，表示增值税按适用税率征税货物及劳务销售额", this));
    layout->addWidget(TextLabel("B1->D3 为本系统中该指标对应的表元名。", this));
  }
  resize(520, 420);
}

// Accepting, rejecting and closing the window all pass through done, so the question cannot be
// bypassed by the way the dialog is closed. An rtl::Exception from Save is shown, and the dialog
// then closes as well.
void TfrmZgMappingText::done(int result) {
  const std::string text = gbk::FromQString(memo_->toPlainText());
  if (text_.IsChanged(text) && controls::AskYesNo(MappingChangedQuestion, this)) {
    try {
      text_.Save(text);
    } catch (const rtl::Exception &e) {
      controls::ShowError(e.Message, this);
    }
  }
  QDialog::done(result);
}

void EditZgdmToBbh(QWidget *owner) {
  ClearZgdmCache();
  TfrmZgMappingText dialog(TZgMappingText::OfficeMap(), true, owner);
  common::widgets::RunDialog(dialog);
  // Cleared once more because the dialog may just have replaced the file.
  ClearZgdmCache();
}

void EditZgZbMapping(const taskmodel::TTask &task, QWidget *owner) {
  TfrmZgMappingText dialog(TZgMappingText::IndicatorMap(task), false, owner);
  common::widgets::RunDialog(dialog);
}

// The remembered value is a folder in both modes. For an import it is therefore only a starting
// point, and the user still has to pick the file before RunImport accepts the path.
TZgExchangeModel::TZgExchangeModel(TMode mode, taskmodel::TTask &task,
                                   calc::TTaskReportTables &tables)
    : Mode(mode), task_(task), tables_(tables) {
  ClearZgdmCache();
  Path = task.TaskUseInfo().ValueOf(mode == TMode::Export ? kExportFolderKey : kAnswerFolderKey);
  if (Path.empty())
    Path = HomeFolder();
  Status = mode == TMode::Export ? "请点击确定开始导出纳税人信息"
                                 : "选择了xml文件后， 请点击\"开始\"按钮导入数据到系统";
}

// Finished is set by a successful run alone, so a stopped or failed one can be started again. A
// stop has its own handler ahead of the general one and leaves error empty, which tells the dialog
// to show no message box.
bool TZgExchangeModel::Start(lib::IProgress *progress, std::string &error) {
  error.clear();
  Busy = true;
  try {
    if (Mode == TMode::Export)
      RunExport(progress);
    else
      RunImport(progress);
    Busy = false;
    Finished = true;
    // Appended, since the run has already put its own result text into Status.
    Status += "请点击\"完成\"按钮退出";
    return true;
  } catch (const rtl::ECancelException &) {
    Status = Mode == TMode::Export ? ExportCancelledText : "取消了导入";
  } catch (const rtl::Exception &e) {
    error = e.Message;
    Status =
        Mode == TMode::Export ? "导出被终止!" : "导入被终止,可能已经有部分数据已经导入到系统中了!";
  }
  Busy = false;
  return false;
}

void TZgExchangeModel::RunExport(lib::IProgress *progress) {
  const std::string folder = rtl::Trim(Path);
  if (folder.empty() || !fs::ForceDirectories(folder))
    throw rtl::Exception("无效的路径名:" + fs::ShownPath(folder));
  // Stored only after the folder proved usable, but before the export, so the choice is remembered
  // even if the export then fails.
  task_.TaskUseInfo().SetValue(kExportFolderKey, folder);
  TNsrxxRequest request(task_, tables_);
  request.Period = task_.Context().CurrentBbq;
  request.Progress = progress;
  // For all units Selection is not filled in at all. An empty choice must therefore be refused in
  // this branch, or it would look like a request for every unit.
  if (!AllUnits) {
    // Works on a copy, so the fallback to the current unit does not become part of
    // SelectedRecords.
    std::vector<int> records = SelectedRecords;
    // Nothing chosen: the unit the book shows.
    if (records.empty()) {
      taskmodel::TReport *units = taskmodel::FileReportOf(task_, task_.UnitReportName);
      taskmodel::TRpDataset *table = units ? &tables_.TableOf(*units)->Table() : nullptr;
      const taskmodel::TTaskContext &context = task_.Context();
      if (table) {
        // The main index is selected first because the following seek goes by the unit's key. If
        // the seek finds nothing, records stays empty and the export is refused below.
        table->SetTag(taskmodel::MainIndexTag);
        if (taskmodel::SeekUnitKeyInTable(*table, context.CurrentBbq, context.CurrentUnitId,
                                          context.CurrentBtype, tables_.Options().UnitCodeWidth))
          records.push_back(static_cast<int>(table->RecordNumber()));
      }
    }
    // Joins the record numbers with commas and no leading one: 3, 7 and 12 become "3,7,12".
    for (const int record : records)
      request.Selection += (request.Selection.empty() ? "" : ",") + std::to_string(record);
    if (request.Selection.empty())
      throw rtl::Exception("请先选择要导出的纳税户!");
  }
  Status = request.Export(folder, 1);
}

// All checks on the path come before the response is created, so a wrong path changes nothing in
// the task.
void TZgExchangeModel::RunImport(lib::IProgress *progress) {
  const std::string file = rtl::Trim(Path);
  if (file.empty())
    throw rtl::Exception("待导入的文件不能为空!请填写!");
  if (!fs::FileExists(file))
    throw rtl::Exception("待导入文件:" + fs::ShownPath(file) + "不存在!请重新选择文件");
  if (!IsXmlFileName(file))
    throw rtl::Exception("待导入文件必须是xml 格式文件!");
  // Only the folder is kept: "D:\in\a.xml" is remembered as "D:\in\", where the next import dialog
  // starts.
  task_.TaskUseInfo().SetValue(kAnswerFolderKey, FolderOf(file));
  TNsrxxResponse response(task_, tables_);
  response.Progress = progress;
  Status = response.ImportFile(file, 1);
}

// options_, chosen_ and all_ are created for an export only and stay null for an import, so code
// that uses them has to test them first.
TfrmZgExchange::TfrmZgExchange(TZgExchangeModel::TMode mode, taskmodel::TTask &task,
                               calc::TTaskReportTables &tables, QWidget *owner)
    : QDialog(owner), model_(mode, task, tables) {
  const bool exporting = mode == TZgExchangeModel::TMode::Export;
  setWindowTitle(gbk::ToQString(exporting ? "导出纳税人校验信息" : "导入征管返回数据"));
  auto *layout = new QVBoxLayout(this);
  auto *pathRow = new QHBoxLayout;
  pathRow->addWidget(TextLabel(exporting ? "保存路径：" : "请选择数据文件：", this));
  path_ = new QLineEdit(gbk::ToQString(model_.Path), this);
  pathRow->addWidget(path_, 1);
  browse_ = new QPushButton(QStringLiteral("..."), this);
  pathRow->addWidget(browse_);
  layout->addLayout(pathRow);
  if (exporting) {
    options_ = new QGroupBox(gbk::ToQString("导出选项"), this);
    auto *row = new QHBoxLayout(options_);
    // Radio buttons with the same parent exclude each other; the group box as parent keeps this
    // pair independent of the period buttons below.
    chosen_ = new QRadioButton(gbk::ToQString("选择的纳税户"), options_);
    all_ = new QRadioButton(gbk::ToQString("所有的纳税户"), options_);
    chosen_->setChecked(true);
    row->addWidget(chosen_);
    row->addWidget(all_);
    layout->addWidget(options_);
  }
  auto *periods = new QGroupBox(gbk::ToQString("报表期选项"), this);
  auto *periodRow = new QHBoxLayout(periods);
  auto *current = new QRadioButton(gbk::ToQString("本期"), periods);
  auto *previous = new QRadioButton(gbk::ToQString("上年同期"), periods);
  current->setChecked(true);
  // Shown but not selectable: RunExport takes the period from the task's context and reads neither
  // button.
  previous->setEnabled(false);
  periodRow->addWidget(current);
  periodRow->addWidget(previous);
  layout->addWidget(periods);
  progress_ = new controls::TfrmVclProgress2(this);
  // A run reports through MainProgress alone, so the second bar would stay idle.
  controls::ShowSecondBar(progress_, false);
  progress_->lblState->setText(gbk::ToQString(model_.Status));
  layout->addWidget(progress_, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  ok_ = new QPushButton(gbk::ToQString("开始"), this);
  cancel_ = new QPushButton(gbk::ToQString("取消"), this);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(browse_, &QPushButton::clicked, this, [this] { Browse(); });
  connect(ok_, &QPushButton::clicked, this, [this] { Start(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
  resize(520, 420);
}

void TfrmZgExchange::Browse() {
  std::string chosen = gbk::FromQString(path_->text());
  if (model_.Mode == TZgExchangeModel::TMode::Export) {
    if (controls::AskFolder(this, "请选择文件的保存路径", {}, chosen, chosen))
      path_->setText(gbk::ToQString(chosen));
    return;
  }
  std::string file;
  // The edit may hold a file or a folder ending in a backslash, and FolderOf yields the folder to
  // start in for both.
  if (controls::AskOpenFileName(this, FolderOf(chosen), "xml文件(*.xml)|*.xml", file, {}))
    path_->setText(gbk::ToQString(file));
}

// cancel_ is left out on purpose, as it must stay usable while a run is going on.
void TfrmZgExchange::Enable(bool on) {
  path_->setEnabled(on);
  browse_->setEnabled(on);
  ok_->setEnabled(on);
  if (options_)
    options_->setEnabled(on);
}

// The same button starts a run and, once one has succeeded, closes the dialog as accepted. The
// Busy test keeps a second run from starting inside the first.
void TfrmZgExchange::Start() {
  if (model_.Finished) {
    accept();
    return;
  }
  if (model_.Busy)
    return;
  model_.Path = gbk::FromQString(path_->text());
  model_.AllUnits = all_ && all_->isChecked();
  Enable(false);
  // Reset before each run, or an earlier stop would still be set when the next one begins.
  progress_->Cancelled = false;
  std::string error;
  const bool done = model_.Start(progress_->MainProgress(), error);
  // Only once the run has unwound may another start.
  Enable(true);
  progress_->lblState->setText(gbk::ToQString(model_.Status));
  // The next click on this button meets Finished and closes the dialog; there is nothing left to
  // cancel.
  if (done) {
    ok_->setText(gbk::ToQString("完成"));
    cancel_->setEnabled(false);
  } else if (!error.empty()) {
    controls::ShowInfo(error, this);
  }
}

// During a run the dialog stays open, since Start has yet to return and still uses its widgets.
// Answering no leaves the flag alone and the run goes on.
void TfrmZgExchange::Cancel() {
  if (!model_.Busy) {
    reject();
    return;
  }
  const bool exporting = model_.Mode == TZgExchangeModel::TMode::Export;
  if (controls::AskYesNo(exporting ? ExportCancelQuestion : ImportCancelQuestion, this))
    progress_->Cancelled = true;
}

} // namespace import
