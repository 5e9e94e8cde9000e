// The values a form's controls hold, saved to a plain text file and read
// back: one line per edit (its text) and per radio button or check box
// ("true" or "false"), in the order the controls were made. An edit that
// hides what is typed (a password) is never written: its line stays empty
// so the lines of the controls after it keep their places, and loading
// leaves such an edit as it is.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

class QWidget;

namespace controls {

std::string CollectFormValues(const QWidget &form);
// Replaces the file with CollectFormValues; raises when it cannot be written.
void SaveFormValues(const QWidget &form, std::string_view fileName);
// Nothing happens when the file does not exist; a file that cannot be read
// shows the system's message and leaves the form as it was. An edit keeps
// its text when its line is "true" or "false"; a radio button set by a
// line runs its click handlers.
void LoadFormValues(QWidget &form, std::string_view fileName);

// Enables or disables each control; edits, memos and lists also take the
// window colour when enabled and the button colour when disabled.
void SetControlsEnabled(bool enabled, std::initializer_list<QWidget *> controls);

} // namespace controls
