// "复制(&C)", "剪切(&X)", "粘贴(&P)", "粘贴模板(&S)" and "粘贴文字" over the
// current sheet: a text being typed (the in-place text box, the header
// text editor) goes through the system clipboard; cells and header
// objects through the program's exchange buffer (designer/surface/
// exchange_buffer.h), each paste one undo step.
#pragma once

#include <memory>

namespace designer::shell {

class TMainForm;
class TTaskCommands;

class TCopyPasteCommands {
public:
  TCopyPasteCommands(TMainForm &frame, TTaskCommands &tasks);
  ~TCopyPasteCommands();
  TCopyPasteCommands(const TCopyPasteCommands &) = delete;
  TCopyPasteCommands &operator=(const TCopyPasteCommands &) = delete;
  void Copy();
  void Cut();
  void Paste();
  // "粘贴模板(&S)": the copy mask through "设置复制模板".
  void EditCopyMask();
  // "粘贴文字": the clipboard's text into the cells alone.
  void PasteText();

private:
  TMainForm &frame_;
  TTaskCommands &tasks_;
};

std::unique_ptr<TCopyPasteCommands> InstallCopyPasteCommands(TMainForm &frame,
                                                             TTaskCommands &tasks);

} // namespace designer::shell
