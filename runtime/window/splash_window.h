// TFmabout: the start-up splash, which is also the about box. It shows the
// picture "cover" found beside the program at its own size, centred on the
// screen, without a frame and above other windows. As the splash it closes
// itself two seconds after StartTimer, or when clicked; as the about box
// (the timer left off) it stays until clicked. Closing frees it.
#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <string>

namespace runtime {

inline constexpr const char *AboutCaption = "关于...";
inline constexpr const char *CoverPictureName = "cover";
inline constexpr int SplashMs = 2000;
inline constexpr const char *ProgramIconName = "run_ico.ico";

// The application's icon from "run_ico.ico" beside the program, when there
// is one.
void ApplyProgramIcon();

// "关于...": the cover, modal until clicked. Without a cover picture the
// program's caption shows in a box instead, since an empty frameless
// window could not be clicked away.
void ShowAboutBox(const std::string &programCaption, QWidget *owner = nullptr);

class TFmabout : public QWidget {
public:
  // The picture at the path (a system path); empty: "cover" beside the
  // program. A missing picture leaves the window empty.
  explicit TFmabout(const std::string &picture = {}, QWidget *parent = nullptr);

  bool HasPicture() const { return hasPicture_; }
  void StartTimer() { timer_.start(); }
  const QTimer &Timer() const { return timer_; }

protected:
  void mousePressEvent(QMouseEvent *event) override;

private:
  QLabel *picture_;
  QTimer timer_;
  bool hasPicture_ = false;
};

} // namespace runtime
