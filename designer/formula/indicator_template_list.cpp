/*
 * Keeps an editable copy of the user's indicator templates behind the fixed ones, under one
 * running index. Edits touch only the copy; the store changes when StoreTo is called.
 */
#include "designer/formula/indicator_template_list.h"

#include "taskmodel/text/text_routines.h"

namespace designer::formula {

TIndicatorTemplateList::TIndicatorTemplateList(const TFxqmodelfactory &store) {
  for (std::size_t i = 0; i < store.Count(0); ++i)
    User.push_back(store.At(i, 0));
}

std::string TIndicatorTemplateList::Shown(std::size_t index) const {
  if (index < FixedZbTemplates.size())
    return FixedZbTemplates[index];
  // With seven fixed entries, index 7 is the first user template; an index past the end throws
  // from at().
  return User.at(index - FixedZbTemplates.size()).DisplayName();
}

bool TIndicatorTemplateList::NameTaken(const std::string &shown, std::size_t except) const {
  // Starts at 1 because entry 0 is the command for a new template, not a name in use.
  for (std::size_t i = 1; i < Count(); ++i)
    if (i != except && Shown(i) == shown)
      return true;
  return false;
}

std::string TIndicatorTemplateList::Add(const std::string &name, const std::string &content,
                                        bool &added) {
  added = false;
  const Tfxqmodel made{taskmodel::RemoveBlanks(name), taskmodel::RemoveBlanks(content)};
  if (made.Value.empty())
    return std::string();
  // Count() is no valid index, so no entry is exempt from the comparison.
  if (NameTaken(made.DisplayName(), Count()))
    return made.DisplayName() + "已存在!";
  // The store keeps no more than this; one more would push out the oldest.
  if (User.size() >= TemplatesPerList)
    return ZbTemplatesFullText;
  User.push_back(made);
  added = true;
  return std::string();
}

void TIndicatorTemplateList::Remove(std::size_t index) {
  // Fixed entries are left alone. Later user templates move down by one, so indexes held by a
  // caller must be renewed.
  if (IsUser(index))
    User.erase(User.begin() + static_cast<std::ptrdiff_t>(index - FixedZbTemplates.size()));
}

std::string TIndicatorTemplateList::Save(std::size_t index, const std::string &name,
                                         const std::string &content) {
  if (!IsUser(index))
    return std::string();
  const Tfxqmodel made{taskmodel::RemoveBlanks(name), taskmodel::RemoveBlanks(content)};
  if (made.Value.empty())
    return EmptyTemplateText;
  // A template may keep its own name; only a changed one is tested against the others.
  if (made.DisplayName() != Shown(index) && NameTaken(made.DisplayName(), index))
    return made.DisplayName() + "已存在!";
  At(index) = made;
  return std::string();
}

void TIndicatorTemplateList::StoreTo(TFxqmodelfactory &store) const {
  // The list is emptied first, so templates removed from the copy vanish from the store too and
  // the order follows the copy.
  store.Clear(0);
  for (const Tfxqmodel &model : User)
    store.Add(0, model.Value, model.Caption);
  store.Save(0);
}

} // namespace designer::formula
