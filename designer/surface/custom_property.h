// Custom properties a task declares for its cells, its reports and itself.
// A declaration has a name, a caption and optionally a code group whose
// codes are its values. The declarations are one text, kept in the task
// option "customProperty"; the values live in the extension maps: each
// main cell's property text, each sheet's "addprops" and the task's
// "addprops", under the property's name.
//
// Text form (lines joined by CR LF):
//   <customproperty>
//   <cell>
//   <property name=NAME>
//   caption=...            the item's attributes, sorted by name
//   </property>
//   </cell>
//   <report>...</report>
//   <task>...</task>
//   </customproperty>
// and empty when nothing is declared. Names are written as they stand, so
// a name that the text could not give back (blank, ">", "=", ";", a double
// quote) is refused where it is typed (CustomPropertyNameFault).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/string_map.h"
#include "platform/rtl/object.h"

namespace designer::model {
class TRpProject;
class TRPForm;
} // namespace designer::model

namespace designer::surface {

inline constexpr const char *CustomPropertyOption = "customProperty";
inline constexpr const char *CellLevel = "cell";
inline constexpr const char *ReportLevel = "report";
inline constexpr const char *TaskLevel = "task";
// The message of a damaged declaration text, followed by the line that is
// missing.
inline constexpr const char *CustomPropertyDamagedText =
    "任务选项customProperty中的自定义属性定义已损坏，缺少结束行：";
inline constexpr const char *CustomPropertyDuplicateText = "自定义属性重名，已忽略：";
inline constexpr const char *CustomPropertyBadNameText =
    "属性名不能含有空格、\">\"、\"=\"、\";\"或双引号！";

class TPropertyItem : public rtl::TObject {
public:
  TPropertyItem() = default;
  explicit TPropertyItem(std::string name) : Name(std::move(name)) {}

  std::string Name;
  std::string LevelTag;
  // caption, code and type.
  ::common::TStringMap Attributes{"\r\n", "="};

  std::string Caption() const { return Attributes.ValueOf("caption"); }
  std::string CodeGroup() const { return Attributes.ValueOf("code"); }
  std::string Type() const { return Attributes.ValueOf("type"); }
  void SetCaption(std::string_view value) { Attributes.SetValue("caption", value); }
  void SetCodeGroup(std::string_view value) { Attributes.SetValue("code", value); }
  void SetType(std::string_view value) { Attributes.SetValue("type", value); }
};

class TPropertyItems {
public:
  explicit TPropertyItems(std::string tag) : tag_(std::move(tag)) {}

  const std::string &Tag() const { return tag_; }
  // Takes the item under its name, with this list's tag.
  TPropertyItem &Add(std::unique_ptr<TPropertyItem> item);
  int Count() const { return static_cast<int>(items_.size()); }
  TPropertyItem &Items(int index) const { return *items_.at(static_cast<std::size_t>(index)); }
  // Names compared without regard to case; nullptr / -1 when missing.
  TPropertyItem *Find(std::string_view name) const;
  int IndexOf(std::string_view name) const;
  void Delete(int index);
  void Clear() { items_.clear(); }

private:
  std::string tag_;
  std::vector<std::unique_ptr<TPropertyItem>> items_;
};

class TCustomPropery {
public:
  TCustomPropery() = default;
  TCustomPropery(const TCustomPropery &) = delete;
  TCustomPropery &operator=(const TCustomPropery &) = delete;

  TPropertyItems Task{TaskLevel};
  TPropertyItems Report{ReportLevel};
  TPropertyItems Cell{CellLevel};

  // The list of a level tag; nullptr for another tag.
  TPropertyItems *Level(std::string_view tag);

  std::string SaveToText() const;
  // Empties the lists and reads the text. A block or item without its
  // closing line raises rtl::Exception with CustomPropertyDamagedText and
  // leaves the lists empty. A name met again in its list (case ignored)
  // keeps the first and is named in Refused.
  void LoadFromText(std::string_view text);
  void Assign(const TCustomPropery &source) { LoadFromText(source.SaveToText()); }
  void Clear();

  std::vector<std::string> Refused;
};

// Empty when the name may be declared, else the message why not.
std::string CustomPropertyNameFault(std::string_view name);

// The task option "customProperty" as it stands, and set.
std::string TaskCustomPropertyText(const model::TRpProject &task);
void SetTaskCustomPropertyText(model::TRpProject &task, std::string_view text);
// The task's declarations from its option text (see LoadFromText).
void ReadTaskDeclarations(const model::TRpProject &task, TCustomPropery &target);
// Stores the declarations as the task's option; the values of properties
// no longer declared go from the task, from every sheet and from every main
// cell of every sheet, and those sheets and the task are marked modified.
void StoreTaskDeclarations(model::TRpProject &task, const TCustomPropery &declarations);

// The values of one level: the sheet's "addprops" for "report", the task's
// for "task" (the sheet then stands for its task).
std::string ExtensionValue(model::TRPForm &sheet, std::string_view level, std::string_view name);
void SetExtensionValue(model::TRPForm &sheet, std::string_view level, std::string_view name,
                       std::string_view value);

// The choices of a code group as the value rows list them: each code, a
// space and its caption, joined by ","; empty when the group cannot be
// loaded.
std::string CodeChoices(const model::TRpProject &task, const std::string &group);

// The rows of the extension value dialog and what it stores.
struct TExtensionRow {
  std::string Name;
  std::string Caption;
  std::string Type; // upper case; "ENUM" for a code group
  std::string List; // "code caption" entries joined by ","
  std::string Value;
  bool ReadOnly = false;
  bool Changed = false;
};
// One row per declared property of the level, in declaration order.
std::vector<TExtensionRow> ExtensionRows(model::TRPForm &sheet, std::string_view level,
                                         const TCustomPropery &declarations);
// Stores the changed rows: a code group's value as its code (the text
// before the first space); an empty value of a code group is skipped.
void StoreExtensionRows(model::TRPForm &sheet, std::string_view level,
                        const TCustomPropery &declarations, const std::vector<TExtensionRow> &rows);

} // namespace designer::surface
