// The in-cell combo box: a combo box window whose typed text can start a
// look-up that replaces the drop-down list by look-up entries (a name, a
// blank and a value) until the list closes or an entry is picked, and
// whose picks the owner may refuse. Also the base of the combo box with a
// drop-down tree. Texts are GBK.
//
// Where the system control swallowed the edit field's WM_SETTEXT while a
// look-up or a re-drop ran, this box puts the typed text and caret back
// after every change of the list. The dropped list holds the keyboard
// here, so the keys that edit the text are handed on to the edit field:
// typing goes on in order while the list follows it, and Enter or Tab takes
// the entry the user moved to in the list, else the typed text.
#pragma once

#include <QComboBox>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/string_map.h"
#include "controls/window/window.h"

namespace rtl {
class TStringList;
}

namespace controls {

class TMyCombobox : public TWindow {
public:
  // Allow starts true; refused, the selection returns to the last one.
  using TSelChangingEvent = std::function<void(TMyCombobox *sender, int newIndex, bool &allow)>;
  // The look-up filter: whether a code may be offered.
  using TLookupFilter = std::function<bool(std::string_view code)>;
  // Fills map with the entries that match text.
  using TLookupEvent = std::function<void(std::string_view text, common::TStringMap &map,
                                          const TLookupFilter &filter)>;

  TMyCombobox(QWidget *parent, bool dropDownList);
  ~TMyCombobox() override;

  QComboBox *Combo() const { return combo_; }

  void AddItem(std::string_view text);
  void AddItems(const rtl::TStringList &list);
  void SetItems(const rtl::TStringList &list);
  void DeleteItem(int index);
  void ClearItems();
  int Count() const { return combo_->count(); }
  // Empty for an index outside the items.
  std::string GetItemText(int index) const;
  std::vector<std::string> Items() const;
  int GetItemIndex() const { return combo_->currentIndex(); }
  void SetItemIndex(int index);
  // The first item after start (wrapping round) that begins with text; -1
  // when none.
  int FindString(int start, std::string_view text) const;
  // Selects the first item that begins with text, searching from after
  // the first item.
  void SelectText(std::string_view text);

  bool IsDroppedDown() const;
  void ShowDropDown(bool show);
  void SetDropWidth(int width);
  // The edit field's text set directly, without a look-up; caret at the end.
  void SetEditText(std::string_view text);
  // A text whose code (up to its first blank) differs from the shown one
  // starts a look-up when RelookOnSetText is set.
  void SetText(std::string_view text) override;

  bool AutoDropWidth = true;
  int MaxDropItems = 15;
  bool RelookOnSetText = false;
  TSelChangingEvent OnSelChanging;
  TLookupEvent OnLookup;
  TNotifyEvent OnDropDown;

  bool HasLookup() const { return static_cast<bool>(OnLookup); }
  bool InLookup() const { return HasLookup() && lookupActive_; }
  const common::TStringMap &LookupMap() const { return lookupMap_; }
  const std::string &LookupText() const { return lookupText_; }
  // Runs the look-up on the edit field's text.
  void Lookup();
  // The combo box's own items back.
  void EndLookup();

protected:
  virtual bool AcceptLookupCode(std::string_view code) { return true; }
  virtual bool AcceptChar(QKeyEvent *event) { return true; }
  virtual bool CanDropDown(bool show) { return true; }
  bool KeyDown(QKeyEvent *event) override;
  bool WndProc(QEvent *event, const TPrevious &previous) override;

private:
  class TControl;
  friend class TControl;
  class TPopupKeys;
  friend class TPopupKeys;

  void ShowLookupItems();
  void DropDownNow();
  // The list's width and height before it drops.
  void AdjustDropDown();
  void Picked(int index);
  void Dropped();
  void ClosedUp();
  // A key the dropped list received; true when it was handed on.
  bool PopupKey(QEvent *event);
  // Runs a change of the list with the typed text and caret kept.
  template <class Fn> void KeepingEditText(Fn &&change);
  void ReplaceItems(const std::vector<std::string> &items);

  QComboBox *combo_;
  bool dropDownList_;
  int lastIndex_ = -1;
  common::TStringMap lookupMap_{";", "="};
  bool lookupActive_ = false;
  std::vector<std::string> savedItems_;
  bool dropping_ = false;
  std::string lookupText_;
};

// Routines on any combo box. Data is kept with the item.
void ComboInsertItem(QComboBox *combo, int index, std::string_view text, std::intptr_t data);
int ComboGetItemIndex(const QComboBox *combo);
std::intptr_t ComboGetItemData(const QComboBox *combo, int index);
// Selects the first item beginning with text (when text is not empty),
// then the index (when not -1), so the index wins.
void ComboSelect(QComboBox *combo, int index, std::string_view text);

} // namespace controls
