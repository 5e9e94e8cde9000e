/*
 * Carries out the dialogs' decisions on the object list and reports the result as a bool. Picture
 * input is turned into stored bytes with a kind, then attached to an object through the
 * reference-counted picture list, where the order of taking and releasing users matters. Colour,
 * font and alignment changes work on plain fields. Undo recording is not done here, so callers
 * have to see to it around these calls.
 */
#include "designer/surface/object_dialog_rules.h"

#include <QBuffer>
#include <QByteArray>

namespace designer::surface {

namespace {

bool StartsWith(const std::string &bytes, std::string_view head) {
  return bytes.size() >= head.size() && bytes.compare(0, head.size(), head) == 0;
}

bool Decodes(const std::string &bytes) {
  QImage image;
  return image.loadFromData(reinterpret_cast<const uchar *>(bytes.data()),
                            static_cast<int>(bytes.size()));
}

} // namespace

// The picture is written only after the save succeeded, so a failure leaves it untouched. RGB32
// has no alpha channel, so transparency is not kept. The name is left to the caller.
bool PictureFromImage(const QImage &image, taskmodel::TRPpicture &picture) {
  if (image.isNull())
    return false;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP"))
    return false;
  picture.Kind = taskmodel::pkBitmap;
  picture.Data.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return true;
}

// The full decode comes first: a matching signature alone does not get damaged bytes stored.
bool PictureFromFileBytes(const std::string &bytes, taskmodel::TRPpicture &picture) {
  if (!Decodes(bytes))
    return false;
  // The file's own kinds stay as they are, so the runtime shows the same
  // bytes; other formats become bitmaps, which every reader knows.
  if (StartsWith(bytes, "BM")) {
    picture.Kind = taskmodel::pkBitmap;
    picture.Data = bytes;
    return true;
  }
  if (StartsWith(bytes, "\xFF\xD8\xFF")) {
    picture.Kind = taskmodel::pkJpeg;
    picture.Data = bytes;
    return true;
  }
  QImage image;
  image.loadFromData(reinterpret_cast<const uchar *>(bytes.data()), static_cast<int>(bytes.size()));
  return PictureFromImage(image, picture);
}

bool StorePictureChoice(THeadObjects &objects, model::TRPDataHead &object, TPictureSource source,
                        const taskmodel::TRPpicture &shown, model::TRPpicture *chosen) {
  model::TPictureList &pictures = objects.Pictures;
  switch (source) {
  case TPictureSource::File:
  case TPictureSource::Clipboard: {
    // Works on a copy, so the caller's picture keeps its own name. The counter moves on after use,
    // giving the next new picture a different name.
    taskmodel::TRPpicture graphic = shown;
    graphic.Name = std::to_string(objects.PictureCounter);
    model::TRPpicture &made = pictures.Add(graphic, "");
    ++objects.PictureCounter;
    // SetPicture lets the previous one go and counts the object; the new
    // resource started with one user, which is this object.
    object.SetPicture(&made, pictures);
    // The count goes from 1 to 2 in SetPicture and back to 1 here. Releasing first would take away
    // the only user and drop the resource before the object holds it.
    pictures.Release(made);
    break;
  }
  case TPictureSource::Reference:
    // The chosen pointer may have left the list since it was picked, so Holds confirms it before
    // use. Choosing the picture already shown skips the exchange.
    if (chosen && chosen != object.Picture() && pictures.Holds(chosen))
      object.SetPicture(chosen, pictures);
    break;
  case TPictureSource::None:
    break;
  }
  // The painter finds pictures in the report's list.
  objects.StorePictures();
  return object.Picture() != nullptr;
}

bool HasSelectedObjects(const THeadObjects &objects) {
  for (int i = 0; i < objects.Count(); ++i)
    if (objects.At(i).Selected() || objects.At(i).Grouped())
      return true;
  return false;
}

// An unset colour or font means leave that property alone. Values are compared before writing, so
// applying what is already there returns false.
bool ApplyObjectColours(THeadObjects &objects, std::optional<std::int32_t> colour,
                        const std::optional<taskmodel::TCellFont> &font) {
  bool changed = false;
  for (int i = 0; i < objects.Count(); ++i) {
    THeadObject &object = objects.At(i);
    if (!object.Selected() && !object.Grouped())
      continue;
    if (model::TRPLine *line = object.Line()) {
      if (colour && line->Line.Color != *colour) {
        line->Line.Color = *colour;
        changed = true;
      }
    } else if (model::TRPDataHead *data = object.Data()) {
      taskmodel::THeadMainCell &head = data->Head();
      if (colour && head.BkColor != *colour) {
        head.BkColor = *colour;
        changed = true;
      }
      if (font && !(head.Font == *font)) {
        head.Font = *font;
        changed = true;
      }
    }
  }
  return changed;
}

// Codes 1 and 2 swap meaning between byte and button: right is byte 2 but button 1. An unknown
// byte such as 7 shows button 2, and TextBoxAlignment turns that into 1.
int TextBoxAlignButton(int alignment) {
  return alignment == 0 ? 0 : alignment == 2 ? 1 : 2;
}

std::uint8_t TextBoxAlignment(int button) {
  return button == 0 ? 0 : button == 1 ? 2 : 1;
}

} // namespace designer::surface
