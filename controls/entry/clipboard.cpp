/*
 * Counts nested opens and gathers what is written in pending_, which goes to the desktop clipboard
 * at the outermost Close. Reads go to the desktop clipboard directly, so a text set inside an
 * outer open is not read back before that open ends.
 */
#include "controls/entry/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"

namespace controls {

TClipboard::TClipboard() = default;

TClipboard::~TClipboard() = default;

void TClipboard::Open() {
  if (!qGuiApp || !QGuiApplication::clipboard())
    throw rtl::Exception("Cannot open clipboard");
  ++openCount_;
}

void TClipboard::Close() {
  if (openCount_ == 0)
    return;
  // setMimeData takes ownership; release also leaves pending_ null, so the next open starts with
  // no formats.
  if (--openCount_ == 0 && pending_)
    QGuiApplication::clipboard()->setMimeData(pending_.release());
}

QMimeData &TClipboard::Pending() {
  if (!pending_)
    pending_ = std::make_unique<QMimeData>();
  return *pending_;
}

void TClipboard::Clear() {
  Open();
  // Formats gathered earlier in an outer open are dropped too, or its Close would put them back.
  pending_.reset();
  QGuiApplication::clipboard()->clear();
  Close();
}

bool TClipboard::HasText() const {
  const QMimeData *data = qGuiApp ? QGuiApplication::clipboard()->mimeData() : nullptr;
  return data && data->hasText();
}

std::string TClipboard::GetAsText() {
  Open();
  const std::string text = gbk::FromQString(QGuiApplication::clipboard()->text());
  Close();
  return text;
}

void TClipboard::SetAsText(std::string_view gbk) {
  Open();
  Pending().setText(gbk::ToQString(gbk));
  Close();
}

QImage TClipboard::GetAsImage() {
  Open();
  const QMimeData *data = QGuiApplication::clipboard()->mimeData();
  QImage image;
  if (data && data->hasImage())
    image = qvariant_cast<QImage>(data->imageData());
  Close();
  // Checked after Close, so the exception leaves the open count balanced.
  if (image.isNull())
    throw rtl::Exception("Invalid clipboard format");
  return image;
}

void TClipboard::SetAsImage(const QImage &image) {
  Open();
  Pending().setImageData(image);
  Close();
}

TClipboard &Clipboard() {
  static TClipboard clipboard;
  return clipboard;
}

} // namespace controls
