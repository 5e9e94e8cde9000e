// What the drawing-object dialogs change, without their windows: the
// picture dialog's choice stored into a picture object and the sheet's
// picture resources, the colour and font dialog applied to the selected
// objects, and the text box dialog's alignment choice. Pictures are held
// by identity (a resource pointer), never by their place in the list, so
// a packed or changed list cannot make a choice name another picture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QImage>

#include "designer/surface/head_object_list.h"
#include "taskmodel/reports/report_pictures.h"

namespace designer::surface {

inline constexpr const char *NoClipboardPictureText = "剪贴板中未检测到图象文件！";
inline constexpr const char *NoClipboardPictureCaption = "装入文件";
// The undo step of the object dialogs (the object kind: every object of
// the sheet with its pictures).
inline constexpr const char *UndoObjectProperties = "表头属性";

// Where the picture dialog's shown picture came from.
enum class TPictureSource : std::uint8_t { None, File, Clipboard, Reference };

// A picture as the report file keeps it: a bitmap or JPEG file's own bytes,
// any other picture Qt reads as a bitmap file image. False (the picture
// untouched) when the bytes are no picture.
bool PictureFromFileBytes(const std::string &bytes, taskmodel::TRPpicture &picture);
bool PictureFromImage(const QImage &image, taskmodel::TRPpicture &picture);

// The picture dialog's "确定": a file or clipboard picture becomes a new
// resource named by the counter (which then counts on), a referenced one
// is shared; the object's previous resource loses its user either way
// (and leaves the list with its last one). Nothing changes for the
// reference the object already shows. True when the object shows a
// resource afterwards.
bool StorePictureChoice(THeadObjects &objects, model::TRPDataHead &object, TPictureSource source,
                        const taskmodel::TRPpicture &shown, model::TRPpicture *chosen);

// "设置对象颜色与字体": every selected object (selection or group mark) in
// list order; a line takes the colour as its line colour, a text or data
// object as its fill colour and the font; frames are left alone. True when
// anything changed.
bool ApplyObjectColours(THeadObjects &objects, std::optional<std::int32_t> colour,
                        const std::optional<taskmodel::TCellFont> &font);
// Whether the dialog has anything to work on.
bool HasSelectedObjects(const THeadObjects &objects);

// The text box dialog's three alignment buttons (0 "左对齐", 1 "右对齐",
// 2 "居中") from the object's alignment byte (0 left, 1 centre, 2 right;
// any other value shows "居中") and back.
int TextBoxAlignButton(int alignment);
std::uint8_t TextBoxAlignment(int button);

} // namespace designer::surface
