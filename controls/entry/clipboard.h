// The program's clipboard object. Texts on the clipboard are the desktop's
// (Unicode); the system's GBK texts are converted here, at its edge.
//
// Opens nest: what is written between the first open and the last close
// replaces the clipboard's content once, as one set of formats, when the
// last close comes; a write outside an open stands alone.
#pragma once

#include <QImage>

#include <memory>
#include <string>
#include <string_view>

class QMimeData;

namespace controls {

class TClipboard {
public:
  TClipboard();
  ~TClipboard();
  TClipboard(const TClipboard &) = delete;
  TClipboard &operator=(const TClipboard &) = delete;

  // Raises "Cannot open clipboard" without a desktop session.
  void Open();
  void Close();
  int OpenCount() const { return openCount_; }
  // Empties the clipboard.
  void Clear();
  bool HasText() const;
  // The clipboard's text in GBK; empty when it holds none.
  std::string GetAsText();
  void SetAsText(std::string_view gbk);
  // Raises "Invalid clipboard format" when the clipboard holds no picture.
  QImage GetAsImage();
  void SetAsImage(const QImage &image);

private:
  // The formats written in this open; put on the clipboard at the last
  // close.
  QMimeData &Pending();

  int openCount_ = 0;
  std::unique_ptr<QMimeData> pending_;
};

// The program's clipboard, made on first use.
TClipboard &Clipboard();

} // namespace controls
