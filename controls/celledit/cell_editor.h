// TEditor: the control a grid lays over a cell to edit it in place. It
// owns one control of each family (edit field, combo box, tree combo box,
// date or time picker), made on first need and kept for later cells, and
// shows the one of the current kind. Keys the caret cannot use go back to
// the host grid as key presses (cell_editor_rules.h); typed text in a
// single-line field is checked by AcceptsText before it is taken.
//
// A combo box is made again when the next kind wants the other style
// (with or without edit part), and a picker when the next kind wants the
// other of date and time, so a control never edits a kind it was not
// made for.
#pragma once

#include <QFont>
#include <QRect>

#include <memory>
#include <string>
#include <string_view>

#include "controls/celledit/cell_editor_rules.h"
#include "controls/entry/date_pick.h"
#include "controls/entry/lookup_combo_box.h"
#include "controls/entry/validating_edit.h"
#include "controls/trees/tree_combo_box.h"
#include "controls/window/window.h"
#include "lib/class/editor_kinds.h"

namespace controls {

class TEditor {
public:
  explicit TEditor(QWidget *host);
  virtual ~TEditor();
  TEditor(const TEditor &) = delete;
  TEditor &operator=(const TEditor &) = delete;

  QWidget *Host() const { return host_; }
  TWindow *ActiveControl() const { return active_; }
  bool IsShown() const;
  lib::TEditorKind Kind() const { return kind_; }
  // Stores the kind and makes its control, which becomes the active one.
  void SetKind(lib::TEditorKind kind);
  // Makes the control of the kind when there is none, then shows or hides.
  void ShowEditor(bool show);
  // Places the active control in the cell (verticalAlignment as TLayout).
  void PlaceEditor(const QRect &cell, int verticalAlignment = 0);
  // A left click at a point of the active control.
  void ClickAt(const QPoint &point);

  virtual bool AcceptsText(std::string_view text) { return true; }
  // Nothing unless AcceptsText; pickers take the text as a date.
  virtual void SetText(std::string_view text);
  virtual std::string GetText() const;
  // Edit field only.
  void SetBackColor(gui::TColor color);
  const QFont &Font() const { return font_; }
  void SetFont(const QFont &font);

  // Handed to every control that becomes active.
  TKillFocusEvent OnKillFocus;

  // The controls made so far (nullptr before their first need).
  TMyEdit *EditField() const { return edit_.get(); }
  TMyCombobox *ComboBox() const { return combo_.get(); }
  TTreeCombobox *TreeComboBox() const { return tree_.get(); }
  TDatePick *DatePicker() const { return picker_.get(); }

protected:
  // Whether the key goes to the host rather than to the active control.
  virtual bool ForwardsKey(std::uint16_t key) const;

private:
  void Activate(TWindow *control);
  void FilterKey(std::uint16_t key, bool &accept);

  QWidget *host_;
  TWindow *active_ = nullptr;
  lib::TEditorKind kind_ = lib::ekEdit;
  QFont font_;
  std::unique_ptr<TMyEdit> edit_;
  std::unique_ptr<TMyCombobox> combo_;
  bool comboList_ = false;
  std::unique_ptr<TTreeCombobox> tree_;
  std::unique_ptr<TDatePick> picker_;
};

} // namespace controls
