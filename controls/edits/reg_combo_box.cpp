/*
 * Moves a combo box's items between Qt strings and GBK lists and hands those to the history
 * functions. RegKey and the name have to be set before the box is first shown, as that is when
 * LoadHistory reads them.
 */
#include "controls/edits/reg_combo_box.h"

#include "controls/edits/edit_rules.h"
#include "platform/gbk/qstring_codec.h"

namespace controls {

TRegComboBox::TRegComboBox(QWidget *parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
}

void TRegComboBox::SetName(const std::string &name) {
  name_ = name;
  setObjectName(gbk::ToQString(name));
}

void TRegComboBox::LoadHistory() {
  if (loaded_)
    return;
  // Set before the read, so a failed Load is not tried again.
  loaded_ = true;
  std::vector<std::string> items = Items();
  if (history::Load(RegKey, name_, items))
    SetItems(items);
}

bool TRegComboBox::SaveHistory() {
  const QString shown = currentText();
  std::vector<std::string> items = Items();
  history::Push(items, gbk::FromQString(shown), RegMaxCount);
  SetItems(items);
  setCurrentText(shown);
  // A failed Save still leaves the new order in the box.
  return history::Save(RegKey, name_, items);
}

std::vector<std::string> TRegComboBox::Items() const {
  std::vector<std::string> items;
  for (int i = 0; i < count(); ++i)
    items.push_back(gbk::FromQString(itemText(i)));
  return items;
}

std::string TRegComboBox::Text() const {
  return gbk::FromQString(currentText());
}

void TRegComboBox::SetText(const std::string &text) {
  setCurrentText(gbk::ToQString(text));
}

void TRegComboBox::SetItems(const std::vector<std::string> &items) {
  // clear empties the edit and the first addItem puts its own text there, so the shown text is
  // kept aside.
  const QString shown = currentText();
  clear();
  for (const std::string &item : items)
    addItem(gbk::ToQString(item));
  setCurrentText(shown);
}

void TRegComboBox::showEvent(QShowEvent *event) {
  QComboBox::showEvent(event);
  LoadHistory();
}

} // namespace controls
