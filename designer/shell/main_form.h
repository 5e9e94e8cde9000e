// TMainForm: the design program's frame. It owns the commands (built from
// action_table.h into menus and two tool bars), decides which are enabled
// from the open task and its current sheet (command_states.h), runs the
// 2000 ms cover timer and automatic saving, takes a dropped task folder,
// opens help, answers "close" on its local channel (kind "brannick"), and
// ends the program with its notices.
//
// State: StatesCurrent is true while the command states are up to date;
// whatever may change them calls InvalidateStates, and the next idle update
// (a zero timer) recomputes them once. The open task is an IDesignTask the
// task window publishes with SetOpenTask; without one the frame is empty.
// The frame holds one task (the task window becomes its central widget).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "designer/shell/command_states.h"
#include "designer/shell/cover_form.h"
#include "designer/shell/task_seam.h"

class QAction;
class QComboBox;
class QMenu;
class QToolBar;
class QToolButton;

namespace win {
class TLocalChannel;
}

namespace designer::shell {

inline constexpr const char *DesignerChannelKind = "brannick";
// What a closing designer sends its caller (the close notice, message 2026
// of a window caller).
inline constexpr const char *CloseNoticeText = "cmd=closenotice;param=2026";
inline constexpr const char *DefaultCaption = "Quillmark 设计系统";
inline constexpr const char *HelpMissingText = "未找到帮助文件:";

// The auto-save timer. Tests give a clock they move by hand.
class IAutoSaveClock {
public:
  virtual ~IAutoSaveClock() = default;
  virtual void Start(int intervalMs) = 0;
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
  virtual int IntervalMs() const = 0;
  // Called on each tick.
  std::function<void()> OnTick;
};

// Opens a help file or another document with the desktop's viewer; tests
// replace it so that nothing opens.
using TDesktopOpener = std::function<bool(const std::string &path)>;
void SetDesktopOpener(TDesktopOpener opener);
// Opens the file (a stored or system path) with the desktop's viewer, or
// the opener set.
bool OpenOnDesktop(const std::string &path);

// A task window's caption: the task folder's parent folder, the task's
// name with ".QRP", "   >>>", the period kind's name and whether the
// task's data was generated.
std::string TaskWindowCaption(const std::string &taskFolder, const std::string &taskName,
                              int periodKind, bool mayChangeStructure);

// The points of a font-size box entry: a Chinese size name or a number; 0
// for anything else.
int FontSizeOfEntry(const std::string &entry);

class TMainForm : public QMainWindow {
public:
  explicit TMainForm(QWidget *parent = nullptr);
  ~TMainForm() override;

  // The task the task window shows; nullptr when it closes.
  void SetOpenTask(IDesignTask *task);
  IDesignTask *OpenTask() const { return task_; }
  // The single-sheet workspace while it is open; nullptr when it closes.
  void SetSheetWorkspace(ISheetWorkspace *workspace);
  ISheetWorkspace *SheetWorkspace() const { return workspace_; }
  // The workspace is the window the clerk works in.
  bool WorkspaceActive() const { return workspace_ && workspace_->IsActive(); }

  // Recomputes the groups unless StatesCurrent or IsModalBusy holds.
  void UpdateCommandStates();
  // The idle update: UpdateCommandStates, menus, marks 49/50, the
  // insertion and alignment rules; sets StatesCurrent.
  void FileALUpdate();
  void InvalidateStates();
  bool StatesCurrent() const { return statesCurrent_; }
  void DisableAllCommands();
  // A visible stay-on-top window other than the cover.
  bool IsModalBusy() const;

  QAction *Action(const std::string &name) const;
  // The frame's buttons and combo boxes without an action, by object name.
  QWidget *ToolWidget(const std::string &name) const;
  // Gives a command its work (the later parts fill their commands so).
  void InstallCommand(const std::string &name, std::function<void()> work);
  // Runs a command as its menu item does: switches everything off first
  // for the commands that ask for it, shows an escaping error (not the
  // silent stops) and leaves the states to the next update.
  void RunCommand(const std::string &name);

  // The cover the start-up shows; closed by the 2000 ms cover timer.
  void SetCover(TCoverForm *cover);
  TCoverForm *Cover() const { return cover_; }
  void CloseCover();

  void ApplyAutoSave();
  void SetAutoSaveClock(std::unique_ptr<IAutoSaveClock> clock);
  IAutoSaveClock &AutoSaveClock() { return *autoSaveClock_; }
  // One tick of the auto-save timer.
  void AutoSaveTick();

  // A dropped list of local paths: exactly one existing ".QRP" folder opens.
  void DropPaths(const std::vector<std::string> &paths);
  // Opens a task folder: the task commands' work, filled by their part.
  void SetTaskFolderOpener(std::function<void(const std::string &folder)> opener);
  // 0 the help file, 1 the function list.
  void ShowHelpFile(int kind);

  // Texts other than "close" that reach the frame's channel (a cell-picking
  // copy's answers) go to the listener while one is set.
  void SetChannelListener(std::function<void(const std::string &text)> listener) {
    channelListener_ = std::move(listener);
  }

  // Called once the frame has closed (the program's message loop ends).
  void SetOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }

  QWidget *ClosePanel() const { return closePanel_; }
  const TToolbarLayout &ToolbarLayout() const { return toolbarLayout_; }
  const std::string &WorkFolder() const { return workFolder_; }
  // A folder text ending in "\"; kept as "Taskdir" when the frame closes.
  void SetWorkFolder(const std::string &folder) { workFolder_ = folder; }
  const std::string &StatusText() const { return statusText_; }

protected:
  void changeEvent(QEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

private:
  void BuildActions();
  void BuildMenus();
  void BuildToolBars();
  QToolButton *AddGroupButton(QToolBar *bar, const char *name, const char *text, int group,
                              bool checkable);
  QMenu *MenuOf(const std::string &path);
  void SetGroupEnabled(int group, bool on);
  void ApplyDecision(const TCommandDecision &decision);
  void ShowLayoutOnToolbar(const TToolbarLayout &layout);
  void ApplyMarks();
  void PlaceClosePanel();
  void FirstActivation();
  void ChangeAutoSaveOption();
  void ShowAbout();
  void SendCloseNotice();
  void SetStatus(const std::string &text);

  IDesignTask *task_ = nullptr;
  ISheetWorkspace *workspace_ = nullptr;
  QString plainTitle_;
  bool statesCurrent_ = false;
  bool activatedOnce_ = false;
  bool updateQueued_ = false;
  std::map<std::string, QAction *> actions_;
  std::map<std::string, QWidget *> toolWidgets_;
  std::map<std::string, std::function<void()>> work_;
  std::array<std::vector<QAction *>, GroupCount> groupActions_;
  std::array<std::vector<QWidget *>, GroupCount> groupWidgets_;
  std::vector<QAction *> marked49_;
  std::vector<QAction *> marked50_;
  std::vector<QWidget *> markedWidgets50_;
  std::map<std::string, QMenu *> menus_;
  QToolBar *mainBar_ = nullptr;
  QToolBar *formatBar_ = nullptr;
  QComboBox *fontName_ = nullptr;
  QComboBox *fontSize_ = nullptr;
  std::array<QToolButton *, 3> horizontalButtons_{};
  TToolbarLayout toolbarLayout_;
  bool layoutShown_ = false;
  QPointer<TCoverForm> cover_;
  QTimer coverTimer_;
  std::unique_ptr<IAutoSaveClock> autoSaveClock_;
  QWidget *closePanel_ = nullptr;
  QToolButton *closeButton_ = nullptr;
  std::function<void(const std::string &)> openTaskFolder_;
  std::string workFolder_;
  std::string statusText_;
  std::function<void()> onClosed_;
  bool inWheel_ = false;
  std::unique_ptr<win::TLocalChannel> channel_;
  std::function<void(const std::string &text)> channelListener_;
};

// The frame of this process, nullptr before it is made and after it is gone.
TMainForm *MainForm();

} // namespace designer::shell
