/*
 * Formats a font as one line of text and lists code group names by walking the dictionary, passing
 * over a group that throws or comes back null.
 */
#include "reports/export/cell_property_texts.h"

#include "platform/rtl/exception.h"
#include "taskmodel/codes/code_dictionary.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/model/model_stream.h"
#include "taskmodel/task/task.h"

namespace reports {

std::string FontToText(const taskmodel::TCellFont *font) {
  if (!font)
    return {};
  return font->Name + "  " + std::to_string(font->Size);
}

std::string CodeGroupsForWidth(taskmodel::TTask &task, int width) {
  taskmodel::TCodeDictionary &codes = task.CodeDictionary();
  std::string names;
  for (int i = 0; i < codes.GroupCount(); ++i) {
    taskmodel::TCode *group = nullptr;
    try {
      group = codes.GroupAt(i);
    } catch (const rtl::Exception &) {
      continue; // listed but not readable
    }
    // A length equal to the width still fits: at width 6 a group of length 6 is listed, one of 7
    // is not.
    if (!group || group->TotalLength() > width)
      continue;
    if (!names.empty())
      names += ",";
    names += group->Name();
  }
  return names;
}

} // namespace reports
