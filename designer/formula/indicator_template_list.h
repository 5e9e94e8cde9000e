// What "整理指标模板" edits: the built-in indicator templates of the area
// dialog, which stay as they are, followed by copies of the user's
// templates; OK puts the copies back into the template store.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "designer/formula/area_templates.h"

namespace designer::formula {

// Entry 0 makes a new template; 1 to 6 are built in.
inline constexpr std::array<const char *, 7> FixedZbTemplates = {
    "自定义模板...", "比去年同期+-额", "比去年同期+-%", "比上期+-额",
    "比上期+-%",     "指标右移一列",   "指标左移一列"};
inline constexpr const char *ZbTemplateHelpText =
    "用符号$$表示指标内容;用符号@@表示上期指标;用符号@@@表示去年指标";
inline constexpr const char *ZbTemplatesFullText = "指标模板最多只能保存5个,请先删除不用的模板!";

class TIndicatorTemplateList {
public:
  explicit TIndicatorTemplateList(const TFxqmodelfactory &store);

  std::size_t Count() const { return FixedZbTemplates.size() + User.size(); }
  std::string Shown(std::size_t index) const;
  static bool IsNew(std::size_t index) { return index == 0; }
  bool IsUser(std::size_t index) const {
    return index >= FixedZbTemplates.size() && index < Count();
  }
  Tfxqmodel &At(std::size_t index) { return User.at(index - FixedZbTemplates.size()); }

  // Name and content without blanks; the refusal, else empty (an empty
  // content adds nothing and says nothing).
  std::string Add(const std::string &name, const std::string &content, bool &added);
  void Remove(std::size_t index);
  std::string Save(std::size_t index, const std::string &name, const std::string &content);
  // The store's indicator list becomes the user's templates, written.
  void StoreTo(TFxqmodelfactory &store) const;

  std::vector<Tfxqmodel> User;

private:
  bool NameTaken(const std::string &shown, std::size_t except) const;
};

} // namespace designer::formula
