/*
 * Keeps the clerk informed during long work and runs outside programs and the note import under
 * wait windows. SaveProgress hands out one window that lives until the program ends;
 * InstallAdjustProgress ties it to the formula adjustment through three callbacks, and the
 * ShowProgress flag decides whether it opens and moves. RunHidden and ImportNotesFile each make a
 * wait window of their own, through which the clerk can stop the work. RunChildCodeTool builds on
 * RunHidden but takes its result from a temporary file.
 */
#include "designer/model/forms/design_runs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>

#include <optional>

#include "common/files/file_texts.h"
#include "common/files/temp_folders.h"
#include "common/system/program_runs.h"
#include "common/system/registry_values.h"
#include "common/system/system_info.h"
#include "common/widgets/dialog_service.h"
#include "controls/progress/long_run_wait.h"
#include "controls/progress/task_wait.h"
#include "designer/common/design_boxes.h"
#include "designer/model/formula_adjust.h"
#include "designer/model/note_import.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"

namespace designer::model::forms {

// No pointer to the form is kept: the destructor asks GetWaitForm again, so both calls must give
// the same form.
TOpenTaskWait::TOpenTaskWait(const std::string &taskName) {
  controls::TfmWait *wait = controls::GetWaitForm();
  wait->setWindowTitle(gbk::ToQString("打开任务"));
  wait->Label2->setText(gbk::ToQString("打开任务‘" + taskName + "’..."));
  wait->Label1->setText(gbk::ToQString("正在打开："));
  wait->Label3->clear();
  wait->PB1->hide();
  wait->show();
  // Paints at once. Opening a task can keep the event loop from running, and show() alone would
  // leave the window undrawn meanwhile.
  wait->repaint();
}

TOpenTaskWait::~TOpenTaskWait() {
  controls::GetWaitForm()->hide();
}

// Gives the flag itself, so a caller switches it by assignment. Hide does not look at it and still
// closes a window opened before the flag went off.
bool &ShowProgress() {
  static bool show = true;
  return show;
}

Tsaveformwait::Tsaveformwait() : wait_(std::make_unique<controls::THZWaitObj>()) {}

Tsaveformwait::~Tsaveformwait() {
  Hide();
}

void Tsaveformwait::SetCaption(const std::string &caption) {
  caption_ = caption;
  if (wait_->Running())
    wait_->GetForm()->setWindowTitle(gbk::ToQString(caption));
}

// A count of 0 or less becomes 1. The count is also stored, because ShowText sets the range again
// when it opens the window.
void Tsaveformwait::SetStepCount(int count) {
  count_ = std::max(count, 1);
  wait_->SetMax(count_);
  wait_->SetPosition(1);
}

void Tsaveformwait::ShowText(const std::string &text) {
  if (!ShowProgress())
    return;
  // An open window keeps its bar where it is and only changes its text. A closed one starts with
  // the stored caption and count, so a caller sets both before this call.
  if (!wait_->Running()) {
    wait_->BeginWait(caption_);
    wait_->ShowStopButton(false);
    wait_->SetMax(count_);
    wait_->SetPosition(1);
  }
  wait_->SetMessage(text);
  wait_->GetForm()->repaint();
}

void Tsaveformwait::StepText(const std::string &text) {
  if (!ShowProgress() || !wait_->Running())
    return;
  if (!text.empty() && text != " ")
    wait_->SetMessage(text);
  // The bar moves even when the text is blank: after SetStepCount(5) the first StepText takes it
  // from 1 to 2.
  wait_->SetPosition(wait_->Rules().Position() + 1);
  wait_->GetForm()->repaint();
}

void Tsaveformwait::Hide() {
  if (wait_->Running())
    wait_->EndWait();
}

bool Tsaveformwait::Visible() const {
  return wait_->Running() && !wait_->IsHidden();
}

Tsaveformwait &SaveProgress() {
  // Never destroyed: its window must not outlive Qt's own teardown at exit.
  static auto *window = new Tsaveformwait;
  return *window;
}

void InstallAdjustProgress() {
  TAdjustProgress progress;
  progress.Begin = [](const std::string &caption, const std::string &text, int steps) {
    SaveProgress().SetCaption(caption);
    SaveProgress().SetStepCount(steps);
    SaveProgress().ShowText(text);
  };
  progress.Step = [](const std::string &text) { SaveProgress().StepText(text); };
  progress.End = [] {
    SaveProgress().Hide();
    // The window is shared, so the adjustment's caption must not stay for whoever shows it next.
    SaveProgress().SetCaption(SaveProgressCaption);
  };
  SetAdjustProgress(std::move(progress));
}

bool RunHidden(const std::string &program, const std::vector<std::string> &arguments,
               const std::string &caption, std::string &output) {
  controls::THZWaitObj wait;
  wait.BeginWait(caption);
  wait.ShowStopButton(true);
  wait.SetMessage(RunningProgramText + fs::ShownPath(program));
  // The callback is asked while the program runs: it lets Qt handle clicks and painting, then
  // returns false once the stop was pressed.
  const ::common::system::TCapturedRun run =
      ::common::system::RunAndCaptureWhile(program, arguments, [&wait] {
        QApplication::processEvents();
        return !wait.IsCancelled();
      });
  wait.EndWait();
  // Filled before the outcome is looked at, so a failed or stopped run also hands over its output.
  output = run.Output;
  if (!run.Started) {
    designer::common::ShowErrorTopmost(ProgramNotStartedText + fs::ShownPath(program));
    return false;
  }
  // Comes before the exit code test: a stopped program can end with a code other than 0, and the
  // clerk's own stop would then bring up the failure box.
  if (run.Stopped)
    return false;
  if (!run.NormalExit || run.ExitCode != 0) {
    designer::common::ShowErrorTopmost(std::string(ProgramFailedText) +
                                       std::to_string(run.ExitCode) + "\n" +
                                       fs::ShownPath(program));
    return false;
  }
  return true;
}

std::string ChildCodeToolProgram() {
  const std::string set = ::common::system::QueryRegString(
      win::HKEY_LOCAL_MACHINE, ChildCodeToolKey, ChildCodeToolValue, "");
  return set.empty() ? ::common::system::GetProgramDir() + "Ferrisk" : set;
}

bool RunChildCodeTool(const std::string &taskFolder, const std::string &argument,
                      std::vector<std::string> &lines) {
  const std::string result = ::common::NewTempFileName(".tmp");
  std::string output;
  // The return value is passed over: what counts is whether the result file is there afterwards.
  RunHidden(ChildCodeToolProgram(),
            {fs::ToNative(taskFolder), fs::ToNative(result), fs::ToNative(argument)}, "下级代码",
            output);
  if (!fs::FileExists(result))
    return false;
  const std::string text = ::common::LoadFileText(result);
  fs::DeleteFile(result);
  rtl::TStringList read;
  read.SetText(text);
  lines.clear();
  for (int i = 0; i < read.Count(); ++i)
    lines.push_back(read[i]);
  return true;
}

bool ImportNotesFile(TRpProject &task, const std::string &path) {
  controls::THZWaitObj wait;
  wait.BeginWait(ImportNotesCaption);
  try {
    const std::optional<std::string> text = fs::ReadFile(path);
    if (!text)
      throw rtl::Exception(ImportNotesErrorText);
    // A stop arrives as ECancelException, whose handler stands before the general one so that no
    // error box follows it.
    ImportNoteLines(task, *text, [&wait] { wait.Step(); });
  } catch (const rtl::ECancelException &) {
    // Stopped by the clerk: the notes set so far stay, nothing to say.
    wait.EndWait();
    return false;
  } catch (const std::exception &) {
    wait.EndWait();
    designer::common::ShowInfoTopmost(ImportNotesErrorText, "信息");
    return false;
  }
  wait.EndWait();
  return true;
}

void ImportNotes(TRpProject &task, QWidget *owner) {
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(gbk::ToQString("文本文件 (*.txt)"));
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  if (::common::widgets::RunDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return;
  // The name as chosen: on this file system case tells files apart.
  const std::string path = fs::FromNative(dialog.selectedFiles().first().toUtf8().toStdString());
  if (!fs::FileExists(path))
    return;
  ImportNotesFile(task, path);
}

} // namespace designer::model::forms
