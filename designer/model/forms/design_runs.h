// The design program's small run windows over controls/progress: the
// shared progress window of saves, checks and formula adjustment
// (Tsaveformwait, "文件保存进度"), the runner of outside programs under a
// wait window with a stop (RunHidden), the child-code tool call and the
// import of fill-in notes ("导入填报说明").
#pragma once

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace controls {
class THZWaitObj;
}

namespace designer::model {
class TRpProject;
}

namespace designer::model::forms {

inline constexpr const char *SaveProgressCaption = "文件保存进度";
inline constexpr const char *ProgramNotStartedText = "程序不能启动：";
inline constexpr const char *ProgramFailedText = "程序运行失败，退出代码：";
inline constexpr const char *RunningProgramText = "正在运行：";
// The settings value naming the child-code tool (default "Ferrisk" beside
// the program).
inline constexpr const char *ChildCodeToolKey = "Software\\Corvane\\Quillmark\\Designer\\";
inline constexpr const char *ChildCodeToolValue = "ChildCodeTool";

// The open-task wait window (controls' "打开任务" window) for its lifetime:
// "打开任务‘<name>’..." and "正在打开：", its bar hidden.
class TOpenTaskWait {
public:
  explicit TOpenTaskWait(const std::string &taskName);
  ~TOpenTaskWait();
  TOpenTaskWait(const TOpenTaskWait &) = delete;
  TOpenTaskWait &operator=(const TOpenTaskWait &) = delete;
};

// On at start; callers that must run quietly switch it off and back.
bool &ShowProgress();

// The one progress window: a label and a bar the clerk cannot close; its
// owner hides it.
class Tsaveformwait {
public:
  Tsaveformwait();
  ~Tsaveformwait();
  void SetCaption(const std::string &caption);
  const std::string &Caption() const { return caption_; }
  // Bar from 1 to n (at least 1), at 1.
  void SetStepCount(int count);
  // Shown (bar back at 1 when it was hidden) with the text.
  void ShowText(const std::string &text);
  // A text neither empty nor one blank replaces the label; the bar moves on.
  void StepText(const std::string &text);
  void Hide();
  bool Visible() const;
  controls::THZWaitObj &Wait() { return *wait_; }

private:
  std::unique_ptr<controls::THZWaitObj> wait_;
  std::string caption_ = SaveProgressCaption;
  int count_ = 1;
};
Tsaveformwait &SaveProgress();
// The formula adjustment after row and column changes shows its steps in
// SaveProgress (designer/model/formula_adjust.h), its caption given back.
void InstallAdjustProgress();

// Runs the program (a system path) with the arguments, each one argument,
// at idle priority under a wait window titled `caption` whose stop ends it.
// True when it ended by itself with code 0; `output` gets what it wrote.
// A program that cannot start or fails is said in a box; a stop is not.
bool RunHidden(const std::string &program, const std::vector<std::string> &arguments,
               const std::string &caption, std::string &output);

// The child-code tool (the settings value, else "Ferrisk" beside the
// program) run with the task folder, a new temporary file and the argument:
// true when it left the file, whose lines then are in `lines`; `lines`
// stays as it was otherwise.
bool RunChildCodeTool(const std::string &taskFolder, const std::string &argument,
                      std::vector<std::string> &lines);
std::string ChildCodeToolProgram();

// "导入填报说明": asks for the text file and reads its notes into the task.
void ImportNotes(TRpProject &task, QWidget *owner);
// The same on a chosen file (a system path); false after the error box.
bool ImportNotesFile(TRpProject &task, const std::string &path);

} // namespace designer::model::forms
